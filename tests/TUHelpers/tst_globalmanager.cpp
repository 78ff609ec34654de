/*
 * Checks the shared GlobalManager on three things: message-code lookups, the internet-state query
 * and the shell runner. Lookup rows install their own catalogue in the global TuaMessage list
 * before each call. The other tests count lines in the log file before and after a call, because
 * the file keeps lines from earlier tests. Shell results arrive through a callback, so each shell
 * row runs the event loop until the result is set.
 */
#include "TUAppdelegate/Globals.h"
#include "TUHelpers/GlobalManager.h"
#include "TUModels/StructTuaMessage.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TestEnvironment.h"

#include <QtTest>

#include <optional>
#include <type_traits>

// Only text written into the source can become a shell line.
static_assert(!std::is_constructible_v<ConstantCommand, QString>);

namespace {

// Sets only the code and the user-facing text, which are the only fields the lookup reads.
StructTuaMessage entry(const QString& code, const QString& text)
{
    StructTuaMessage m;
    m.messageCode = code;
    m.messagerDescriptionUserFriendly = text;
    return m;
}

} // namespace

class TestGlobalManager : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;

    // Reads the whole current log file on each call, so tests compare a trace's count before and
    // after an action.
    static QString todaysLog() { return QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile())); }

private slots:
    // The rows pin the lookup rule. Every upper-case J is removed before an exact match, and the
    // first matching entry wins. With no match, the first entry coded 100 is used, with each CCCC
    // replaced by the code as passed, J included. For example, J6000003 matches nothing and
    // becomes "Unknown message J6000003 (again J6000003)".
    void lookup_data()
    {
        QTest::addColumn<QList<StructTuaMessage>>("catalogue");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");

        const StructTuaMessage fallback = entry("100", "Unknown message CCCC (again CCCC)");
        QTest::newRow("exact") << QList{entry("5000058", "Quiz failed"), fallback} << "5000058" << "Quiz failed";
        QTest::newRow("leading J removed") << QList{entry("5000058", "Quiz failed"), fallback} << "J5000058"
                                           << "Quiz failed";
        QTest::newRow("every J removed") << QList{entry("5000058", "Quiz failed"), fallback} << "5J0000J58J"
                                         << "Quiz failed";
        QTest::newRow("lower-case j stays") << QList{entry("5000058", "Quiz failed"), fallback} << "j5000058"
                                            << "Unknown message j5000058 (again j5000058)";
        QTest::newRow("no trimming") << QList{entry("5000058", "Quiz failed"), fallback} << " 5000058"
                                     << "Unknown message  5000058 (again  5000058)";
        QTest::newRow("first of two wins") << QList{fallback, entry("7", "first"), entry("7", "second")} << "7"
                                           << "first";
        QTest::newRow("fallback keeps the J as passed")
            << QList{fallback} << "J6000003" << "Unknown message J6000003 (again J6000003)";
        // Code 100 matches the fallback entry exactly, so its text comes back with CCCC left in
        // place.
        QTest::newRow("fallback itself") << QList{fallback} << "100" << "Unknown message CCCC (again CCCC)";
        QTest::newRow("first fallback wins") << QList{fallback, entry("100", "other CCCC")} << "42"
                                             << "Unknown message 42 (again 42)";
        QTest::newRow("code shown in the UI") << QList{entry("5000022", "Battery low (M-5000022)"), fallback}
                                              << "5000022" << "Battery low (M-5000022)";
        // An empty catalogue has no fallback either, so the answer is an empty string.
        QTest::newRow("no catalogue at all") << QList<StructTuaMessage>{} << "5000022" << "";
    }

    void lookup()
    {
        QFETCH(QList<StructTuaMessage>, catalogue);
        QFETCH(QString, code);
        TuaMessage = catalogue;
        QTEST(GlobalManager::shared().getTuaMessageDescription(code), "expected");
    }

    void internetQueryTracesOncePerCall()
    {
        const QString trace = QStringLiteral("function: checkInternetConnectionAndDisableOrEnableControls()");
        const qsizetype before = todaysLog().count(trace);
        g_internet = false;
        // The answer follows g_internet, and each call adds one trace line whichever way it
        // answers; the last check shows the call leaves the flag as it was.
        QVERIFY(!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls());
        QCOMPARE(todaysLog().count(trace), before + 1);
        g_internet = true;
        QVERIFY(GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls());
        QCOMPARE(todaysLog().count(trace), before + 2);
        QVERIFY(g_internet);
    }

    // Each row picks a command by index into the literal table in shell(), since a ConstantCommand
    // cannot be built from a QString taken from row data.
    void shell_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("one word") << 0 << "word\n" << "" << 0;
        QTest::newRow("only standard error") << 1 << "" << "complaint\n" << 0;
        QTest::newRow("failing command keeps its output") << 2 << "partial\n" << "" << 4;
        QTest::newRow("bash parses the line") << 3 << "a-b\n" << "" << 0;
    }

    void shell()
    {
        QFETCH(int, which);
        static const ConstantCommand commands[] = {"echo word", "echo complaint >&2", "echo partial; exit 4",
                                                   "x=a; echo \"$x-b\""};
        const QString trace = QStringLiteral("function: shell(_:)");
        const qsizetype before = todaysLog().count(trace);

        std::optional<ProcessResult> result;
        GlobalManager::shared().shell(commands[which], nullptr, [&](const ProcessResult& r) { result = r; });
        // The callback runs later on the event loop, so the test waits up to ten seconds for it.
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        QCOMPARE(result->outcome, ProcessResult::Outcome::Exited);
        QTEST(result->outputText(), "out");
        QTEST(result->errorText(), "err");
        QTEST(result->exitCode, "exitCode");
        QCOMPARE(todaysLog().count(trace), before + 1);
        // The call adds a trace line, but the command text itself must not appear in the log.
        QVERIFY2(!todaysLog().contains(commands[which].text()), "the command line is not logged");
    }
};

QTEST_GUILESS_MAIN(TestGlobalManager)
#include "tst_globalmanager.moc"

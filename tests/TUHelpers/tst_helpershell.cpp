#include "TUHelpers/HelperShell/TessalineHelperShell.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"

#include <QtTest>

#include <optional>

class TestHelperShell : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;

    // With `passTimeout`, the app's clock is moved past the time-out once the run started.
    std::optional<ProcessResult> runAndWait(const QString& program, const QStringList& arguments,
                                            std::chrono::milliseconds timeout = HelperShell::kDefaultTimeout,
                                            bool passTimeout = false)
    {
        std::optional<ProcessResult> result;
        HelperShell::shell(program, arguments, nullptr, [&](const ProcessResult& r) { result = r; }, timeout);
        if (passTimeout)
            Clock::advance(timeout);
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return std::nullopt;
        return result;
    }

    static QString todaysLog() { return QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile())); }

private slots:
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    void lsOnAMissingFolderReturnsItsMessage()
    {
        const auto r = runAndWait(QStringLiteral("/bin/ls"), {m_env.root() + QStringLiteral("/no such folder")});
        QVERIFY(r);
        QCOMPARE(r->outcome, ProcessResult::Outcome::Exited);
        QVERIFY(r->exitCode != 0);
        QVERIFY2(r->outputText().contains(QStringLiteral("no such folder")), qPrintable(r->outputText()));
        QVERIFY(todaysLog().contains(QStringLiteral("function: shell(launchPath:arguments:) | line: ")));
    }

    void bothStreamsInWritingOrder()
    {
        const auto r = runAndWait(QStringLiteral("/bin/sh"), {"-c", "echo out; echo err >&2; echo out2; exit 1"});
        QVERIFY(r);
        QCOMPARE(r->outputText(), QStringLiteral("out\nerr\nout2\n"));
        QCOMPARE(r->exitCode, 1);
    }

    void failuresAreLoggedAndReported_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ProcessResult::Outcome>("outcome");
        QTest::newRow("cannot start") << m_env.root() + QStringLiteral("/missing-tool") << QStringList{}
                                      << ProcessResult::Outcome::FailedToStart;
        QTest::newRow("never ends") << QStringLiteral("/bin/sleep") << QStringList{"30"}
                                    << ProcessResult::Outcome::TimedOut;
    }

    void failuresAreLoggedAndReported()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const qsizetype before = todaysLog().count(QStringLiteral(" | ERROR: "));
        const auto r = runAndWait(program, arguments, std::chrono::milliseconds(300), true);
        QVERIFY(r);
        QTEST(r->outcome, "outcome");
        QCOMPARE(r->outputText(), QString());
        QVERIFY(todaysLog().contains(QStringLiteral("shell(launchPath:arguments:) | line: ")));
        QCOMPARE(todaysLog().count(QStringLiteral(" | ERROR: ")), before + 1);
    }
};

QTEST_GUILESS_MAIN(TestHelperShell)
#include "tst_helpershell.moc"

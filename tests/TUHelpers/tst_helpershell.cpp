/*
 * Tests the helper shell's process runner and the logger's shell runner against real system
 * programs. runAndWait starts a run through HelperShell::shell and can move the manual clock past
 * the time-out. It then waits up to ten real seconds for the completion. Each test checks the
 * outcome, exit code and merged output, and reads today's log for the runner's trace and error
 * lines. init and cleanup put the app clock on manual time around every test, so a time-out fires
 * only when a test advances the clock.
 */
#include "TUHelpers/HelperShell/TessalineHelperShell.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TestEnvironment.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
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
        // Advancing right after the start expires the time-out at once in app time, so a long
        // process ends as TimedOut without a real wait.
        if (passTimeout)
            Clock::advance(timeout);
        // The 10000 ms ceiling is real time; nullopt means no completion arrived, and each
        // caller's QVERIFY(r) turns that into a failure.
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
        // Counting the error lines first lets the last check demand exactly one new one, whatever
        // earlier runs already wrote into the same day's log.
        const qsizetype before = todaysLog().count(QStringLiteral(" | ERROR: "));
        // A missing program fails to start regardless of the 300 ms, while sleep 30 is cut off
        // only because the clock is advanced past it.
        const auto r = runAndWait(program, arguments, std::chrono::milliseconds(300), true);
        QVERIFY(r);
        QTEST(r->outcome, "outcome");
        QCOMPARE(r->outputText(), QString());
        QVERIFY(todaysLog().contains(QStringLiteral("shell(launchPath:arguments:) | line: ")));
        QCOMPARE(todaysLog().count(QStringLiteral(" | ERROR: ")), before + 1);
    }

    // A sysctl name reaches sysctl as one argument, never as shell syntax; the output is
    // kept as printed.
    void stringFromTerminal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("output");
        QTest::newRow("a known name") << QStringLiteral("kernel.ostype") << QStringLiteral("Linux\n");
        // Passed as one argument, this whole string is an unknown name to sysctl, so the expected
        // output is empty.
        QTest::newRow("shell syntax in the name")
            << QStringLiteral("kernel.ostype; touch \"$HOME/injected\" $(touch \"$HOME/injected\")") << QString();
    }

    void stringFromTerminal()
    {
        QFETCH(QString, name);
        std::optional<QString> output;
        HelperShell::stringFromTerminal(name, nullptr, [&](const QString& text) { output = text; });
        QVERIFY(QTest::qWaitFor([&] { return output.has_value(); }, 10000));
        QTEST(*output, "output");
        // No injected file in the home folder shows that neither the touch command nor the
        // substitution ran.
        QVERIFY(!QFile::exists(QDir::homePath() + QStringLiteral("/injected")));
    }

    // The logger's runner: its trace line, then standard output as UTF-8, none for other bytes.
    void loggerShell()
    {
        std::optional<QString> text;
        // The error stream's line must not reach the result; only standard output is returned,
        // decoded as UTF-8.
        Logger::shell("printf 'caf\\303\\251\\n'; echo err >&2", nullptr, [&](const QString& t) { text = t; });
        QVERIFY(QTest::qWaitFor([&] { return text.has_value(); }, 10000));
        QCOMPARE(*text, QStringLiteral("caf\u00e9\n"));
        QVERIFY(todaysLog().contains(QStringLiteral("TessalineLogger+Shell.cpp | function: shell(_:) | line: ")));

        text.reset();
        // A byte sequence that is not valid UTF-8 yields an empty string rather than a partly
        // decoded one.
        Logger::shell("printf 'caf\\351'", nullptr, [&](const QString& t) { text = t; });
        QVERIFY(QTest::qWaitFor([&] { return text.has_value(); }, 10000));
        QCOMPARE(*text, QString());
    }
};

QTEST_GUILESS_MAIN(TestHelperShell)
#include "tst_helpershell.moc"

/*
 * Drives ProgrammerTool against a shell script that initTestCase writes and registers in defaults
 * under ProgrammerTool::kPathSetting, so every run starts the script. plainLine strips terminal
 * control sequences and outer blanks. ProgrammerReading takes plain lines one at a time and judges
 * a run from them together with a ProcessResult. run takes the arguments, a timeout, a channel
 * mode, a per-line callback and a completion callback; runs wait in a queue, and cancel ends one
 * that is running or waiting. Ordinary calls are appended to a "calls" file next to the script,
 * which shows which runs really started.
 */
#include "TUAppdelegate/Globals.h"
#include "TUHelpers/ProgrammerTool.h"
#include "ProcessGone.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <optional>

// The programmer tool's runs, with a small script as the tool: lines as they are judged, the
// output held whatever the tool prints, and the end of a run on request.

namespace {

// "flood N": N coloured lines, then N progress figures redrawn in place;
// "hang": notes its id and its child's, and waits for a child that never ends;
// anything else is noted in "calls" and answered with one line.
const QByteArray kTool = R"sh(#!/bin/sh
dir=$(dirname "$0")
case "$1" in
flood)
  yes "$(printf '\033[1;32m  Downloading sector \033[0m 0x08004000 of the firmware file, 512 bytes  ')" | head -n "$2"
  yes ' 45%' | head -n "$2" | tr '\n' '\r'
  printf '100%%\r\nFile download complete\n' ;;
hang)
  sleep 1000 & echo "$$ $!" > "$dir/hang.pids"; wait ;;
*)
  echo "$*" >> "$dir/calls"; echo "answer to $*" ;;
esac
)sh";

} // namespace

// m_env lives as long as the test object, so the script and the files it writes persist across
// test functions.
class TestProgrammerTool : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;

    // Builds paths next to the script, where the script itself writes "calls" and "hang.pids".
    QString toolFile(const char* name) const { return m_env.root() + QStringLiteral("/tool/bin/") + QLatin1String(name); }
    QStringList calls() const
    {
        // Empty parts are skipped, so the trailing line feed adds no empty call.
        return QString::fromUtf8(TestEnvironment::readAll(toolFile("calls"))).split(u'\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(m_env.root() + QStringLiteral("/tool/bin")));
        const QString path = toolFile("STM32_Programmer_CLI");
        TestEnvironment::writeAll(path, kTool);
        // The owner must be able to execute the script for it to be started as a program.
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
        // Points the tool path setting at the script, so every ProgrammerTool::run below starts
        // it.
        defaults.set(path, QString::fromLatin1(ProgrammerTool::kPathSetting));
    }

    void plainLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("plain");
        QTest::newRow("colour around an error") << "\x1b[1;31mError: Data mismatch\x1b[0m " << "Error: Data mismatch";
        QTest::newRow("blanks and a tab") << "  100% \t" << "100%";
        QTest::newRow("cursor moves") << "\x1b[2K\x1b[1G 45%" << "45%";
        QTest::newRow("window title") << "\x1b]0;STM32CubeProgrammer\x07" "Done" << "Done";
        QTest::newRow("character set") << "\x1b(BText" << "Text";
        // A single introducer character starts a sequence just as the two-character form does.
        QTest::newRow("one-character introducer") << u"\u009b31mError: x"_qs << "Error: x";
        // A sequence cut off at the end of the line is dropped, and the text before it is kept.
        QTest::newRow("cut-off sequence") << "File download complete\x1b[" << "File download complete";
        QTest::newRow("plain text stays") << "Total number of available STM32 device in DFU mode: 1"
                                          << "Total number of available STM32 device in DFU mode: 1";
    }

    void plainLine()
    {
        QFETCH(QString, line);
        QTEST(ProgrammerTool::plainLine(line), "plain");
    }

    // A step succeeds only when the tool exited 0, printed no "Error:" line and printed
    // every text the step expects. It is complete when every expected text came before the
    // first "Error:" line, whatever came after and however the tool exited.
    void reading_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<bool>("complete");
        const QStringList written{"  0%", "100%", "File download complete"};
        QTest::newRow("written") << written << 0 << true << true;
        QTest::newRow("coloured error line after") << written + QStringList{"\x1b[31mError: Data mismatch\x1b[0m"} << 0
                                                   << false << true;
        // "Error:" counts only at the start of a line; the same word inside a line does not fail
        // the step.
        QTest::newRow("error mentioned inside a line") << written + QStringList{"Retry on Error: none"} << 0 << true << true;
        QTest::newRow("exit 1") << written << 1 << false << true;
        QTest::newRow("start failed after, exit 1")
            << written + QStringList{"Error: Start operation failed at address 0x08000000"} << 1 << false << true;
        QTest::newRow("error before 100%")
            << QStringList{"  0%", "Error: Data mismatch", "100%", "File download complete"} << 0 << false << false;
        QTest::newRow("error between 100% and the end")
            << QStringList{"100%", "Error: Data mismatch", "File download complete"} << 1 << false << false;
        // An expected text that appears only on the error line does not count as printed.
        QTest::newRow("the last text on the error line")
            << QStringList{"100%", "Error: File download complete not confirmed"} << 1 << false << false;
        QTest::newRow("no 100%") << QStringList{" 99%", "File download complete"} << 0 << false << false;
        // "100 %" does not contain "100%", so that expected text is missing.
        QTest::newRow("a blank before the percent sign") << QStringList{"100 %", "File download complete"} << 0 << false
                                                         << false;
        QTest::newRow("nothing printed") << QStringList{} << 0 << false << false;
    }

    void reading()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, exitCode);
        // The expected texts are listed in the opposite order from the output, which shows that
        // their order does not matter. Each one must only appear before the first error line.
        ProgrammerReading reading({QStringLiteral("File download complete"), QStringLiteral("100%")});
        for (const QString& line : lines)
            reading.take(ProgrammerTool::plainLine(line));
        ProcessResult result;
        // Rows differ only in their exit code; the outcome is always a normal exit.
        result.outcome = ProcessResult::Outcome::Exited;
        result.exitCode = exitCode;
        QTEST(reading.succeeded(result), "succeeded");
        QTEST(reading.completeBeforeAnyError(), "complete");
    }

    // 100 000 coloured lines and as many progress figures ended by "\r" alone: every line is
    // passed on plain, and the run keeps a bounded capture and excerpt.
    void floodIsReadAsItStreams()
    {
        constexpr int kLines = 100'000;
        int passedOn = 0;
        bool allPlain = true;
        ProgrammerReading reading({QStringLiteral("File download complete"), QStringLiteral("100%")});
        std::optional<ProgrammerRun> result;
        // Uses the script's flood branch: kLines coloured lines, then kLines " 45%" figures
        // separated by CR alone, then "100%" and the completion line.
        ProgrammerTool::run(
            {QStringLiteral("flood"), QString::number(kLines)}, std::chrono::seconds(120), ProcessRequest::Channels::Merged,
            nullptr,
            [&](const QString& line) {
                ++passedOn;
                // Every line passed on must contain no ESC, need no trimming and not be empty.
                allPlain = allPlain && !line.contains(QChar(0x1b)) && line == line.trimmed() && !line.isEmpty();
                reading.take(line);
            },
            [&](const ProgrammerRun& run) { result = run; });
        QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 120000));
        QVERIFY(result->succeeded());
        // 2 * kLines + 2 counts each coloured line, each CR-ended figure, then "100%" and "File
        // download complete".
        QCOMPARE(passedOn, 2 * kLines + 2);
        QVERIFY(allPlain);
        QVERIFY(reading.succeeded(*result));
        // The raw capture stays near kCaptureLimit; the 64 bytes allow for the last piece read.
        QVERIFY2(result->standardOutput.size() <= ProgrammerTool::kCaptureLimit + 64,
                 qPrintable(QString::number(result->standardOutput.size())));
        // Most of the stream's bytes must be counted as left out, not kept.
        QVERIFY(result->outputBytesLeftOut > 8'000'000);
        QCOMPARE(result->excerpt.lineCount(), 2 * kLines + 2);
        QVERIFY(result->excerpt.retainedChars() <= 2 * LineExcerpt::kSideChars + LineExcerpt::kLineChars + 1);
        // The excerpt starts with the first line in plain form, with the colour codes and outer
        // blanks gone.
        QVERIFY(result->excerpt.text().startsWith(
            QStringLiteral("Downloading sector  0x08004000 of the firmware file, 512 bytes\n")));
        // The excerpt ends with the last figure, "100%" and the completion line, the last one
        // followed by "...".
        QVERIFY(result->excerpt.text().endsWith(QStringLiteral("45%\n100%\nFile download complete...\n")));
    }

    // A running tool ends with what it started; a waiting run never starts; each completion
    // comes once, as cancelled, and the queue goes on.
    void cancelEndsARunningOrWaitingRun()
    {
        // Empties the calls log so that only runs started by this test appear in it.
        TestEnvironment::writeAll(toolFile("calls"), "");
        // Removes any earlier pid file, so the wait below sees this run's ids.
        QFile::remove(toolFile("hang.pids"));
        QList<ProcessResult::Outcome> hung;
        QList<ProcessResult::Outcome> waiting;
        std::optional<ProcessResult> last;
        // The hang run starts first and blocks; "second" and "third" wait behind it in the queue.
        const auto hangs = ProgrammerTool::run({QStringLiteral("hang")}, std::chrono::seconds(60),
                                               ProcessRequest::Channels::Merged, nullptr,
                                               [&](const ProcessResult& r) { hung << r.outcome; });
        const auto queued = ProgrammerTool::run({QStringLiteral("second")}, std::chrono::seconds(60),
                                                ProcessRequest::Channels::Merged, nullptr,
                                                [&](const ProcessResult& r) { waiting << r.outcome; });
        ProgrammerTool::run({QStringLiteral("third")}, std::chrono::seconds(60), ProcessRequest::Channels::Merged,
                            nullptr, [&](const ProcessResult& r) { last = r; });
        // Waits until the script has written both ids and its line feed, which shows the hang run
        // has started.
        QTRY_VERIFY_WITH_TIMEOUT(TestEnvironment::readAll(toolFile("hang.pids")).endsWith('\n'), 10000);
        const QList<QByteArray> pids = TestEnvironment::readAll(toolFile("hang.pids")).trimmed().split(' ');
        QCOMPARE(pids.size(), 2);

        // Cancelling a waiting run must not call its completion from inside cancel; the outcome
        // arrives later through the event loop.
        ProgrammerTool::cancel(queued);
        QVERIFY2(waiting.isEmpty(), "never from inside the call");
        // Cancelling the running run ends the script, and the queue moves on to "third".
        ProgrammerTool::cancel(hangs);
        QVERIFY(QTest::qWaitFor([&] { return last.has_value(); }, 10000));
        QCOMPARE(hung, QList<ProcessResult::Outcome>{ProcessResult::Outcome::Cancelled});
        QCOMPARE(waiting, QList<ProcessResult::Outcome>{ProcessResult::Outcome::Cancelled});
        QVERIFY(last->succeeded());
        // Only "third" reached the script: "second" was cancelled before it started, and the hang
        // branch never writes calls.
        QCOMPARE(calls(), QStringList{"third"});
        // The script and its background child must both be gone, so cancelling also ends the
        // child.
        for (const QByteArray& pid : pids)
            QTRY_VERIFY_WITH_TIMEOUT(processIsGone(pid.toLongLong()), 5000);

        // A run that has ended is left alone; so is a later one.
        bool laterDone = false;
        ProgrammerTool::run({QStringLiteral("fourth")}, std::chrono::seconds(60), ProcessRequest::Channels::Merged,
                            nullptr, [&](const ProcessResult& r) { laterDone = r.succeeded(); });
        // Cancelling a finished run again must neither report hang a second time nor touch the
        // later "fourth" run.
        ProgrammerTool::cancel(hangs);
        QVERIFY(QTest::qWaitFor([&] { return laterDone; }, 10000));
        QCOMPARE(hung.size(), 1);
    }
};

QTEST_MAIN(TestProgrammerTool)
#include "tst_programmer_tool.moc"

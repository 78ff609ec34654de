#include "UpgradeRunFixture.h"

#include "ProcessGone.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUHelpers/UpgradeRunLimits.h"
#include "TUExtensions/ShellPalette.h"

#include <QtTest>

using namespace UpgradeRunFixture;
using namespace std::chrono_literals;

// The programmer's part of an upgrade run, with a small script as the tool: the USB listing
// that must name the device, the write's output as the tool prints it, and a write that does
// not end. The rest of the run is the real one against the simulators.

namespace {

// Answers the probe of a transmitter leaving for DFU mode ("-c port=USB1" alone) at once;
// notes each other call; "-l usb" prints the file "listing"; any other call is the write, which
// prints the file "write", then with the file "segv" dies of a segmentation fault, and with the
// file "hang" starts a child that never ends and waits for it; it exits with the status in the
// file "status", 0 without it.
const QByteArray kTool = R"sh(#!/bin/sh
dir=$(dirname "$0")
if [ "$*" = "-c port=USB1" ]; then exit 0; fi
echo "$*" >> "$dir/calls"
if [ "$1 $2" = "-l usb" ]; then cat "$dir/listing"; exit 0; fi
echo $$ > "$dir/write.pid"
cat "$dir/write"
if [ -e "$dir/segv" ]; then ulimit -c 0; kill -SEGV $$; fi
if [ -e "$dir/hang" ]; then sleep 1000 & echo $! > "$dir/child.pid"; wait; fi
if [ -e "$dir/status" ]; then exit $(cat "$dir/status"); fi
exit 0
)sh";

const QByteArray kOneDevice = "      STM32CubeProgrammer v2.14.0\n=====  DFU Interface   =====\n"
                              "Total number of available STM32 device in DFU mode: 1\n";

} // namespace

class TestProgrammerWrite : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    std::unique_ptr<Bench> m_bench;

    QString toolFolder() const { return m_env.root() + QStringLiteral("/script-tool/bin"); }
    QString toolFile(const char* name) const { return toolFolder() + u'/' + QLatin1String(name); }
    QStringList calls() const
    {
        return QString::fromUtf8(TestEnvironment::readAll(toolFile("calls"))).split(u'\n', Qt::SkipEmptyParts);
    }
    qint64 pidIn(const char* name) const { return TestEnvironment::readAll(toolFile(name)).trimmed().toLongLong(); }
    static QString logText() { return QString::fromUtf8(CloudClientFixture::logText()); }

    void installScriptTool(const QByteArray& listing, const QByteArray& write, bool hang, int status = 0,
                           bool segv = false)
    {
        QDir(toolFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(toolFolder()));
        const QString path = toolFile("STM32_Programmer_CLI");
        TestEnvironment::writeAll(path, kTool);
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
        TestEnvironment::writeAll(toolFile("listing"), listing);
        TestEnvironment::writeAll(toolFile("write"), write);
        if (hang)
            TestEnvironment::writeAll(toolFile("hang"), "");
        if (status != 0)
            TestEnvironment::writeAll(toolFile("status"), QByteArray::number(status));
        if (segv)
            TestEnvironment::writeAll(toolFile("segv"), "");
        defaults.set(path, QString::fromLatin1(ProgrammerTool::kPathSetting));
    }

private slots:
    void cleanup()
    {
        if (m_bench)
            m_bench->stop();
        m_bench.reset();
        defaults.removeObject(QString::fromLatin1(UpgradeRunLimits::kRunLimitSetting));
    }

    // What the tool prints decides whether the run goes on to read the transmitter back, not
    // the way it ends: a listing without a count writes nothing; an error line before the
    // download is complete fails the write at once however it is coloured, and so does any end
    // of a tool whose download is not complete; after the complete download neither an error
    // line nor the tool's end (its exit status, a crash, a kill at its silence bound or at its
    // time-out) does: the transmitter read back will.
    void theToolsOutputDecides_data()
    {
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QByteArray>("write");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("end");  // "exit" with the status, "segv", "silence", "time-out"
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("failureCode");  // of a write that failed; empty for none
        QTest::addColumn<QString>("logged");
        const QString file = QStringLiteral("-c port=USB1 -w %1 -g");
        const QStringList listed{"-l usb"};
        const QStringList wrote{"-l usb", file};
        const QByteArray progress = "  0%\r 50%\r100%\rFile download complete\n";
        const QByteArray halfWay = "  0%\r 50%\r";
        const QByteArray colouredError = "\x1b[1;31mError: Data mismatch found at address 0x08000000\x1b[0m\n";
        const QString erredAfter = QStringLiteral("the programmer reported an error after its complete download");
        const QString endedAfter = QStringLiteral("the programmer did not end by itself after its complete download");
        const QString hung = QString::fromLatin1(TessalineHomeScreenViewController::kProgrammerHungCode);
        const QString notWritten = QString::fromLatin1(TessalineHomeScreenViewController::kNotWrittenInDfuCode);
        // Ended before its download was complete, the write leaves the transmitter half written
        // in DFU mode: the code says so, and that plugging it in again brings it back.
        const QString notComplete = QString::fromLatin1(TessalineHomeScreenViewController::kWriteNotCompleteCode);
        QTest::newRow("no DFU device listed") << QByteArray("Error: No DFU detected\n") << progress << 0 << "exit"
                                              << listed << false << notWritten << "gives no count of DFU devices";
        QTest::newRow("count line cut short") << QByteArray("Total number of available STM32 device in DFU mode:")
                                              << progress << 0 << "exit" << listed << false << notWritten
                                              << "gives no count of DFU devices";
        QTest::newRow("coloured error line before the end, exit 0")
            << kOneDevice << "  0%\r" + colouredError + " 50%\r100%\rFile download complete\n" << 0 << "exit" << wrote
            << false << notComplete << "TX_LOG_COMMAND: ";
        QTest::newRow("progress drawn in place") << kOneDevice << progress << 0 << "exit" << wrote << true << ""
                                                 << "TX_LOG_COMMAND: ";
        QTest::newRow("coloured error line after the end, exit 0")
            << kOneDevice << progress + colouredError << 0 << "exit" << wrote << true << ""
            << erredAfter + " (exit 0, Error: Data mismatch found at address 0x08000000)";
        QTest::newRow("start failed after the end, exit 1")
            << kOneDevice << progress + "Error: Start operation failed at address 0x08000000\n" << 1 << "exit" << wrote
            << true << "" << erredAfter + " (exit 1, Error: Start operation failed";
        // Each way the tool can end, with its download complete or not.
        QTest::newRow("download not complete, exit 1") << kOneDevice << QByteArray("  0%\r 50%\r100%\r") << 1 << "exit"
                                                       << wrote << false << notComplete << "TX_LOG_COMMAND: ";
        QTest::newRow("exit 1 alone after the end") << kOneDevice << progress << 1 << "exit" << wrote << true << ""
                                                    << erredAfter + " (exit 1);";
        QTest::newRow("download not complete, crashed") << kOneDevice << halfWay << 0 << "segv" << wrote << false << notComplete
                                                        << "the programmer's write ended: ended by a signal";
        QTest::newRow("crashed after the end") << kOneDevice << progress << 0 << "segv" << wrote << true << ""
                                               << endedAfter + " (ended by a signal";
        QTest::newRow("download not complete, ended at its silence")
            << kOneDevice << halfWay << 0 << "silence" << wrote << false << hung << "it is ended as hung";
        QTest::newRow("ended at its silence after the end")
            << kOneDevice << progress << 0 << "silence" << wrote << true << ""
            << "the programmer was ended as hung after its complete download (cancelled)";
        QTest::newRow("download not complete, killed at its time-out")
            << kOneDevice << halfWay << 0 << "time-out" << wrote << false << notComplete
            << "the programmer's write ended: killed at its time-out";
        QTest::newRow("killed at its time-out after the end") << kOneDevice << progress << 0 << "time-out" << wrote
                                                              << true << "" << endedAfter + " (killed at its time-out";
    }

    void theToolsOutputDecides()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QByteArray, write);
        QFETCH(int, status);
        QFETCH(QString, end);
        QFETCH(QStringList, expectedCalls);
        QFETCH(bool, written);
        QFETCH(QString, failureCode);
        QFETCH(QString, logged);
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        installScriptTool(listing, write, end == QLatin1String("silence") || end == QLatin1String("time-out"), status,
                          end == QLatin1String("segv"));
        // Ended at a short silence bound, or never silent for long enough to meet it.
        if (end == QLatin1String("silence") || end == QLatin1String("time-out"))
            defaults.set(end == QLatin1String("silence") ? 10 : 100000,
                         QString::fromLatin1(TessalineHomeScreenViewController::kProgrammerSilenceSetting));
        for (QString& call : expectedCalls)
            if (call.contains(QLatin1String("%1")))
                call = call.arg(m_bench->firmwarePath());

        RunRecord run;
        m_bench->startRun();
        if (end == QLatin1String("time-out")) {
            // Only the process runner's bound ends a write that says nothing more: a day. The
            // wait below moves the clock one step past its limit, and the bound may have started
            // a step before the write was seen: well short of the day, whatever the machine does.
            QVERIFY(runUntil([&] { return m_bench->screen->writeIsRunning(); }, 60s));
            (void)runUntil([] { return false; }, 23h + 30min, 10min);
            QVERIFY(m_bench->screen->writeIsRunning());
            QVERIFY(runUntil([&] { return run.failures > 0 || run.progress.contains(95.0); }, 40min, 1s));
        }
        QVERIFY(runUntil([&] { return run.failures > 0 || run.progress.contains(95.0); }, 60s));
        QCOMPARE(calls(), expectedCalls);
        QCOMPARE(run.progress.contains(95.0), written);
        QCOMPARE(run.failures, written ? 0 : 1);
        QCOMPARE(run.failureCode, failureCode);
        QVERIFY2(logText().contains(logged), qPrintable(logged));
    }

    // A write is never ended for the run's limits: one that prints nothing more goes on past
    // the 180-second watchdog and the run's own limit, and only the silence bound ends it, with
    // whatever it started, as hung; the next programmer run then starts.
    void onlySilenceEndsTheWrite()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        installScriptTool(kOneDevice, "  0%\r 10%\r", true);
        defaults.set(120, QString::fromLatin1(UpgradeRunLimits::kRunLimitSetting));

        RunRecord run;
        m_bench->startRun();
        QVERIFY(runUntil([&] { return QFile::exists(toolFile("child.pid")); }, 60s));
        const qint64 tool = pidIn("write.pid");
        const qint64 child = pidIn("child.pid");
        (void)runUntil([] { return false; }, 300s, 1s);
        QCOMPARE(run.failures + run.internetLosses, 0);
        QVERIFY(!processIsGone(tool));
        QVERIFY(m_bench->screen->writeIsRunning());
        QVERIFY(logText().contains("the run's time limit came while the transmitter waits for or takes its firmware"));

        QVERIFY(runUntil([&] { return run.ended(); }, 400s, 1s));
        QCOMPARE(run.failures, 1);
        QCOMPARE(run.failureCode, QString::fromLatin1(TessalineHomeScreenViewController::kProgrammerHungCode));
        QVERIFY(logText().contains("the programmer printed nothing for 600 s; it is ended as hung"));
        // No more app time passes: only the kill and the reaping take (real) time now.
        QTRY_VERIFY_WITH_TIMEOUT(processIsGone(tool) && processIsGone(child), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!ProgrammerTool::isBusy(), 5000);
        bool nextRan = false;
        ProgrammerTool::run({QStringLiteral("-l"), QStringLiteral("usb")}, 30s, ProcessRequest::Channels::Merged, nullptr,
                            [&](const ProcessResult& result) { nextRan = result.succeeded(); });
        QTRY_VERIFY_WITH_TIMEOUT(nextRan, 5000);
        QVERIFY(!run.progress.contains(95.0));
    }

    // A write that outlives its run (ended by a report while the tool writes) still keeps the
    // application up: the window's close, the close sheet's "Yes" and the sign-out sheet's
    // "Log out" are refused until the tool has ended, here by its silence bound.
    void nothingEndsAWriteButItsEnd()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        installScriptTool(kOneDevice, "  0%\r 10%\r", true);
        defaults.set(30, QString::fromLatin1(TessalineHomeScreenViewController::kProgrammerSilenceSetting));
        KeyCaptureWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        RunRecord run;
        m_bench->startRun();
        QVERIFY(runUntil([&] { return QFile::exists(toolFile("child.pid")); }, 60s));
        const qint64 tool = pidIn("write.pid");
        // The run ends while the tool writes, and with it the flags of an upgrade in progress.
        Notifications::postFirmwareUpgradeFailed(std::nullopt);
        g_upgradeInProgress = false;
        QVERIFY(ProgrammerTool::isWriting());

        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(logText().contains("Window close refused: the programmer tool is writing the transmitter's firmware"));
        for (const char* title : {"Yes", "Log out"}) {
            auto* sheet = new TessalineCustomAlertView(&window);
            sheet->dataInfo = AlertInfo(ShellPalette::named(QStringLiteral("appColor")),
                                        ShellPalette::named(QStringLiteral("blue")), QStringLiteral("Notification"),
                                        QString(), QString::fromLatin1(title), QStringLiteral("Cancel"),
                                        QStringLiteral("Sure?"), ShellPalette::named(QStringLiteral("appColor")),
                                        ShellPalette::named(QStringLiteral("grey")), true, false);
            sheet->open();
            sheet->firstButtonClicked(sheet->firstButton);
        }
        QVERIFY(logText().contains("Close refused: the programmer tool is writing the transmitter's firmware"));
        QVERIFY(logText().contains("Sign-out refused: the programmer tool is writing the transmitter's firmware"));
        QCOMPARE(g_deviceIDFromCloud.value_or(QString()), QStringLiteral("4711"));
        QVERIFY(!processIsGone(tool));

        // Its silence ends it.
        QVERIFY(runUntil([&] { return !ProgrammerTool::isWriting(); }, 60s, 1s));
        QTRY_VERIFY_WITH_TIMEOUT(processIsGone(tool), 5000);
    }
};

QTEST_MAIN(TestProgrammerWrite)
#include "tst_programmer_write.moc"

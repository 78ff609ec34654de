/*
 * Tests the upgrade check started from the welcome screen, against a scripted programmer tool and
 * a signed-in cloud simulator. `classify` feeds hand-built process results straight to the static
 * DFU classifier. The other tests set globals, press the check button through `press` and read
 * back three things: the programmer calls, the messages on the sheets and the log. `init` builds a
 * fresh simulator and installs a programmer reporting version 2.14.0 with no DFU device before
 * each test. Tests that need other answers install a different script. The clock tests switch to
 * manual time and must switch back to real time at their end.
 */
#include "UpgradeCheckFixture.h"

#include "TUControllers/UpgradeCheck/DfuProbe.h"
#include "TUHelpers/Notifications.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace UpgradeCheckFixture;

// The check for upgrades: the DFU probe and its restart, the identity and programmer checks,
// run against the programmer simulator.

Q_DECLARE_METATYPE(DfuProbe::Finding)
Q_DECLARE_METATYPE(ProcessResult::Outcome)

class TestUpgradeProbe : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    // Recreated by `init` and destroyed by `cleanup`, so no simulator state is carried from one
    // test to the next.
    std::unique_ptr<CloudSimFixture> m_sim;
    // Path of the installed programmer script; `programmerCalls` reads back the argument lines it
    // was run with.
    QString m_programmer;

    void press(TessalineWelcomeScreen& screen)
    {
        // Calls the click slot directly, so the screen need not be shown for the check to run.
        screen.checkForUpgradesButtonClicked();
        // Waits up to 20 s for the check to finish. `processEvents` then delivers events posted as
        // the check ended, such as the sheets read by `sheetMessages`.
        QVERIFY(QTest::qWaitFor([&] { return !screen.isChecking(); }, 20000));
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        m_sim = signedInWorld();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        // The script answers with version 2.14.0 and no device in DFU mode; the version gate test
        // compares this version with the cloud's.
        m_programmer = installProgrammer(m_env.root(), "version: 2.14.0\ndfu-devices: 0\n");
    }
    void cleanup() { m_sim.reset(); }

    void classify_data()
    {
        QTest::addColumn<ProcessResult::Outcome>("outcome");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<DfuProbe::Finding>("finding");
        QTest::addColumn<qint64>("leftOut");
        using O = ProcessResult::Outcome;
        using F = DfuProbe::Finding;
        // Only an exited run with device lines and no omitted output counts as `inDfuMode`; a
        // lower-case "error" inside such a line does not count as an error.
        QTest::newRow("device lines") << O::Exited << 0 << QByteArray("Device ID : 0x0415\n") << F::inDfuMode << qint64(0);
        QTest::newRow("lower-case error in a device line") << O::Exited << 0 << QByteArray("error count: 0\n") << F::inDfuMode << qint64(0);
        QTest::newRow("Error line") << O::Exited << 1 << QByteArray("Error: No STM32 target found!\n") << F::noTransmitter << qint64(0);
        QTest::newRow("protection beats Error, any case")
            << O::Exited << 1 << QByteArray("Error: Device is Under Read Out Protection\n") << F::readOutProtection << qint64(0);
        QTest::newRow("empty output") << O::Exited << 0 << QByteArray() << F::noTransmitter << qint64(0);
        QTest::newRow("blank output, non-zero exit") << O::Exited << 3 << QByteArray(" \n") << F::noTransmitter << qint64(0);
        QTest::newRow("tool did not start") << O::FailedToStart << -1 << QByteArray() << F::noTransmitter << qint64(0);
        // Even with a device line present, output cut short by 5,000,000 bytes is classified as
        // `noTransmitter`.
        QTest::newRow("more than the run keeps") << O::Exited << 0 << QByteArray("Device ID : 0x0415\n[5000000 bytes left out]\n")
                                                 << F::noTransmitter << qint64(5'000'000);
        // A time-out yields `noTransmitter` even when part of a device line arrived.
        QTest::newRow("timed out mid-answer") << O::TimedOut << -1 << QByteArray("Device ID") << F::noTransmitter << qint64(0);
    }
    void classify()
    {
        QFETCH(ProcessResult::Outcome, outcome);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(DfuProbe::Finding, finding);
        // Only the outcome, exit code, standard output and omitted byte count are set; the rest of
        // the result keeps its defaults.
        ProcessResult result;
        result.outcome = outcome;
        result.exitCode = exitCode;
        result.standardOutput = output;
        QFETCH(qint64, leftOut);
        result.outputBytesLeftOut = leftOut;
        QCOMPARE(DfuProbe::classify(result), finding);
    }

    void noTransmitterInDfuMode_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<qint64>("secondsAfter");
        // The boundary is 60 s. At 59 s the message is shown and the counter stays at 59; at 60 s
        // no message is shown and the counter is reset to 0.
        QTest::newRow("59 s after a restart") << qint64(59) << QStringList{"text 5000064 XXXX|YYYY"} << qint64(59);
        QTest::newRow("60 s: reported already") << qint64(60) << QStringList{} << qint64(0);
    }
    void noTransmitterInDfuMode()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QStringList, messages);
        QFETCH(qint64, secondsAfter);
        g_TxIsPhysicallyConnectedToUsb = false;
        g_internet = false;  // the probe does not need the network
        g_dfuExitCommandSentSecondsAgo = secondsAgo;
        TessalineWelcomeScreen screen;
        press(screen);
        // Exactly one probe call is made, and no restart call follows, when no device is found.
        QCOMPARE(programmerCalls(m_programmer), QStringList{"-c port=usb1"});
        QCOMPARE(sheetMessages(&screen), messages);
        QCOMPARE(g_dfuExitCommandSentSecondsAgo, secondsAfter);
        QVERIFY(logText().contains("TX_LOG_COMMAND: "));
    }

    // Found in DFU mode: restarted once on its own; found so again, the user is asked.
    void dfuRestartOnceThenAsk()
    {
        // This script reports one DFU device on every probe, so the transmitter is found in DFU
        // mode each time.
        m_programmer = installProgrammer(m_env.root(), "dfu-devices: 1\n");
        g_TxIsPhysicallyConnectedToUsb = false;
        // Manual time keeps the wait after the restart from ending during the test; the test ends
        // it through the notification below.
        Clock::useManualTime();
        TessalineWelcomeScreen screen;
        screen.show();
        press(screen);
        // The first probe is followed by one automatic restart call, the same port with "-g".
        QTRY_COMPARE_WITH_TIMEOUT(programmerCalls(m_programmer), (QStringList{"-c port=usb1", "-c port=usb1 -g"}), kProcessWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isChecking(), kProcessWaitMs);
        QVERIFY(g_TxRebootStartedManually);
        QVERIFY(g_dfuExitCommandSentStartTime != 0);
        QVERIFY(screen.buttonCheckForUpgrades->isHidden());  // connecting
        QCOMPARE(screen.automaticDfuRestarts(), 1);
        QVERIFY(logText().contains("developer 5000018"));

        // The wait ends without the transmitter: the check runs again by itself.
        Notifications::postStopTransmitterConnectingButton(true);
        QVERIFY(!g_TxRebootStartedManually);
        QTRY_COMPARE_WITH_TIMEOUT(programmerCalls(m_programmer).size(), 3, kProcessWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isChecking(), kProcessWaitMs);
        auto* question = screen.findChild<QMessageBox*>(QStringLiteral("dfuRestartQuestion"));
        QVERIFY(question);
        // The short wait gives a wrongly started restart time to show up in the call count.
        QTest::qWait(50);
        QCOMPARE(programmerCalls(m_programmer).size(), 3);  // nothing restarted without the user
        // The first button of the question box is taken to be Restart; clicking it adds a fourth
        // call ending in "-g".
        question->buttons().first()->click();                // "Restart"
        QTRY_COMPARE_WITH_TIMEOUT(programmerCalls(m_programmer).last(), u"-c port=usb1 -g"_qs, kProcessWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isChecking(), kProcessWaitMs);
        Clock::useRealTime();
    }

    // A restart that never ends is cut off at its time-out: the wait for the transmitter ends.
    void restartThatDoesNotEndEndsTheWait()
    {
        // "hold: -g" keeps the restart call from finishing, so the check stays busy after the
        // second call.
        m_programmer = installProgrammer(m_env.root(), "dfu-devices: 1\nhold: -g\n");
        g_TxIsPhysicallyConnectedToUsb = false;
        Clock::useManualTime();
        TessalineWelcomeScreen screen;
        screen.show();
        screen.checkForUpgradesButtonClicked();
        QTRY_COMPARE_WITH_TIMEOUT(programmerCalls(m_programmer).size(), 2, kProcessWaitMs);
        QVERIFY(screen.isChecking());
        QVERIFY(g_TxRebootStartedManually);
        // Advancing the manual clock by 61 s passes the restart's time-out without real waiting.
        // The check then ends, the flags and start time are cleared and the button shows again.
        Clock::advance(std::chrono::seconds(61));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isChecking(), kProcessWaitMs);
        QCOMPARE(sheetMessages(&screen), QStringList{"text 5000064 XXXX|YYYY"});
        QVERIFY(!g_TxRebootStartedManually);
        QCOMPARE(g_dfuExitCommandSentStartTime, qint64(0));
        QVERIFY(!screen.buttonCheckForUpgrades->isHidden());
        Clock::useRealTime();
    }

    void identity_data()
    {
        QTest::addColumn<OptString>("fromTx");
        QTest::addColumn<OptString>("fromCloud");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("logged");
        // The link's reading of the transmitter waits for the cloud ("Waiting for the cloud...").
        QTest::addColumn<bool>("cloudAway");
        // Columns: the transmitter's ID, the cloud's ID, the expected sheet message, whether a
        // developer log line is expected, and whether the transmitter reading waits for the cloud.
        QTest::newRow("tx absent") << OptString() << OptString("4711") << "text 5000028 XXXX|YYYY" << true << false;
        QTest::newRow("tx empty") << OptString("") << OptString("4711") << "text 5000028 XXXX|YYYY" << true << false;
        // The transmitter is not to blame for the cloud: the cloud cannot be reached.
        QTest::newRow("tx absent, cloud away") << OptString() << OptString("4711") << "text 5000012 XXXX|YYYY" << true
                                               << true;
        QTest::newRow("different") << OptString("A1") << OptString("B2") << "text 5000023 A1|B2" << false << false;
        QTest::newRow("different, cloud away") << OptString("A1") << OptString("B2") << "text 5000023 A1|B2" << false
                                               << true;
        QTest::newRow("cloud absent") << OptString("A1") << OptString() << "text 5000023 A1|" << false << false;
        QTest::newRow("cloud empty") << OptString("A1") << OptString("") << "text 5000023 A1|" << false << false;
        // Both unknown pass this test; the availability decision then names them missing.
        QTest::newRow("both empty") << OptString("") << OptString("") << "text 5000028 XXXX|YYYY" << true << false;
    }
    void identity()
    {
        QFETCH(OptString, fromTx);
        QFETCH(OptString, fromCloud);
        QFETCH(QString, message);
        QFETCH(bool, logged);
        QFETCH(bool, cloudAway);
        g_deviceIDFromTx = fromTx;
        g_deviceIDFromCloud = fromCloud;
        // As the home screen keeps it when the reading of the transmitter broke off.
        g_txReadingWaitsFor = cloudAway ? TxReadingWait::cloud : TxReadingWait::none;
        TessalineWelcomeScreen screen;
        press(screen);
        QTRY_COMPARE_WITH_TIMEOUT(sheetMessages(&screen), QStringList{message}, kProcessWaitMs);
        // The message is "text " followed by a seven-digit code; for "text 5000023 A1|B2" this
        // gives "5000023", which is then looked up as "developer 5000023" in the log.
        const QByteArray code = message.mid(5, 7).toLatin1();
        QCOMPARE(logText().contains("developer " + code), logged);
        // A failed identity check stops before the quiz request reaches the simulator.
        QCOMPARE(sim().requestCount("/api/quiz/GetFirmwareQuiz"), 0);
    }

    // Firmware is written only with exactly the version the cloud requires (2.14.0 is
    // installed): an accepted, older, newer or differently written version stops the check
    // with 7000017 after one query.
    void programmerVersionGate_data()
    {
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<bool>("passes");
        // An empty accepted list still passes when the required version equals the installed
        // 2.14.0.
        QTest::newRow("required") << "2.14.0" << "" << true;
        QTest::newRow("required, others accepted") << "2.14.0" << "2.13.0,2.14.0" << true;
        QTest::newRow("accepted, older than required") << "2.15.0" << "2.14.0,2.15.0" << false;
        QTest::newRow("accepted as 2.14") << "2.15.0" << "2.15.0; 2.14" << false;
        QTest::newRow("newer than required, accepted") << "2.13.0" << "2.13.0,2.14.0" << false;
        QTest::newRow("the same version written otherwise") << "2.14" << "2.14" << false;
        QTest::newRow("not accepted") << "2.15.0" << "2.15.0,2.16.0" << false;
        QTest::newRow("nothing accepted") << "2.15.0" << "" << false;
    }

    void programmerVersionGate()
    {
        QFETCH(QString, required);
        QFETCH(QString, accepted);
        QFETCH(bool, passes);
        g_MacStmVersionFromCloud = required;
        g_MacValidStmVersionsFromCloud = accepted;
        TessalineWelcomeScreen screen;
        press(screen);
        if (passes) {
            // On to the version query of the upgrade check itself.
            QTRY_COMPARE_WITH_TIMEOUT(programmerCalls(m_programmer), (QStringList{"-version", "-version"}), kProcessWaitMs);
            QVERIFY(!sheetMessages(&screen).join(u' ').contains(QStringLiteral("7000017")));
            QVERIFY(!logText().contains("developer 7000017"));
        } else {
            // The message names the required version, then the installed one, for example "text
            // 7000017 2.15.0|2.14.0".
            QTRY_COMPARE_WITH_TIMEOUT(sheetMessages(&screen), QStringList{"text 7000017 " + required + "|2.14.0"},
                                      kProcessWaitMs);
            QVERIFY(logText().contains("developer 7000017"));
            QCOMPARE(programmerCalls(m_programmer), QStringList{"-version"});
        }
        // The accepted list is a global, so it is cleared here for the tests after this one.
        g_MacValidStmVersionsFromCloud.clear();
    }

    void programmerWithoutVersionAnswer()
    {
        // With no required version from the cloud, the test reaches the programmer's version
        // query, which gets no answer under this script.
        g_MacStmVersionFromCloud.clear();
        installProgrammer(m_env.root(), "version: none\n");
        TessalineWelcomeScreen screen;
        press(screen);
        QTRY_COMPARE_WITH_TIMEOUT(sheetMessages(&screen), QStringList{"text 5000031 XXXX|YYYY"}, kProcessWaitMs);
    }

    void offlineWithThePortPresent()
    {
        // With no network, the check stops before it runs the programmer at all; the message is
        // compared right after `press` without retrying.
        g_internet = false;
        TessalineWelcomeScreen screen;
        press(screen);
        QCOMPARE(sheetMessages(&screen), QStringList{"text 5000025 XXXX|YYYY"});
        QVERIFY(programmerCalls(m_programmer).isEmpty());
    }

private:
    // Shorthand for the simulator owned by `m_sim`, used to count the requests it has received.
    cloudsim::CloudSim& sim() { return m_sim->sim(); }
};

QTEST_MAIN(TestUpgradeProbe)
#include "tst_upgrade_probe.moc"

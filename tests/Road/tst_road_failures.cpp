#include "RoadFailureSteps.h"

#include <QtTest>

// The road's faults, each met by the real executable with the simulators as real processes:
// the cloud going away, the transmitter pulled, the programmer tool failing, the app killed.
// Every one must end where the user can go on, and nothing may claim an upgrade that did
// not happen.
using namespace failing;

class TestRoadFailures : public QObject
{
    Q_OBJECT

private slots:
    // The cloud is gone when the quiz's answers are sent: the quiz stays, the user is told that
    // the cloud could not be reached, and once the cloud is back the same answers are sent again
    // and pass.
    void cloudDownAtQuizSubmission()
    {
        AppUnderTest app;
        QVERIFY2(app.start(), qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(road::signIn(app));
        QVERIFY2(app.advanceUntil([&] { return app.clickText("Check for Upgrades"); }, 60000), qPrintable(shortTexts(app)));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Start Quiz"); }, 120000), qPrintable(shortTexts(app)));
        QVERIFY(app.clickText("I have reviewed the list of changes to my system."));
        QVERIFY(app.clickText("Start Quiz"));

        // The first question's right choices are the saved progress; the others answered right.
        const QStringList bothRight{"Keep the computer connected to the internet", "Keep the transmitter in the cradle"};
        QVERIFY2(app.advanceUntil([&] { return road::markedChoices(app) == bothRight; }, 10000),
                 qPrintable(road::markedChoices(app).join(" | ")));
        QVERIFY(app.clickText("Next"));
        QVERIFY(app.advanceUntil([&] { return app.clickText("True"); }, 10000));
        QVERIFY(app.clickText("Next"));
        QVERIFY(app.advanceUntil([&] { return app.clickText("Leave the transmitter in the cradle and try again"); }, 10000));
        app.stopCloud();
        QVERIFY(app.clickText("Next"));
        // The cloud did not answer: said as such, never as a message the catalogue lacks.
        QVERIFY2(app.advanceUntil([&] { return app.showsText(kCloudUnreachable); }, 70000),
                 qPrintable(app.visibleTexts().filter(QRegularExpression("^.{61,300}$")).join("\n")));
        QVERIFY(!app.visibleTexts().join(" ").contains(u"not configured"_qs));
        QVERIFY(!app.showsText("Quiz Complete!"));
        QVERIFY(app.clickText("Close"));
        QVERIFY(app.showsText("Question 3 of 3"));

        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        QVERIFY(app.clickText("Next"));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Quiz Complete!"); }, 30000), qPrintable(shortTexts(app)));
        QCOMPARE(app.cloudRequests().count("POST /api/quiz/SubmitQuizResults"), 1);
        QVERIFY(app.showsText(kStart));
    }

    // The cloud goes away in the middle of a run, after the firmware came down, at the unlock,
    // while the network stays up: the run fails as soon as a step finds the cloud gone, says
    // that the cloud could not be reached (not that the internet was lost) and that nothing was
    // written, claims nothing,
    // keeps its record for the cloud, and with the cloud back the user starts again from the
    // upgrade page.
    void cloudDownDuringTheRun()
    {
        AppUnderTest app;
        ROAD_STEP(runToTheUnlock(app));
        app.stopCloud();
        ROAD_STEP(runFailed(app, kCloudUnreachableBeforeTheWrite, 30000));
        // The run's record of the lost connection waits on disk for the cloud.
        const QByteArray settings = TestEnvironment::readAll(app.settingsFile());
        QVERIFY2(auditsWaiting(app) && settings.contains(R"(ErrorCode\\\":\\\"7000052)"), settings.constData());
        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        ROAD_STEP(startAgain(app, QStringLiteral("buttonTryAgain")));
    }

    // The cloud answers a call of the run before the write with an error of its own, or refuses
    // it: the run stops at once, well before its time limit, says whose doing it was and that
    // nothing was written, writes nothing, keeps the code in its record, and the user can start
    // again from the upgrade page.
    void cloudFailsACallBeforeTheWrite_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        const QString cloudError = QStringLiteral(
            "The Tessaline cloud service answered with an error, so the upgrade was stopped before anything was "
            "written to your transmitter. Please try again later. (M-7000044)");
        QTest::newRow("500 to the hash") << "POST /api/OTW/GenerateHash 500" << cloudError << "7000044";
        QTest::newRow("500 to the unlock frame") << "POST /api/GetCmdBytesToUnlockTx 500" << cloudError << "7000044";
        // The unlock frame's request carries no sign-in: its refusal is nobody's fault shown.
        QTest::newRow("401 to the unlock frame")
            << "POST /api/GetCmdBytesToUnlockTx 401"
            << "The Tessaline cloud service did not accept a request of the upgrade, so the upgrade was stopped before "
               "anything was written to your transmitter. Please try again later; if this happens again, contact "
               "Customer Care. (M-7000045)"
            << "7000045";
    }

    void cloudFailsACallBeforeTheWrite()
    {
        QFETCH(QString, control);
        QFETCH(QString, message);
        QFETCH(QString, code);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app, {QStringLiteral("--control"), control}));
        QVERIFY(app.clickText(kStart));
        // The run's own bound is three minutes: this is said within seconds of the run's start.
        ROAD_STEP(runFailed(app, message, 30000));
        ROAD_STEP(road::windowCheck(app, QStringLiteral("the alert of a run the cloud stopped")));
        QVERIFY(!app.showsText(kFailedRun));
        // Behind its alert, the sidebar no longer says that the transmitter is being upgraded.
        QVERIFY(!app.showsText(QStringLiteral("upgrading...")));
        QVERIFY(!programmerCalls(app).contains("-l usb"));
        QVERIFY2(runUntil(app, [&] { return road::auditsReceived(app).contains(code + "/4"); }, 30000),
                 qPrintable(road::auditsReceived(app).join(' ')));
        ROAD_STEP(startAgain(app));
    }

    // The firmware file's server answers with a 2xx other than 200: that body is no firmware
    // file, and the cloud's own error. The run fails before it begins, saying so in the
    // application's own words, nothing of the transmitter is touched and no file is left behind.
    void firmwareNotServedWith200_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("203 non-authoritative") << 203;
        QTest::newRow("206 partial content") << 206;
    }

    void firmwareNotServedWith200()
    {
        QFETCH(int, status);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(
            app, {QStringLiteral("--control"), QStringLiteral("GET /fw/2.4.1.hex %1").arg(status)}));
        QVERIFY(app.clickText(kStart));
        ROAD_STEP(runFailed(app,
                            QStringLiteral("The new firmware could not be downloaded: the Tessaline cloud service "
                                           "answered with an error. Your transmitter was not changed. Please try "
                                           "again later. (M-7000047)"),
                            30000));
        ROAD_STEP(road::windowCheck(app, QStringLiteral("the failed download's alert")));
        QVERIFY(cloudWasAsked(app, "GET /fw/2.4.1.hex"));
        QVERIFY(!cloudWasAsked(app, "POST /api/GetCmdBytesToUnlockTx"));
        QVERIFY(!programmerCalls(app).contains("-w"));
        QVERIFY(QDir(app.environment().appFolder()).entryList({"*.hex*"}, QDir::Files).isEmpty());
        QVERIFY2(runUntil(app, [&] { return road::auditsReceived(app).contains("7000047/4"); }, 30000),
                 qPrintable(road::auditsReceived(app).join(' ')));
        ROAD_STEP(startAgain(app));
    }

    // The transmitter pulled from its cradle during the unlock: the run fails, claims nothing,
    // and plugged back the transmitter shows again as it is.
    void transmitterUnpluggedBeforeDfu()
    {
        AppUnderTest app;
        // The cloud keeps the unlock's frame: the cloud's answer, coming in real time while the
        // transmitter leaves, would otherwise send the frame to the closed port first.
        ROAD_STEP(runToTheUnlock(app, {QStringLiteral("--control"), QStringLiteral("POST /api/GetCmdBytesToUnlockTx silent")}));
        QVERIFY(app.txControl("unplug"));
        // Gone before the app's time moves on: the port watch's next look reports it.
        QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(app.serialDir() + "/usbmodem4711"); }, 10000));
        ROAD_STEP(runFailed(app));
        QVERIFY(!programmerCalls(app).contains("-w"));
        ROAD_STEP(plugBackAndStartAgain(app));
    }

    // The programmer's write fails in each way it can (a death by SIGSEGV in the middle of the
    // download included), or claims a write it did not make (a tool's error after its complete
    // download included): the run's alert, no success, the alert still there a minute later,
    // the run's audit records delivered, and the transmitter back in its cradle shows its old
    // firmware. A write that ended before its download was complete says that the transmitter
    // may wait in DFU mode and what brings it back; the record keeps what the alert said.
    void programmerWriteFails_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("exit 1") << QByteArray("write: exit1\n") << kWriteNotComplete << "7000035";
        QTest::newRow("device lost") << QByteArray("write: lose-device\n") << kWriteNotComplete << "7000035";
        QTest::newRow("error after 100%") << QByteArray("write: error-after-100\n") << kWriteNotComplete << "7000035";
        QTest::newRow("exits 0 without writing") << QByteArray("write: no-write\n") << kFailedRun << "5000055";
        QTest::newRow("start fails, nothing written") << QByteArray("write: start-fails-no-write\n") << kFailedRun
                                                      << "5000055";
        QTest::newRow("crashes in the middle of the download") << QByteArray("write: crash-mid-download\n")
                                                               << kWriteNotComplete << "7000035";
    }

    void programmerWriteFails()
    {
        QFETCH(QByteArray, state);
        QFETCH(QString, message);
        QFETCH(QString, code);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState(state);
        const qsizetype auditsBefore = road::auditsReceived(app).size();
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("start -c port=USB1 -w"); }),
                 qPrintable(shortTexts(app)));
        ROAD_STEP(runFailed(app, message));
        ROAD_STEP(alertStaysAMinute(app, message));
        // The run's start and its failure, in order.
        QVERIFY2(app.advanceUntil([&] { return !auditsWaiting(app); }, 30000),
                 TestEnvironment::readAll(app.settingsFile()).constData());
        QCOMPARE(road::auditsReceived(app).mid(auditsBefore), (QStringList{"5000053/4", code + "/4"}));
        ROAD_STEP(plugBackAndStartAgain(app));
    }

    // The programmer reports an error, or dies of SIGSEGV. After its complete download the
    // transmitter, read back, decides: on the new firmware with a clean result it is "Upgrade
    // Complete", and no look on the way shows a failure. Before the download completed the run
    // fails at once, and its alert stays until the user closes it, even when the transmitter,
    // plugged in again, shows the new firmware after all and the cloud records it.
    void aToolErrorAndTheTransmittersWord_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("start fails after the complete write") << QByteArray("write: start-fails\n") << true;
        QTest::newRow("crashes after the complete write") << QByteArray("write: crash\n") << true;
        QTest::newRow("error in the middle of the download") << QByteArray("write: error-mid-download\n") << false;
    }

    void aToolErrorAndTheTransmittersWord()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, upgraded);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState(state);
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("start -c port=USB1 -w"); }),
                 qPrintable(shortTexts(app)));
        if (upgraded) {
            QStringList failuresShown;
            QVERIFY2(runUntil(app, [&] {
                for (const char* title : {"Firmware Upgrade Failed", "Firmware Upgrade Not Confirmed"})
                    if (app.showsText(title))
                        failuresShown << shortTexts(app);
                return app.showsText("Upgrade Complete");
            }), qPrintable(shortTexts(app)));
            QVERIFY2(failuresShown.isEmpty(), qPrintable(failuresShown.join('\n')));
            QVERIFY(app.showsText("Your transmitter has been upgraded."));
            QVERIFY(app.advanceUntil([&] { return road::mailsSent(app).size() == 1; }, 30000));
            return;
        }
        // Failed at the write's end: the transmitter's result was never asked for. (Its reading
        // may record the firmware it runs in the cloud: not the run's claim.)
        QVERIFY2(app.advanceUntil([&] { return app.showsText(kWriteNotComplete); }, 200000, 1000, 5),
                 qPrintable(shortTexts(app)));
        QVERIFY(!app.showsText("Upgrade Complete"));
        QVERIFY(!cloudWasAsked(app, "POST /api/ReadSingleByteSerialFlashRegisterResponse"));
        // Plugged in again, the transmitter shows the firmware it runs, and the cloud records it.
        QVERIFY(app.txControl("unplug"));
        QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(app.serialDir() + "/usbmodem4711"); }, 10000));
        QVERIFY(app.txControl("plug"));
        QVERIFY2(runUntil(app, [&] { return road::auditsReceived(app).contains("5000056/5"); }, 120000),
                 qPrintable(road::auditsReceived(app).join(' ')));
        QVERIFY(app.showsText("2.4.1"));
        ROAD_STEP(alertStaysAMinute(app, kWriteNotComplete));
        QVERIFY(!app.showsText("Upgrade Complete"));
        QVERIFY(!cloudWasAsked(app, kMail));
        // The user closes it.
        QVERIFY(app.click(QStringLiteral("buttonCancelUpgrade")));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Check for Upgrades"); }, 30000), qPrintable(shortTexts(app)));
        QVERIFY(!app.showsText("Firmware Upgrade Failed"));
    }

    // Killed while the programmer writes: the tool dies with it and leaves the transmitter in
    // DFU mode. Started again, the app delivers the records made before, finds the transmitter
    // through the upgrade check's DFU restart, reads it afresh and speaks of no upgrade.
    void killedWhileFlashing()
    {
        AppUnderTest app;
        ROAD_STEP(runHeldAtTheWrite(app));
        QVERIFY(app.advanceUntil([&] { return road::auditsReceived(app).contains("5000053/4"); }, 30000));
        const QStringList auditsBefore = road::auditsReceived(app);

        QVERIFY2(app.restartApp(), qPrintable(app.error()));
        // The held write goes on into the pipe its killed caller left, and ends there.
        TestEnvironment::writeAll(app.programmerState() + "/go", "");
        ROAD_STEP(road::sendSignIn(app));
        QVERIFY2(app.advanceUntil([&] { return app.clickText("Check for Upgrades"); }, 120000), qPrintable(shortTexts(app)));
        QVERIFY2(runUntil(app, [&] { return transmitterShown(app) && app.showsText("2.3.9"); }, 120000),
                 qPrintable(shortTexts(app)));
        QVERIFY(programmerCalls(app).contains("start -c port=usb1 -g"));
        QVERIFY(!programmerCalls(app).contains("end -c port=USB1 -w"));
        // Every record reached the cloud once, and none came after the kill: the new app knows
        // of no run to report.
        QVERIFY(app.advanceUntil([&] { return !auditsWaiting(app); }, 30000));
        QCOMPARE(road::auditsReceived(app), auditsBefore);
        ROAD_STEP(nothingClaimsSuccess(app));
    }

    // Killed while the records of a failed start wait on disk for a cloud that is gone: the
    // next start, with the cloud back, delivers them after the sign-in, and reads the
    // transmitter afresh.
    void killedWithRecordsWaiting()
    {
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        const QStringList auditsBefore = road::auditsReceived(app);
        app.stopCloud();
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return auditsWaiting(app); }, 120000), qPrintable(shortTexts(app)));
        app.killApp();

        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        QVERIFY2(app.restartApp(), qPrintable(app.error()));
        QCOMPARE(road::auditsReceived(app), auditsBefore);
        ROAD_STEP(road::signIn(app));
        QVERIFY(app.showsText("2.3.9"));
        QVERIFY2(app.advanceUntil([&] { return !auditsWaiting(app); }, 30000),
                 TestEnvironment::readAll(app.settingsFile()).constData());
        const QStringList delivered = road::auditsReceived(app).mid(auditsBefore.size());
        QVERIFY2(!delivered.isEmpty(), qPrintable(road::auditsReceived(app).join(' ')));
        for (const QString& audit : delivered)
            QVERIFY2(!audit.startsWith("5000054") && !audit.startsWith("5000056"), qPrintable(audit));
        ROAD_STEP(nothingClaimsSuccess(app));
    }
};

QTEST_MAIN(TestRoadFailures)
#include "tst_road_failures.moc"

#include "RoadSteps.h"
#include "StartedWriteRows.h"

#include <QtTest>

// The road's faults, each met by the real executable with the simulators as real processes:
// the cloud going away, the transmitter pulled, the programmer tool failing, the app killed.
// Every one must end where the user can go on, and nothing may claim an upgrade that did
// not happen.
namespace {

using road::shortTexts;
using road::transmitterShown;
using road::visible;

const QString kStart = QStringLiteral("Start Transmitter Upgrade");
const QString kFailedRun = QStringLiteral(
    "The firmware upgrade did not complete. Please keep the transmitter in the cradle and try again. (M-5000055)");
const QString kConnectionLost =
    QStringLiteral("The internet connection was lost during the upgrade. Please reconnect and try again. (M-5000025)");
const QString kMail = QStringLiteral("POST /api/pel/SendPelEmail");

// A run moves in the app's time while the transmitter, the cloud and the programmer answer in
// real time: small steps with a little real time between them.
bool runUntil(AppUnderTest& app, const std::function<bool()>& done, int maxMs = 300000)
{
    return app.advanceUntil(done, maxMs, 200, 25);
}

bool cloudWasAsked(AppUnderTest& app, const QString& request)
{
    return app.cloudRequests().contains(request);
}

QString programmerCalls(AppUnderTest& app)
{
    return QString::fromUtf8(TestEnvironment::readAll(app.programmerState() + "/calls.txt"));
}

bool auditsWaiting(AppUnderTest& app)
{
    return TestEnvironment::readAll(app.settingsFile()).contains("pendingAudits=");
}

// No screen, no e-mail and no new version stored in the cloud speak of an upgrade that did not
// happen.
void nothingClaimsSuccess(AppUnderTest& app)
{
    QVERIFY(!app.showsText("Upgrade Complete"));
    QVERIFY(!app.showsText("Your transmitter has been upgraded."));
    QVERIFY(!cloudWasAsked(app, kMail));
    QVERIFY(!cloudWasAsked(app, "POST /api/care/PutTransmitterValues"));
    QVERIFY(road::mailsSent(app).isEmpty());
}

// A run started and gone as far as the transmitter's unlock, after the firmware came down.
void runToTheUnlock(AppUnderTest& app)
{
    ROAD_STEP(road::signedInAtUpgradeStart(app));
    QVERIFY(app.clickText(kStart));
    QVERIFY2(runUntil(app, [&] { return cloudWasAsked(app, "POST /api/GetCmdBytesToUnlockTx"); }),
             qPrintable(shortTexts(app)));
}

// The failed run's alert, over a run that claims nothing. The failure may wait for the run's
// watchdog, minutes of app time in which nothing needs real time: large steps.
void runFailed(AppUnderTest& app, const QString& message = kFailedRun, int maxMs = 200000)
{
    QVERIFY2(app.advanceUntil([&] { return app.showsText(message); }, maxMs, 1000, 5), qPrintable(shortTexts(app)));
    QVERIFY(app.showsText("Firmware Upgrade Failed"));
    ROAD_STEP(nothingClaimsSuccess(app));
}

// Past the failed run's alert (its Cancel, or its Try Again once the user can), the Upgrade
// page whole again, then its start button.
void startAgain(AppUnderTest& app, const QString& button = QStringLiteral("buttonCancelUpgrade"))
{
    QVERIFY(app.click(button));
    QVERIFY2(app.advanceUntil([&] { return app.showsText("Check for Upgrades"); }, 30000), qPrintable(shortTexts(app)));
    QVERIFY(!app.showsText("Firmware Upgrade Failed"));
    ROAD_STEP(road::windowCheck(app, button + " on the failed alert"));
    ROAD_STEP(road::openUpgradeStart(app));
}

// The transmitter back in its cradle shows as it is, and the user can start again.
void plugBackAndStartAgain(AppUnderTest& app)
{
    QVERIFY(app.txControl("plug"));
    QVERIFY2(runUntil(app, [&] { return transmitterShown(app) && app.showsText("2.3.9"); }, 60000),
             qPrintable(shortTexts(app)));
    ROAD_STEP(startAgain(app));
}

} // namespace

class TestRoadFailures : public QObject
{
    Q_OBJECT

private slots:
    // A sign-in that gets no token and no refusal says so: the cloud gone, the token service
    // silent past the sign-in's limit, or answering 500. The form shows the sign-in under way,
    // then the message, and comes back usable with what was typed; nobody is signed in. Once
    // the cloud answers again the same form, untouched, signs in.
    void signInFailsAloud_data()
    {
        QTest::addColumn<QStringList>("cloudOptions");
        QTest::addColumn<bool>("cloudDown");
        QTest::addColumn<QString>("message");
        const QString unreachable = QStringLiteral(
            "We could not reach the Tessaline cloud service. Please check your internet connection and try again. "
            "(M-5000012)");
        QTest::newRow("cloud down") << QStringList() << true << unreachable;
        QTest::newRow("no answer within the limit")
            << QStringList{QStringLiteral("--control"), QStringLiteral("POST /connect/token silent")} << false
            << unreachable;
        QTest::newRow("server error")
            << QStringList{QStringLiteral("--control"), QStringLiteral("POST /connect/token 500")} << false
            << QStringLiteral("The sign-in could not be completed: the Tessaline cloud service answered with status "
                              "500. Please try again.");
    }

    void signInFailsAloud()
    {
        QFETCH(QStringList, cloudOptions);
        QFETCH(bool, cloudDown);
        QFETCH(QString, message);
        AppUnderTest app;
        QVERIFY2(app.start(false, cloudOptions), qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        QVERIFY(app.advanceUntil([&] { return visible(app, "btSignIn"); }, 60000));
        if (cloudDown)
            app.stopCloud();

        ROAD_STEP(road::sendSignIn(app));
        QVERIFY(app.showsText(QStringLiteral("Signing in\u2026")));
        QVERIFY(!app.state("btSignIn").value("enabled").toBool());
        QVERIFY2(app.advanceUntil([&] { return app.showsText(message); }, 70000, 500), qPrintable(shortTexts(app)));
        ROAD_STEP(road::windowCheck(app, "sign-in failed"));
        QVERIFY(app.clickText("Close"));
        QVERIFY(app.advance(100));
        QVERIFY(!app.showsText(message));
        QVERIFY(!app.showsText(QStringLiteral("Signing in\u2026")));
        const QJsonObject signInButton = app.state("btSignIn");
        QVERIFY(signInButton.value("visible").toBool() && signInButton.value("enabled").toBool());
        QCOMPARE(app.state("tfEmailNew").value("text").toString(), road::kEmail);
        QCOMPARE(app.state("tfPasswordSecure").value("text").toString(), road::kPassword);
        QVERIFY(!transmitterShown(app));
        QVERIFY(!app.appOutput().contains(road::kPassword.toUtf8()));
        if (!cloudDown)
            return;

        QVERIFY(!cloudWasAsked(app, "POST /connect/token"));
        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        QVERIFY(app.click("btSignIn"));
        QVERIFY2(app.advanceUntil([&] { return transmitterShown(app); }, 120000), qPrintable(shortTexts(app)));
        QCOMPARE(app.cloudRequests().count("POST /connect/token"), 1);
    }

    // The cloud is gone when the quiz's answers are sent: the quiz stays with a message, and
    // once the cloud is back the same answers are sent again and pass.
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
        const QString unanswered = QStringLiteral("This error message code (CCCC) is not configured.");
        QVERIFY2(app.advanceUntil([&] { return app.visibleTexts().join(" ").contains(unanswered); }, 70000),
                 qPrintable(app.visibleTexts().filter(QRegularExpression("^.{61,300}$")).join("\n")));
        QVERIFY(!app.showsText("Quiz Complete!"));
        QVERIFY(app.clickText("Close"));
        QVERIFY(app.showsText("Question 3 of 3"));

        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        QVERIFY(app.clickText("Next"));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Quiz Complete!"); }, 30000), qPrintable(shortTexts(app)));
        QCOMPARE(app.cloudRequests().count("POST /api/quiz/SubmitQuizResults"), 1);
        QVERIFY(app.showsText(kStart));
    }

    // The cloud goes away in the middle of a run, after the firmware came down, at the unlock:
    // the run fails as soon as a step finds the cloud gone, says so, claims nothing, keeps its
    // record of the lost connection for the cloud, and with the cloud back the user starts
    // again from the upgrade page.
    void cloudDownDuringTheRun()
    {
        AppUnderTest app;
        ROAD_STEP(runToTheUnlock(app));
        app.stopCloud();
        ROAD_STEP(runFailed(app, kConnectionLost, 30000));
        // The run's record of the lost connection waits on disk for the cloud.
        const QByteArray settings = TestEnvironment::readAll(app.settingsFile());
        QVERIFY2(auditsWaiting(app) && settings.contains(R"(ErrorCode\\\":\\\"5000025)"), settings.constData());
        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        ROAD_STEP(startAgain(app, QStringLiteral("buttonTryAgain")));
    }

    // From the DFU answer on, the transmitter is written and read back whatever the network
    // and the cloud do for a while: the network gone in the pause before the write, the cloud
    // gone while the programmer writes and for a while after, a transmitter still starting its
    // new firmware when it is read again. The page says that it waits for the connection; no
    // failure is told; the end is the truth, "Upgrade Complete".
    void readBackAfterTheWrite_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("network lost in the DFU pause") << "offline in the pause";
        QTest::newRow("cloud down while writing and after") << "cloud down";
        QTest::newRow("versions not loaded once") << "versions not loaded";
    }

    void readBackAfterTheWrite()
    {
        QFETCH(QString, fault);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState("hold: -w\n");
        QVERIFY(app.clickText(kStart));
        if (fault == QLatin1String("offline in the pause")) {
            QVERIFY2(runUntil(app, [&] { return app.showsText("60% of upgrade completed. Please wait..."); }),
                     qPrintable(shortTexts(app)));
            QVERIFY(!programmerCalls(app).contains("-l usb"));
            QVERIFY(app.setReachable(false));
        }
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("start -c port=USB1 -w"); }),
                 qPrintable(shortTexts(app)));
        if (fault == QLatin1String("cloud down"))
            app.stopCloud();
        if (fault == QLatin1String("versions not loaded"))
            QVERIFY(app.txControl("set versions-loaded once-not"));
        TestEnvironment::writeAll(app.programmerState() + "/go", "");
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("end -c port=USB1 -w"); }, 60000),
                 qPrintable(programmerCalls(app)));
        if (fault != QLatin1String("versions not loaded")) {
            const QString waiting = QStringLiteral("%1% of upgrade completed. Waiting for the connection to read the "
                                                   "transmitter...")
                                        .arg(fault == QLatin1String("cloud down") ? 95 : 60);
            QVERIFY2(runUntil(app, [&] { return app.showsText(waiting); }, 60000), qPrintable(shortTexts(app)));
            QVERIFY(!app.showsText("Firmware Upgrade Failed"));
            ROAD_STEP(road::windowCheck(app, "waiting for the connection after the write"));
            if (fault == QLatin1String("cloud down"))
                QVERIFY2(app.startCloud(), qPrintable(app.error()));
            else
                QVERIFY(app.setReachable(std::nullopt));
        }
        QVERIFY2(runUntil(app, [&] { return app.showsText("Upgrade Complete"); }, 200000), qPrintable(shortTexts(app)));
        QVERIFY(app.showsText("Your transmitter has been upgraded."));
        QVERIFY(!app.showsText("Firmware Upgrade Failed"));
        QVERIFY(app.advanceUntil([&] { return road::mailsSent(app).size() == 1; }, 30000));
    }

    // A write, once started, runs to its end: slower than the run's limits, or with the network
    // lost while the programmer writes, it ends nothing and nothing is shown before it is over.
    // Then what is shown is the truth: the new firmware read back is "Upgrade Complete"; with
    // the network still gone the page waits for it to read the transmitter back.
    void aStartedWriteRunsToItsEnd_data()
    {
        addStartedWriteRows();
    }

    void aStartedWriteRunsToItsEnd()
    {
        QFETCH(bool, networkLost);
        QFETCH(bool, networkBackBeforeTheEnd);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState("pace: stepped\n");
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("start -c port=USB1 -w"); }),
                 qPrintable(shortTexts(app)));
        if (networkLost)
            QVERIFY(app.setReachable(false));
        // A progress line every 70 s of the app's time: 700 s in all, past the watchdog's 180 s
        // and the run's own 600 s.
        const QString step = app.programmerState() + "/step";
        for (int line = 1; line <= 10; ++line) {
            (void)app.advanceUntil([] { return false; }, 70000, 5000, 5);
            QVERIFY2(!app.showsText("Firmware Upgrade Failed"), qPrintable(shortTexts(app)));
            QVERIFY(!app.showsText("Upgrade Complete"));
            if (line == 10 && networkBackBeforeTheEnd)
                QVERIFY(app.setReachable(std::nullopt));
            TestEnvironment::writeAll(step, "");
            QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(step); }, 10000));
        }
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("end -c port=USB1 -w"); }, 30000),
                 qPrintable(programmerCalls(app)));
        if (networkLost && !networkBackBeforeTheEnd) {
            // Written, not yet read back: the page waits for the network, and says so.
            const QString waiting =
                QStringLiteral("60% of upgrade completed. Waiting for the connection to read the transmitter...");
            QVERIFY2(runUntil(app, [&] { return app.showsText(waiting); }, 60000), qPrintable(shortTexts(app)));
            QVERIFY(!app.showsText("Firmware Upgrade Failed"));
            QVERIFY(app.setReachable(std::nullopt));
        }
        QVERIFY2(runUntil(app, [&] { return app.showsText("Upgrade Complete"); }, 120000), qPrintable(shortTexts(app)));
        QVERIFY(app.showsText("Your transmitter has been upgraded."));
    }

    // The firmware file's server answers with a 2xx other than 200: that body is no firmware
    // file. The run fails before it begins, with the application's own words, nothing of the
    // transmitter is touched and no file is left behind.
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
                            QStringLiteral("The new firmware could not be downloaded, so your transmitter was not "
                                           "changed. Please check your internet connection and start the upgrade again."),
                            30000));
        ROAD_STEP(road::windowCheck(app, QStringLiteral("the failed download's alert")));
        QVERIFY(cloudWasAsked(app, "GET /fw/2.4.1.hex"));
        QVERIFY(!cloudWasAsked(app, "POST /api/GetCmdBytesToUnlockTx"));
        QVERIFY(!programmerCalls(app).contains("-w"));
        QVERIFY(QDir(app.environment().appFolder()).entryList({"*.hex*"}, QDir::Files).isEmpty());
        QVERIFY2(runUntil(app, [&] { return road::auditsReceived(app).contains("7000023/4"); }, 30000),
                 qPrintable(road::auditsReceived(app).join(' ')));
        ROAD_STEP(startAgain(app));
    }

    // The transmitter pulled from its cradle during the unlock: the run fails, claims nothing,
    // and plugged back the transmitter shows again as it is.
    void transmitterUnpluggedBeforeDfu()
    {
        AppUnderTest app;
        ROAD_STEP(runToTheUnlock(app));
        QVERIFY(app.txControl("unplug"));
        // Gone before the app's time moves on: the port watch's next look reports it, before a
        // frame of the run could meet the closed port.
        QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(app.serialDir() + "/usbmodem4711"); }, 10000));
        ROAD_STEP(runFailed(app));
        QVERIFY(!programmerCalls(app).contains("-w"));
        ROAD_STEP(plugBackAndStartAgain(app));
    }

    // The programmer's write fails in each way it can, or claims a write it did not make: the
    // run's alert, no success, the run's audit records delivered, and the transmitter back in
    // its cradle shows its old firmware.
    void programmerWriteFails_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::newRow("exit 1") << QByteArray("write: exit1\n");
        QTest::newRow("device lost") << QByteArray("write: lose-device\n");
        QTest::newRow("error after 100%") << QByteArray("write: error-after-100\n");
        QTest::newRow("exits 0 without writing") << QByteArray("write: no-write\n");
    }

    void programmerWriteFails()
    {
        QFETCH(QByteArray, state);
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState(state);
        const qsizetype auditsBefore = road::auditsReceived(app).size();
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("end -c port=USB1 -w"); }),
                 qPrintable(shortTexts(app)));
        ROAD_STEP(runFailed(app));
        // The run's start and its failure, in order.
        QVERIFY2(app.advanceUntil([&] { return !auditsWaiting(app); }, 30000),
                 TestEnvironment::readAll(app.settingsFile()).constData());
        QCOMPARE(road::auditsReceived(app).mid(auditsBefore), (QStringList{"5000053/4", "5000055/4"}));
        ROAD_STEP(plugBackAndStartAgain(app));
    }

    // Killed while the programmer writes: the tool dies with it and leaves the transmitter in
    // DFU mode. Started again, the app delivers the records made before, finds the transmitter
    // through the upgrade check's DFU restart, reads it afresh and speaks of no upgrade.
    void killedWhileFlashing()
    {
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app));
        app.setProgrammerState("hold: -w\n");
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("start -c port=USB1 -w"); }),
                 qPrintable(shortTexts(app)));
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

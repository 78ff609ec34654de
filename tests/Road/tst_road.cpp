#include "RoadSteps.h"

#include <QDirIterator>
#include <QtTest>

// The whole road through the real executable, with the simulators as real processes and
// the app's time moved by the test.
namespace {

using road::kPassword;
using road::signIn;
using road::snap;
using road::transmitterShown;
using road::visible;

const QByteArray kToken = "sim-access-token-8f3c2a9e41b7";

// Every file the app left in its home folder that holds `secret`.
QStringList filesHolding(const QString& root, const QByteArray& secret)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (TestEnvironment::readAll(path).contains(secret))
            found.append(path);
    }
    return found;
}

} // namespace

class TestRoad : public QObject
{
    Q_OBJECT

private slots:
    // Tool installed from the simulator, licence accepted, signed in, transmitter identified,
    // signed out and in again; nothing secret left on disk.
    void installSignInSignOutSignIn()
    {
        AppUnderTest app;
        QVERIFY2(app.start(/*installTool=*/true), qPrintable(app.error()));

        QVERIFY2(app.advanceUntil([&] { return app.showsText("Ok"); }, 30000), qPrintable(app.visibleTexts().join(" | ")));
        ROAD_STEP(snap(app, "road-01-install-prompt"));
        QVERIFY(app.clickText("Ok"));
        QVERIFY2(app.advanceUntil([&] { return visible(app, "btAccept_ViewEula"); }, 120000),
                 qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(QFileInfo(app.toolPath()).exists());
        ROAD_STEP(snap(app, "road-02-licence"));
        QVERIFY(app.click("btAccept_ViewEula"));
        QVERIFY(app.advanceUntil([&] { return visible(app, "btSignIn"); }, 60000));
        QVERIFY(app.setText("tfEmailNew", road::kEmail));
        ROAD_STEP(snap(app, "road-03-sign-in"));
        ROAD_STEP(signIn(app));
        ROAD_STEP(snap(app, "road-04-signed-in"));

        QVERIFY(app.click("buttonLogout"));
        QVERIFY(app.advanceUntil([&] { return app.state("firstButton").value("text").toString() == "Log out"; }, 5000));
        QVERIFY(app.click("firstButton"));
        signIn(app);

        const QStringList requests = app.cloudRequests();
        QCOMPARE(requests.count("POST /connect/token"), 2);
        QVERIFY(requests.indexOf("POST /connect/token") < requests.indexOf(QRegularExpression("GET /api/GetCmdBytesByAddress.*")));
        QCOMPARE(filesHolding(app.environment().root(), kPassword.toUtf8()), QStringList());
        QCOMPARE(filesHolding(app.environment().root(), kToken), QStringList());
    }

    // From the upgrade page through the release notes and the quiz, failed once and passed on
    // the retry, to a flashed transmitter.
    void upgradeThroughTheQuiz()
    {
        AppUnderTest app;
        QVERIFY2(app.start(), qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(signIn(app));
        QVERIFY2(app.advanceUntil([&] { return app.clickText("Check for Upgrades"); }, 60000),
                 qPrintable(app.visibleTexts().join(" | ")));
        const auto shortTexts = [&] { return road::shortTexts(app); };
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Start Quiz"); }, 120000), qPrintable(shortTexts()));
        ROAD_STEP(snap(app, "road-05-release-notes"));
        QVERIFY(app.clickText("I have reviewed the list of changes to my system."));
        QVERIFY(app.clickText("Start Quiz"));

        // The quiz opens with the progress the user saved before: both right choices of the
        // first question are marked. Taking one back fails the quiz once.
        const auto marked = [&] { return road::markedChoices(app); };
        const auto answer = [&](const QStringList& choices) {
            for (const QString& choice : choices)
                QVERIFY2(app.advanceUntil([&] { return app.clickText(choice); }, 10000), qPrintable(shortTexts()));
            QVERIFY(app.clickText("Next"));
        };
        const QStringList bothRight{"Keep the computer connected to the internet", "Keep the transmitter in the cradle"};
        QVERIFY2(app.advanceUntil([&] { return marked() == bothRight; }, 10000), qPrintable(marked().join(" | ")));
        ROAD_STEP(snap(app, "road-06-quiz"));
        answer({"Keep the computer connected to the internet"});
        answer({"True"});
        answer({"Leave the transmitter in the cradle and try again"});
        QVERIFY2(app.advanceUntil([&] { return app.clickText("Resume Quiz"); }, 30000), qPrintable(shortTexts()));

        // Retried with only the question answered wrongly, as it was left; the missing choice
        // added, it passes.
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Question 1 of 1"); }, 10000), qPrintable(shortTexts()));
        QVERIFY(app.showsText("Which of these apply during the upgrade?"));
        QVERIFY2(app.advanceUntil([&] { return marked() == QStringList{"Keep the transmitter in the cradle"}; }, 10000),
                 qPrintable(marked().join(" | ")));
        answer({"Keep the computer connected to the internet"});
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Quiz Complete!"); }, 30000), qPrintable(shortTexts()));
        QCOMPARE(app.cloudRequests().count("POST /api/quiz/SubmitQuizResults"), 2);

        // The upgrade itself, to a transmitter that runs the new firmware.
        QVERIFY(app.clickText("Start Transmitter Upgrade"));
        QVERIFY2(app.advanceUntil([&] { return road::runPastHalfWay(app); }, 300000, 200, 25),
                 qPrintable(shortTexts()));
        ROAD_STEP(snap(app, "road-07-progress"));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Upgrade Complete"); }, 900000, 200, 25),
                 qPrintable(shortTexts() + "\n" + app.appOutput().right(3000)));
        ROAD_STEP(snap(app, "road-08-complete"));
        QVERIFY(app.cloudRequests().contains("GET /fw/2.4.1.hex"));
        QVERIFY(app.cloudRequests().contains("POST /api/pel/SendPelEmail"));
        // The sidebar reads the transmitter again: it runs the new version now.
        QVERIFY(app.advanceUntil([&] { return app.showsText("2.4.1") && !app.showsText("2.3.9"); }, 60000));
        QVERIFY(QDir(app.environment().appFolder()).entryList({"*.hex"}, QDir::Files).isEmpty());
        // The run's requests in their order: the file, the unlock, the hash and its check, the
        // result register, the completion e-mail.
        const QStringList requests = app.cloudRequests();
        qsizetype at = -1;
        for (const char* step : {"GET /fw/2.4.1.hex", "POST /api/GetCmdBytesToUnlockTx", "POST /api/OTW/GenerateHash",
                                 "POST /api/GetHashCmdByte", "POST /api/VerifyHash",
                                 "POST /api/ReadSingleByteSerialFlashRegisterResponse", "POST /api/pel/SendPelEmail"}) {
            const qsizetype next = requests.indexOf(QString::fromLatin1(step), at + 1);
            QVERIFY2(next > at, step);
            at = next;
        }
        // The records of the quiz and the run, each once and in order: failed, passed, the
        // run's start, the new version stored and confirmed.
        const QStringList runAudits{"5000058/2", "5000051/2", "5000053/4", "5000054/1", "5000056/5"};
        QVERIFY2(app.advanceUntil([&] { return road::auditsReceived(app).size() >= runAudits.size(); }, 30000),
                 qPrintable(road::auditsReceived(app).join(" ")));
        QCOMPARE(road::auditsReceived(app), runAudits);
        const QList<QJsonObject> mails = road::mailsSent(app);
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.first().value("toAddress").toString(), road::kEmail);
        QCOMPARE(mails.first().value("subject").toString(), QStringLiteral("Tessaline Transmitter Upgrade Complete"));
        QCOMPARE(mails.first().value("IsBodyHtml").toString(), QStringLiteral("true"));
        QVERIFY(mails.first().value("body").toString().contains("2.4.1"));

        // Checked again, the offer of the firmware it runs now is no upgrade: nothing is written.
        QVERIFY(app.click("buttonOkUgradeComplete"));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Check for Upgrades"); }, 60000), qPrintable(shortTexts()));
        QVERIFY(!app.showsText("Upgrade Complete"));
        ROAD_STEP(road::windowCheck(app, "OK on Upgrade Complete"));
        QVERIFY2(app.advanceUntil([&] { return app.clickText("Check for Upgrades"); }, 60000), qPrintable(shortTexts()));
        QVERIFY2(app.advanceUntil(
                     [&] { return app.showsText("There is no upgrade available for your transmitter at this time. (M-6000000)"); },
                     60000),
                 qPrintable(shortTexts()));
        QCOMPARE(app.cloudRequests().count("GET /fw/2.4.1.hex"), 1);

        // The history page lists the cloud's audit records.
        // The sidebar takes a choice again once the run has handed the menu back.
        const auto open = [&](const QString& page, const std::function<bool()>& shows) {
            return app.advanceUntil(
                [&] {
                    (void)app.request({{"op", "selectRow"}, {"name", "sourceList"}, {"text", page}});
                    return shows();
                },
                60000, 100, 20);
        };
        QVERIFY2(open("History", [&] {
                     const QJsonObject table = app.state("auditHistoryTable");
                     return table.value("visible").toBool() && table.value("rows").toInt() > 0;
                 }),
                 qPrintable(shortTexts()));
        ROAD_STEP(snap(app, "road-09-history"));

        // A help request goes out through the cloud's e-mail relay.
        QVERIFY(open("Help", [&] { return visible(app, "popupButton"); }));
        QVERIFY(AppUnderTest::ok(app.request(
            {{"op", "triggerMenu"}, {"name", "popupButton"}, {"text", "Tessaline Upgrade Troubleshooting"}})));
        QVERIFY(app.setText("troubleshootingTextView", "The upgrade went well; this is a test of the help request."));
        QVERIFY(app.click("sendButton"));
        QVERIFY2(app.advanceUntil([&] { return app.cloudRequests().count("POST /api/pel/SendPelEmail") == 2; }, 30000),
                 qPrintable(shortTexts()));
        ROAD_STEP(road::windowCheck(app, "Help request sent"));

        // On disk afterwards: the day's log with the run in it, no record left waiting, no
        // firmware file, and neither the password nor the token anywhere.
        QByteArray logs;
        for (const QString& name : QDir(app.environment().appFolder()).entryList({"Pel_DebugLog_*.txt"}, QDir::Files))
            logs += TestEnvironment::readAll(app.environment().appFolder() + u'/' + name);
        QVERIFY(logs.contains("Tessaline Upgrade App Started"));
        QVERIFY(logs.contains("STM32_Programmer_CLI -c port=USB1 -w"));
        QVERIFY(app.advanceUntil([&] { return !TestEnvironment::readAll(app.settingsFile()).contains("pendingAudits="); },
                                 30000));
        QVERIFY(QDir(app.environment().appFolder()).entryList({"*.hex"}, QDir::Files).isEmpty());
        QCOMPARE(filesHolding(app.environment().root(), kPassword.toUtf8()), QStringList());
        QCOMPARE(filesHolding(app.environment().root(), kToken), QStringList());
    }

    // Killed outright while signed in and started again: it comes back at the sign-in form
    // (the licence stays accepted), reads the transmitter afresh and delivers what waited.
    void killedAndStartedAgain()
    {
        AppUnderTest app;
        QVERIFY2(app.start(), qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(signIn(app));
        const int tokensBefore = app.cloudRequests().count("POST /connect/token");

        QVERIFY2(app.restartApp(), qPrintable(app.error()));
        QVERIFY(app.advanceUntil([&] { return app.appOutput().contains("same eula version accepted before"); }, 120000));
        QVERIFY(visible(app, "btSignIn"));
        QVERIFY(!visible(app, "btAccept_ViewEula"));
        QVERIFY(!transmitterShown(app));
        signIn(app);
        QCOMPARE(app.cloudRequests().count("POST /connect/token"), tokensBefore + 1);
        QVERIFY(app.advanceUntil([&] {
            return !QString::fromUtf8(TestEnvironment::readAll(app.settingsFile()))
                        .contains("pendingAudits=");
        }, 30000));
    }
};

QTEST_MAIN(TestRoad)
#include "tst_road.moc"

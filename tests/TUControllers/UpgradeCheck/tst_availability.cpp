#include "UpgradeCheckFixture.h"
#include "ScreenshotSupport.h"
#include "WindowCheck.h"

#include "TUControllers/ReviewHistoryHelp/ReleaseNotesDocument.h"
#include "TUControllers/UpgradeCheck/StartGates.h"
#include "TUHelpers/Notifications.h"
#include "platform/Battery.h"
#include "platform/Clock.h"
#include "platform/HttpRequest.h"
#include "platform/HttpSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QProgressBar>
#include <QLabel>
#include <QVBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace UpgradeCheckFixture;
using Panel = TessalineWelcomeScreen::Panel;
using cloudsim::Control;
using cloudsim::UpgradeCase;

namespace {

const QByteArray kComparisonPath = "/api/OTW/GetFirmwareComponentComparison";

const QString kQuizNotLoaded = QStringLiteral(
    "The training quiz for this upgrade could not be loaded from the Tessaline cloud service, so the upgrade "
    "cannot start yet. Select Check for Upgrades to try again.");

// The offer could not be read: the cloud failed (an error status, an answer that does not
// read), or it refused the request.
const QString kOfferNotRead = QStringLiteral(
    "The upgrade information for your transmitter could not be read, so it is not known yet whether an upgrade is "
    "available. Select Check for Upgrades to try again.");

// Release notes that only a check overtaken by a newer one is sent.
const QByteArray kOvertakenNotes =
    R"([{"Id":9,"CurrentFirmwreId":12,"TargetFirmwareId":15,"HeaderText":"Overtaken notes","Language":"en-US",)"
    R"("OrderNumber":1,"CreatedDate":"2026-01-01","FirmwareReviewChangeDetails":[]}])";

// The notes and the comparison have been answered and taken in; only the quiz is still out.
bool onlyTheQuizOutstanding(cloudsim::CloudSim& sim)
{
    return QTest::qWaitFor([&] {
        return sim.heldCount("POST", kQuizPath) == 1 && sim.requestCount(kComparisonPath) == 1
            && HttpSession::shared().inFlight() == 1;
    });
}

// The page in a window beside the control that follows it in the Tab chain (the header's
// "Log out").
struct PageBesideLogOut
{
    QWidget window;
    TessalineWelcomeScreen* screen = new TessalineWelcomeScreen(&window);
    QPushButton* neighbour = new QPushButton(QStringLiteral("Log out"), &window);

    // Shown and active, the keyboard on Check for Upgrades.
    bool shownWithTheKeyboard()
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(screen);
        column->addWidget(neighbour);
        window.resize(900, 700);
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        screen->buttonCheckForUpgrades->setFocus();
        return QTest::qWaitFor([this] { return screen->buttonCheckForUpgrades->hasFocus(); });
    }
};

} // namespace

// The availability decision and the quiz state against the simulator's upgrade cases, and the
// release notes as the upgrade panel shows them.

Q_DECLARE_METATYPE(UpgradeCase)
Q_DECLARE_METATYPE(Panel)
Q_DECLARE_METATYPE(Control)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestAvailability : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    std::unique_ptr<CloudSimFixture> m_sim;
    cloudsim::CloudSim& sim() { return m_sim->sim(); }

private slots:
    void init()
    {
        // Nothing of an earlier test's sign-in is left: its offer, or why that could not be read.
        CloudSession::signOut();
        m_sim = signedInWorld();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        Quizzes.clear();
        ReviewChanges.clear();
    }
    void cleanup() { m_sim.reset(); }

    void availability_data()
    {
        QTest::addColumn<UpgradeCase>("which");
        QTest::addColumn<Panel>("panel");
        QTest::addColumn<QString>("title");
        QTest::newRow("no offer") << UpgradeCase::noOffer << Panel::noUpgrades << "Start Transmitter Upgrade";
        QTest::newRow("offer without quiz") << UpgradeCase::offer << Panel::upgrade << "Start Transmitter Upgrade";
        QTest::newRow("quiz required") << UpgradeCase::quizRequired << Panel::upgrade << "Start Quiz";
        QTest::newRow("quiz begun") << UpgradeCase::quizBegun << Panel::upgrade << "Retake Quiz";
        QTest::newRow("quiz passed") << UpgradeCase::quizPassed << Panel::upgrade << "Start Transmitter Upgrade";
    }
    void availability()
    {
        QFETCH(UpgradeCase, which);
        QFETCH(Panel, panel);
        QFETCH(QString, title);
        QVERIFY(fetchOffer(sim(), which));
        TessalineWelcomeScreen screen;
        screen.buttonStartTransmitterUpgrade->setText(QStringLiteral("scene caption"));
        screen.checkForUpdates();
        QVERIFY(settle());
        QVERIFY(screen.isPanelShown(panel));
        QVERIFY(!screen.isPanelShown(Panel::welcome));
        const bool offered = panel == Panel::upgrade;
        QCOMPARE(sim().requestCount("/api/quiz/GetFirmwareQuiz"), offered ? 1 : 0);
        QCOMPARE(sim().requestCount("/api/OTW/getfirmwarereviewchangesdetails"), offered ? 1 : 0);
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), offered ? title : u"scene caption"_qs);
        if (offered) {
            // The quiz request names the offered firmware as the cloud expects.
            QCOMPARE(sim().lastRequest("/api/quiz/GetFirmwareQuiz").body,
                     QByteArray("{\r\n    \"firmwareid\":12,\r\n    \"firmwareversionno\":\"2.4.1\",\r\n    "
                                "\"language\":null\r\n\r\n}"));
            QVERIFY(screen.documentLines().contains(u"Upgrade to 2.4.1"_qs));
        }
    }

    void reasons_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("emptyResult");
        QTest::addColumn<QString>("transmitterRuns");
        QTest::addColumn<QString>("reason");
        QTest::newRow("status 3") << 3 << false << "2.3.9" << "text 6000003 XXXX|YYYY";
        QTest::newRow("status 0, empty result") << 0 << true << "2.3.9" << "";
        // An offer read before the transmitter changed (an upgrade just installed it).
        QTest::newRow("offer of the version it runs") << 0 << false << "2.4.1" << "text 6000000 XXXX|YYYY";
    }
    void reasons()
    {
        QFETCH(int, status);
        QFETCH(bool, emptyResult);
        QFETCH(QString, transmitterRuns);
        QFETCH(QString, reason);
        OtwFirmwareInfo = simOffer();
        OtwFirmwareInfo->status = status;
        OtwFirmwareInfo->result.first().isUpgradeAvailable = true;
        if (emptyResult)
            OtwFirmwareInfo->result.clear();
        g_fullVersionFromTx = transmitterRuns;
        TessalineWelcomeScreen screen;
        screen.checkForUpdates();
        QVERIFY(screen.isPanelShown(Panel::noUpgrades));
        QCOMPARE(screen.textFieldNoUpgradeAvailableReason->text(), reason);
        QCOMPARE(sim().requestCount("/api/quiz/GetFirmwareQuiz"), 0);
    }

    void missingSerials_data()
    {
        QTest::addColumn<bool>("upgradeInProgress");
        QTest::addColumn<OptString>("fromTx");
        QTest::addColumn<OptString>("fromCloud");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("cloud absent") << false << OptString("4711") << OptString() << QStringList{"text 5000028 XXXX|YYYY"};
        QTest::newRow("tx empty") << false << OptString("") << OptString("4711") << QStringList{"text 5000028 XXXX|YYYY"};
        QTest::newRow("during an upgrade") << true << OptString() << OptString("4711") << QStringList{"text 5000010 XXXX|YYYY"};
        QTest::newRow("both known") << false << OptString("4711") << OptString("4711") << QStringList{};
    }
    void missingSerials()
    {
        QFETCH(bool, upgradeInProgress);
        QFETCH(OptString, fromTx);
        QFETCH(OptString, fromCloud);
        QFETCH(QStringList, messages);
        g_upgradeInProgress = upgradeInProgress;
        g_deviceIDFromTx = fromTx;
        g_deviceIDFromCloud = fromCloud;
        OtwFirmwareInfo.reset();
        TessalineWelcomeScreen screen;
        screen.checkForUpdates();
        QCOMPARE(sheetMessages(&screen), messages);
        QCOMPARE(screen.isPanelShown(Panel::noUpgrades), messages.isEmpty());
    }

    void startButtonTitle_data()
    {
        QTest::addColumn<bool>("quizListEmpty");
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<QString>("title");
        const QString upgrade = u"Start Transmitter Upgrade"_qs;
        const QString retake = u"Retake Quiz"_qs;
        const QString quiz = u"Start Quiz"_qs;
        QTest::newRow("no quiz") << true << std::optional<QString>(u"Not Started"_qs) << upgrade;
        QTest::newRow("failed") << false << std::optional<QString>(u"Quiz Completed - Fail"_qs) << retake;
        QTest::newRow("in progress, odd case") << false << std::optional<QString>(u"qUIZ in PROGRESS"_qs) << retake;
        QTest::newRow("not started") << false << std::optional<QString>(u"not started"_qs) << quiz;
        QTest::newRow("passed") << false << std::optional<QString>(u"Quiz Completed - Pass"_qs) << upgrade;
        // Not known to be passed: the quiz, never the upgrade.
        QTest::newRow("passed without blanks") << false << std::optional<QString>(u"Quiz Completed-Pass"_qs) << quiz;
        QTest::newRow("no record") << false << std::optional<QString>() << quiz;
    }
    void startButtonTitle()
    {
        QFETCH(bool, quizListEmpty);
        QFETCH(std::optional<QString>, status);
        QFETCH(QString, title);
        QCOMPARE(StartGates::startButtonTitle(quizListEmpty, status), title);
    }

    // An offer that could not be read (at the sign-in, which goes on without it) is no "no
    // upgrade": the check asks the cloud again and, while that fails too, says so in the words
    // for what failed; once the cloud answers, the offer is shown.
    void anOfferNotReadIsAskedForAgain_data()
    {
        QTest::addColumn<Control>("failure");
        QTest::addColumn<bool>("unreachableInCatalogue");  // the catalogue has its words for 5000012
        QTest::addColumn<QString>("message");
        QTest::newRow("server error") << Control{.status = 500, .body = cloudsim::htmlErrorPage(500),
                                                 .contentType = QByteArray("text/html")}
                                      << true << kOfferNotLoaded;
        QTest::newRow("unreadable answer") << Control{.body = QByteArray(R"({"result":[{"UserID":)")} << true
                                           << kOfferNotLoaded;
        QTest::newRow("connection dropped") << Control{.drop = true} << true << u"text 5000012 XXXX|YYYY"_qs;
        // Never the fallback entry's "not configured": that would not say what happened.
        QTest::newRow("connection dropped, 5000012 not in the catalogue") << Control{.drop = true} << false
                                                                          << kOfferNotLoaded;
        // The cloud answered that it will not give an offer for what was asked: it is not said
        // to have failed.
        QTest::newRow("request refused") << Control{.status = 400, .body = QByteArray("{}")} << true << kOfferNotRead;
        // The route is not there: the cloud does not serve what the app asks for.
        QTest::newRow("route not there") << Control{.status = 404, .body = QByteArray("{}")} << true << kOfferNotLoaded;
    }
    void anOfferNotReadIsAskedForAgain()
    {
        QFETCH(Control, failure);
        QFETCH(bool, unreachableInCatalogue);
        QFETCH(QString, message);
        if (!unreachableInCatalogue)
            TuaMessage.removeIf([](const StructTuaMessage& entry) { return entry.messageCode == u"5000012"; });
        cloudsim::serveUpgradeCase(sim(), UpgradeCase::offer);
        sim().setControl("GET", kOfferPath, failure);
        OtwFirmwareInfo.reset();
        CloudSession::shared().CallApiGetOtwFirmwareInformation(true);
        QVERIFY(settle());
        TessalineWelcomeScreen screen;
        screen.resize(1000, 700);
        screen.show();

        // (The network layer sends a GET whose connection dropped a second time on its own.)
        const int askedAtSignIn = sim().requestCount(kOfferPath);
        QVERIFY(askedAtSignIn > 0);
        screen.checkForUpdates();
        QVERIFY(settle());
        QVERIFY(sim().requestCount(kOfferPath) > askedAtSignIn);
        QCOMPARE(sheetMessages(&screen), QStringList{message});
        QVERIFY(screen.isPanelShown(Panel::welcome));
        QVERIFY(!screen.isPanelShown(Panel::noUpgrades));
        QVERIFY(screen.buttonCheckForUpgrades->isVisible() && screen.buttonCheckForUpgrades->isEnabled());
        QVERIFY(!screen.circularProgressTransmitterConnecting->isVisible());
        QCOMPARE(sim().requestCount(kQuizPath), 0);

        sim().clearControls();
        const int askedBefore = sim().requestCount(kOfferPath);
        screen.checkForUpdates();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kOfferPath), askedBefore + 1);
        QVERIFY(screen.isPanelShown(Panel::upgrade));
        QVERIFY(!screen.isPanelShown(Panel::welcome));
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), u"Start Transmitter Upgrade"_qs);
        QVERIFY(screen.documentLines().contains(u"Upgrade to 2.4.1"_qs));
        QCOMPARE(sheetMessages(&screen).size(), 1);
    }

    // After a read that failed, the offer an earlier read brought is not judged: only the answer
    // the check gets. An answer of no firmware is "No Upgrades Available", with its reason.
    void aCheckAfterAFailedReadJudgesOnlyTheFreshAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no firmware, with a status")
            << QByteArray(R"({"result":null,"Status":3,"IsUpgradeAvailable":false})") << "text 6000003 XXXX|YYYY";
        QTest::newRow("no firmware") << QByteArray(R"({"result":null,"Status":0,"IsUpgradeAvailable":false})") << "";
    }
    void aCheckAfterAFailedReadJudgesOnlyTheFreshAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, reason);
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        sim().setControl("GET", kOfferPath, Control{.status = 503, .times = 1});
        Notifications::postCallApiGetOtwFirmwareInformation(false);
        QVERIFY(settle());
        QCOMPARE(OtwFirmwareInfo->result.first().nextFWVersion, u"2.4.1"_qs);
        sim().addRoute("GET", kOfferPath, cloudsim::Response{200, "application/json", {}, answer});
        TessalineWelcomeScreen screen;
        screen.show();

        screen.checkForUpdates();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kOfferPath), 3);
        QVERIFY(screen.isPanelShown(Panel::noUpgrades));
        QVERIFY(!screen.isPanelShown(Panel::upgrade));
        QStringList shown;
        for (const QLabel* label : screen.noUpgradesView->findChildren<QLabel*>())
            if (label->isVisible())
                shown << label->text();
        QCOMPARE(shown, (QStringList{u"No Upgrades Available"_qs, reason}));
        QVERIFY(sheetMessages(&screen).isEmpty());
        QCOMPARE(sim().requestCount(kQuizPath), 0);
    }

    // A values push that got no answer leaves its sync flag set. The page's own check, which
    // reads the offer again after a failed read, builds its panel in place: nothing rebuilds
    // the page under it, which would make the click seem to do nothing.
    void aChecksOwnReadKeepsItsPage()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        sim().setControl("GET", kOfferPath, Control{.status = 503, .times = 1});
        Notifications::postCallApiGetOtwFirmwareInformation(false);
        QVERIFY(settle());
        QVERIFY(CloudSession::offerReadFailure());
        ScreenshotSupport::SignedInWindow window;
        QPointer<TessalineWelcomeScreen> screen = window.show(new TessalineWelcomeScreen, 0);
        QVERIFY(settle());
        g_TmTxSyncStarted = true;
        screen->checkForUpdates();
        QVERIFY(settle());
        g_TmTxSyncStarted = false;
        QCOMPARE(sim().requestCount(kOfferPath), 3);
        QVERIFY(screen);
        QCOMPARE(window.split()->detailViewController(), screen.data());
        QVERIFY(screen->isPanelShown(Panel::upgrade));
        QVERIFY(screen->documentLines().contains(u"Upgrade to 2.4.1"_qs));
        WINDOW_CHECK(window.window, "the panel the check built");
    }

    // A quiz reply "0" keeps the quiz held; the title follows the offer's status.
    void quizReplyZeroKeepsTheList()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::quizBegun));
        Quiz held;
        held.QuizID = 99;
        held.QuizQuestions = {QuizQuestion{}};
        Quizzes = {held};
        sim().addRoute("POST", "/api/quiz/GetFirmwareQuiz", cloudsim::Response{200, "application/json", {}, "0"});
        TessalineWelcomeScreen screen;
        screen.checkForUpdates();
        QVERIFY(settle());
        QCOMPARE(Quizzes.size(), 1);
        QCOMPARE(Quizzes.first().QuizID, 99);
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), u"Retake Quiz"_qs);
    }

    // The start button's title is the user's quiz state, so the upgrade is offered only once
    // the quiz reply has been judged, whatever comes first. A quiz that cannot be loaded is
    // said, the upgrade is not offered, and the check brings it when run again.
    void offeredOnlyOnceTheQuizIsJudged_data()
    {
        QTest::addColumn<Control>("quizReply");
        QTest::addColumn<bool>("notLoaded");
        QTest::addColumn<QString>("title");
        QTest::newRow("500") << Control{.status = 500} << true << "Start Quiz";
        QTest::newRow("transport drop") << Control{.drop = true} << true << "Start Quiz";
        QTest::newRow("undecodable body") << Control{.body = QByteArray(R"([{"QuizID":7,)")} << true << "Start Quiz";
        QTest::newRow("after the notes") << Control{.held = true} << false << "Start Quiz";
        QTest::newRow("no quiz for this firmware") << Control{.body = QByteArray("[]")} << false
                                                   << "Start Transmitter Upgrade";
    }
    void offeredOnlyOnceTheQuizIsJudged()
    {
        QFETCH(Control, quizReply);
        QFETCH(bool, notLoaded);
        QFETCH(QString, title);
        // The user's record says that the quiz has not been taken.
        QVERIFY(fetchOffer(sim(), UpgradeCase::quizRequired));
        sim().setControl("POST", kQuizPath, quizReply);
        Battery::setPowerSupplyFolder(m_env.root() + QStringLiteral("/no-power-supply"));
        TessalineWelcomeScreen screen;
        screen.resize(1000, 700);
        screen.show();
        screen.checkForUpdates();
        if (quizReply.held) {
            QVERIFY(onlyTheQuizOutstanding(sim()));
            // The page still waits: nothing is offered yet.
            QVERIFY(screen.welcomeView->isVisible());
            QVERIFY(!screen.upgradeView->isVisible());
            QVERIFY(screen.circularProgressTransmitterConnecting->isVisible());
            QVERIFY(!screen.buttonCheckForUpgrades->isEnabled());
            sim().releaseHeld("POST", kQuizPath);
        }
        QVERIFY(settle());
        QVERIFY(!screen.circularProgressTransmitterConnecting->isVisible());
        QVERIFY(screen.buttonCheckForUpgrades->isEnabled());
        if (notLoaded) {
            QCOMPARE(sheetMessages(&screen), QStringList{kQuizNotLoaded});
            QVERIFY(screen.welcomeView->isVisible());
            QVERIFY(!screen.buttonStartTransmitterUpgrade->isVisible());
            QVERIFY(screen.buttonCheckForUpgrades->isVisible());
            // Trying again, with the cloud answering.
            sim().clearControls();
            screen.checkForUpdates();
            QVERIFY(settle());
        }
        QCOMPARE(sheetMessages(&screen).size(), notLoaded ? 1 : 0);
        QVERIFY(screen.upgradeView->isVisible());
        QVERIFY(!screen.welcomeView->isVisible());
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), title);
        screen.buttonConfirmReviewChanges->setChecked(true);
        screen.buttonStartTransmitterUpgrade->click();
        const bool quiz = title == u"Start Quiz";
        QCOMPARE(bool(screen.quizChildViewController), quiz);
        QCOMPARE(bool(screen.upgradeChildViewController), !quiz);
    }

    // The quiz answers after the release notes: the keyboard stays on the page while it waits,
    // goes to the review box when the upgrade is offered, and Back brings the welcome panel
    // for good, with the keyboard on its button.
    void aLateQuizReplyAndBack()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::quizRequired));
        sim().setControl("POST", kQuizPath, Control{.held = true});
        PageBesideLogOut page;
        QVERIFY(page.shownWithTheKeyboard());
        TessalineWelcomeScreen* screen = page.screen;
        QPushButton* neighbour = page.neighbour;

        screen->checkForUpdates();
        QVERIFY(onlyTheQuizOutstanding(sim()));
        QVERIFY(screen->isPanelShown(Panel::welcome));
        QVERIFY(!screen->buttonBack->isVisible());
        QVERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        sim().releaseHeld("POST", kQuizPath);
        QTRY_VERIFY(screen->isPanelShown(Panel::upgrade));
        QTRY_VERIFY(screen->buttonConfirmReviewChanges->hasFocus());

        screen->buttonBack->click();
        QVERIFY(settle());
        QVERIFY(screen->isPanelShown(Panel::welcome));
        QVERIFY(!screen->isPanelShown(Panel::upgrade));
        QVERIFY(screen->buttonCheckForUpgrades->hasFocus());
        QVERIFY(!neighbour->hasFocus());
        QCOMPARE(sim().requestCount(kQuizPath), 1);
    }

    // Headings, one section with two lines, then the closing sentences.
    void releaseNotesWorkedExample()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        const QByteArray notes = R"([{"Id":1,"CurrentFirmwreId":12,"TargetFirmwareId":15,"HeaderText":"Alerts",)"
                                 R"("Language":"en-US","OrderNumber":1,"CreatedDate":"2026-01-01","FirmwareReviewChangeDetails":[)"
                                 R"({"Id":1,"FirmwareReviewChangeHeaderId":1,"OrderNumber":1,"DetailText":"Louder","Language":"en-US","CreatedDate":"2026-01-01"},)"
                                 R"({"Id":2,"FirmwareReviewChangeHeaderId":1,"OrderNumber":2,"DetailText":"<i>Longer</i>","Language":"en-US","CreatedDate":"2026-01-01"}]}])";
        sim().addRoute("GET", "/api/OTW/getfirmwarereviewchangesdetails", cloudsim::Response{200, "application/json", {}, notes});
        sim().addRoute("GET", "/api/OTW/GetFirmwareComponentComparison",
                       cloudsim::Response{200, "application/json", {},
                                          R"({"StatusCode":0,"StatusCodeDesc":"OK","ComponentResultMessages":[{"Header":"Radio","Messages":[]}]})"});
        TessalineWelcomeScreen screen;
        screen.show();
        screen.checkForUpdates();
        QVERIFY(settle());
        const QString bullet = ReleaseNotesDocument::kBullet;
        QCOMPARE(screen.documentLines(),
                 (QStringList{"Upgrade Available!", "Review the list of changes to your system below.",
                              "Upgrade to 2.4.1", "Alerts", bullet + "Louder", bullet + "<i>Longer</i>", "Radio",
                              "Please refer to the Tessaline User Guide for details regarding any impact to device "
                              "performance.",
                              "For more information on Tessaline, please visit " + ReleaseNotesDocument::productSite()
                                  + "."}));
        for (const QLabel* label : screen.reviewChangesScrollView->documentView()->findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            // The panel's detail lines are black, as its closing sentences.
            if (label->text().startsWith(bullet))
                QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
        }

        // A second check reveals the panel again and draws nothing twice.
        screen.backButtonClicked();
        screen.checkForUpdates();
        QVERIFY(settle());
        QVERIFY(screen.isPanelShown(Panel::upgrade));
        QCOMPARE(screen.documentLines().size(), 9);
    }

    // No release notes for the step: the component comparison is still asked for and shown,
    // between the headings and the closing sentences.
    void noReleaseNotesStillShowTheComparison()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        sim().addRoute("GET", "/api/OTW/getfirmwarereviewchangesdetails", cloudsim::Response{200, "application/json", {}, "[]"});
        sim().addRoute("GET", "/api/OTW/GetFirmwareComponentComparison",
                       cloudsim::Response{200, "application/json", {},
                                          R"({"StatusCode":0,"StatusCodeDesc":"OK","ComponentResultMessages":)"
                                          R"([{"Header":"Radio","Messages":["Longer range"]}]})"});
        TessalineWelcomeScreen screen;
        screen.show();
        screen.checkForUpdates();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount("/api/OTW/GetFirmwareComponentComparison"), 1);
        QVERIFY(screen.isPanelShown(Panel::upgrade));
        QCOMPARE(screen.documentLines().mid(3, 2), (QStringList{"Radio", ReleaseNotesDocument::kBullet + "Longer range"}));
        QCOMPARE(screen.documentLines().size(), 7);
    }

    // The comparison failing takes nothing from the release notes that arrived: the panel
    // shows them, and ReviewChanges (which the completion e-mail lists) holds them alone.
    void comparisonFailureStillShowsTheNotes()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        sim().setControl("GET", "/api/OTW/GetFirmwareComponentComparison", cloudsim::Control{.status = 500});
        StructFirmwareReviewChange earlier;
        earlier.headerText = QStringLiteral("Earlier step");
        ReviewChanges = {earlier};
        TessalineWelcomeScreen screen;
        screen.show();
        screen.checkForUpdates();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount("/api/OTW/GetFirmwareComponentComparison"), 1);
        QVERIFY(screen.isPanelShown(Panel::upgrade));
        const QStringList lines = screen.documentLines();
        QVERIFY2(lines.contains(u"Glucose alerts"_qs), qPrintable(lines.join(u'|')));
        QVERIFY(!lines.contains(ReleaseNotesDocument::kNotLoadedText));
        // One line says that the list is the release notes alone.
        QCOMPARE(lines.count(ReleaseNotesDocument::kComparisonNotLoadedText), 1);
        QVERIFY(lines.indexOf(ReleaseNotesDocument::kComparisonNotLoadedText) > lines.indexOf(u"Glucose alerts"_qs));
        QVERIFY(!lines.contains(u"Earlier step"_qs));
        QVERIFY(!ReviewChanges.isEmpty());
        for (const StructFirmwareReviewChange& section : ReviewChanges)
            QVERIFY(section.headerText != u"Earlier step"_qs);
    }

    // A check overtaken by a newer one while it waits on the cloud: its late quiz and
    // release-notes replies change nothing, neither on the page nor in Quizzes or ReviewChanges,
    // and the page's waiting ends with the check that is current.
    void lateRepliesOfAnOvertakenCheck_data()
    {
        QTest::addColumn<QString>("again");
        QTest::addColumn<Panel>("panel");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("offer withdrawn") << "offer withdrawn" << Panel::noUpgrades << QStringList{};
        QTest::newRow("offline") << "offline" << Panel::welcome << QStringList{"text 5000025 XXXX|YYYY"};
        QTest::newRow("same offer") << "same offer" << Panel::upgrade << QStringList{};
    }
    void lateRepliesOfAnOvertakenCheck()
    {
        QFETCH(QString, again);
        QFETCH(Panel, panel);
        QFETCH(QStringList, messages);
        QVERIFY(fetchOffer(sim(), UpgradeCase::quizRequired));
        // The first check is sent a quiz and release notes of its own, kept back.
        const std::optional<QByteArray> fiveQuestions = sim().fixture(u"quiz/GetFirmwareQuizFiveQuestions.json"_qs);
        QVERIFY(fiveQuestions);
        sim().setControl("POST", kQuizPath, Control{.body = *fiveQuestions, .held = true, .times = 1});
        sim().setControl("GET", kNotesPath, Control{.body = kOvertakenNotes, .held = true, .times = 1});
        StructFirmwareReviewChange earlier;
        earlier.headerText = QStringLiteral("Earlier step");
        ReviewChanges = {earlier};
        TessalineWelcomeScreen screen;
        screen.resize(1000, 700);
        screen.show();
        screen.buttonStartTransmitterUpgrade->setText(QStringLiteral("scene caption"));
        screen.checkForUpdates();
        QTRY_COMPARE(sim().heldCount("POST", kQuizPath), 1);
        QTRY_COMPARE(sim().heldCount("GET", kNotesPath), 1);

        // Before either answers, the user checks again.
        if (again == u"offline")
            g_internet = false;
        else if (again == u"offer withdrawn")
            OtwFirmwareInfo->result.first().isUpgradeAvailable = false;
        screen.checkForUpdates();
        // The first check's replies come last, once the second check has had its own.
        QTRY_COMPARE(HttpSession::shared().inFlight(), 2);
        sim().releaseHeld("POST", kQuizPath);
        sim().releaseHeld("GET", kNotesPath);
        QVERIFY(settle());

        for (Panel each : {Panel::welcome, Panel::noUpgrades, Panel::upgrade})
            QCOMPARE(screen.isPanelShown(each), each == panel);
        QCOMPARE(sheetMessages(&screen), messages);
        QVERIFY(screen.buttonCheckForUpgrades->isEnabled());
        QVERIFY(!screen.circularProgressTransmitterConnecting->isVisible());
        const bool offered = panel == Panel::upgrade;
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), offered ? u"Start Quiz"_qs : u"scene caption"_qs);
        // Only the current check's quiz and notes are kept.
        QCOMPARE(Quizzes.size(), offered ? 1 : 0);
        if (offered)
            QCOMPARE(Quizzes.first().QuizQuestions.size(), 3);
        QVERIFY(!screen.documentLines().contains(u"Overtaken notes"_qs));
        QStringList headers;
        for (const StructFirmwareReviewChange& section : ReviewChanges)
            headers << section.headerText;
        QVERIFY2(!headers.contains(u"Overtaken notes"_qs), qPrintable(headers.join(u'|')));
        QCOMPARE(headers.contains(u"Earlier step"_qs), !offered);
    }

    // A screen shown before the offer arrived still heads the notes, once.
    void headingsWhenShownBeforeTheOffer()
    {
        OtwFirmwareInfo.reset();
        TessalineWelcomeScreen screen;
        screen.show();
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        screen.checkForUpdates();
        QVERIFY(settle());
        QCOMPARE(screen.documentLines().first(), u"Upgrade Available!"_qs);
        QCOMPARE(screen.documentLines().count(u"Upgrade Available!"_qs), 1);
    }

    void notesThatFailLeaveANotice()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        sim().setControl("GET", "/api/OTW/getfirmwarereviewchangesdetails", cloudsim::Control{.status = 500, .times = 1});
        TessalineWelcomeScreen screen;
        screen.checkForUpdates();
        QVERIFY(settle());
        QVERIFY(screen.isPanelShown(Panel::upgrade));
        QCOMPARE(screen.documentLines().last(), ReleaseNotesDocument::kNotLoadedText);
        // The next check brings them, without the notice.
        screen.checkForUpdates();
        QVERIFY(settle());
        QVERIFY(!screen.documentLines().contains(ReleaseNotesDocument::kNotLoadedText));
        QVERIFY(screen.documentLines().contains(u"Glucose alerts"_qs));
    }

    // A cloud that hangs: the page says at once that it waits (its busy mark, its button out
    // of reach, the keyboard kept on the page, never on the control beside it), until the
    // notes' limit ends the wait and the upgrade panel takes the keyboard.
    void aWaitOnTheCloudShowsAtOnce()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        sim().setControl("GET", "/api/OTW/getfirmwarereviewchangesdetails", cloudsim::Control{.silent = true});
        Clock::useManualTime();
        PageBesideLogOut page;
        QVERIFY(page.shownWithTheKeyboard());
        TessalineWelcomeScreen* screen = page.screen;
        QPushButton* neighbour = page.neighbour;

        screen->checkForUpdates();
        QVERIFY(!screen->buttonCheckForUpgrades->isEnabled());
        QVERIFY(screen->circularProgressTransmitterConnecting->isVisible());
        QVERIFY(!neighbour->hasFocus());
        QVERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        QTRY_COMPARE_WITH_TIMEOUT(sim().requestCount("/api/OTW/getfirmwarereviewchangesdetails"), 1, 10000);
        Clock::advance(std::chrono::milliseconds(HttpRequest::kDefaultTimeoutMs - 1000));
        QCoreApplication::processEvents();
        QVERIFY(screen->isPanelShown(Panel::welcome));
        QVERIFY(!screen->buttonCheckForUpgrades->isEnabled());

        Clock::advance(std::chrono::seconds(2));
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPanelShown(Panel::upgrade), 10000);
        QCOMPARE(screen->documentLines().last(), ReleaseNotesDocument::kNotLoadedText);
        QVERIFY(!screen->circularProgressTransmitterConnecting->isVisibleTo(screen));
        QVERIFY(screen->buttonCheckForUpgrades->isEnabled());
        QTRY_VERIFY(screen->buttonConfirmReviewChanges->hasFocus());
        Clock::useRealTime();
    }

    void longReleaseNotesAllReachable()
    {
        QVERIFY(fetchOffer(sim(), UpgradeCase::offer));
        cloudsim::serveLongReleaseNotes(sim());
        TessalineWelcomeScreen screen;
        screen.resize(1000, 700);
        screen.show();
        screen.checkForUpdates();
        QVERIFY(settle());
        const QStringList lines = screen.documentLines();
        QVERIFY2(lines.size() > 100, qPrintable(QString::number(lines.size())));
        QScrollArea* area = screen.reviewChangesScrollView;
        QScrollBar* bar = area->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Every line can be brought into view, the last one included.
        const QList<QLabel*> labels = area->widget()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), lines.size());
        for (QLabel* label : {labels.at(3), labels.at(labels.size() / 2), labels.last()}) {
            area->ensureWidgetVisible(label, 0, 0);
            const QRect inViewport(label->mapTo(area->viewport(), QPoint(0, 0)), label->size());
            QVERIFY(area->viewport()->rect().contains(inViewport));
        }
    }
};

QTEST_MAIN(TestAvailability)
#include "tst_availability.moc"

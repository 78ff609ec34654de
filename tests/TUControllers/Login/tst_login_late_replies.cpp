#include "../Prerequisites/PrerequisitesFixture.h"
#include "AuditRecords.h"
#include "SimReviewHistoryHelp.h"

#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"
#include "TUControllers/ReviewHistoryHelp/TessalineViewHistoryController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/ShellHomeScreen.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/LogUpload.h"
#include "TUHelpers/Notifications.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/FirmwareReviewChangeRecords.h"
#include "TUModels/QuizRecords.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Clock.h"
#include "platform/NetworkReachability.h"
#include "platform/Storyboard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

namespace {

// The second user is the simulator's account. The first user's records are told apart by
// their transmitter (8642 where the account has 4711) and their user id.
const QString kFirstEmail = QStringLiteral("first.user@example.com");
const QString kSecondEmail = QStringLiteral("patient+tx@example.com");
const QString kPassword = QStringLiteral("Tessa line&1=%");
const QByteArray kSecondUserId = "c0ffee00-0000-4000-8000-000000000001";
const QByteArray kFirstUserId = "a11ce000-0000-4000-8000-00000000f157";
const QByteArray kFirstTransmitter = "8642";
const QByteArray kHistoryPath = "/api/pel/GetPelAuditHistory";
const QByteArray kOfferPath = "/api/OTW/GetOTWFirmwareInfoV2";
const QByteArray kUserRecordPath = "/api/OTW/GetUserFirmwareInformation";
const QString kDropped = QStringLiteral("reply dropped: the sign-in it was asked under has ended");

// The first user's reply: the account's fixture, made the first user's.
QByteArray firstUsers(const cloudsim::CloudSim& sim, const QString& fixture)
{
    return sim.fixture(fixture).value_or(QByteArray()).replace("4711", kFirstTransmitter).replace(kSecondUserId, kFirstUserId);
}

// What the first user's session asks for while it is signed in, as its screens ask for it.
enum class Ask { userRecord, offer, history, verdict };

void ask(Ask what)
{
    switch (what) {
    case Ask::userRecord:
        CloudSession::shared().CallApiGetUserFirmwareInformation(nullptr, {});
        return;
    case Ask::offer:
        Notifications::postCallApiGetOtwFirmwareInformation(false);
        return;
    case Ask::history:
        Notifications::post(Notifications::CallApiGetAuditHistory);
        return;
    case Ask::verdict:
        CloudSession::shared().callApiSubmitQuizQuestions({StructQuizChoicesSubmit{}}, 1, nullptr, {});
        return;
    }
}

bool carriesTheFirstUser(const QByteArray& text)
{
    return text.contains(kFirstUserId) || text.contains(kFirstTransmitter);
}

// Whether any of the session's records holds the first user's reply.
bool firstUserStored()
{
    const auto firstUsersRow = [](const StructAuditHistory& row) {
        return row.UserID == OptString(QString::fromLatin1(kFirstUserId));
    };
    return (UserFirmwareInfo && UserFirmwareInfo->id == QString::fromLatin1(kFirstUserId))
        || (OtwFirmwareInfo && !OtwFirmwareInfo->result.isEmpty()
            && OtwFirmwareInfo->result.first().transmitterID == kFirstTransmitter.toLongLong())
        || std::any_of(AuditHistory.cbegin(), AuditHistory.cend(), firstUsersRow) || !QuizResult.isEmpty();
}

// What of a signed-in user a sign-out must clear, each with a value that a user could leave.
struct SessionPart
{
    const char* name;
    std::function<void()> fill;
    std::function<bool()> isClear;
};

const QList<SessionPart>& sessionParts()
{
    static const QList<SessionPart> parts = [] {
        const auto text = [](const char* name, OptString& global) {
            return SessionPart{name, [&global] { global = QStringLiteral("left over"); },
                               [&global] { return !global || global->isEmpty(); }};
        };
        const auto list = [](const char* name, auto& global, auto value) {
            return SessionPart{name, [&global, value] { global = {value}; }, [&global] { return global.isEmpty(); }};
        };
        StructAuditHistory row;
        row.UserID = QString::fromLatin1(kFirstUserId);
        StructUserFirmwareInfo user;
        user.id = QString::fromLatin1(kFirstUserId);
        return QList<SessionPart>{
            text("access token", g_accessToken),
            text("signed-in address", g_loggedInUser),
            {"signed in", [] { g_authenticated = true; }, [] { return !g_authenticated; }},
            {"user record", [user] { UserFirmwareInfo = user; }, [] { return !UserFirmwareInfo; }},
            text("transmitter in the user record", g_deviceIDFromCloud),
            {"upgrade offer", [] { OtwFirmwareInfo = StructOtwFirmwareInfoResult{}; }, [] { return !OtwFirmwareInfo; }},
            list("release notes", ReviewChanges, StructFirmwareReviewChange{}),
            list("activity history", AuditHistory, row),
            list("quizzes", Quizzes, Quiz{}),
            list("quizzes before narrowing", QuizzesOriginal, Quiz{}),
            list("saved answers", QuizChoices, StructQuizChoicesSubmit{31, 112, 1}),
            list("quiz tracker", GetUserQuizTracker, StructGetUserQuizTracker{}),
            text("quiz tracker text", g_GetUserQuizTrackerString),
            list("quiz results", QuizResult, StructQuizResult{}),
            list("failed attempts read", QuizFailAttempts, StructQuizFailAttempts{}),
            {"failed attempts counted", [] { g_quizFailAttempts = 3; }, [] { return g_quizFailAttempts == 0; }},
            list("questions answered wrongly", g_incorrectQuestionIds, qint64(31)),
            list("questions answered rightly", g_correctQuestionIds, qint64(40)),
            {"quiz to resume", [] { g_resumeQuiz = true; }, [] { return !g_resumeQuiz; }},
        };
    }();
    return parts;
}

void fillTheSession()
{
    for (const SessionPart& part : sessionParts())
        part.fill();
}

QStringList leftOver()
{
    QStringList kept;
    for (const SessionPart& part : sessionParts())
        if (!part.isClear())
            kept << QString::fromLatin1(part.name);
    return kept;
}

// The ways a signed-in user's sign-in ends.
enum class SignOutPath { homeScreen, loginWindow, failedSignIn };

} // namespace

Q_DECLARE_METATYPE(Ask)
Q_DECLARE_METATYPE(SignOutPath)
Q_DECLARE_METATYPE(cloudsim::Control)

// A reply belongs to the sign-in that asked for it: one that lands after that user signed out
// and another signed in stores, audits and shows nothing of the first user. Every end of a
// sign-in, a sign-out or a sign-in that failed, leaves nothing of its user to the next.
class TestLoginLateReplies : public QObject
{
    Q_OBJECT

    // The app clock moved a second at a time until `done`, as the start-up's and the sign-in's
    // pauses and waits run on it; the cloud's replies get their real time in between, so that a
    // request's deadline on the same clock does not pass on a loaded machine.
    static bool advanceUntil(const std::function<bool()>& done)
    {
        for (int second = 0; second < 120; ++second) {
            if (QTest::qWaitFor(done, 250))
                return true;
            Clock::advance(std::chrono::seconds(1));
        }
        return done();
    }

    static TessalineLoginViewController* loginOnShow(KeyCaptureWindow& window)
    {
        return qobject_cast<TessalineLoginViewController*>(window.contentViewController());
    }

    // The application as it starts, on the simulator's cloud: its screens (the home screen
    // without the transmitter link), the first login window in the window, its start-up begun.
    struct Application
    {
        PrerequisitesFixture fx;
        KeyCaptureWindow window;

        cloudsim::CloudSim& sim() { return fx.sim.sim(); }
        bool start()
        {
            if (!fx.sim.ok())
                return false;
            Clock::useManualTime();
            fx.installTool(QStringLiteral("2.14.0"));
            fx.env.writeCloudBundle(sim().baseUrl());
            NetworkReachability::shared().setOverride(true);
            TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};
            SceneRegistry::registerScenes();
            Storyboard::registerScene(QStringLiteral("TessalineHomeScreenViewController"),
                                      [](QWidget* parent) { return new ShellHomeScreen(parent); });
            // The transmitter in the cradle, as its reading leaves it: audits name it.
            g_deviceID = QStringLiteral("4711");
            g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
            auto* first = qobject_cast<TessalineLoginViewController*>(
                Storyboard::instantiate(QStringLiteral("LoginViewController")));
            if (!first)
                return false;
            window.setContentViewController(first);
            window.resize(1000, 720);
            window.show();
            first->createFolderInsideApplicationSupportIfNotExist();
            first->setAppUserDefault(QStringLiteral("builddate"), first->getBuildDate());
            first->setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QStringLiteral("7"));
            first->viewDidLoad();
            return true;
        }
    };

    // The sign-in form filled in and sent, once it is open.
    static TessalineLoginViewController* sendSignIn(KeyCaptureWindow& window, const QString& email)
    {
        TessalineLoginViewController* login = nullptr;
        if (!advanceUntil([&] { return (login = loginOnShow(window)) && login->signInOpen(); }))
            return nullptr;
        login->tfEmailNew->setText(email);
        login->tfPasswordSecure->setText(kPassword);
        login->btSignIn->click();
        return login;
    }

    // The sign-in form filled in and sent; signed in once the home screen has the window.
    static bool signIn(KeyCaptureWindow& window, const QString& email)
    {
        return sendSignIn(window, email)
            && advanceUntil([&] { return qobject_cast<ShellHomeScreen*>(window.contentViewController()); });
    }

    // A sign-in sent that stops on the login window: the form usable again, and a sheet over
    // it that says why. The sheet is closed; its text is returned.
    static std::optional<QString> signInThatFails(KeyCaptureWindow& window, const QString& email)
    {
        TessalineLoginViewController* login = sendSignIn(window, email);
        const auto sheet = [&]() -> TessalineCustomAlertView* {
            for (TessalineCustomAlertView* shown : login->findChildren<TessalineCustomAlertView*>())
                if (shown->isVisible())
                    return shown;
            return nullptr;
        };
        if (!login || !advanceUntil([&] { return sheet() && login->btSignIn->isEnabled(); }))
            return std::nullopt;
        const QString said = sheet()->labelAlertText->text();
        sheet()->firstButton->click();
        return said;
    }

    // Every text the history page shows in its table.
    static QStringList historyPageTexts()
    {
        TessalineViewHistoryController history;
        QAbstractItemModel* rows = history.auditHistoryTable->model();
        QStringList texts;
        for (int row = 0; row < rows->rowCount(); ++row)
            for (int column = 0; column < rows->columnCount(); ++column)
                texts << rows->index(row, column).data().toString();
        return texts;
    }

    // A troubleshooting request sent from the help page, as the cloud relays it.
    static std::optional<cloudsim::RelayedMail> helpMail(cloudsim::CloudSim& sim)
    {
        g_HELPEMAILADDR = QStringLiteral("support@tessaline.example");
        const qsizetype before = cloudsim::relayedMails(sim).size();
        TesalineHelpViewController help;
        help.TroubleShootingItemClicked();
        help.troubleshootingTextView->setPlainText(QStringLiteral("The transmitter does not upgrade."));
        help.btSend_viewTroubleshooting->click();
        if (!QTest::qWaitFor([&] { return cloudsim::relayedMails(sim).size() > before; }, 10000))
            return std::nullopt;
        return cloudsim::relayedMails(sim).last();
    }

    // The home screen's "Log out", confirmed on its sheet.
    static bool signOut(KeyCaptureWindow& window)
    {
        auto* home = qobject_cast<ShellHomeScreen*>(window.contentViewController());
        if (!home)
            return false;
        home->buttonLogout->click();
        TessalineCustomAlertView* sheet = nullptr;
        for (TessalineCustomAlertView* shown : home->findChildren<TessalineCustomAlertView*>())
            if (shown->firstButton && shown->firstButton->text() == u"Log out")
                sheet = shown;
        if (!sheet)
            return false;
        sheet->firstButton->click();
        return advanceUntil([&] { return loginOnShow(window); });
    }

private slots:
    void cleanup()
    {
        NetworkReachability::shared().setOverride(std::nullopt);
        Clock::useRealTime();
    }

    void lateReplyOfASignedOutUser_data()
    {
        QTest::addColumn<Ask>("asked");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("fixture");  // the first user's reply is made from it
        QTest::newRow("user record") << Ask::userRecord << QByteArray("GET")
                                     << QByteArray("/api/OTW/GetUserFirmwareInformation")
                                     << QStringLiteral("otw/GetUserFirmwareInformation.json");
        QTest::newRow("upgrade offer") << Ask::offer << QByteArray("GET") << QByteArray("/api/OTW/GetOTWFirmwareInfoV2")
                                       << QStringLiteral("otw/GetOTWFirmwareInfoV2.json");
        QTest::newRow("activity history") << Ask::history << QByteArray("POST")
                                          << QByteArray("/api/pel/GetPelAuditHistory")
                                          << QStringLiteral("pel/GetPelAuditHistory.json");
        QTest::newRow("quiz verdict") << Ask::verdict << QByteArray("POST") << QByteArray("/api/quiz/SubmitQuizResults")
                                      << QStringLiteral("quiz/SubmitQuizResults.json");
    }

    void lateReplyOfASignedOutUser()
    {
        QFETCH(Ask, asked);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QString, fixture);
        Application app;
        QVERIFY2(app.start(), qPrintable(app.fx.sim.error()));
        cloudsim::CloudSim& sim = app.sim();
        KeyCaptureWindow& window = app.window;

        // The first user: the token service knows this address too, and the user's records
        // are the first user's, whatever the account's fixtures say.
        sim.setControl("POST", "/connect/token",
                       {.status = 200, .body = *sim.fixture(QStringLiteral("token/granted.json")), .times = 1});
        for (const auto& [route, file] : {std::pair{QByteArray("/api/OTW/GetUserFirmwareInformation"),
                                                    QStringLiteral("otw/GetUserFirmwareInformation.json")},
                                          std::pair{QByteArray("/api/OTW/GetOTWFirmwareInfoV2"),
                                                    QStringLiteral("otw/GetOTWFirmwareInfoV2.json")}})
            sim.setControl("GET", route, {.status = 200, .body = firstUsers(sim, file), .times = 1});
        QVERIFY2(signIn(window, kFirstEmail), "the first user is not signed in");
        QCOMPARE(UserFirmwareInfo->id, QString::fromLatin1(kFirstUserId));
        QTRY_VERIFY(!AuditHistory.isEmpty());
        QVERIFY(advanceUntil([] { return !LogUpload::shared().isRunning(); }));

        // The cloud holds the first user's answer until the second user has signed in.
        sim.setControl(method, path, {.status = 200, .body = firstUsers(sim, fixture), .held = true, .times = 1});
        ask(asked);
        QTRY_COMPARE(sim.heldCount(method, path), 1);
        QVERIFY2(signOut(window), "not signed out");
        QVERIFY2(signIn(window, kSecondEmail), "the second user is not signed in");
        QTRY_VERIFY(!AuditHistory.isEmpty());
        g_deviceID = QStringLiteral("4711");
        g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
        const int auditsBefore = sim.requestCount("/api/Pel/SetPelAuditHistory");

        sim.releaseHeld(method, path);
        // Dropped with its line in the log, before anything of it is stored.
        QTRY_VERIFY(app.fx.env.dailyLogs().contains(kDropped) || firstUserStored());

        // The second user's records, as the pages read them.
        QVERIFY(UserFirmwareInfo);
        QCOMPARE(UserFirmwareInfo->id, QString::fromLatin1(kSecondUserId));
        QCOMPARE(UserFirmwareInfo->transmitterID, 4711);
        QCOMPARE(g_deviceIDFromCloud, OptString(QStringLiteral("4711")));
        QVERIFY(OtwFirmwareInfo && !OtwFirmwareInfo->result.isEmpty());
        QCOMPARE(OtwFirmwareInfo->result.first().transmitterID, 4711);
        for (const StructAuditHistory& row : AuditHistory)
            QCOMPARE(row.UserID, OptString(QString::fromLatin1(kSecondUserId)));
        QVERIFY(QuizResult.isEmpty());

        // The history page shows the second user's rows only.
        const QStringList shown = historyPageTexts();
        QVERIFY(!shown.isEmpty());
        QVERIFY2(!carriesTheFirstUser(shown.join(u'|').toUtf8()), qPrintable(shown.join(u'|')));

        // The help request goes out with the second user's details and history.
        const std::optional<cloudsim::RelayedMail> mail = helpMail(sim);
        QVERIFY(mail);
        QVERIFY2(!carriesTheFirstUser(mail->body.toUtf8()), qPrintable(mail->body));
        QVERIFY(mail->attachment && mail->attachment->contains("4711"));
        QVERIFY2(!carriesTheFirstUser(*mail->attachment), mail->attachment->constData());

        // Nothing of the first user was audited, least of all the first user's verdict.
        QVERIFY(advanceUntil([] { return !LogUpload::shared().isRunning(); }));
        const QList<cloudsim::Request> audits = sim.requests("/api/Pel/SetPelAuditHistory");
        for (const cloudsim::Request& audit : audits)
            QVERIFY2(!carriesTheFirstUser(audit.body), audit.body.constData());
        for (qsizetype i = auditsBefore; i < audits.size(); ++i) {
            const QString code = auditCodeAndState(QString::fromUtf8(audits[i].body));
            QVERIFY2(!code.startsWith(u"5000051") && !code.startsWith(u"5000058"), qPrintable(code));
        }
        QVERIFY(app.fx.env.dailyLogs().contains(kDropped));
    }

    // After the sign-in the keyboard is on the home screen's first control, and the window
    // shows it there as Tab would show it, before any key is pressed.
    void homeScreenShowsWhereTheKeyboardIs()
    {
        Application app;
        QVERIFY2(app.start(), qPrintable(app.fx.sim.error()));
        KeyCaptureWindow& window = app.window;
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(signIn(window, kSecondEmail));
        auto* home = qobject_cast<ShellHomeScreen*>(window.contentViewController());
        QVERIFY(advanceUntil([] { return !LogUpload::shared().isRunning(); }));
        QCoreApplication::processEvents();
        const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(window.grab().save(folder + QStringLiteral("/home-after-sign-in.png")));

        QWidget* focused = window.focusWidget();
        QVERIFY(focused && home->isAncestorOf(focused));
        QWidget* first = home->nextInFocusChain();
        while (!(first->focusPolicy() & Qt::TabFocus) || !first->isVisible() || !first->isEnabled())
            first = first->nextInFocusChain();
        QCOMPARE(focused, first);
        const QImage shown = focused->grab().toImage();
        // Reached with the keyboard (Tab on, Shift+Tab back) it looks the same; without the
        // focus it looks different.
        QTest::keyClick(&window, Qt::Key_Tab);
        QTRY_VERIFY(!focused->hasFocus());
        QTest::keyClick(&window, Qt::Key_Backtab);
        QTRY_VERIFY(focused->hasFocus());
        QCOMPARE(focused->grab().toImage(), shown);
        home->buttonLogout->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!focused->hasFocus());
        QVERIFY(focused->grab().toImage() != shown);
    }

    // A sign-in that fails after its token was granted ends whole, as a sign-out does: the
    // token, the address and what its requests stored go, and a reply still due to it is
    // dropped. The next user, whose own history read fails, finds nothing of the first user on
    // the history page or in a help e-mail.
    void failedSignInLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<cloudsim::Control>("failure");
        QTest::addColumn<bool>("historyAnswersLate");  // held until the sign-in has failed
        QTest::newRow("version read fails") << QByteArray("POST") << QByteArray("/api/Pel/GetFromPelAppConfig")
                                            << cloudsim::Control{.status = 500, .times = 1} << false;
        QTest::newRow("user record fails") << QByteArray("GET") << kUserRecordPath
                                           << cloudsim::Control{.status = 503, .times = 1} << false;
        QTest::newRow("offer never answered, history read")
            << QByteArray("GET") << kOfferPath << cloudsim::Control{.silent = true, .times = 1} << false;
        QTest::newRow("offer never answered, history answered late")
            << QByteArray("GET") << kOfferPath << cloudsim::Control{.silent = true, .times = 1} << true;
    }

    void failedSignInLeavesNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(cloudsim::Control, failure);
        QFETCH(bool, historyAnswersLate);
        Application app;
        QVERIFY2(app.start(), qPrintable(app.fx.sim.error()));
        cloudsim::CloudSim& sim = app.sim();
        KeyCaptureWindow& window = app.window;
        QVERIFY(advanceUntil([&] { return loginOnShow(window)->signInOpen(); }));

        // The first user gets a token, then a step after it fails.
        sim.setControl("POST", "/connect/token",
                       {.status = 200, .body = *sim.fixture(QStringLiteral("token/granted.json")), .times = 1});
        sim.setControl("GET", kUserRecordPath,
                       {.status = 200, .body = firstUsers(sim, QStringLiteral("otw/GetUserFirmwareInformation.json")), .times = 1});
        sim.setControl("POST", kHistoryPath,
                       {.status = 200, .body = firstUsers(sim, QStringLiteral("pel/GetPelAuditHistory.json")),
                        .held = historyAnswersLate, .times = 1});
        sim.setControl(method, path, failure);
        const std::optional<QString> said = signInThatFails(window, kFirstEmail);
        QVERIFY2(said, "the first user's sign-in did not fail on the login window");
        QVERIFY(!said->isEmpty());
        TessalineLoginViewController* login = loginOnShow(window);
        QCOMPARE(login->viewMain->currentWidget(), login->viewSignIn.data());
        QCOMPARE(login->tfEmailNew->text(), kFirstEmail);
        if (historyAnswersLate) {
            QTRY_COMPARE(sim.heldCount("POST", kHistoryPath), 1);
            sim.releaseHeld("POST", kHistoryPath);
            QTRY_VERIFY(app.fx.env.dailyLogs().contains(kDropped) || !AuditHistory.isEmpty());
        }
        QVERIFY(advanceUntil([] { return !LogUpload::shared().isRunning(); }));
        sim.clearControls();  // what the first user's sign-in did not get to ask is not the second's
        QCOMPARE(g_accessToken, OptString());
        QCOMPARE(g_loggedInUser, OptString());
        QVERIFY(!firstUserStored());
        QVERIFY(!UserFirmwareInfo && AuditHistory.isEmpty());

        // The second user signs in; every history read of theirs fails.
        sim.setControl("POST", kHistoryPath, {.status = 500});
        const int historyReads = sim.requestCount(kHistoryPath);
        QVERIFY2(signIn(window, kSecondEmail), "the second user is not signed in");
        QCOMPARE(UserFirmwareInfo->id, QString::fromLatin1(kSecondUserId));
        QTRY_VERIFY(sim.requestCount(kHistoryPath) > historyReads);
        QVERIFY(advanceUntil([] { return !LogUpload::shared().isRunning(); }));
        QVERIFY(!firstUserStored());

        // No history to show, and none of the first user's.
        QCOMPARE(historyPageTexts(), QStringList());
        const std::optional<cloudsim::RelayedMail> mail = helpMail(sim);
        QVERIFY(mail);
        QVERIFY2(!carriesTheFirstUser(mail->body.toUtf8()), qPrintable(mail->body));
        QVERIFY2(!mail->attachment || !carriesTheFirstUser(*mail->attachment), mail->attachment->constData());
    }

    // Every way a signed-in user's sign-in ends clears the same things: the token, the address,
    // the user's records and history, the quiz lists, saved answers and results.
    void everySignOutClearsTheSameSet_data()
    {
        QTest::addColumn<SignOutPath>("path");
        QTest::newRow("home screen's Log out") << SignOutPath::homeScreen;
        QTest::newRow("login window's own sign-out") << SignOutPath::loginWindow;
        QTest::newRow("sign-in failing after its token") << SignOutPath::failedSignIn;
    }

    void everySignOutClearsTheSameSet()
    {
        QFETCH(SignOutPath, path);
        Application app;
        QVERIFY2(app.start(), qPrintable(app.fx.sim.error()));
        cloudsim::CloudSim& sim = app.sim();
        KeyCaptureWindow& window = app.window;
        switch (path) {
        case SignOutPath::homeScreen:
            QVERIFY(signIn(window, kSecondEmail));
            fillTheSession();
            QVERIFY(signOut(window));
            QVERIFY(advanceUntil([&] { return loginOnShow(window)->signInOpen(); }));
            break;
        case SignOutPath::loginWindow: {
            // Where no home screen can be made the login window keeps the window, signed in,
            // with its own sign-out button.
            Storyboard::registerScene(QStringLiteral("TessalineHomeScreenViewController"),
                                      [](QWidget*) -> QWidget* { return nullptr; });
            TessalineLoginViewController* login = sendSignIn(window, kSecondEmail);
            QVERIFY(login);
            QVERIFY(advanceUntil([&] { return login->btSignOut->isVisible() && g_authenticated; }));
            fillTheSession();
            login->btSignOut->click();
            QMessageBox* question = login->findChild<QMessageBox*>(QStringLiteral("loginWarning"));
            QVERIFY(question);
            QCOMPARE(question->informativeText(),
                     QStringLiteral("Are you sure you want to sign out? \nNote: Any progress on a quiz will be saved."));
            for (QAbstractButton* button : question->buttons())
                if (button->text() == u"Yes")
                    button->click();
            QTRY_COMPARE(login->viewMain->currentWidget(), login->viewSignIn.data());
            QCOMPARE(login->lblLoggedInUserValue->text(), QStringLiteral("N/A"));
            break;
        }
        case SignOutPath::failedSignIn:
            QVERIFY(advanceUntil([&] { return loginOnShow(window)->signInOpen(); }));
            fillTheSession();
            sim.setControl("GET", kOfferPath, {.silent = true, .times = 1});
            QVERIFY(signInThatFails(window, kSecondEmail));
            break;
        }
        QCOMPARE(leftOver(), QStringList());
        QVERIFY(advanceUntil([] { return !LogUpload::shared().isRunning(); }));
    }
};

QTEST_MAIN(TestLoginLateReplies)
#include "tst_login_late_replies.moc"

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
#include "TUModels/QuizRecords.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Clock.h"
#include "platform/NetworkReachability.h"
#include "platform/Storyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

} // namespace

Q_DECLARE_METATYPE(Ask)

// A reply belongs to the sign-in that asked for it: one that lands after that user signed out
// and another signed in stores, audits and shows nothing of the first user.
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

    // The sign-in form filled in and sent; signed in once the home screen has the window.
    static bool signIn(KeyCaptureWindow& window, const QString& email)
    {
        TessalineLoginViewController* login = nullptr;
        if (!advanceUntil([&] { return (login = loginOnShow(window)) && login->signInOpen(); }))
            return false;
        login->tfEmailNew->setText(email);
        login->tfPasswordSecure->setText(kPassword);
        login->btSignIn->click();
        return advanceUntil([&] { return qobject_cast<ShellHomeScreen*>(window.contentViewController()); });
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
        Clock::useManualTime();
        PrerequisitesFixture fx;
        QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
        cloudsim::CloudSim& sim = fx.sim.sim();
        fx.installTool(QStringLiteral("2.14.0"));
        fx.env.writeCloudBundle(sim.baseUrl());
        NetworkReachability::shared().setOverride(true);
        TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};
        // The screens the application shows; its home screen without the transmitter link.
        SceneRegistry::registerScenes();
        Storyboard::registerScene(QStringLiteral("TessalineHomeScreenViewController"),
                                  [](QWidget* parent) { return new ShellHomeScreen(parent); });
        // The transmitter in the cradle, as its reading leaves it: audits name it.
        g_deviceID = QStringLiteral("4711");
        g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");

        KeyCaptureWindow window;
        auto* first = qobject_cast<TessalineLoginViewController*>(Storyboard::instantiate(QStringLiteral("LoginViewController")));
        QVERIFY(first);
        window.setContentViewController(first);
        window.resize(1000, 720);
        window.show();
        first->createFolderInsideApplicationSupportIfNotExist();
        first->setAppUserDefault(QStringLiteral("builddate"), first->getBuildDate());
        first->setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QStringLiteral("7"));
        first->viewDidLoad();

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
        const QString dropped = QStringLiteral("reply dropped: the sign-in it was asked under has ended");
        QTRY_VERIFY(fx.env.dailyLogs().contains(dropped) || firstUserStored());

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
        TessalineViewHistoryController history;
        QAbstractItemModel* rows = history.auditHistoryTable->model();
        QCOMPARE(rows->rowCount(), AuditHistory.size());
        for (int row = 0; row < rows->rowCount(); ++row)
            for (int column = 0; column < rows->columnCount(); ++column)
                QVERIFY(!carriesTheFirstUser(rows->index(row, column).data().toString().toUtf8()));

        // The help request goes out with the second user's details and history.
        g_HELPEMAILADDR = QStringLiteral("support@tessaline.example");
        TesalineHelpViewController help;
        help.TroubleShootingItemClicked();
        help.troubleshootingTextView->setPlainText(QStringLiteral("The transmitter does not upgrade."));
        help.btSend_viewTroubleshooting->click();
        QTRY_COMPARE(cloudsim::relayedMails(sim).size(), 1);
        const cloudsim::RelayedMail mail = cloudsim::relayedMails(sim).first();
        QVERIFY2(!carriesTheFirstUser(mail.body.toUtf8()), qPrintable(mail.body));
        QVERIFY(mail.attachment && mail.attachment->contains("4711"));
        QVERIFY2(!carriesTheFirstUser(*mail.attachment), mail.attachment->constData());

        // Nothing of the first user was audited, least of all the first user's verdict.
        QVERIFY(advanceUntil([] { return !LogUpload::shared().isRunning(); }));
        const QList<cloudsim::Request> audits = sim.requests("/api/Pel/SetPelAuditHistory");
        for (const cloudsim::Request& audit : audits)
            QVERIFY2(!carriesTheFirstUser(audit.body), audit.body.constData());
        for (qsizetype i = auditsBefore; i < audits.size(); ++i) {
            const QString code = auditCodeAndState(QString::fromUtf8(audits[i].body));
            QVERIFY2(!code.startsWith(u"5000051") && !code.startsWith(u"5000058"), qPrintable(code));
        }
        QVERIFY(fx.env.dailyLogs().contains(dropped));
    }
};

QTEST_MAIN(TestLoginLateReplies)
#include "tst_login_late_replies.moc"

#include "CloudClientFixture.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QtTest>

using namespace CloudClientFixture;
using cloudsim::Control;

// After the sign-in: the user's record, the upgrade offer and the audit history, the hand-over
// of the window to the home screen, and the calls that are not sent for want of what they read.

namespace {

const QByteArray kUserPath = "/api/OTW/GetUserFirmwareInformation";
const QByteArray kOfferPath = "/api/OTW/GetOTWFirmwareInfoV2";
const QByteArray kHistoryPath = "/api/pel/GetPelAuditHistory";

StructUserFirmwareInfo earlierUser()
{
    StructUserFirmwareInfo user = simUser();
    user.id = QStringLiteral("earlier");
    return user;
}

// The application's window with a login window as its content, shown.
struct Window
{
    Window()
    {
        login = new TessalineLoginViewController;
        window.setContentViewController(login);
        window.show();
    }
    QString contentName() const
    {
        return window.contentViewController() ? window.contentViewController()->objectName() : QString();
    }
    KeyCaptureWindow window;
    QPointer<TessalineLoginViewController> login;
};

} // namespace

class TestCloudFirmwareChain : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init()
    {
        UserFirmwareInfo = earlierUser();
        OtwFirmwareInfo.reset();
        g_TmTxSyncStarted = false;
        g_upgradeUnavailableReason = QStringLiteral("earlier");
    }

    // "null" (the cloud has no record for the user) shows 5000039; the earlier record stays
    // and the chain ends. Any other text goes to the decoder.
    void userInformationNull_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("noRecord");
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("null with blanks around it") << QByteArray(" null\r\n") << true;
        QTest::newRow("a quoted null") << QByteArray("\"null\"") << false;
    }

    void userInformationNull()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, noRecord);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        TuaMessage << StructTuaMessage{QStringLiteral("5000039"), QStringLiteral("en-us"), QStringLiteral("DEV no record"),
                                       QStringLiteral("No transmitter is linked to your account."), 1, false};
        sim->setControl("GET", kUserPath, Control{.body = body});
        const qsizetype loggedBefore = logText().count("DEV no record");
        const int errorsBefore = errorLines(logText(), "CallApiGetUserFirmwareInformation(changeUi:)");
        Window w;

        w.login->CallApiGetUserFirmwareInformation(true);
        QVERIFY(settle());
        QCOMPARE(UserFirmwareInfo, std::optional(earlierUser()));
        QCOMPARE(sim->requestCount(kOfferPath) + sim->requestCount(kHistoryPath), 0);
        QCOMPARE(w.contentName(), w.login->objectName());
        QCOMPARE(sheetMessages(w.login),
                 noRecord ? QStringList{QStringLiteral("No transmitter is linked to your account.")} : QStringList());
        QCOMPARE(logText().count("DEV no record") - loggedBefore, noRecord ? 1 : 0);
        QCOMPARE(errorLines(logText(), "CallApiGetUserFirmwareInformation(changeUi:)") - errorsBefore, noRecord ? 0 : 1);
    }

    // The record, the values taken from it, the label, then the offer and the history, and
    // the window handed to the home screen; the login window stays to serve the session.
    void signedInChain()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        Window w;
        auto* label = new QLabel(w.login);
        w.login->lbTessalineMobileAppSoftwareVerValue = label;

        w.login->CallApiGetUserFirmwareInformation(true);
        QVERIFY(settle());
        QCOMPARE(UserFirmwareInfo->id, kUserId);
        QCOMPARE(g_deviceIDFromCloud, OptString(QStringLiteral("4711")));
        QCOMPARE(g_fullVersionFromCloudCurrent, OptString(QStringLiteral("2.3.9")));
        QCOMPARE(g_fullVersionApp, OptString(QStringLiteral("3.2.0")));
        QCOMPARE(label->text(), QStringLiteral("3.2.0"));
        QCOMPARE(OtwFirmwareInfo->result.first().nextFWVersion, QStringLiteral("2.4.1"));
        QCOMPARE(g_upgradeUnavailableReason, QString());
        QCOMPARE(AuditHistory.size(), 3);
        QCOMPARE(w.contentName(), QStringLiteral("TessalineHomeScreenViewController"));
        QVERIFY(w.login && w.login->isHidden() && w.login->window() == &w.window);

        // The offer is still re-read on a Boolean, anything else is ignored; the window has
        // been handed over once, so true leaves the home screen in place.
        const QWidget* firstHome = w.window.contentViewController();
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetOtwFirmwareInformation"), QStringLiteral("true"));
        QVERIFY(settle());
        QCOMPARE(sim->requestCount(kOfferPath), 1);
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetOtwFirmwareInformation"), false);
        QVERIFY(settle());
        QCOMPARE(sim->requestCount(kOfferPath), 2);
        QCOMPARE(w.window.contentViewController(), firstHome);
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetOtwFirmwareInformation"), true);
        QVERIFY(settle());
        QCOMPARE(sim->requestCount(kOfferPath), 3);
        QCOMPARE(w.window.contentViewController(), firstHome);
        QCOMPARE(w.contentName(), QStringLiteral("TessalineHomeScreenViewController"));
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetAuditHistory"));
        QVERIFY(settle());
        QCOMPARE(sim->requestCount(kHistoryPath), 2);

        // After a sign-out a new login window signs in; the earlier one has nothing left to serve.
        auto* next = new TessalineLoginViewController;
        w.window.setContentViewController(next);
        next->takeOverFromEarlierController();  // its start-up's first step
        next->UiAfterLogIn();
        QVERIFY(settle());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w.login);
        QCOMPARE(next->window(), &w.window);
        QCOMPARE(w.contentName(), QStringLiteral("TessalineHomeScreenViewController"));
    }

    void offerReplies_data()
    {
        QTest::addColumn<Control>("control");
        QTest::addColumn<bool>("changeUi");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<QString>("reason");
        const QByteArray noFirmware = R"({"result":null,"Status":5,"IsUpgradeAvailable":false})";
        QTest::newRow("no firmware, written tight") << Control{.body = noFirmware} << true << true << true << QString();
        QTest::newRow("no firmware, with a blank")
            << Control{.body = R"({"result": null,"Status":5,"IsUpgradeAvailable":false})"} << true << false << true
            << QString();
        QTest::newRow("offer, window stays") << Control{} << false << true << false << QString();
        QTest::newRow("error page") << Control{.status = 500, .body = cloudsim::htmlErrorPage(500)} << true << false
                                    << true << QString();
        QTest::newRow("connection lost") << Control{.drop = true} << true << false << false << QStringLiteral("earlier");
    }

    // Whatever reply arrives, the sign-in moves on to the home screen; only a reply that never
    // came keeps the login window.
    void offerReplies()
    {
        QFETCH(Control, control);
        QFETCH(bool, changeUi);
        QFETCH(bool, stored);
        QFETCH(bool, switched);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        UserFirmwareInfo = simUser();
        sim->setControl("GET", kOfferPath, control);
        int welcomes = 0;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("ShowWelcomeScreen"),
                                                        [&](const Notification&) { ++welcomes; });
        g_TmTxSyncStarted = true;
        Window w;

        w.login->CallApiGetOtwFirmwareInformation(changeUi);
        QVERIFY(settle());
        QCOMPARE(OtwFirmwareInfo.has_value(), stored);
        // Only a read that asks for the pages to change rebuilds the Upgrade page.
        QCOMPARE(welcomes, stored && changeUi ? 1 : 0);
        QCOMPARE(w.contentName() == u"TessalineHomeScreenViewController", switched);
        QTEST(g_upgradeUnavailableReason, "reason");
    }

    // A call that needs a record, a version or a token that is not there sends nothing and
    // says so in the log.
    void notSentWithoutWhatItReads_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<std::function<void()>>("remove");
        QTest::addColumn<std::function<void(TessalineLoginViewController&)>>("send");
        const auto row = [](const char* signature, std::function<void()> remove,
                            std::function<void(TessalineLoginViewController&)> send) {
            QTest::newRow(signature) << QByteArray(signature) << remove << send;
        };
        row("CallApiGetOtwFirmwareInformation(changeUi:)", [] { UserFirmwareInfo.reset(); },
            [](auto& login) { login.CallApiGetOtwFirmwareInformation(true); });
        row("CallApiGetAuditHistory()", [] { UserFirmwareInfo.reset(); }, [](auto& login) { login.CallApiGetAuditHistory(); });
        row("CallApiGetUserFirmwareInformation(changeUi:)", [] { g_accessToken.reset(); },
            [](auto& login) { login.CallApiGetUserFirmwareInformation(true); });
        row("callApiGetPelAppVersion()", [] { hostApiUrl.reset(); }, [](auto& login) { login.callApiGetPelAppVersion(); });
        row("CallApiGetFirmwareQuiz(completion:)", [] { OtwFirmwareInfo = StructOtwFirmwareInfoResult{}; },
            [](auto& login) { login.CallApiGetFirmwareQuiz([](QList<Quiz>) { QFAIL("no quiz was asked for"); }); });
        row("callApiGetReviewChangesPath1()", [] { OtwFirmwareInfo.reset(); },
            [](auto& login) { login.callApiGetReviewChangesPath1(); });
        row("CallApiVerifyMd5_Post(md5string:completion:)", [] { g_fullVersion = QString(); },
            [](auto& login) {
                // Nothing was asked for, and the caller still learns it, once and at once.
                QStringList received;
                login.CallApiVerifyMd5_Post(QString(), [&](QString text) { received << text; });
                QCOMPARE(received, QStringList{QStringLiteral("INTERNET_ERROR")});
            });
        row("callApiGetPelQuizFailAttempts(comingfrom:)", [] { g_deviceIDFromTx = QString(); },
            [](auto& login) { login.callApiGetPelQuizFailAttempts(); });
        row("callApiSendResetPasswordEmail(email:)", [] { hostWebUrl.reset(); },
            [](auto& login) { login.callApiSendResetPasswordEmail(kEmail); });
        row("checkAppVersion()", [] { currentAppVersionFromCloud.reset(); }, [](auto& login) { login.checkAppVersion(); });
    }

    void notSentWithoutWhatItReads()
    {
        QFETCH(QByteArray, signature);
        QFETCH(std::function<void()>, remove);
        QFETCH(std::function<void(TessalineLoginViewController&)>, send);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        UserFirmwareInfo = simUser();
        OtwFirmwareInfo = simOffer();
        g_fullVersion = QStringLiteral("2.4.1");
        g_fullVersionFromTx = QStringLiteral("2.3.9");
        g_deviceIDFromTx = QStringLiteral("4711");
        remove();
        const int errorsBefore = errorLines(logText(), signature);
        TessalineLoginViewController login;

        send(login);
        QVERIFY(settle());
        QCOMPARE(sim->requestCount(), 0);
        QCOMPARE(errorLines(logText(), signature) - errorsBefore, 1);
    }

    // Without a token the quiz-fail lookup is not made at all, silently.
    void failAttemptsWithoutToken()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        g_accessToken.reset();
        TessalineLoginViewController login;
        login.callApiGetPelQuizFailAttempts(QStringLiteral("resumeQuizButton"));
        QVERIFY(settle());
        QCOMPARE(sim->requestCount(), 0);
    }
};

Q_DECLARE_METATYPE(cloudsim::Control)

QTEST_MAIN(TestCloudFirmwareChain)
#include "tst_cloud_firmware_chain.moc"

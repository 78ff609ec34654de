#include "LinkFixture.h"

#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUHelpers/AuditDelivery.h"
#include "TUHelpers/GlobalManager.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/ProgrammerTool.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

using namespace LinkFixture;

// The end of the identity chain against the simulated transmitter and cloud: the sidebar's
// transmitter card, the push of a version the cloud does not hold yet with its audits and
// reloads, and the window's close button and "Log out" during an upgrade run. With
// TU_SCREENSHOT_DIR set, the signed-in window with the identified transmitter is written there
// as home-sidebar-transmitter.png.

namespace {

// The user's record as the cloud holds it, with the transmitter's version as given.
StructUserFirmwareInfo userWithVersion(const QString& version)
{
    StructUserFirmwareInfo user = CloudClientFixture::simUser();
    user.transmitterVersionNo = version;
    user.firmwareID = QStringLiteral("12");
    return user;
}

void finishTransitions(QWidget* root)
{
    for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            animation->setCurrentTime(animation->totalDuration());
}

} // namespace

class TestVersionSync : public LinkTest
{
    Q_OBJECT

private slots:
    void init()
    {
        const QString problem = startLink();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        g_deviceIDFromCloud = QStringLiteral("4711");
        g_fullVersionApp = QStringLiteral("3.2.0");
        g_loggedInUser = CloudClientFixture::kEmail;
    }

    void cleanup()
    {
        m_link.reset();
        g_fullVersionApp.reset();
        g_loggedInUser.reset();
    }

    // Signed in with the transmitter in its cradle: once the chain ends the sidebar shows its
    // serial and version and takes it as the active transmitter.
    void sidebarShowsTheTransmitter()
    {
        UserFirmwareInfo = userWithVersion(QStringLiteral("2.3.9"));
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        auto* sidebar = screen->findChild<TessalineListViewController*>();
        QVERIFY(sidebar);

        QVERIFY(Link::identified());
        QVERIFY(runUntil([&] { return sidebar->labelConnectedTransmitter->text() == QLatin1String("SN 4711"); }, 2s));
        QCOMPARE(sidebar->labelConnectedTransmitterSW->text(), QStringLiteral("2.3.9"));
        QVERIFY(g_TxIsActive);

        finishTransitions(&window);
        QCoreApplication::processEvents();
        QCOMPARE(screen->pos(), QPoint(0, 0));
        const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(window.grab().save(folder + QStringLiteral("/home-sidebar-transmitter.png")));
        }
        screen->tearDown();
    }

    void valuesPush_data()
    {
        QTest::addColumn<QString>("cloudVersion");
        QTest::addColumn<int>("pushStatus");
        QTest::addColumn<int>("pushes");
        QTest::addColumn<int>("audits");
        QTest::addColumn<QVariantList>("offerReloads");  // the changeUi of each "CallApiGetOtwFirmwareInformation"
        QTest::addColumn<int>("connectingStops");
        QTest::newRow("versions equal: nothing to push") << "2.3.9" << 200 << 0 << 0 << QVariantList{} << 1;
        QTest::newRow("cloud behind: pushed and audited") << "2.3.8" << 200 << 1 << 2 << QVariantList{true, false} << 0;
        // The push refused: no success audits, and the screens still settle.
        QTest::newRow("cloud refuses the push") << "2.3.8" << 500 << 1 << 0 << QVariantList{true, false} << 0;
    }

    // The version the transmitter runs goes to the user's cloud record when the record holds
    // another one; then the record, the offer and the history are read again.
    void valuesPush()
    {
        QFETCH(QString, cloudVersion);
        QFETCH(int, pushStatus);
        QFETCH(int, pushes);
        QFETCH(int, audits);
        QFETCH(QVariantList, offerReloads);
        QFETCH(int, connectingStops);
        UserFirmwareInfo = userWithVersion(cloudVersion);
        if (pushStatus != 200)
            m_link->cloud().setControl("POST", "/api/care/PutTransmitterValues", cloudsim::Control{.status = pushStatus});
        const QByteArray push = "/api/care/PutTransmitterValues";
        const QByteArray audit = "/api/Pel/SetPelAuditHistory";
        const QByteArray record = "/api/OTW/GetUserFirmwareInformation";
        Counter offers(Notifications::CallApiGetOtwFirmwareInformation);
        Counter stops(Notifications::StopTransmitterConnectingButton);
        Counter histories(Notifications::CallApiGetAuditHistory);
        g_upgradeInProgress = false;

        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        QCOMPARE(g_TmTxSyncStarted, pushes == 1);
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(push) == pushes; }, 2s));
        QCoreApplication::processEvents();
        // Only a chain that starts no push stops the connecting indicator itself.
        QCOMPARE(stops.count(), connectingStops);
        if (pushes == 1) {
            QCOMPARE(m_link->cloud().lastRequest(push).body,
                     QByteArray("{\r\n\"TransmitterSNo\":\"4711\",\r\n\"TransmitterVersionNo\":\"2.3.9\"\r\n}"));
            QVERIFY(runUntil([&] { return m_link->cloud().requestCount(record) == 1; }, 5s));
            // The reload waits out both pauses after the answer.
            QVERIFY(runUntil([&] { return offers.count() == offerReloads.size(); }, 2s));
            QVERIFY(histories.count() >= 1);
        }
        (void)runUntil([] { return false; }, 1s);
        QCOMPARE(m_link->cloud().requestCount(push), pushes);
        QCOMPARE(m_link->cloud().requestCount(audit), audits);
        QCOMPARE(offers.objects, offerReloads);
        QVERIFY(!g_upgradeInProgress);
    }

    // A full version answered as an empty text is no version: it never goes into the user's
    // record, and the chain stops the connecting indicator as after a sync it did not need.
    void emptyVersionIsNeverPushed()
    {
        UserFirmwareInfo = userWithVersion(QStringLiteral("2.3.8"));
        m_link->cloud().setControl("POST", "/api/GetVersionExtNumber", cloudsim::Control{.status = 200, .body = "\"\""});
        Counter stops(Notifications::StopTransmitterConnectingButton);
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)runUntil([] { return false; }, 5s);
        QCOMPARE(m_link->cloud().requestCount("/api/care/PutTransmitterValues"), 0);
        QVERIFY(!g_TmTxSyncStarted);
        QCOMPARE(stops.objects, QVariantList{true});
    }

    // Signed out right after the cloud stored the transmitter's values: the second audit still
    // follows its pause, and the steps that need no screen still run.
    void signOutRightAfterAPush()
    {
        UserFirmwareInfo = userWithVersion(QStringLiteral("2.3.8"));
        const QByteArray audit = "/api/Pel/SetPelAuditHistory";
        Counter offers(Notifications::CallApiGetOtwFirmwareInformation);
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(audit) == 1; }, 5s));
        g_upgradeInProgress = true;  // as a run that began meanwhile would have it
        screen->removeChildViewController();
        screen.reset();
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(audit) == 2; }, 3s));
        QVERIFY(m_link->cloud().lastRequest(audit).body.contains("5000056"));
        QVERIFY(runUntil([&] { return !g_upgradeInProgress && offers.count() == 1; }, 5s));
        QCOMPARE(offers.objects, QVariantList{true});
        QCOMPARE(m_link->cloud().requestCount("/api/OTW/GetUserFirmwareInformation"), 0);
    }

    // An upgrade run starts while the values push waits for the cloud's answer: the push's end
    // leaves the run alone: still in progress (its write will need its result read), and the
    // user's record not read again under it.
    void runStartedWhileThePushWaits()
    {
        UserFirmwareInfo = userWithVersion(QStringLiteral("2.3.8"));
        const QByteArray push = "/api/care/PutTransmitterValues";
        const QByteArray audit = "/api/Pel/SetPelAuditHistory";
        m_link->cloud().setControl("POST", push, cloudsim::Control{.status = 200, .delayMs = 3000});
        auto screen = Link::signIn();
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(push) == 1 && !ProgrammerTool::isBusy(); }, 20s, false));
        // As the progress screen starts a run.
        g_upgradeStartTime = Clock::secondsSince1970();
        g_upgradeInProgress = true;
        Notifications::post(Notifications::StartFirmwareUpdate);
        QVERIFY(screen->upgradeRunIsActive());

        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(audit) >= 2; }, 20s));
        (void)runUntil([] { return false; }, 5s);
        QVERIFY(g_upgradeInProgress);
        QCOMPARE(m_link->cloud().requestCount("/api/OTW/GetUserFirmwareInformation"), 0);
        screen->tearDown();
        g_upgradeInProgress = false;
        g_upgradeStartTime = 0;
    }

    // Signed out while the push waits for the cloud's answer: the answer is still taken, and
    // both audits are about the transmitter and user the push was for, not the signed-out
    // state. Without a token they wait for the next sign-in.
    void signOutWhileThePushWaits()
    {
        UserFirmwareInfo = userWithVersion(QStringLiteral("2.3.8"));
        UserFirmwareInfo->id = QStringLiteral("u-77");
        const QByteArray push = "/api/care/PutTransmitterValues";
        m_link->cloud().setControl("POST", push, cloudsim::Control{.status = 200, .delayMs = 500});
        const qsizetype pendingBefore = GlobalManager::shared().pendingAudits().size();
        // The held records would go out first at the next sign-in of a later test.
        const auto dropHeldRecords = qScopeGuard([] {
            defaults.removeObject(QLatin1String(DefaultsKeys::kPendingAudits));
            AuditDelivery::shared().reloadForTesting();
        });
        auto screen = Link::signIn();
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(push) == 1; }, 20s, false));
        QCOMPARE(GlobalManager::shared().pendingAudits().size(), pendingBefore);
        screen->removeChildViewController();
        TessalineCustomAlertView().resetGlobalVariables();
        screen.reset();

        QVERIFY(runUntil([&] { return GlobalManager::shared().pendingAudits().size() == pendingBefore + 2; }, 30s));
        const QStringList records = GlobalManager::shared().pendingAudits().mid(pendingBefore);
        const QStringList codes{QStringLiteral("5000054"), QStringLiteral("5000056")};
        for (int i = 0; i < codes.size(); ++i) {
            QVERIFY2(records[i].contains(QStringLiteral("\"ErrorCode\":\"%1\"").arg(codes[i])), qPrintable(records[i]));
            for (const char* carried : {"\"TransmitterID\":\"4711\"", "\"FirmwareID\":\"2.3.9\"", "\"UserID\":\"u-77\"",
                                        "\"FirmwareNO\":\"12\""})
                QVERIFY2(records[i].contains(QLatin1String(carried)), qPrintable(records[i]));
        }
        QVERIFY(records[0].contains(QLatin1String("\"PreviousFirmwareNO\":12")));
        QCOMPARE(m_link->cloud().requestCount("/api/Pel/SetPelAuditHistory"), 0);
    }

    // An upgrade run refuses the window's close button and disables "Log out"; its end gives
    // both back. Sign-out leaves the close button to the state it finds.
    void closeButtonFollowsTheRun()
    {
        m_link->tx().unplug();
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        const auto closeAllowed = [&] {
            return window.property(TessalineAlerts::kCloseButtonEnabledProperty).value<bool>();
        };

        Notifications::postEnableDisableMenuButtons(false);
        QCoreApplication::processEvents();
        QVERIFY(!closeAllowed());
        QVERIFY(!screen->buttonLogout->isEnabled());
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());

        Notifications::postEnableDisableMenuButtons(true);
        QCoreApplication::processEvents();
        QVERIFY(closeAllowed());
        QVERIFY(screen->buttonLogout->isEnabled());

        // The state at the call decides, not the state when the window takes it.
        g_upgradeInProgress = true;
        showWindowCloseRedCircleBasedOnUpgradeProgressStatus(screen);
        g_upgradeInProgress = false;
        QCoreApplication::processEvents();
        QVERIFY(!closeAllowed());
        showWindowCloseRedCircleBasedOnUpgradeProgressStatus(screen);
        QCoreApplication::processEvents();
        QVERIFY(closeAllowed());
        screen->tearDown();
    }
};

QTEST_MAIN(TestVersionSync)
#include "tst_version_sync.moc"

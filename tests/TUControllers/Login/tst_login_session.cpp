#include "../Prerequisites/PrerequisitesFixture.h"
#include "TxSimFixture.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/LogUpload.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUHelpers/Notifications.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/NetworkReachability.h"
#include "platform/SerialPortList.h"
#include "platform/Storyboard.h"
#include "platform/TransmitterPort.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <unistd.h>

namespace {
const QString kEmail = QStringLiteral("patient+tx@example.com");
const QByteArray kOfferPath = "/api/OTW/GetOTWFirmwareInfoV2";
} // namespace

Q_DECLARE_METATYPE(NetworkReachability::Level)

// The login window around the sign-in: the programmer tool before it, the version gate's
// update, closing the application, signing out and the hand-over between login windows.
class TestLoginSession : public QObject
{
    Q_OBJECT

    static QWidget* current(TessalineLoginViewController& login) { return login.viewMain->currentWidget(); }
    static QList<TessalineCustomAlertView*> sheets(const QWidget* over)
    {
        return over->findChildren<TessalineCustomAlertView*>();
    }

    // The sign-out from the home screen as the application makes it: the session's sign-in
    // cleared, a new login window marked as signed out made the window's content, and its whole
    // start-up run on the app clock until its sign-in form is open.
    static TessalineLoginViewController* startAfterSignOut(PrerequisitesFixture& fx, KeyCaptureWindow& window)
    {
        g_accessToken.reset();
        g_authenticated = false;
        g_preloadedApiCalls = false;
        auto* login = new TessalineLoginViewController(nullptr, TessalineLoginViewController::Screens::firstFrame);
        login->isLoggedOut = true;
        login->prerequisiteDialogs = fx.dialogs();
        window.setContentViewController(login);
        login->createFolderInsideApplicationSupportIfNotExist();
        login->setAppUserDefault(QStringLiteral("builddate"), login->getBuildDate());
        login->setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QStringLiteral("7"));
        login->viewDidLoad();
        for (int second = 0; second < 60 && !login->signInOpen(); ++second) {
            Clock::advance(std::chrono::seconds(1));
            QTest::qWait(50);
        }
        return login;
    }

    // The cloud and the programmer tool of a start-up, with the user's record of a signed-in
    // session and the stand-in for the home screen the hand-over makes.
    static void prepareSession(PrerequisitesFixture& fx)
    {
        Clock::useManualTime();
        fx.installTool(QStringLiteral("2.14.0"));
        fx.env.writeCloudBundle(fx.sim->baseUrl());
        fx.sim->serveFilesAtOwnAddress(true);
        NetworkReachability::shared().setOverride(true);
        TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};
        UserFirmwareInfo = StructUserFirmwareInfo{};
        UserFirmwareInfo->id = QStringLiteral("user-1");
        UserFirmwareInfo->transmitterID = 4711;
        UserFirmwareInfo->transmitterVersionNo = QStringLiteral("2.3.9");
        OtwFirmwareInfo.reset();
        CloudSession::shared();  // the application makes it at launch; it serves the home screen's reloads
        Storyboard::registerScene(QStringLiteral("TessalineHomeScreenViewController"), [](QWidget* parent) {
            auto* home = new QWidget(parent);
            home->setObjectName(QStringLiteral("TessalineHomeScreenViewController"));
            return home;
        });
    }

    // What a window handed over to the home screen looks like: the login window kept, hidden.
    static void handOver(KeyCaptureWindow& window, TessalineLoginViewController* login)
    {
        window.takeCentralWidget();
        login->setParent(&window);
        login->hide();
        auto* home = new QWidget;
        home->setObjectName(QStringLiteral("TessalineHomeScreenViewController"));
        window.setContentViewController(home);
    }

    // A window as a sign-in leaves it: its login window took over from the first frame and
    // handed the window to the home screen.
    static TessalineLoginViewController* signedInWindow(KeyCaptureWindow& window)
    {
        auto* earlier = new TessalineLoginViewController(nullptr, TessalineLoginViewController::Screens::firstFrame);
        window.setContentViewController(earlier);
        earlier->takeOverFromEarlierController();
        handOver(window, earlier);
        window.resize(1000, 720);
        window.show();
        return earlier;
    }

private slots:
    void cleanup()
    {
        NetworkReachability::shared().setOverride(std::nullopt);
        g_installingDrivers = false;
        g_upgradeInProgress = false;
        g_internet = true;
        NetworkReachability::shared().setReportedLevelForTesting(std::nullopt);
        NetworkReachability::shared().setDestinations({});
        Clock::useRealTime();
    }

    // The start-up's programmer tool check: a tool in place goes straight on to the EULA
    // lookup; a missing one is installed from the cloud first, and the start-up goes on once.
    void programmerToolBeforeTheSignIn_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("tool in place") << true;
        QTest::newRow("tool missing") << false;
    }
    void programmerToolBeforeTheSignIn()
    {
        QFETCH(bool, installed);
        PrerequisitesFixture fx;
        QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
        if (installed)
            fx.installTool(QStringLiteral("2.14.0"));
        TessalineLoginViewController login;
        login.prerequisiteDialogs = fx.dialogs();
        login.installCubeIfNotInstalled();
        if (!installed) {
            QTRY_COMPARE_WITH_TIMEOUT(fx.questions.size(), 1, 20000);
            QTRY_COMPARE(current(login), login.viewStmDownload.data());
            fx.pendingAnswer(false);  // "Ok"
        }
        QTRY_COMPARE_WITH_TIMEOUT(fx.sim->requestCount("/api/Pel/GetEULAFromPelAppConfig"), 1, 30000);
        QTRY_COMPARE(current(login), login.viewEula.data());
        QVERIFY(QFileInfo(fx.toolPath).exists());
        QVERIFY(!g_installingDrivers);
        QCOMPARE(fx.quits, 0);
        // A second check (a retried start-up) asks the one under way.
        login.installCubeIfNotInstalled();
        QTest::qWait(200);
        QCOMPARE(fx.sim->requestCount("/api/Pel/GetEULAFromPelAppConfig"), 1);
    }

    // The version gate's one button downloads the new version, hands the verified package
    // to the package installer and ends the application.
    void versionGateStartsTheUpdate()
    {
        PrerequisitesFixture fx;
        QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
        TessalineLoginViewController login;
        login.prerequisiteDialogs = fx.dialogs();
        QList<QUrl> opened;
        login.packageOpener = [&opened](const QUrl& file, QObject*, const VerifiedFileOpener::Answer& answer) {
            opened << file;
            answer(VerifiedFileOpener::Handed::Opened, QStringLiteral("opened"));
        };
        login.offerNewVersion(QStringLiteral("Version 1.1.0 is available."));
        const QList<TessalineCustomAlertView*> gate = sheets(&login);
        QCOMPARE(gate.size(), 1);
        QCOMPARE(gate.first()->firstButton->text(), QStringLiteral("Download and Install"));
        gate.first()->firstButton->click();
        QTRY_COMPARE(current(login), login.viewNewVersionDownload.data());
        if (::geteuid() == 0) {
            // Run as root, the update refuses to hand a package to the installer.
            QTRY_COMPARE(fx.failures.size(), 1);
            QVERIFY(fx.failures.first().contains(QStringLiteral("root")));
            QVERIFY(opened.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 20000);
        QVERIFY(opened.first().toLocalFile().endsWith(QStringLiteral(".deb")));
        QCOMPARE(fx.quits, 1);
        QVERIFY(fx.failures.isEmpty());
    }

    // The gate's one way on is its button: neither Escape nor the window manager's close
    // starts the download and the install behind it.
    void versionGateIgnoresEscape()
    {
        PrerequisitesFixture fx;
        QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
        KeyCaptureWindow window;
        auto* login = new TessalineLoginViewController;
        window.setContentViewController(login);
        login->prerequisiteDialogs = fx.dialogs();
        int opens = 0;
        login->packageOpener = [&opens](const QUrl&, QObject*, const VerifiedFileOpener::Answer& answer) {
            ++opens;
            answer(VerifiedFileOpener::Handed::Opened, QStringLiteral("opened"));
        };
        window.resize(1000, 720);
        window.show();
        QWidget* before = current(*login);
        login->offerNewVersion(QStringLiteral("Version 1.1.0 is available."));
        const QList<TessalineCustomAlertView*> gate = sheets(login);
        QCOMPARE(gate.size(), 1);
        QVERIFY(QTest::qWaitForWindowActive(gate.first()));
        QTest::keyClick(gate.first(), Qt::Key_Escape);
        static_cast<QDialog*>(gate.first())->reject();  // the window manager's close
        QCoreApplication::processEvents();
        QVERIFY(gate.first()->isVisible());
        QCOMPARE(current(*login), before);
        QCOMPARE(fx.sim->requestCount(), 0);
        QCOMPARE(opens, 0);
        QCOMPARE(fx.quits, 0);
        // Its button still starts it.
        gate.first()->firstButton->click();
        QTRY_COMPARE(current(*login), login->viewNewVersionDownload.data());
    }

    // Losing the network: during a programmer tool installation the quit-only alert comes,
    // once however often the connection drops; never during an upgrade or outside both.
    void connectionLoss_data()
    {
        QTest::addColumn<bool>("installing");
        QTest::addColumn<bool>("upgrading");
        QTest::addColumn<int>("alerts");
        QTest::newRow("installing") << true << false << 1;
        QTest::newRow("upgrading") << true << true << 0;
        QTest::newRow("neither") << false << false << 0;
    }
    void connectionLoss()
    {
        QFETCH(bool, installing);
        QFETCH(bool, upgrading);
        TestEnvironment env;
        TessalineLoginViewController login;
        login.takeOverFromEarlierController();
        g_installingDrivers = installing;
        g_upgradeInProgress = upgrading;
        TessalineLoginViewController::networkPathChanged(false);
        TessalineLoginViewController::networkPathChanged(false);
        QVERIFY(!g_internet);
        QTEST(int(login.findChildren<QMessageBox*>(QStringLiteral("internetConnectionError")).size()), "alerts");
    }

    // The start-up asks a plugged-in transmitter for its identity: the six-byte request
    // once; the answer is gathered, and the port is let go for the home screen.
    void transmitterPreload()
    {
        TestEnvironment env;
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        qputenv(SerialPortList::kSerialDirVariable, tx.serialDir().toUtf8());
        QSignalSpy frames(&tx.sim(), &txsim::TxSim::frameReceived);
        g_cmdName.clear();
        TessalineLoginViewController login;
        login.getTxIdAndFirmWareVersionFromUsbTx();
        QTRY_COMPARE(frames.size(), 1);
        QCOMPARE(frames.first().first().toByteArray(), QByteArray::fromHex("550100018DEB"));
        QCOMPARE(g_cmdName, QStringLiteral("GetTransmitterInfo"));
        QTRY_VERIFY(!login.byteArray.isEmpty());
        QVERIFY(login.serialPort && login.serialPort->isOpen());
        login.releaseTransmitterPort();
        QVERIFY(!login.serialPort);

        // Unplugged: nothing is opened or sent.
        tx->unplug();
        login.getTxIdAndFirmWareVersionFromUsbTx();
        QTest::qWait(100);
        QCOMPARE(frames.size(), 1);
        QVERIFY(!login.serialPort);
        qunsetenv(SerialPortList::kSerialDirVariable);
    }

    // A transmitter that sends without end while the login window holds its port: no more than
    // the bound is kept, and letting the port go lets what was gathered go.
    void transmitterPreloadIsBounded()
    {
        TestEnvironment env;
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        qputenv(SerialPortList::kSerialDirVariable, tx.serialDir().toUtf8());
        tx->setFlood(true);
        TessalineLoginViewController login;
        login.getTxIdAndFirmWareVersionFromUsbTx();
        QVERIFY(QTest::qWaitFor([&] { return tx->floodedBytes() > 1 << 20; }, 60000));
        QCOMPARE(login.byteArray.size(), TransmitterPort::kMostReplyBytes);
        login.releaseTransmitterPort();
        QCOMPARE(login.byteArray.capacity(), 0);
        qunsetenv(SerialPortList::kSerialDirVariable);
    }

    // "CloseTheApp" asks once, and only from the login window on display; "No" leaves it open.
    void closeConfirmation()
    {
        TestEnvironment env;
        KeyCaptureWindow window;
        auto* login = new TessalineLoginViewController;
        window.setContentViewController(login);
        login->takeOverFromEarlierController();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.close());
        QList<TessalineCustomAlertView*> asked = sheets(login);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first()->labelAlertText->text(), QStringLiteral("Are you sure you want to close the application?"));
        QCOMPARE(asked.first()->firstButton->text(), QStringLiteral("Yes"));
        asked.first()->secondButton->click();
        QTRY_VERIFY(sheets(login).isEmpty() || !sheets(login).first()->isVisible());
        QVERIFY(window.isVisible());

        // While an upgrade runs the window refuses to close and nobody is asked: it says why.
        qDeleteAll(sheets(login));
        g_upgradeInProgress = true;
        QVERIFY(!window.close());
        asked = sheets(login);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first()->firstButton->text(), QStringLiteral("OK"));
        qDeleteAll(asked);

        // Hidden behind the home screen, the login window asks nothing.
        g_upgradeInProgress = false;
        login->hide();
        NotificationCenter::defaultCenter().post(Notifications::CloseTheApp);
        QVERIFY(sheets(login).isEmpty());
    }

    // Offline at start: "Internet Connection Error." with one button, Exit, which ends the
    // application with status 0; nothing is asked of the cloud.
    void offlineAtStartExits()
    {
        TestEnvironment env;
        env.writeBundle({});
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        hostApiUrl = sim->baseUrl();
        NetworkReachability::shared().setOverride(false);
        TessalineLoginViewController login;
        login.viewDidLoad();
        NetworkReachability::shared().setOverride(std::nullopt);
        const QList<QMessageBox*> boxes = login.findChildren<QMessageBox*>(QStringLiteral("internetConnectionError"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->text(), QStringLiteral("Internet Connection Error."));
        QCOMPARE(boxes.first()->buttons().size(), 1);
        QCOMPARE(boxes.first()->buttons().first()->text(), QStringLiteral("Exit"));
        QTest::qWait(100);
        QCOMPARE(sim->requestCount("/api/public/GetTUAAppConfig"), 0);

        QEventLoop loop;
        QTimer::singleShot(0, boxes.first()->buttons().first(), &QAbstractButton::click);
        QTimer::singleShot(10000, &loop, [&loop] { loop.exit(99); });  // only if Exit did nothing
        QCOMPARE(loop.exec(), 0);
    }

    // Whether the cloud can be reached is what the platform reports, unless the cloud is on
    // this machine: a LAN without a route to the internet stops the start at once with the
    // connection error; the simulators on loopback answer whatever the platform says.
    void startUpOnWhatThePlatformReports_data()
    {
        QTest::addColumn<NetworkReachability::Level>("level");
        QTest::addColumn<bool>("simulatorsOnly");  // every cloud host on loopback
        QTest::addColumn<bool>("stops");
        QTest::newRow("LAN without a route, cloud on the internet") << NetworkReachability::Level::Local << false << true;
        QTest::newRow("site without internet, cloud on the internet") << NetworkReachability::Level::Site << false << true;
        QTest::newRow("loopback only, simulators") << NetworkReachability::Level::Disconnected << true << false;
        QTest::newRow("LAN without a route, simulators") << NetworkReachability::Level::Local << true << false;
    }

    void startUpOnWhatThePlatformReports()
    {
        QFETCH(NetworkReachability::Level, level);
        QFETCH(bool, simulatorsOnly);
        QFETCH(bool, stops);
        Clock::useManualTime();
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // Hosts that are not asked during the start-up stand for the cloud on the internet.
        const QString far = simulatorsOnly ? sim->baseUrl() : QStringLiteral("https://auth.tessaline.example");
        env.writeBundle({{QStringLiteral("HOSTAPIURL"), sim->baseUrl()},
                         {QStringLiteral("HOSTCGMUPLOADAPIURL"), sim->baseUrl()},
                         {QStringLiteral("ERRORLOGURL"), sim->baseUrl()},
                         {QStringLiteral("HOSTAUTHENTICATIONURL"), far},
                         {QStringLiteral("HOSTWEBURL"), far}});
        NetworkReachability::shared().setReportedLevelForTesting(level);
        TessalineLoginViewController login;
        login.viewDidLoad();
        QCOMPARE(login.findChildren<QMessageBox*>(QStringLiteral("internetConnectionError")).size(), stops ? 1 : 0);
        if (stops) {
            QTest::qWait(100);
            QCOMPARE(sim->requestCount("/api/public/GetTUAAppConfig"), 0);
        } else {
            QTRY_COMPARE(sim->requestCount("/api/public/GetTUAAppConfig"), 2);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!LogUpload::shared().isRunning(), 60000);
    }

    // The network is down when the start-up reaches the programmer tool check, or when it has
    // just passed it: the step waits, the form says why and takes no sign-in, and when the
    // network is back the start-up goes on to the licence decision and opens the form. A press
    // meanwhile is not kept.
    void startUpWaitsForTheNetwork_data()
    {
        QTest::addColumn<bool>("toolChecked");
        QTest::newRow("as the tool check starts") << false;
        QTest::newRow("as the tool check ends") << true;
    }

    void startUpWaitsForTheNetwork()
    {
        QFETCH(bool, toolChecked);
        Clock::useManualTime();
        PrerequisitesFixture fx;
        QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
        fx.installTool(QStringLiteral("2.14.0"));
        fx.sim->serveFilesAtOwnAddress(true);
        hostAuthenticationUrl = fx.sim->baseUrl();
        ENV = QStringLiteral("sim");
        TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};
        g_accessToken.reset();
        g_preloadedApiCalls = false;
        TessalineLoginViewController login;
        login.prerequisiteDialogs = fx.dialogs();
        login.takeOverFromEarlierController();
        login.createFolderInsideApplicationSupportIfNotExist();
        login.setAppUserDefault(QStringLiteral("builddate"), login.getBuildDate());
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QStringLiteral("7"));

        TessalineLoginViewController::networkPathChanged(false);
        if (toolChecked)
            login.viewDidLoadAfterSTMInstallation();
        else
            login.installCubeIfNotInstalled();
        QCOMPARE(login.stepAwaitingNetwork(), toolChecked ? TessalineLoginViewController::StepAwaitingNetwork::preload
                                                          : TessalineLoginViewController::StepAwaitingNetwork::toolCheck);
        const QList<TessalineCustomAlertView*> told = sheets(&login);
        QCOMPARE(told.size(), 1);
        QCOMPARE(*told.first()->dataInfo->message, QStringLiteral("Please check your internet connection and try again."));
        QVERIFY(login.statusTextField->isVisibleTo(&login));
        QVERIFY(!login.btSignIn->isEnabled());
        QVERIFY(login.lbSignInWait->text().contains(QStringLiteral("once the connection is back")));
        login.tfEmailNew->setText(kEmail);
        login.tfPasswordSecure->setText(QStringLiteral("Tessa line&1=%"));
        login.btSignIn->click();
        login.tfPasswordSecure->setFocus();
        QTest::keyClick(login.tfPasswordSecure, Qt::Key_Return);
        QTest::qWait(100);
        QCOMPARE(fx.sim->requestCount("/api/Pel/GetEULAFromPelAppConfig"), 0);

        TessalineLoginViewController::networkPathChanged(true);
        QCOMPARE(login.stepAwaitingNetwork(), TessalineLoginViewController::StepAwaitingNetwork::none);
        QTRY_COMPARE_WITH_TIMEOUT(fx.sim->requestCount("/api/Pel/GetEULAFromPelAppConfig"), 1, 20000);
        QTRY_VERIFY(login.btSignIn->isEnabled());
        QTRY_COMPARE(current(login), login.viewSignIn.data());
        QVERIFY(!login.statusTextField->isVisibleTo(&login));
        Clock::advance(std::chrono::seconds(2));
        QTest::qWait(100);
        QCOMPARE(fx.sim->requestCount("/connect/token"), 0);
    }

    // Sign-out and sign-in, twice: each new login window tears the earlier one down, so one
    // lives and "CloseTheApp" has one login window to ask.
    void signOutCyclesLeaveOneLoginWindow()
    {
        TestEnvironment env;
        KeyCaptureWindow window;
        QPointer<TessalineLoginViewController> earlier;
        for (int cycle = 0; cycle < 3; ++cycle) {
            auto* login = new TessalineLoginViewController;
            window.setContentViewController(login);
            login->takeOverFromEarlierController();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!earlier);
            QCOMPARE(window.findChildren<TessalineLoginViewController*>().size(), 1);
            QCOMPARE(TessalineLoginViewController::live(), login);
            QCOMPARE(NotificationCenter::defaultCenter().observerCount(Notifications::CloseTheApp), 1);
            QCOMPARE(login->isLoggedOut.value_or(false), cycle > 0);
            // The hand-over to the home screen keeps the login window, hidden.
            window.takeCentralWidget();
            login->setParent(&window);
            login->hide();
            window.setContentViewController(new QWidget);
            earlier = login;
        }
    }

    // An offer read still on its way at the sign-out lands while the new login window shows
    // its sign-in form: the form stays, whoever asked (the home screen's reload, or the earlier
    // session's login window).
    void offerAnsweredAfterSignOutLeavesTheSignInForm_data()
    {
        QTest::addColumn<bool>("homeScreenAsked");
        QTest::newRow("the home screen's reload") << true;
        QTest::newRow("the earlier login window's") << false;
    }

    void offerAnsweredAfterSignOutLeavesTheSignInForm()
    {
        QFETCH(bool, homeScreenAsked);
        PrerequisitesFixture fx;
        QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
        prepareSession(fx);
        KeyCaptureWindow window;
        TessalineLoginViewController* earlier = signedInWindow(window);
        g_accessToken = QStringLiteral("sim-access-token-8f3c2a9e41b7");
        g_authenticated = true;

        // The cloud holds the answer back until the new login window has the window.
        fx.sim->setControl("GET", kOfferPath, {.delayMs = 1500, .times = 1});
        if (homeScreenAsked)
            Notifications::postCallApiGetOtwFirmwareInformation(true);
        else
            earlier->CallApiGetOtwFirmwareInformation(true);
        QTRY_COMPARE(fx.sim->requestCount(kOfferPath), 1);
        // The answer can only land from the event loop, so after the new window has started.
        TessalineLoginViewController* login = startAfterSignOut(fx, window);
        QVERIFY(login->signInOpen());

        // The offer of the signed-out session is dropped as it lands, and stores nothing.
        const QString dropped = QStringLiteral("reply dropped: the sign-in it was asked under has ended");
        QTRY_VERIFY_WITH_TIMEOUT(fx.env.dailyLogs().contains(dropped), 10000);
        QVERIFY(!OtwFirmwareInfo);
        QTest::qWait(100);  // the hand-over's step would be queued on the event loop
        QCOMPARE(window.contentViewController(), login);
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("TessalineHomeScreenViewController")));
        QCOMPARE(current(*login), login->viewSignIn.data());
        QVERIFY(login->isVisible() && login->viewSignIn->isVisible());
        QVERIFY(login->btSignIn->isVisible() && login->btSignIn->isEnabled());
        QVERIFY(login->tfEmailNew->isVisible() && login->tfPasswordSecure->isVisible());
        QVERIFY(!login->lblLoggedInUser->isVisible() && !login->btSignOut->isVisible());
        QVERIFY(!g_authenticated && !g_accessToken);
        QTRY_VERIFY_WITH_TIMEOUT(!LogUpload::shared().isRunning(), 60000);
    }

    // A new login window lets the window close again, which the run before the sign-out may
    // have refused: the close button asks the usual question.
    void newLoginWindowAllowsTheWindowToClose()
    {
        PrerequisitesFixture fx;
        QVERIFY2(fx.sim.ok(), qPrintable(fx.sim.error()));
        prepareSession(fx);
        KeyCaptureWindow window;
        TessalineLoginViewController* earlier = signedInWindow(window);
        // The home screen's run refused the close button.
        window.setProperty(TessalineAlerts::kCloseButtonEnabledProperty, false);
        QVERIFY(!window.close());
        QVERIFY(sheets(earlier).isEmpty());

        TessalineLoginViewController* login = startAfterSignOut(fx, window);
        QVERIFY(login->signInOpen());
        QVERIFY(!window.close());
        const QList<TessalineCustomAlertView*> asked = sheets(login);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first()->labelAlertText->text(), QStringLiteral("Are you sure you want to close the application?"));
        QTRY_VERIFY_WITH_TIMEOUT(!LogUpload::shared().isRunning(), 60000);
    }

    // The login window's own sign-out: "No" changes nothing; "Yes" signs out for good.
    void signOutClearsTheSession()
    {
        TestEnvironment env;
        TessalineLoginViewController login;
        g_accessToken = QStringLiteral("token");
        g_loggedInUser = kEmail;
        g_authenticated = true;
        g_quizFailAttempts = 4;
        login.lblLoggedInUserValue->setText(kEmail);
        login.tfPasswordSecure->setText(QStringLiteral("secret"));
        // An offer that could not be asked for: there was no user record to ask with.
        UserFirmwareInfo.reset();
        CloudSession::shared().CallApiGetOtwFirmwareInformation(false);
        QVERIFY(CloudSession::offerReadFailure());
        UserFirmwareInfo = StructUserFirmwareInfo{};
        OtwFirmwareInfo = StructOtwFirmwareInfoResult{};
        AuditHistory = {StructAuditHistory{}};
        login.signOutOrStaySgignIn(false);
        QCOMPARE(g_accessToken, OptString(QStringLiteral("token")));
        QCOMPARE(login.lblLoggedInUserValue->text(), kEmail);

        login.signOutOrStaySgignIn(true);
        QCOMPARE(g_accessToken, OptString());
        QCOMPARE(g_loggedInUser, OptString());
        QVERIFY(!g_authenticated);
        QCOMPARE(g_quizFailAttempts, 0);
        QCOMPARE(login.lblLoggedInUserValue->text(), QStringLiteral("N/A"));
        QVERIFY(login.tfPasswordSecure->text().isEmpty());
        // Nothing of this user is left for the next one's audit records, offer or history.
        QVERIFY(!UserFirmwareInfo && !OtwFirmwareInfo);
        QVERIFY(!CloudSession::offerReadFailure());
        QVERIFY(AuditHistory.isEmpty());
        QTRY_COMPARE(current(login), login.viewSignIn.data());

        // The failed quiz attempts go with the user, three as well as more: the count is the
        // signed-in user's, as the home screen's sign-out clears it.
        g_quizFailAttempts = 3;
        login.signOutOrStaySgignIn(true);
        QCOMPARE(g_quizFailAttempts, 0);
    }

};

QTEST_MAIN(TestLoginSession)
#include "tst_login_session.moc"

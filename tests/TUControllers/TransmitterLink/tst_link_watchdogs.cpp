#include "LinkFixture.h"
#include "../WindowShell/ShellFixture.h"

#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"
#include "TUControllers/Upgrade/TessalineFirmwareUpgradeFailedAlertView.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "platform/NetworkReachability.h"
#include "platform/SerialPortNotifications.h"

#include <QPushButton>

using namespace LinkFixture;

// The reply timer's watchdogs on the app's manual clock, tick by tick, with a simulated
// transmitter on a pseudo-terminal and the simulated cloud: the connecting count, the
// version read's re-plugs and give-up, the way out of DFU mode, and the upgrade run's
// re-asks, time-out and loss of the network.

namespace {

const QString kCloudAway = QStringLiteral("We could not reach the cloud service.");
const QString kNotReady = QStringLiteral("Your transmitter is not ready.");
const QString kNoNetwork = QStringLiteral("Please check your internet connection and try again.");
// The cloud reached, and answering with an error of its own: the application's own words.
const QString kCloudError = QStringLiteral(
    "The Tessaline cloud service answered with an error and could not complete the request. Please try again later.");

void useWaitCatalogue()
{
    TuaMessage = {ShellFixture::entry(QStringLiteral("5000028"), QStringLiteral("DEV not ready"), kNotReady),
                  ShellFixture::entry(QStringLiteral("5000012"), QStringLiteral("DEV cloud away"), kCloudAway),
                  ShellFixture::entry(QStringLiteral("5000025"), QStringLiteral("DEV no network"), kNoNetwork)};
}

// The texts of the sheets open over the window.
QStringList sheetTexts(const QWidget& window)
{
    QStringList texts;
    for (const TessalineCustomAlertView* sheet : ShellFixture::openSheets(&window))
        texts << sheet->labelAlertText->text();
    return texts;
}

} // namespace

class TestLinkWatchdogs : public LinkTest
{
    Q_OBJECT

    // Identity requests the simulated transmitter has taken since the last call.
    int m_identityRequests = 0;
    int takeIdentityRequests() { return std::exchange(m_identityRequests, 0); }

    // The transmitter unplugged and plugged in again, and the Upgrade page's connecting wait
    // that this starts run to its end.
    void replugAndWaitForTheWait()
    {
        m_link->tx().unplug();
        QVERIFY(runUntil([] { return !g_TxIsPhysicallyConnectedToUsb; }, 5s));
        QVERIFY(m_link->tx().plugIn());
        QVERIFY(runUntil([] { return g_txConnectingSecondsPassed > 0; }, 5s));
        QVERIFY(runUntil([] { return g_txConnectingSecondsPassed == -1; }, 95s));
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        const QString problem = startLink();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_identityRequests = 0;
        connect(&m_link->tx(), &txsim::TxSim::frameReceived, this, [this](const QByteArray& frame) {
            if (frame == TessalineHomeScreenViewController::transmitterInfoFrame())
                ++m_identityRequests;
        });
    }

    void cleanup()
    {
        m_link.reset();
        g_internet = true;
        g_upgradeInProgress = false;
        NetworkReachability::shared().setOverride(std::nullopt);
    }

    // The connecting count stops on its 91st tick, and stands still while leaving DFU mode.
    void connectingWatchdog()
    {
        m_link->tx().setSilent(true);
        auto screen = Link::signIn();
        Counter failed(Notifications::TransmitterConnectionFailed);
        Counter stops(Notifications::StopTransmitterConnectingButton);
        g_txConnectingSecondsPassed = 0;
        Clock::advance(90s);
        QCOMPARE(g_txConnectingSecondsPassed, qint64(90));
        QCOMPARE(failed.count(), 0);
        Clock::advance(1s);
        QCOMPARE(g_txConnectingSecondsPassed, qint64(-1));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(stops.objects, QVariantList{true});

        g_txConnectingSecondsPassed = 0;
        g_dfuExitCommandSentStartTime = Clock::secondsSince1970();
        Clock::advance(10s);
        QCOMPARE(g_txConnectingSecondsPassed, qint64(0));
    }

    // The connecting count is the transmitter's time: while a call of the reading waited 30 s
    // for the cloud (and failed), it stood still, so the wait ends on the 121st tick.
    void connectingCountIsTheTransmittersTime()
    {
        m_link->cloud().setControl("POST", "/api/values", cloudsim::Control{.status = 500, .held = true});
        auto screen = Link::signIn();
        QVERIFY(runUntil([&] { return m_link->cloud().heldCount("POST", "/api/values") == 1; }, 10s, false));
        m_link->tx().setSilent(true);
        g_txConnectingSecondsPassed = 0;
        Clock::advance(30s);
        m_link->cloud().releaseHeld("POST", "/api/values");
        QVERIFY(CloudClientFixture::settle());
        Clock::advance(90s);
        QVERIFY(g_txConnectingSecondsPassed > 0);
        Clock::advance(1s);
        QCOMPARE(g_txConnectingSecondsPassed, qint64(-1));
    }

    // A try whose call waits long for the cloud has not run out of its 40 s while it waits: the
    // transmitter is not asked again; once the cloud answers, the try goes on to the end.
    void aTryOutlastsItsCloudsWait()
    {
        m_link->cloud().setControl("POST", "/api/values", cloudsim::Control{.held = true});
        auto screen = Link::signIn();
        QVERIFY(runUntil([&] { return m_link->cloud().heldCount("POST", "/api/values") == 1; }, 10s, false));
        (void)runUntil([] { return false; }, 50s, false);
        QCOMPARE(takeIdentityRequests(), 1);
        m_link->cloud().releaseHeld("POST", "/api/values");
        QVERIFY(Link::identified());
        QCOMPARE(takeIdentityRequests(), 0);
        QCOMPARE(g_txReadingWaitsFor, TxReadingWait::none);
    }

    // "Transmitter Connecting…" on the Upgrade page, and the user opens Help before the
    // transmitter is identified: the wait left with its page. Long after, the window shows no
    // "not ready" and the sidebar keeps the transmitter it identified meanwhile.
    void connectingCountEndsWithItsPage()
    {
        TuaMessage = {ShellFixture::entry(QStringLiteral("5000028"), QStringLiteral("DEV not ready"),
                                          QStringLiteral("Your transmitter is not ready."))};
        g_TxIsPhysicallyConnectedToUsb = true;  // in the cradle from the start
        g_TxIsActive = false;
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        TessalineSplitViewController* split = screen->splitViewController();
        QCOMPARE(split->detailViewController()->objectName(), QStringLiteral("TessalineWelcomeScreen"));
        QCOMPARE(g_txConnectingSecondsPassed, qint64(0));

        ShellFixture::clickRow(split->listViewController(), 3);
        QTRY_COMPARE(split->detailViewController()->objectName(), QStringLiteral("HelpViewController"));
        QVERIFY(Link::identified());
        const QLabel* serial = split->listViewController()->labelConnectedTransmitter;
        QVERIFY(runUntil([&] { return serial->text() == QLatin1String("SN 4711"); }, 2s));
        Clock::advance(100s);
        QCoreApplication::processEvents();
        QVERIFY(ShellFixture::openSheets(&window).isEmpty());
        QCOMPARE(serial->text(), QStringLiteral("SN 4711"));
        screen->tearDown();
    }

    void aWaitEndsWithWhatFailed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("sheet");     // the one sheet when the Upgrade page's wait ends
        QTest::addColumn<QString>("waiting");   // the sidebar from the first failed try on
        QTest::addColumn<int>("saidBySecond");  // of the app's time since the screen took the window
        QTest::addColumn<bool>("triesGoOn");    // offline nothing can be asked
        QTest::newRow("cloud refused") << "refused" << kCloudAway << "Waiting for the cloud..." << 5 << true;
        // Said once the call has waited a while, while it still waits: not when it ends a minute
        // later. The wait on the cloud is no time of the transmitter's: the connecting count runs
        // only between the calls, and ends long after, on the cloud not reached.
        QTest::newRow("cloud hangs") << "hangs" << kCloudAway << "Waiting for the cloud..." << 60 << true;
        QTest::newRow("no network") << "offline" << kNoNetwork << "Waiting for the network..." << 5 << false;
        QTest::newRow("cloud fails (500)") << "500" << kCloudError << "Cloud error: trying again..." << 5 << true;
        // Too busy for the transmitter's bytes: the cloud's answer, not the transmitter's doing.
        QTest::newRow("cloud too busy (429)") << "429" << kCloudError << "Cloud error: trying again..." << 5 << true;
        QTest::newRow("cloud drops the call") << "dropped" << kCloudAway << "Waiting for the cloud..." << 5 << true;
        QTest::newRow("transmitter silent") << "silent" << kNotReady << "Waiting for the transmitter..." << 42 << true;
        // The transmitter's reply garbled on the line: the cloud answers, and refuses the bytes.
        QTest::newRow("transmitter garbled") << "garbage" << kNotReady << "Waiting for the transmitter..." << 5 << true;
        QTest::newRow("transmitter cut short") << "short" << kNotReady << "Waiting for the transmitter..." << 5 << true;
        // The user's record unanswered for long is no call of the reading: the silent
        // transmitter is what the reading waits for.
        QTest::newRow("silent, the user record unanswered")
            << "silent, record hangs" << kNotReady << "Waiting for the transmitter..." << 42 << true;
    }

    // The transmitter in its cradle is not read, and the Upgrade page waits for it. The wait
    // ends with the words for what failed: the cloud (refused, hanging, no network) or the
    // transmitter. Meanwhile and after, the sidebar says what the reading waits for, the
    // reading goes on, and once the fault is gone the transmitter is read by itself.
    void aWaitEndsWithWhatFailed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, sheet);
        QFETCH(QString, waiting);
        QFETCH(int, saidBySecond);
        QFETCH(bool, triesGoOn);
        SceneRegistry::registerScenes();
        useWaitCatalogue();
        const bool hangs = fault.contains(QLatin1String("hangs"));
        const quint16 port = m_link->cloud().port();
        if (fault == QLatin1String("refused"))
            m_link->cloud().close();
        if (fault == QLatin1String("hangs"))
            m_link->cloud().setControl("POST", "/api/values", cloudsim::Control{.silent = true});
        if (fault == QLatin1String("500") || fault == QLatin1String("429"))
            m_link->cloud().setControl("POST", "/api/values",
                                       {.status = fault.toInt(), .body = cloudsim::htmlErrorPage(fault.toInt()),
                                        .contentType = "text/html"});
        if (fault == QLatin1String("dropped"))
            m_link->cloud().setControl("POST", "/api/values", cloudsim::Control{.drop = true});
        if (fault.startsWith(QLatin1String("silent")))
            m_link->tx().setSilent(true);
        if (fault == QLatin1String("garbage"))
            m_link->tx().setGarbage(true);
        if (fault == QLatin1String("short"))
            m_link->tx().setShortReply(12);
        g_TxIsPhysicallyConnectedToUsb = true;  // in the cradle from the start
        g_TxIsActive = false;
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        if (fault == QLatin1String("offline"))
            g_internet = false;
        TessalineSplitViewController* split = screen->splitViewController();
        const QLabel* serial = split->listViewController()->labelConnectedTransmitter;
        auto* page = qobject_cast<TessalineWelcomeScreen*>(split->detailViewController());
        QVERIFY(page);
        QCOMPARE(g_txConnectingSecondsPassed, qint64(0));
        if (fault == QLatin1String("silent, record hangs")) {
            m_link->cloud().setControl("GET", "/api/OTW/GetUserFirmwareInformation", cloudsim::Control{.silent = true});
            screen->CallApiGetUserFirmwareInformation(false);
        }

        QVERIFY2(runUntil([&] { return serial->text() == waiting; }, std::chrono::seconds(saidBySecond), !hangs),
                 qPrintable(serial->text()));
        if (fault == QLatin1String("hangs"))
            QCOMPARE(m_link->cloud().requestsKeptWaiting(), 1);
        QCOMPARE(page->buttonTransmitterConnecting->text(), waiting);
        QVERIFY(page->buttonTransmitterConnecting->isVisible());

        QVERIFY(runUntil([] { return g_txConnectingSecondsPassed == -1; }, 15min, !hangs));
        QCoreApplication::processEvents();
        QCOMPARE(sheetTexts(window), QStringList{sheet});
        QCOMPARE(serial->text(), waiting);
        QVERIFY(page->buttonCheckForUpgrades->isVisible());

        // The tries go on; the sidebar keeps saying what they wait for.
        const int asked = m_identityRequests;
        (void)runUntil([] { return false; }, 60s, !hangs);
        QCOMPARE(m_identityRequests > asked, triesGoOn);
        QCOMPARE(serial->text(), waiting);
        QVERIFY(!g_TxIsActive);

        ShellFixture::dismissSheets(&window);
        if (fault == QLatin1String("refused"))
            QVERIFY(m_link->cloud().listen(QHostAddress(QHostAddress::LocalHost), port));
        m_link->cloud().clearControls();
        m_link->tx().setSilent(false);
        m_link->tx().setGarbage(false);
        m_link->tx().setShortReply(-1);
        if (fault == QLatin1String("offline")) {
            g_internet = true;
            NetworkReachability::shared().setOverride(true);
        }
        // A hung call of the try under way ends at its time-out first.
        QVERIFY(runUntil([&] { return serial->text() == QLatin1String("SN 4711"); }, 3min, !hangs));
        QVERIFY(g_TxIsActive);
        QCOMPARE(sheetTexts(window), QStringList());
        screen->tearDown();
    }

    // The cloud refused: it is told once per outage. The transmitter unplugged and plugged in
    // again meanwhile brings no second sheet; read through once the cloud is back, and the
    // cloud away again, it is told again.
    void cloudAwayToldOncePerOutage()
    {
        SceneRegistry::registerScenes();
        useWaitCatalogue();
        const qsizetype loggedBefore = logs().count("DEV cloud away");
        const quint16 port = m_link->cloud().port();
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        QVERIFY(Link::identified());
        const QLabel* serial = screen->splitViewController()->listViewController()->labelConnectedTransmitter;
        for (int outage = 1; outage <= 2; ++outage) {
            m_link->cloud().close();
            replugAndWaitForTheWait();
            QCOMPARE(sheetTexts(window), QStringList{kCloudAway});
            ShellFixture::dismissSheets(&window);
            replugAndWaitForTheWait();
            QCOMPARE(sheetTexts(window), QStringList());
            QCOMPARE(serial->text(), QStringLiteral("Waiting for the cloud..."));
            QVERIFY(m_link->cloud().listen(QHostAddress(QHostAddress::LocalHost), port));
            QVERIFY(runUntil([&] { return serial->text() == QLatin1String("SN 4711"); }, 90s));
        }
        QCOMPARE(logs().count("DEV cloud away"), loggedBefore + 4);  // told twice, logged at each wait's end
        screen->tearDown();
    }

    // Each failed try is put on the party its own evidence names. The cloud away: the reading
    // waits for the cloud, and the user is told. The cloud back but the transmitter's replies
    // garbled on the line: the cloud answers (and refuses the bytes), so the outage is over and
    // the reading waits for the transmitter, not for the cloud of the try before. The cloud
    // away again, without the transmitter ever read through: a new outage, told again.
    void eachTryIsJudgedOnItsOwnEvidence()
    {
        SceneRegistry::registerScenes();
        useWaitCatalogue();
        const quint16 port = m_link->cloud().port();
        m_link->cloud().close();
        g_TxIsPhysicallyConnectedToUsb = true;
        g_TxIsActive = false;
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        const QLabel* serial = screen->splitViewController()->listViewController()->labelConnectedTransmitter;
        QVERIFY(runUntil([] { return g_txConnectingSecondsPassed == -1; }, 95s));
        QCoreApplication::processEvents();
        QCOMPARE(sheetTexts(window), QStringList{kCloudAway});
        QCOMPARE(serial->text(), QStringLiteral("Waiting for the cloud..."));
        ShellFixture::dismissSheets(&window);

        QVERIFY(m_link->cloud().listen(QHostAddress(QHostAddress::LocalHost), port));
        m_link->tx().setGarbage(true);
        QVERIFY2(runUntil([&] { return serial->text() == QLatin1String("Waiting for the transmitter..."); }, 70s),
                 qPrintable(serial->text()));
        QCOMPARE(g_txReadingWaitsFor, TxReadingWait::transmitter);
        replugAndWaitForTheWait();
        QCOMPARE(sheetTexts(window), QStringList{kNotReady});
        QCOMPARE(serial->text(), QStringLiteral("Waiting for the transmitter..."));
        ShellFixture::dismissSheets(&window);

        m_link->cloud().close();
        replugAndWaitForTheWait();
        QCOMPARE(sheetTexts(window), QStringList{kCloudAway});
        QCOMPARE(serial->text(), QStringLiteral("Waiting for the cloud..."));
        ShellFixture::dismissSheets(&window);

        QVERIFY(m_link->cloud().listen(QHostAddress(QHostAddress::LocalHost), port));
        m_link->tx().setGarbage(false);
        QVERIFY(runUntil([&] { return serial->text() == QLatin1String("SN 4711"); }, 90s));
        QCOMPARE(sheetTexts(window), QStringList());
        screen->tearDown();
    }

    // A call of an earlier reading that hangs goes with that reading: the transmitter unplugged
    // and plugged in again, the new reading's calls are answered and the transmitter's replies
    // are what fails it. The reading waits for the transmitter, and says so while the old call
    // still hangs, its wait no longer the reading's.
    void aHungCallEndsWithItsReading()
    {
        SceneRegistry::registerScenes();
        useWaitCatalogue();
        m_link->cloud().setControl("POST", "/api/values", cloudsim::Control{.silent = true, .times = 1});
        g_TxIsPhysicallyConnectedToUsb = true;
        g_TxIsActive = false;
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        const QLabel* serial = screen->splitViewController()->listViewController()->labelConnectedTransmitter;
        QVERIFY2(runUntil([&] { return serial->text() == QLatin1String("Waiting for the cloud..."); }, 50s, false),
                 qPrintable(serial->text()));
        m_link->tx().setGarbage(true);
        m_link->tx().unplug();
        QVERIFY(runUntil([] { return !g_TxIsPhysicallyConnectedToUsb; }, 5s, false));
        QVERIFY(m_link->tx().plugIn());
        QVERIFY2(runUntil([&] { return serial->text() == QLatin1String("Waiting for the transmitter..."); }, 40s, false),
                 qPrintable(serial->text()));
        QCOMPARE(m_link->cloud().requestsKeptWaiting(), 1);
        QCOMPARE(g_txReadingWaitsFor, TxReadingWait::transmitter);
        screen->tearDown();
    }

    // During a run its page alone speaks: a connecting wait that ends then shows nothing and
    // leaves the sidebar alone.
    void aWaitEndsSilentlyDuringARun()
    {
        useWaitCatalogue();
        const qsizetype loggedBefore = logs().count("DEV not ready");
        m_link->tx().setSilent(true);
        auto screen = Link::signIn();
        Counter failed(Notifications::TransmitterConnectionFailed);
        Counter stops(Notifications::StopTransmitterConnectingButton);
        g_upgradeInProgress = true;
        g_txConnectingSecondsPassed = 0;
        Clock::advance(91s);
        QCoreApplication::processEvents();
        QCOMPARE(g_txConnectingSecondsPassed, qint64(-1));
        QCOMPARE(stops.objects, QVariantList{true});
        QCOMPARE(failed.count(), 0);
        QVERIFY(screen->findChildren<TessalineCustomAlertView*>().isEmpty());
        QCOMPARE(logs().count("DEV not ready"), loggedBefore);
        g_upgradeInProgress = false;
    }

    // One "Try Again" on the failed alert while the transmitter is not active: one check, one
    // "not ready" over the alert. The user cancels long after: no other "not ready" comes, then
    // or later, from that press or from a wait that nobody was shown.
    void tryAgainGivesOneCheck()
    {
        SceneRegistry::registerScenes();
        TuaMessage = {ShellFixture::entry(QStringLiteral("5000028"), QStringLiteral("DEV not ready"),
                                          QStringLiteral("Your transmitter is not ready."))};
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        QVERIFY(Link::identified());
        TessalineSplitViewController* split = screen->splitViewController();
        // The run's page in the pane, held at its start (offline), and its run failed.
        g_internet = false;
        auto* progress = new TessalineCheckForUpgradesViewController;
        split->transition(progress, 0, false);
        QVERIFY(runUntil([&] { return progress->isVisible(); }, 2s));
        ShellFixture::dismissSheets(&window);
        g_internet = true;
        Notifications::postFirmwareUpgradeFailed(std::nullopt);
        TessalineFirmwareUpgradeFailedAlertView* alert = nullptr;
        QVERIFY(runUntil([&] { return (alert = progress->findChild<TessalineFirmwareUpgradeFailedAlertView*>()); }, 2s));

        // Meanwhile the transmitter came back to its cradle with its full version not loaded, again
        // and again, and was not identified; then it loaded it.
        const qsizetype before = logs().count("DEV not ready");
        Counter failed(Notifications::TransmitterConnectionFailed);
        m_link->cloud().setControl("POST", "/api/GetVersionExtNumber",
                                   cloudsim::Control{.status = 200, .body = "\"\\u0000\\u0000\""});
        m_link->tx().unplug();
        QVERIFY(runUntil([] { return !g_TxIsPhysicallyConnectedToUsb; }, 5s));
        QVERIFY(m_link->tx().plugIn());
        QVERIFY(runUntil([&] { return failed.count() == 1; }, 60s));
        m_link->cloud().clearControls();
        QVERIFY(!g_TxIsActive);
        const auto notReady = [&] {
            int shown = 0;
            // The failed alert and the sheets over it are the window's children too.
            for (TessalineCustomAlertView* sheet : ShellFixture::openSheets(&window))
                shown += sheet->labelAlertText->text() == QLatin1String("Your transmitter is not ready.");
            return shown;
        };
        alert->buttonTryAgain->click();
        QVERIFY(runUntil([&] { return notReady() == 1; }, 2s));
        QCOMPARE(logs().count("DEV not ready"), before + 1);

        (void)runUntil([] { return false; }, 68s);
        ShellFixture::dismissSheets(alert);
        alert->buttonCancelUpgrade->click();
        // Past the connecting wait of the Upgrade page that comes back.
        (void)runUntil([] { return false; }, 100s);
        QCOMPARE(notReady(), 0);
        QCOMPARE(logs().count("DEV not ready"), before + 1);
        // The reading went on meanwhile: the transmitter is the one identified now.
        QVERIFY(g_TxIsActive);
        screen->tearDown();
    }

    // The version read that never completes: three simulated re-plugs, each asking the
    // transmitter again, then one give-up that leaves no unplug ignored.
    void zeroZeroAWatchdog()
    {
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)CloudClientFixture::settle();
        m_link->tx().setSilent(true);
        Counter stops(Notifications::StopTransmitterConnectingButton);
        Counter replugs(SerialPortNotifications::portsConnected);
        takeIdentityRequests();
        for (int retry = 1; retry <= 4; ++retry) {
            g_zeroZeroAStartTime = Clock::secondsSince1970();
            Clock::advance(25s);
            QCOMPARE(g_zeroZeroARetryCount, qint64(retry - 1));
            Clock::advance(1s);
            QCOMPARE(g_zeroZeroARetryCount, qint64(retry));
            QCOMPARE(g_zeroZeroAStartTime, qint64(0));
        }
        QCOMPARE(replugs.count(), 3);
        QCOMPARE(stops.count(), 1);
        QVERIFY(!g_TxRebootedByZeroZeroA);
        QVERIFY(QTest::qWaitFor([this] { return m_identityRequests == 3; }, 15000));

        // A real unplug after the give-up still counts.
        m_link->tx().unplug();
        Clock::advance(1s);
        QVERIFY(!g_deviceIDFromTx);
    }

    void versionReadGivesUpOnlyOnTheTransmitter_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<qint64>("versionReads");  // given up, the sign-in's re-plugs included
        QTest::addColumn<QString>("waiting");      // what the reading waits for at the end
        QTest::newRow("transmitter silent") << "silent" << QStringList{kNotReady} << qint64(4)
                                            << "Waiting for the transmitter...";
        // The hung call keeps the read's allowance from running: the call ends at its own
        // time-out, the cloud not reached, and nothing is said against the transmitter.
        QTest::newRow("cloud hangs") << "hangs" << QStringList() << qint64(3) << "Waiting for the cloud...";
    }

    // The sign-in's re-plugs spent, a version read that does not end gives up at once, on the
    // transmitter's time: a silent transmitter with the words for it. A call of the read that
    // the cloud leaves unanswered is the cloud's: the read does not give up on it.
    void versionReadGivesUpOnlyOnTheTransmitter()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, sheets);
        QFETCH(qint64, versionReads);
        QFETCH(QString, waiting);
        useWaitCatalogue();
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)CloudClientFixture::settle();
        g_zeroZeroARetryCount = 3;
        const bool hangs = fault == QLatin1String("hangs");
        if (hangs)
            m_link->cloud().setControl("POST", "/api/GetVersionNumber", cloudsim::Control{.silent = true});
        screen->getTransmitterInfo();
        QVERIFY(runUntil([] { return g_zeroZeroAStartTime != 0; }, 10s, false));
        if (!hangs)
            m_link->tx().setSilent(true);  // before the version frame goes out, a second later
        QVERIFY(runUntil([] { return g_zeroZeroAStartTime == 0; }, 90s, false));
        QCoreApplication::processEvents();
        QStringList shown;
        for (const TessalineCustomAlertView* alert : screen->findChildren<TessalineCustomAlertView*>())
            shown << alert->labelAlertText->text();
        QCOMPARE(shown, sheets);
        QCOMPARE(g_zeroZeroARetryCount, versionReads);
        QCOMPARE(TransmitterReadingWait::text(g_txReadingWaitsFor), waiting);
    }

    // Armed for a run, a version read that gives up on a silent transmitter says so in the
    // transmitter's words, and leaves the run's state to the run, whose page ends it.
    void versionReadGivingUpLeavesTheRunToItsPage()
    {
        useWaitCatalogue();
        const QString stopped = QStringLiteral("Your transmitter stopped responding during the upgrade.");
        TuaMessage << ShellFixture::entry(QStringLiteral("7000019"), QStringLiteral("DEV stopped"), stopped);
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)CloudClientFixture::settle();
        g_zeroZeroARetryCount = 3;
        g_upgradeInProgress = true;
        screen->getTransmitterInfo();
        QVERIFY(runUntil([] { return g_zeroZeroAStartTime != 0; }, 10s, false));
        m_link->tx().setSilent(true);
        QVERIFY(runUntil([] { return g_zeroZeroAStartTime == 0; }, 90s, false));
        QCoreApplication::processEvents();
        QCOMPARE(sheetTexts(*screen), QStringList{stopped});
        QVERIFY(g_upgradeInProgress);
    }

    // The transmitter is unplugged while its version read waits: the read's watchdog goes
    // with it. Plugged in again long after, it is read at once, and nothing (a re-plug, a
    // "not ready", one of the sign-in's retries) is spent on the read that went away.
    void unplugDuringTheVersionRead()
    {
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)CloudClientFixture::settle();
        m_link->cloud().setControl("POST", "/api/GetVersionNumber", cloudsim::Control{.status = 200, .delayMs = 2000});
        screen->getTransmitterInfo();
        QVERIFY(runUntil([] { return g_zeroZeroAStartTime != 0; }, 10s, false));
        m_link->tx().unplug();
        QVERIFY(runUntil([] { return !g_TxIsPhysicallyConnectedToUsb; }, 3s, false));
        QCOMPARE(g_zeroZeroAStartTime, qint64(0));

        Counter failed(Notifications::TransmitterConnectionFailed);
        Counter stops(Notifications::StopTransmitterConnectingButton);
        Clock::advance(40s);
        m_link->cloud().clearControls();
        QVERIFY(m_link->tx().plugIn());
        QVERIFY(Link::identified());
        Clock::advance(60s);
        QCOMPARE(g_zeroZeroARetryCount, qint64(0));
        QCOMPARE(failed.count(), 0);
        QCOMPARE(stops.objects, QVariantList{true});  // the chain's own end
        QCOMPARE(takeIdentityRequests(), 3);  // at sign-in, asked again, plugged in again
    }

    void failedVersionReadDisarmsItsWatchdog_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("the version read's relay") << QByteArray("GET") << QByteArray("/api/GetCmdBytesByAddress");
        QTest::newRow("the main version request") << QByteArray("POST") << QByteArray("/api/GetVersionNumber");
    }

    // A cloud call of the version read fails, again and again while the cloud is away: each
    // reading ends there, its watchdog with it. Nothing re-plugs the transmitter meanwhile and
    // none of the sign-in's retries is spent, so a later slow reading still has them all.
    // Once the cloud answers, the transmitter is read.
    void failedVersionReadDisarmsItsWatchdog()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)CloudClientFixture::settle();
        g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
        m_link->cloud().setControl(method, path, cloudsim::Control{.status = 500});
        Counter replugs(SerialPortNotifications::portsConnected);
        const int failedBefore = m_link->cloud().requestCount(path);
        screen->getTransmitterInfo();
        // Tried again on the back-off, further and further apart: past the watchdog's 25 s.
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(path) >= failedBefore + 4; }, 120s));
        (void)runUntil([] { return false; }, 40s);
        QCOMPARE(g_zeroZeroARetryCount, qint64(0));
        QCOMPARE(replugs.count(), 0);
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);

        m_link->cloud().clearControls();
        QVERIFY(Link::identified(70s));
        QCOMPARE(g_zeroZeroARetryCount, qint64(0));
        QCOMPARE(replugs.count(), 0);
    }

    // Left in DFU mode and never back: on the 61st second a message, the connecting
    // indicator stopped, and no reply handed on that tick; the next tick hands it on.
    void dfuExitWatchdog()
    {
        m_link->tx().unplug();
        auto screen = Link::signIn();
        Counter stops(Notifications::StopTransmitterConnectingButton);
        g_dfuExitCommandSentStartTime = Clock::secondsSince1970();
        Clock::advance(60s);
        QCOMPARE(stops.count(), 0);
        QCOMPARE(g_dfuExitCommandSentSecondsAgo, qint64(60));

        g_cmdName = ReplyRows::kUpgradeResult;
        screen->receiveSerialBytes(QByteArray::fromHex("55048800000102"));
        Clock::advance(1s);
        QCOMPARE(stops.count(), 1);
        QCOMPARE(g_dfuExitCommandSentStartTime, qint64(0));
        QCOMPARE(screen->byteArray.size(), 7);
        Clock::advance(1s);
        QVERIFY(screen->byteArray.isEmpty());
        QVERIFY(g_cmdName.isEmpty());
    }

    void upgradeReasks_data()
    {
        QTest::addColumn<int>("startedSecondsAgo");
        QTest::addColumn<QList<int>>("reasksAfterSeconds");  // total re-asks after each wait
        QTest::addColumn<QList<int>>("waits");
        // The run's time is counted in whole seconds of the wall clock, whose fraction and the
        // tick's phase are the test's chance: a mark is reached somewhere in the second before
        // it, and surely by the tick after it. So each wait stops a second short of a mark or
        // goes a second past it.
        QTest::newRow("in time") << 0 << QList<int>{0, 1, 1, 2, 2} << QList<int>{119, 2, 28, 2, 20};
        // The main thread was held past the 120th second: the late tick still re-asks, once.
        QTest::newRow("a late tick") << 125 << QList<int>{1, 1, 2, 2} << QList<int>{1, 23, 2, 20};
    }

    // A run whose flashing has finished asks the transmitter again at 120 s and 150 s, once
    // each, also when no tick fell on the exact second.
    void upgradeReasks()
    {
        QFETCH(int, startedSecondsAgo);
        QFETCH(QList<int>, reasksAfterSeconds);
        QFETCH(QList<int>, waits);
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)runUntil([] { return false; }, 1s);
        // The identity chain's last cloud reply must be in before the clock jumps two minutes:
        // on a loaded machine it may still be on its way, and would then time out mid-test.
        QVERIFY(QTest::qWaitFor([] { return HttpSession::shared().inFlight() == 0; }, 15000));
        // Unanswered, so that only the re-asks themselves reach the transmitter.
        m_link->tx().setSilent(true);
        takeIdentityRequests();
        g_disconnectedInDfuMode = true;  // no time-out in this test
        g_upgradeFirmwareDone = true;
        g_upgradeStartTime = Clock::secondsSince1970() - startedSecondsAgo;
        int total = 0;
        for (int step = 0; step < waits.size(); ++step) {
            Clock::advance(std::chrono::seconds(waits.at(step)));
            // The frame crosses the pseudo-terminal in real time.
            (void)QTest::qWaitFor([&] { return total + m_identityRequests >= reasksAfterSeconds.at(step); }, 15000);
            total += takeIdentityRequests();
            QCOMPARE(total, reasksAfterSeconds.at(step));
        }
        g_upgradeStartTime = 0;
    }

    // Past 180 s the run fails once; offline it ends once; on the same tick the time-out comes
    // first. Later ticks add nothing.
    void upgradeTimeOutAndOffline()
    {
        m_link->tx().unplug();
        auto screen = Link::signIn();
        QStringList order;
        QObject observer;
        for (const QString& name : {QStringLiteral("firmwareUpgradeFailed"), QStringLiteral("internetDisconnectedDuringUpgrade")})
            NotificationCenter::defaultCenter().addObserver(&observer, name,
                                                            [&order, name](const Notification&) { order << name; });
        g_disconnectedInDfuMode = false;
        g_upgradeStartTime = Clock::secondsSince1970();
        Clock::advance(180s);
        QCoreApplication::processEvents();
        QVERIFY(order.isEmpty());
        g_internet = false;
        Clock::advance(1s);
        QCoreApplication::processEvents();
        QCOMPARE(order, (QStringList{QStringLiteral("firmwareUpgradeFailed"), QStringLiteral("internetDisconnectedDuringUpgrade")}));
        QCOMPARE(g_upgradeStartTime.value_or(-1), qint64(0));
        Clock::advance(5s);
        QCoreApplication::processEvents();
        QCOMPARE(order.size(), 2);
    }

    void upgradeWatchdogCountsTheTransmittersTime_data()
    {
        QTest::addColumn<int>("cloudSeconds");  // the run's call kept unanswered
        QTest::newRow("the cloud answers at once") << 0;
        QTest::newRow("a call of the run waits 30 s") << 30;
        // Past the long-wait limit, answered before its time-out.
        QTest::newRow("a call of the run waits 50 s") << 50;
    }

    // The run's 180 s are the transmitter's: the time a call of the run waited for the cloud is
    // left out, so the run fails on the 181st second of the transmitter's time, not before.
    void upgradeWatchdogCountsTheTransmittersTime()
    {
        QFETCH(int, cloudSeconds);
        m_link->tx().unplug();
        auto screen = Link::signIn();
        Counter failed(QStringLiteral("firmwareUpgradeFailed"));
        g_disconnectedInDfuMode = false;
        m_link->cloud().setControl("POST", "/api/OTW/GenerateHash", cloudsim::Control{.held = true});
        g_deviceID = QStringLiteral("4711");
        g_fullVersion = QStringLiteral("2.3.9");
        g_upgradeStartTime = Clock::secondsSince1970();
        screen->CallApiGetTxHash();
        QTRY_COMPARE(m_link->cloud().heldCount("POST", "/api/OTW/GenerateHash"), 1);
        Clock::advance(std::chrono::seconds(cloudSeconds));
        m_link->cloud().releaseHeld("POST", "/api/OTW/GenerateHash");
        QVERIFY(CloudClientFixture::settle());
        Clock::advance(std::chrono::seconds(180 - cloudSeconds));
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 0);
        Clock::advance(std::chrono::seconds(cloudSeconds));
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 0);
        Clock::advance(1s);
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 1);
        g_upgradeStartTime = 0;
    }
};

QTEST_MAIN(TestLinkWatchdogs)
#include "tst_link_watchdogs.moc"

#include "LinkFixture.h"

#include "../WindowShell/ShellFixture.h"
#include "TUControllers/TransmitterLink/ReadingRetry.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUHelpers/Notifications.h"
#include "platform/NetworkReachability.h"
#include "platform/SerialPortNotifications.h"
#include "platform/Storyboard.h"
#include "platform/TransmitterPort.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace LinkFixture;

// The home screen against a simulated transmitter on a pseudo-terminal, found through the
// serial folder and the app's one port watch as in `make run`, and the simulated cloud on
// loopback, on the app's manual clock: the fixed frames, plug and unplug, ports that are not
// the transmitter's, the disconnect decisions, misbehaving transmitters, the dispatch timing
// and the sign-out teardown.

namespace {

// Frames the simulated transmitter took, by their bytes.
struct FrameLog
{
    explicit FrameLog(txsim::TxSim& sim)
    {
        QObject::connect(&sim, &txsim::TxSim::frameReceived, &owner, [this](const QByteArray& frame) { frames << frame; });
    }
    int count(const QByteArray& frame) const { return int(frames.count(frame)); }
    QObject owner;
    QList<QByteArray> frames;
};

SerialPortEntry entryNamed(const QString& name)
{
    SerialPortEntry entry;
    entry.name = name;
    entry.location = QStringLiteral("/nonexistent/") + name;
    return entry;
}

void postPorts(const QString& notification, const SerialPortEntries& ports)
{
    NotificationCenter::defaultCenter().post(notification, QVariant::fromValue(ports));
}

// As the app's own watch does: the flag first, then every screen hears of it.
void setReachable(bool reachable)
{
    g_internet = reachable;
    NetworkReachability::shared().setOverride(reachable);
}

} // namespace

class TestHomeScreenLink : public LinkTest
{
    Q_OBJECT

    // The network goes away, and the transmitter is unplugged and plugged in again meanwhile:
    // it is back in its cradle, not read.
    bool backInItsCradleOffline()
    {
        setReachable(false);
        m_link->tx().unplug();
        return runUntil([] { return !g_TxIsPhysicallyConnectedToUsb; }, 3s) && m_link->tx().plugIn()
            && runUntil([] { return g_TxIsPhysicallyConnectedToUsb; }, 10s);
    }

private slots:
    void init()
    {
        const QString problem = startLink();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void cleanup()
    {
        m_link.reset();
        NetworkReachability::shared().setOverride(std::nullopt);
        g_internet = true;
    }

    // The two frames the app holds: 0x55, the command bytes and their CRC-16, low byte first.
    void fixedFrames()
    {
        QCOMPARE(TessalineHomeScreenViewController::transmitterInfoFrame(), QByteArray::fromHex("55010001" "8deb"));
        QCOMPARE(TessalineHomeScreenViewController::dfuEntryFrame(), QByteArray::fromHex("5501003a" "b56c"));
    }

    // Plugged in at sign-in: the screen finds the transmitter in the serial folder and learns
    // its serial and dotted version. The port watch then sees it unplugged (both forgotten,
    // port released) and plugged in again (both back), with nothing posted by the test.
    void identifyUnplugPlugAgain()
    {
        Counter versions(Notifications::SetTranmitterSWandAppVersions);
        auto screen = Link::signIn();
        QVERIFY(SerialPortMonitor::shared().isWatching());
        QVERIFY(Link::identified());
        QCOMPARE(g_deviceIDFromTx.value_or(QString()), QStringLiteral("4711"));
        QCOMPARE(g_fullVersionFromTx.value_or(QString()), QStringLiteral("2.3.9"));
        QCOMPARE(g_zeroZeroAStartTime, qint64(0));
        QVERIFY(runUntil([&] { return versions.count() == 1; }, 1s));
        QVERIFY(screen->serialPort());

        m_link->tx().unplug();
        Clock::advance(1s);
        QVERIFY(g_deviceIDFromTx.value_or(QString()).isEmpty());
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);
        QVERIFY(!g_TxIsPhysicallyConnectedToUsb);
        QVERIFY(!screen->serialPort());

        QVERIFY(m_link->tx().plugIn());
        Clock::advance(1s);
        QVERIFY(g_TxIsPhysicallyConnectedToUsb);
        QVERIFY(Link::identified());
        QCOMPARE(g_deviceIDFromTx.value_or(QString()), QStringLiteral("4711"));
        QVERIFY(runUntil([&] { return versions.count() == 2; }, 1s));
    }

    // A transmitter that vanishes in the middle of a reply leaves its first bytes behind. They
    // answer nothing once it is back (as the DFU entry's answers do after the write):
    // while the returned transmitter has not answered, nothing is read as its identity, and
    // the identity it then gives is read from its own reply alone.
    void bytesOfAVanishedPortAnswerNothing()
    {
        m_link->tx().unplugDuringNextReply(7);
        auto screen = Link::signIn();
        // The clock stands still, so no reply timer takes the 7 bytes before the port watch
        // reports the port gone.
        QVERIFY(QTest::qWaitFor([&] { return !m_link->tx().isPluggedIn() && screen->byteArray.size() == 7; }, 5000));
        QVERIFY(screen->serialPort());
        const QString portName = screen->serialPort()->portName();
        postPorts(SerialPortNotifications::portsDisconnected, {entryNamed(portName)});
        QVERIFY(!screen->serialPort());
        m_link->tx().setSilent(true);
        QVERIFY(m_link->tx().plugIn());
        postPorts(SerialPortNotifications::portsConnected, {entryNamed(portName)});
        QVERIFY(screen->serialPort());
        (void)runUntil([] { return false; }, 3s);
        QCOMPARE(m_link->cloud().requestCount("/api/values"), 0);

        m_link->tx().setSilent(false);
        m_link->tx().unplug();
        Clock::advance(1s);
        QVERIFY(m_link->tx().plugIn());
        QVERIFY(Link::identified());
        QCOMPARE(g_deviceIDFromTx.value_or(QString()), QStringLiteral("4711"));
        QCOMPARE(g_fullVersionFromTx.value_or(QString()), QStringLiteral("2.3.9"));
        QCOMPARE(m_link->cloud().lastRequest("/api/values").body, QByteArray("[1,0,0,18,103,84,88,52,55,49,49,0,0]"));
    }

    // A device that is not a transmitter comes and goes in the serial folder: the identity
    // of the transmitter in use stays, and it is asked nothing.
    void otherPortsChangeNothing()
    {
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        (void)runUntil([] { return false; }, 2s);
        FrameLog frames(m_link->tx());
        Counter changed(QStringLiteral("SerialPortConnectedDisconnected"));

        const QString mouse = m_link->serialDir() + QStringLiteral("/ttyMOUSE0");
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), mouse));
        Clock::advance(1s);
        QVERIFY(QFile::remove(mouse));
        Clock::advance(1s);
        (void)runUntil([] { return false; }, 2s);

        QVERIFY(frames.frames.isEmpty());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(g_deviceIDFromTx.value_or(QString()), QStringLiteral("4711"));
        QVERIFY(g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);
        QVERIFY(screen->serialPort());
        const auto* sidebar = screen->findChild<TessalineListViewController*>();
        QVERIFY(sidebar);
        QCOMPARE(sidebar->labelConnectedTransmitter->text(), QStringLiteral("SN 4711"));
    }

    // The transmitter comes back while the network is away (as after a write): nothing can be
    // read then, and the sidebar shows no transmitter. When the network returns, it is read,
    // and the sidebar shows its serial and version.
    void readAgainWhenTheNetworkReturns()
    {
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        QVERIFY(Link::identified());
        const auto* sidebar = screen->findChild<TessalineListViewController*>();
        QVERIFY(sidebar);
        QVERIFY(runUntil([&] { return sidebar->labelConnectedTransmitter->text() == QStringLiteral("SN 4711"); }, 5s));
        QVERIFY(backInItsCradleOffline());
        (void)runUntil([] { return false; }, 10s);
        QVERIFY(g_TxIsPhysicallyConnectedToUsb);
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);
        QVERIFY(sidebar->labelConnectedTransmitter->text() != QStringLiteral("SN 4711"));

        setReachable(true);
        QVERIFY(Link::identified());
        QVERIFY(runUntil([&] { return sidebar->labelConnectedTransmitter->text() == QStringLiteral("SN 4711"); }, 5s));
        QCOMPARE(sidebar->labelConnectedTransmitterSW->text(), QStringLiteral("2.3.9"));
    }

    void networkReturnLeavesARunsPortAlone_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("a run") << "run";
        QTest::newRow("DFU mode") << "dfu";
    }

    // The transmitter came back while the network was away, and by the time the network
    // returns a run owns the port: the return asks the transmitter nothing, so no question of
    // the link's takes the place of the command the run awaits. Once the port is free again,
    // the next return reads the transmitter.
    void networkReturnLeavesARunsPortAlone()
    {
        QFETCH(QString, owner);
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        QVERIFY(backInItsCradleOffline());
        FrameLog frames(m_link->tx());
        if (owner == QLatin1String("run")) {
            // Armed by the progress screen as the network returns; the run's watchdog sees a
            // network that is there.
            g_upgradeInProgress = true;
            g_upgradeStartTime = Clock::secondsSince1970();
        } else {
            g_dfuInProgress = true;
        }
        setReachable(true);
        (void)runUntil([] { return false; }, 5s);
        QCOMPARE(frames.frames, QList<QByteArray>());
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);

        g_upgradeInProgress = false;
        g_upgradeStartTime = 0;
        g_dfuInProgress = false;
        setReachable(false);
        setReachable(true);
        QVERIFY(Link::identified());
        QCOMPARE(frames.count(TessalineHomeScreenViewController::transmitterInfoFrame()), 1);
    }

    // The cloud goes away while the network stays up, just as the transmitter comes back from
    // its write. Meanwhile the sidebar says what it waits for, and the identity read before
    // the write is not shown (as the cancel path asks for it). The transmitter is tried again
    // on the back-off and, once the cloud answers, read with its new version, no re-plug.
    void readAgainWhenTheCloudReturns()
    {
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        QVERIFY(Link::identified());
        const auto* sidebar = screen->findChild<TessalineListViewController*>();
        QVERIFY(sidebar);
        const QLabel* serial = sidebar->labelConnectedTransmitter;
        const QLabel* firmware = sidebar->labelConnectedTransmitterSW;
        QVERIFY(runUntil([&] { return serial->text() == QStringLiteral("SN 4711"); }, 5s));

        g_dfuInProgress = true;  // sent into DFU mode for the write
        m_link->tx().unplug();
        QVERIFY(runUntil([] { return !g_TxIsPhysicallyConnectedToUsb; }, 3s));
        m_link->cloud().setControl("POST", "/api/values", cloudsim::Control{.drop = true});
        QCOMPARE(m_link->tx().registers().set(QStringLiteral("firmware"), QStringLiteral("2.4.1")), QString());
        QVERIFY(m_link->tx().plugIn());
        QVERIFY(runUntil([&] { return serial->text() == QStringLiteral("Waiting for the cloud..."); }, 10s));
        QCOMPARE(firmware->text(), QStringLiteral("---"));
        // Shown whole in the sidebar's card.
        QVERIFY(serial->fontMetrics().horizontalAdvance(serial->text()) <= serial->contentsRect().width());
        if (const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(window.grab().save(folder + QStringLiteral("/home-sidebar-waiting.png")));
        }
        // The cancel path's post shows no identity from before the write; the wait stays said.
        Notifications::post(Notifications::SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus);
        QCOMPARE(serial->text(), QStringLiteral("Waiting for the cloud..."));
        QCOMPARE(firmware->text(), QStringLiteral("---"));

        // Tried again, further and further apart, while the cloud is away.
        const int triesBefore = m_link->cloud().requestCount("/api/values");
        (void)runUntil([] { return false; }, 40s);
        const int triesDuring = m_link->cloud().requestCount("/api/values") - triesBefore;
        QVERIFY2(triesDuring >= 2 && triesDuring <= 4, qPrintable(QString::number(triesDuring)));
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);

        m_link->cloud().clearControls();
        QVERIFY(Link::identified(70s));
        QVERIFY(runUntil([&] { return serial->text() == QStringLiteral("SN 4711"); }, 5s));
        QCOMPARE(firmware->text(), QStringLiteral("2.4.1"));
        screen->tearDown();
    }

    void disconnectDecisions_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("gone");  // "transmitter", "other port", "another transmitter", "none named"
        QTest::addColumn<bool>("identityCleared");
        QTest::addColumn<int>("upgradeFailed");
        QTest::addColumn<int>("portChanged");
        QTest::newRow("no upgrade") << "idle" << "transmitter" << true << 0 << 1;
        QTest::newRow("no upgrade, post without ports") << "idle" << "none named" << true << 0 << 1;
        QTest::newRow("upgrade running") << "upgrade" << "transmitter" << true << 1 << 1;
        QTest::newRow("DFU") << "dfu" << "transmitter" << false << 0 << 0;
        QTest::newRow("re-plug by the version watchdog") << "rebooted" << "transmitter" << false << 0 << 0;
        QTest::newRow("a mouse leaves") << "idle" << "other port" << false << 0 << 0;
        QTest::newRow("a mouse leaves mid-upgrade") << "upgrade" << "other port" << false << 0 << 0;
        QTest::newRow("another transmitter leaves") << "idle" << "another transmitter" << false << 0 << 0;
    }

    // What an unplug does, by the state it finds and by the port that went.
    void disconnectDecisions()
    {
        QFETCH(QString, state);
        QFETCH(QString, gone);
        QFETCH(bool, identityCleared);
        QFETCH(int, upgradeFailed);
        QFETCH(int, portChanged);
        auto screen = Link::signIn();
        QVERIFY(Link::identified());
        QVERIFY(screen->serialPort());
        g_upgradeInProgress = state == QLatin1String("upgrade");
        g_dfuInProgress = state == QLatin1String("dfu");
        g_TxRebootedByZeroZeroA = state == QLatin1String("rebooted");
        Counter failed(QStringLiteral("firmwareUpgradeFailed"));
        Counter changed(QStringLiteral("SerialPortConnectedDisconnected"));

        if (gone == QLatin1String("none named"))
            NotificationCenter::defaultCenter().post(SerialPortNotifications::portsDisconnected);
        else if (gone == QLatin1String("transmitter"))
            postPorts(SerialPortNotifications::portsDisconnected, {entryNamed(screen->serialPort()->portName())});
        else if (gone == QLatin1String("other port"))
            postPorts(SerialPortNotifications::portsDisconnected, {entryNamed(QStringLiteral("ttyS0"))});
        else
            postPorts(SerialPortNotifications::portsDisconnected, {entryNamed(QStringLiteral("usbmodem99"))});

        QCOMPARE(g_deviceIDFromTx.has_value(), !identityCleared);
        // Leaving for DFU mode keeps the identity for the run, but it is no longer read through:
        // what comes back from the write must be read again before it is shown.
        QCOMPARE(g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis, !identityCleared && state != QLatin1String("dfu"));
        QCOMPARE(failed.count(), upgradeFailed);
        QCOMPARE(changed.count(), portChanged);
        QCOMPARE(changed.objects, QVariantList(portChanged, false));
        QCOMPARE(g_disconnectedInDfuMode, identityCleared && state == QLatin1String("idle"));
        g_TxRebootedByZeroZeroA = false;
    }

    void misbehavingTransmitter_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("identified");
        QTest::newRow("silent") << QStringLiteral("silent") << false;
        QTest::newRow("garbage") << QStringLiteral("garbage") << false;
        QTest::newRow("short") << QStringLiteral("short") << false;
        QTest::newRow("vanishing") << QStringLiteral("vanishing") << false;
        // Nothing says what the check bytes cover: the reply is taken, and the cloud reads the
        // identity it is handed.
        QTest::newRow("bad check") << QStringLiteral("bad check") << true;
    }

    // Whatever the transmitter does, the screen goes on; what the cloud cannot read as an
    // identity is no identity, and what it can is one.
    void misbehavingTransmitter()
    {
        QFETCH(QString, fault);
        QFETCH(bool, identified);
        if (fault == QLatin1String("silent"))
            m_link->tx().setSilent(true);
        else if (fault == QLatin1String("garbage"))
            m_link->tx().setGarbage(true);
        else if (fault == QLatin1String("bad check"))
            m_link->tx().setBadCheck(true);
        else if (fault == QLatin1String("short"))
            m_link->tx().setShortReply(4);
        else
            m_link->tx().unplugDuringNextReply(2);
        auto screen = Link::signIn();
        // Long enough for a sound transmitter to be identified, short of the version watchdog.
        (void)runUntil([] { return false; }, 20s);
        QCOMPARE(g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis, identified);
        QCOMPARE(g_deviceIDFromTx.value_or(QString()), identified ? QStringLiteral("4711") : QString());
        if (!identified)
            QVERIFY(g_deviceID.value_or(QString()).isEmpty());
        QVERIFY(screen->timerIsRunning());
    }

    // A transmitter whose full version is not loaded yet is asked again three times in a row, as
    // if plugged in again, then reported not ready, once: the reading goes on after the back-off
    // without another sheet. A new arrival of the transmitter starts over, sheet included.
    void identityRestartsCapped()
    {
        TuaMessage = {ShellFixture::entry(QStringLiteral("5000028"), QStringLiteral("The transmitter is not active."),
                                          QStringLiteral("Your transmitter is not ready."))};
        m_link->cloud().setControl("POST", "/api/GetVersionExtNumber",
                                   cloudsim::Control{.status = 200, .body = "\"\\u0000\\u0000\""});
        FrameLog frames(m_link->tx());
        Counter failed(Notifications::TransmitterConnectionFailed);
        const QByteArray request = TessalineHomeScreenViewController::transmitterInfoFrame();
        const auto notReadySheets = [](const QWidget* screen) {
            int found = 0;
            for (const TessalineCustomAlertView* sheet : screen->findChildren<TessalineCustomAlertView*>())
                found += sheet->labelAlertText->text() == QLatin1String("Your transmitter is not ready.");
            return found;
        };
        auto screen = Link::signIn();
        QVERIFY(runUntil([&] { return failed.count() == 1; }, 60s));
        QCOMPARE(frames.count(request), 1 + TessalineHomeScreenViewController::kIdentityRestartsAllowed);
        QCOMPARE(notReadySheets(screen.get()), 1);
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);

        QVERIFY(runUntil([&] { return failed.count() == 2; }, ReadingRetry::delayAfter(1) + 15s));
        QCOMPARE(frames.count(request), 2 + TessalineHomeScreenViewController::kIdentityRestartsAllowed);
        QCOMPARE(notReadySheets(screen.get()), 1);
        QCOMPARE(logs().count("The transmitter is not active."), 1);

        m_link->tx().unplug();
        Clock::advance(1s);
        QVERIFY(m_link->tx().plugIn());
        Clock::advance(1s);
        QVERIFY(runUntil([&] { return failed.count() == 3; }, 60s));
        QCOMPARE(frames.count(request), 3 + 2 * TessalineHomeScreenViewController::kIdentityRestartsAllowed);
        // The second waits behind the first sheet, which the user has not closed.
        QCOMPARE(logs().count("The transmitter is not active."), 2);
    }

    // An identity answer without the transmitter's name is a 2xx the cloud made unreadable: the
    // reading waits for the cloud, asks the transmitter nothing again before its back-off, and
    // says nothing against it.
    void anIdentityWithoutItsNameIsTheClouds()
    {
        TuaMessage = {ShellFixture::entry(QStringLiteral("5000028"), QStringLiteral("The transmitter is not active."),
                                          QStringLiteral("Your transmitter is not ready."))};
        m_link->cloud().setControl("POST", "/api/values", cloudsim::Control{.status = 200, .body = "\"4711\""});
        FrameLog frames(m_link->tx());
        Counter failed(Notifications::TransmitterConnectionFailed);
        auto screen = Link::signIn();
        QVERIFY(runUntil([] { return g_txReadingWaitsFor != TxReadingWait::none; }, 20s));
        QCOMPARE(g_txReadingWaitsFor, TxReadingWait::cloudError);
        QCOMPARE(frames.count(TessalineHomeScreenViewController::transmitterInfoFrame()), 1);
        QCOMPARE(failed.count(), 0);
        QVERIFY(screen->findChildren<TessalineCustomAlertView*>().isEmpty());
        QVERIFY(!g_deviceID);
    }

    // The reply waits for its quiet time, bytes that came before the send become its front,
    // a buffer of 2 bytes is never looked at, and a reply is handed on whatever its check
    // bytes hold.
    void dispatchTiming()
    {
        m_link->tx().unplug();
        auto screen = Link::signIn();
        g_mainVersion = QStringLiteral("2");
        const QByteArray mainVersion = txproto::reply(txproto::Status::Ok, QByteArray::fromHex("00000002"));

        g_cmdName = ReplyRows::kMainVersion;
        screen->receiveSerialBytes(mainVersion.left(2));
        Clock::advance(1100ms);
        QCOMPARE(screen->byteArray.size(), 2);
        QCOMPARE(g_cmdName, ReplyRows::kMainVersion);

        // The tick half a second after the last byte leaves a "000A" reply alone.
        Clock::advance(400ms);
        screen->receiveSerialBytes(mainVersion.mid(2));
        Clock::advance(500ms);
        QCOMPARE(screen->byteArray.size(), 9);
        Clock::advance(1s);
        QVERIFY(screen->byteArray.isEmpty());
        QVERIFY(g_cmdName.isEmpty());
        const QByteArray versionPath = "/api/GetVersionNumber";
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(versionPath) == 1; }, 3s));
        QCOMPARE(m_link->cloud().lastRequest(versionPath).body, QByteArray("[0,0,0,2,130,164]"));
        // The chain goes on to ask for "00A2"; below, the test names what is awaited itself.
        QVERIFY(runUntil([] { return g_cmdName == ReplyRows::kExtVersion; }, 5s));
        g_cmdName.clear();

        // Nothing awaited: the bytes stay and lead the next reply.
        const QByteArray extVersion = txproto::reply(txproto::Status::Ok, QByteArray::fromHex("01030900"));
        screen->receiveSerialBytes(extVersion.left(3));
        Clock::advance(2s);
        QCOMPARE(screen->byteArray.size(), 3);
        g_cmdName = ReplyRows::kExtVersion;
        screen->receiveSerialBytes(extVersion.mid(3));
        Clock::advance(2s);
        QVERIFY(screen->byteArray.isEmpty());
        const QByteArray path = "/api/GetVersionExtNumber";
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(path) == 1; }, 3s));
        QCOMPARE(m_link->cloud().lastRequest(path).body, QByteArray("[1,3,9,0,188,17]"));

        // A reply with nothing between its first three and last two bytes hands on nothing, and
        // check bytes garbled on the line are not judged here: the cloud gets both as they are.
        QByteArray garbledCheck = txproto::reply(txproto::Status::Ok, txproto::identityPayload(4711, "TX4711"));
        garbledCheck.back() = char(garbledCheck.back() ^ 0x5A);
        const QList<QByteArray> relayed{"[]", "[1,0,0,18,103,84,88,52,55,49,49,0,0]"};
        for (const QByteArray& reply : {QByteArray::fromHex("5501000102"), garbledCheck}) {
            g_cmdName = ReplyRows::kTransmitterInfo;
            screen->receiveSerialBytes(reply);
            Clock::advance(1s);
            QVERIFY(screen->byteArray.isEmpty());
            QVERIFY(g_cmdName.isEmpty());
            const int sent = reply == garbledCheck ? 2 : 1;
            QVERIFY(runUntil([&] { return m_link->cloud().requestCount("/api/values") == sent; }, 3s));
            QCOMPARE(m_link->cloud().lastRequest("/api/values").body, relayed.at(sent - 1));
        }
    }

    // Two sign-ins and sign-outs through the sign-out sheet's step leave one running timer,
    // one set of port observers, one port watch, and the port with the screen of the moment.
    void signInSignOutTwice()
    {
        const auto observers = [] {
            return NotificationCenter::defaultCenter().observerCount(SerialPortNotifications::portsConnected);
        };
        // The sidebar of each screen's split view observes the ports as well.
        const int before = observers();
        int sidebarShare = 0;
        {
            ShellHomeScreen shell;
            sidebarShare = observers() - before;
        }
        SerialPortMonitor* watch = &SerialPortMonitor::shared();
        auto first = Link::signIn();
        QVERIFY(first->timerIsRunning());
        QVERIFY(first->serialPort());
        first->removeChildViewController();
        QVERIFY(!first->timerIsRunning());
        QVERIFY(!first->serialPort());
        QVERIFY(!TessalineHomeScreenViewController::active());

        auto second = Link::signIn();
        QVERIFY(second->serialPort());
        second->removeChildViewController();
        auto third = Link::signIn();
        auto fourth = Link::signIn();  // a screen left in place by an earlier sign-in is stopped
        QVERIFY(!third->timerIsRunning());
        QVERIFY(!third->serialPort());
        QVERIFY(fourth->timerIsRunning());
        QVERIFY(fourth->serialPort());
        QCOMPARE(TessalineHomeScreenViewController::active(), fourth.get());
        QCOMPARE(observers(), before + 4 * sidebarShare + 1);
        QCOMPARE(&SerialPortMonitor::shared(), watch);
        QVERIFY(watch->isWatching());
        QVERIFY(Link::identified());
        fourth->removeChildViewController();
        QCOMPARE(observers(), before + 4 * sidebarShare);
    }

    void parameterFormatVersion_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("answered") << 200;
        QTest::newRow("refused") << 500;
    }

    // The transmitter's answer to the parameter format question goes to the cloud as it came;
    // the cloud's reading is stored, a refusal stores nothing, and the transmitter is asked
    // nothing more either way.
    void parameterFormatVersion()
    {
        QFETCH(int, status);
        m_link->tx().unplug();
        g_algorithmParameterFormatVersion.reset();
        const QByteArray path = "/api/GetAlgorithmParameterFormatVersionNumber";
        if (status != 200)
            m_link->cloud().setControl("POST", path, cloudsim::Control{.status = status});
        auto screen = Link::signIn();
        (void)runUntil([] { return false; }, 1s);
        const int relays = m_link->cloud().requestCount("/api/GetCmdBytesByAddress");

        g_cmdName = ReplyRows::kAlgorithmParameterFormatVersion;
        screen->receiveSerialBytes(txproto::reply(txproto::Status::Ok, QByteArray::fromHex("00000003")));
        QVERIFY(runUntil([&] { return m_link->cloud().requestCount(path) == 1; }, 5s));
        (void)runUntil([] { return false; }, 3s);
        const cloudsim::Request request = m_link->cloud().lastRequest(path);
        QCOMPARE(request.query, QByteArray("defaultversion=0"));
        QVERIFY2(request.body.startsWith("[0,0,0,3,"), request.body.constData());
        QCOMPARE(request.header("User-Agent"), QByteArray("PostmanRuntime/7.15.2"));
        if (status == 200)
            QCOMPARE(g_algorithmParameterFormatVersion.value_or(QString()), QStringLiteral("3"));
        else
            QVERIFY(!g_algorithmParameterFormatVersion);
        QVERIFY(g_cmdName.isEmpty());
        QCOMPARE(m_link->cloud().requestCount("/api/GetCmdBytesByAddress"), relays);
        g_algorithmParameterFormatVersion.reset();
    }

    void showAlert_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("ok") << false << false;
        QTest::newRow("exit, by its button") << true << false;
        QTest::newRow("exit, by escape") << true << true;
    }

    // The warning shows the header and the body as plain text with its one button; an alert
    // that quits ends the application with status 0 however it is closed.
    void showAlert()
    {
        QFETCH(bool, quit);
        QFETCH(bool, byEscape);
        m_link->tx().unplug();
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        screen->showAlert(QStringLiteral("Tessaline <b>Upgrade</b>"), QStringLiteral("Internet Connection Error."), quit);
        QMessageBox* alert = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            alert = screen->findChild<QMessageBox*>(QStringLiteral("homeScreenAlert"));
            return alert && alert->isVisible();
        }, 5000));
        QCOMPARE(alert->icon(), QMessageBox::Warning);
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QCOMPARE(alert->text(), QStringLiteral("Tessaline <b>Upgrade</b>"));
        QCOMPARE(alert->informativeText(), QStringLiteral("Internet Connection Error."));
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), quit ? QStringLiteral("Exit") : QStringLiteral("ok"));

        const QPointer<QMessageBox> shown(alert);
        const auto close = [shown, byEscape] {
            if (!shown)
                return;
            if (byEscape)
                shown->reject();
            else
                shown->buttons().first()->click();
        };
        if (!quit) {
            close();
            QTRY_VERIFY(!shown);
            return;
        }
        // The application's loop ends with status 0; a loop still running after 20 s ends
        // with 1, so that a fault fails rather than hangs.
        QObject guard;
        QTimer::singleShot(0, &guard, close);
        QTimer::singleShot(20000, &guard, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // The progress screen is told to start its display again.
    void tryAgainStartsTheProgressAgain()
    {
        m_link->tx().unplug();
        auto screen = Link::signIn();
        Counter starts(Notifications::startProgressNotification);
        screen->tryAgain();
        QCOMPARE(starts.objects, QVariantList{QVariant()});
    }

    // A cancelled upgrade puts a fresh home screen over this one, edge to edge, and the fresh
    // one takes over the link.
    void cancelUpgradeShowsAFreshHomeScreen()
    {
        m_link->tx().unplug();
        Storyboard::registerScene(QStringLiteral("TessalineHomeScreenViewController"),
                                  [](QWidget* parent) { return new TessalineHomeScreenViewController(parent); });
        KeyCaptureWindow window;
        auto* screen = showHomeScreen(window);
        QVERIFY(screen);
        QCoreApplication::processEvents();
        QCOMPARE(TessalineHomeScreenViewController::active(), screen);
        screen->cancelUpgrade();
        auto* fresh = screen->findChild<TessalineHomeScreenViewController*>();
        QVERIFY(fresh);
        QCoreApplication::processEvents();
        QCOMPARE(TessalineHomeScreenViewController::active(), fresh);
        QVERIFY(fresh->isVisible());
        QVERIFY(fresh->timerIsRunning());
        QVERIFY(!screen->timerIsRunning());
        const auto covers = [&] { return QRect(fresh->mapTo(screen, QPoint(0, 0)), fresh->size()) == screen->rect(); };
        Clock::advance(std::chrono::seconds(1));  // its push in, on the app clock
        QVERIFY(covers());
        window.resize(900, 640);
        QTRY_VERIFY(covers());
        fresh->tearDown();
    }
};

QTEST_MAIN(TestHomeScreenLink)
#include "tst_home_screen_link.moc"

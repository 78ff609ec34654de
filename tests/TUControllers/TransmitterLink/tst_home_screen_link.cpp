#include "../CloudClient/CloudClientFixture.h"
#include "TxSimFixture.h"

#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"
#include "TUHelpers/Notifications.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialPortNotifications.h"

#include <QDir>
#include <QtTest>

using namespace CloudClientFixture;
using namespace std::chrono_literals;

// The home screen against a simulated transmitter on a pseudo-terminal and the simulated cloud
// on loopback, on the app's manual clock: the fixed frames, the identity and version chain,
// plug and unplug, the watchdogs, and the sign-out teardown.

namespace {

QList<TessalineHomeScreenViewController::PortLocation> portsIn(const QString& dir)
{
    QList<TessalineHomeScreenViewController::PortLocation> ports;
    for (const QFileInfo& link : QDir(dir).entryInfoList({QStringLiteral("*usbmodem*")}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        ports.append({link.absoluteFilePath(), link.fileName()});
    return ports;
}

// Lets real I/O (the pseudo-terminal, the loopback cloud) happen while the app's clock moves
// on in steps of 100 ms, until `done` holds or `limit` of app time has passed.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    for (auto passed = 0ms; passed <= limit; passed += 100ms) {
        for (int i = 0; i < 5 && !done(); ++i)
            QTest::qWait(4);
        if (done())
            return true;
        Clock::advance(100ms);
    }
    return done();
}

struct Counter
{
    explicit Counter(const QString& name)
    {
        NotificationCenter::defaultCenter().addObserver(&owner, name, [this](const Notification&) { ++count; });
    }
    QObject owner;
    int count = 0;
};

} // namespace

class TestHomeScreenLink : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    std::unique_ptr<CloudSimFixture> m_cloud;
    std::unique_ptr<TxSimFixture> m_tx;

    std::unique_ptr<TessalineHomeScreenViewController> signIn()
    {
        auto screen = std::make_unique<TessalineHomeScreenViewController>();
        QCoreApplication::processEvents();
        return screen;
    }

private slots:
    void init()
    {
        Clock::useManualTime();
        m_cloud = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_cloud->ok(), qPrintable(m_cloud->error()));
        pointAt(m_cloud->sim());
        m_tx = std::make_unique<TxSimFixture>();
        QVERIFY2(m_tx->ok(), qPrintable(m_tx->error()));
        const QString dir = m_tx->serialDir();
        TessalineHomeScreenViewController::setPortLister([dir] { return portsIn(dir); });
        g_cmdName.clear();
        g_deviceID.reset();
        g_mainVersion.reset();
        g_deviceIDFromTx.reset();
        g_fullVersionFromTx.reset();
        g_deviceIDFromCloud.reset();
        UserFirmwareInfo.reset();
        g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
        g_zeroZeroAStartTime = 0;
        g_zeroZeroARetryCount = 0;
        g_TxRebootedByZeroZeroA = false;
        g_upgradeInProgress = false;
        g_txConnectingSecondsPassed = -1;
        g_dfuExitCommandSentStartTime = 0;
        g_upgradeStartTime = 0;
    }

    void cleanup()
    {
        TessalineHomeScreenViewController::setPortLister({});
        m_tx.reset();
        (void)settle();
        m_cloud.reset();
        Clock::useRealTime();
    }

    // The two frames the app holds: 0x55, the command bytes and their CRC-16, low byte first.
    void fixedFrames()
    {
        QCOMPARE(TessalineHomeScreenViewController::transmitterInfoFrame(), QByteArray::fromHex("55010001" "8deb"));
        QCOMPARE(TessalineHomeScreenViewController::dfuEntryFrame(), QByteArray::fromHex("5501003a" "b56c"));
    }

    // Plugged in at sign-in: the screen learns the serial and the dotted version; unplugged,
    // both are forgotten; plugged in again, they come back.
    void identifyUnplugPlugAgain()
    {
        Counter versions(Notifications::SetTranmitterSWandAppVersions);
        auto screen = signIn();
        QVERIFY(runUntil([] { return g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis; }, 20s));
        QCOMPARE(g_deviceIDFromTx.value_or(QString()), QStringLiteral("4711"));
        QCOMPARE(g_fullVersionFromTx.value_or(QString()), QStringLiteral("2.3.9"));
        QCOMPARE(g_zeroZeroAStartTime, qint64(0));
        QVERIFY(runUntil([&] { return versions.count == 1; }, 1s));

        m_tx->sim().unplug();
        NotificationCenter::defaultCenter().post(SerialPortNotifications::portsDisconnected);
        QVERIFY(g_deviceIDFromTx.value_or(QString()).isEmpty());
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);
        QVERIFY(!screen->serialPort());

        QVERIFY(m_tx->sim().plugIn());
        NotificationCenter::defaultCenter().post(SerialPortNotifications::portsConnected);
        QVERIFY(runUntil([] { return g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis; }, 20s));
        QCOMPARE(g_deviceIDFromTx.value_or(QString()), QStringLiteral("4711"));
        QVERIFY(runUntil([&] { return versions.count == 2; }, 1s));
    }

    void misbehavingTransmitter_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("silent") << QStringLiteral("silent");
        QTest::newRow("garbage") << QStringLiteral("garbage");
        QTest::newRow("short") << QStringLiteral("short");
        QTest::newRow("vanishing") << QStringLiteral("vanishing");
    }

    // Whatever the transmitter does, the screen goes on, reports no identity, and the
    // watchdog of the version read gives up in the end.
    void misbehavingTransmitter()
    {
        QFETCH(QString, fault);
        if (fault == QLatin1String("silent"))
            m_tx->sim().setSilent(true);
        else if (fault == QLatin1String("garbage"))
            m_tx->sim().setGarbage(true);
        else if (fault == QLatin1String("short"))
            m_tx->sim().setShortReply(4);
        else
            m_tx->sim().unplugDuringNextReply(2);
        auto screen = signIn();
        // Long enough for a sound transmitter to be identified, short of the version watchdog.
        (void)runUntil([] { return false; }, 20s);
        QVERIFY(!g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis);
        QVERIFY(g_deviceID.value_or(QString()).isEmpty());
        QVERIFY(g_deviceIDFromTx.value_or(QString()).isEmpty());
        QVERIFY(screen->timerIsRunning());
    }

    // The version read that never completes: three simulated re-plugs, then one give-up that
    // leaves no unplug ignored.
    void zeroZeroAWatchdog()
    {
        auto screen = signIn();
        QVERIFY(runUntil([] { return g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis; }, 20s));
        (void)settle();
        m_tx->sim().setSilent(true);
        Counter stops(Notifications::StopTransmitterConnectingButton);
        Counter replugs(SerialPortNotifications::portsConnected);
        for (int retry = 1; retry <= 4; ++retry) {
            g_zeroZeroAStartTime = Clock::secondsSince1970();
            Clock::advance(25s);
            QCOMPARE(g_zeroZeroARetryCount, qint64(retry - 1));
            Clock::advance(1s);
            QCOMPARE(g_zeroZeroARetryCount, qint64(retry));
            QCOMPARE(g_zeroZeroAStartTime, qint64(0));
        }
        QCOMPARE(replugs.count, 3);
        QCOMPARE(stops.count, 1);
        QVERIFY(!g_TxRebootedByZeroZeroA);
    }

    // The connecting count stops on its 91st tick, and stands still while leaving DFU mode.
    void connectingWatchdog()
    {
        m_tx->sim().setSilent(true);
        auto screen = signIn();
        Counter failed(Notifications::TransmitterConnectionFailed);
        g_txConnectingSecondsPassed = 0;
        Clock::advance(90s);
        QCOMPARE(g_txConnectingSecondsPassed, qint64(90));
        QCOMPARE(failed.count, 0);
        Clock::advance(1s);
        QCOMPARE(g_txConnectingSecondsPassed, qint64(-1));
        QCOMPARE(failed.count, 1);

        g_txConnectingSecondsPassed = 0;
        g_dfuExitCommandSentStartTime = Clock::secondsSince1970();
        Clock::advance(10s);
        QCOMPARE(g_txConnectingSecondsPassed, qint64(0));
    }

    // The reply waits for its quiet time, bytes that came before the send become its front,
    // a buffer of 2 bytes is never looked at, and a reply too short for its command is dropped.
    void dispatchTiming()
    {
        TessalineHomeScreenViewController::setPortLister([] { return QList<TessalineHomeScreenViewController::PortLocation>{}; });
        auto screen = signIn();
        g_mainVersion = QStringLiteral("2");

        g_cmdName = ReplyRows::kMainVersion;
        screen->receiveSerialBytes(QByteArray::fromHex("5510"));
        Clock::advance(1100ms);
        QCOMPARE(screen->byteArray.size(), 2);
        QCOMPARE(g_cmdName, ReplyRows::kMainVersion);

        // The tick half a second after the last byte leaves a "000A" reply alone.
        Clock::advance(400ms);
        screen->receiveSerialBytes(QByteArray::fromHex("00aabbccdd"));
        Clock::advance(500ms);
        QCOMPARE(screen->byteArray.size(), 7);
        Clock::advance(1s);
        QVERIFY(screen->byteArray.isEmpty());
        QVERIFY(g_cmdName.isEmpty());

        // Nothing awaited: the bytes stay and lead the next reply.
        screen->receiveSerialBytes(QByteArray::fromHex("551000"));
        Clock::advance(2s);
        QCOMPARE(screen->byteArray.size(), 3);
        g_cmdName = ReplyRows::kExtVersion;
        screen->receiveSerialBytes(QByteArray::fromHex("01020304"));
        Clock::advance(2s);
        QVERIFY(screen->byteArray.isEmpty());
        const QByteArray path = "/api/GetVersionExtNumber";
        QVERIFY(runUntil([&] { return m_cloud->sim().requestCount(path) == 1; }, 3s));
        QCOMPARE(m_cloud->sim().lastRequest(path).body, QByteArray("[1,2,3,4]"));

        // Too short for the identity reading: dropped, nothing sent.
        g_cmdName = ReplyRows::kTransmitterInfo;
        screen->receiveSerialBytes(QByteArray::fromHex("5501000102"));
        Clock::advance(3s);
        QVERIFY(screen->byteArray.isEmpty());
        QVERIFY(g_cmdName.isEmpty());
        (void)settle();
        QCOMPARE(m_cloud->sim().requestCount("/api/values"), 0);
    }

    // Two sign-ins and sign-outs leave one running timer and one set of port observers.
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
        auto first = signIn();
        QVERIFY(first->timerIsRunning());
        first->tearDown();
        QVERIFY(!first->timerIsRunning());
        QVERIFY(!first->serialPort());
        auto second = signIn();
        auto third = signIn();  // a screen left in place by an earlier sign-in is stopped
        QVERIFY(!second->timerIsRunning());
        QVERIFY(third->timerIsRunning());
        QCOMPARE(TessalineHomeScreenViewController::active(), third.get());
        QCOMPARE(observers(), before + 3 * sidebarShare + 1);
        third->tearDown();
        QCOMPARE(observers(), before + 3 * sidebarShare);
    }
};

QTEST_MAIN(TestHomeScreenLink)
#include "tst_home_screen_link.moc"

#pragma once

// Shared set-up of the transmitter link tests: the simulated cloud on loopback, a simulated
// transmitter plugged in on a pseudo-terminal whose link sits in the folder that
// TESSALINE_SERIAL_DIR names (so the app finds it as it does in `make run`), the app's clock
// stopped, and the link's process-wide state as at sign-in.

#include "../CloudClient/CloudClientFixture.h"
#include "ClockHold.h"
#include "TxSimFixture.h"

#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialPortList.h"
#include "platform/SerialPortMonitor.h"

#include <QDir>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>

namespace LinkFixture {

using namespace std::chrono_literals;

// Lets the real I/O (the pseudo-terminal, the loopback cloud) run to rest, then moves the
// app's clock on by 100 ms, until `done` holds or `limit` of app time has passed. No real
// time is waited for beyond what the I/O itself takes; the clock stands still while a
// simulator has an answer on its way (ClockHold). Without `waitForCloud` a request the cloud
// holds stays open meanwhile.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, bool waitForCloud = true)
{
    for (auto passed = 0ms; passed <= limit; passed += 100ms) {
        for (int round = 0; round < 3 && !done(); ++round) {
            if (waitForCloud)
                (void)CloudClientFixture::settle();
            QCoreApplication::processEvents();
        }
        (void)ClockHold::settle(done);
        if (done())
            return true;
        Clock::advance(100ms);
    }
    return done();
}

// Counts the posts of one notification and keeps their objects in order.
struct Counter
{
    explicit Counter(const QString& name)
    {
        NotificationCenter::defaultCenter().addObserver(&owner, name, [this](const Notification& note) {
            objects.append(note.object);
        });
    }
    int count() const { return int(objects.size()); }
    QObject owner;
    QVariantList objects;
};

// A home screen as the content of `window`, shown the way the user sees it; none when the
// window did not come up.
inline TessalineHomeScreenViewController* showHomeScreen(KeyCaptureWindow& window)
{
    window.resize(1100, 720);
    auto* screen = new TessalineHomeScreenViewController;
    window.setContentViewController(screen);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    QCoreApplication::processEvents();
    return screen;
}

// The process-wide state the link reads, as a fresh sign-in finds it.
inline void resetLinkState()
{
    g_cmdName.clear();
    g_deviceID.reset();
    g_mainVersion.reset();
    g_deviceIDFromTx.reset();
    g_fullVersionFromTx.reset();
    g_previousFullVersionFromTx.reset();
    g_deviceIDFromCloud.reset();
    UserFirmwareInfo.reset();
    g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
    g_TxIsPhysicallyConnectedToUsb = false;
    g_txReadingWaitsFor = TxReadingWait::none;
    g_TmTxSyncStarted = false;
    g_zeroZeroAStartTime = 0;
    g_zeroZeroARetryCount = 0;
    g_TxRebootedByZeroZeroA = false;
    g_upgradeInProgress = false;
    g_upgradeFirmwareDone = false;
    g_dfuInProgress = false;
    g_disconnectedInDfuMode = false;
    g_txConnectingSecondsPassed = -1;
    g_dfuExitCommandSentStartTime = 0;
    g_upgradeStartTime = 0;
}

// The cloud and a plugged-in transmitter for one test function: make it in init(), drop it in
// cleanup().
class Link
{
public:
    Link()
    {
        Clock::useManualTime();
        m_cloud = std::make_unique<CloudSimFixture>();
        if (!m_cloud->ok()) {
            m_error = m_cloud->error();
            return;
        }
        CloudClientFixture::pointAt(m_cloud->sim());
        m_tx = std::make_unique<TxSimFixture>();
        if (!m_tx->ok()) {
            m_error = m_tx->error();
            return;
        }
        qputenv(SerialPortList::kSerialDirVariable, m_tx->serialDir().toUtf8());
        // Each test's watch starts from the ports of its own folder.
        SerialPortMonitor::shared().stop();
        resetLinkState();
    }

    ~Link()
    {
        SerialPortMonitor::shared().stop();
        m_tx.reset();
        (void)CloudClientFixture::settle();
        m_cloud.reset();
        qunsetenv(SerialPortList::kSerialDirVariable);
        Clock::useRealTime();
    }

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    cloudsim::CloudSim& cloud() { return m_cloud->sim(); }
    txsim::TxSim& tx() { return m_tx->sim(); }
    QString serialDir() const { return m_tx->serialDir(); }

    // A home screen as the login window leaves it: made, then started from the event loop.
    static std::unique_ptr<TessalineHomeScreenViewController> signIn()
    {
        auto screen = std::make_unique<TessalineHomeScreenViewController>();
        QCoreApplication::processEvents();
        return screen;
    }

    // Runs until the identity chain has ended with the transmitter identified.
    static bool identified(std::chrono::milliseconds limit = 20s)
    {
        return runUntil([] { return g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis; }, limit);
    }

private:
    std::unique_ptr<CloudSimFixture> m_cloud;
    std::unique_ptr<TxSimFixture> m_tx;
    QString m_error;
};

// The base of a link test class: the temporary home and one Link per test function.
class LinkTest : public QObject
{
protected:
    // For init(): the link of the coming test function; the reason when it could not start.
    QString startLink()
    {
        m_link = std::make_unique<Link>();
        return m_link->ok() ? QString() : m_link->error();
    }

    // Every daily log of the test's home, whichever transmitter serial names its file.
    QByteArray logs() const
    {
        QByteArray text;
        const QDir folder(m_env.appFolder());
        for (const QString& name : folder.entryList({QStringLiteral("Pel_DebugLog_*.txt")}, QDir::Files, QDir::Time | QDir::Reversed))
            text += TestEnvironment::readAll(folder.filePath(name));
        return text;
    }

    TestEnvironment m_env;
    std::unique_ptr<Link> m_link;
};

} // namespace LinkFixture

#pragma once

// The whole bench of a firmware upgrade: the simulated cloud on loopback, the transmitter on a
// pseudo-terminal, the programmer simulator as the programmer tool (a real process) sharing a
// state folder with the transmitter, the signed-in user with the upgrade offer, and the home
// screen that drives the run. The app clock is manual; runUntil lets real I/O happen while it
// moves on.

#include "../CloudClient/CloudClientFixture.h"
#include "../TransmitterLink/LinkFixture.h"
#include "ClockHold.h"
#include "TxSimFixture.h"

#include "SimUpgrade.h"
#include "TxControl.h"
#include "TxDfuBridge.h"
#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/ProgrammerTool.h"
#include "platform/SerialPortList.h"
#include "platform/SerialPortMonitor.h"

#include <QDir>
#include <QTest>

#include <chrono>
#include <memory>

namespace UpgradeRunFixture {

using namespace std::chrono_literals;

// Every notification of the run, in the order posted.
struct RunRecord
{
    RunRecord()
    {
        auto& center = NotificationCenter::defaultCenter();
        center.addObserver(&owner, Notifications::UpdateFimwareProgress,
                           [this](const Notification& note) { progress.append(note.object.toDouble()); });
        center.addObserver(&owner, Notifications::firmwareUpgradeFailed, [this](const Notification& note) {
            ++failures;
            failureCode = note.object.toMap().value(QStringLiteral("code")).toString();
        });
        center.addObserver(&owner, Notifications::internetDisconnectedDuringUpgrade,
                           [this](const Notification&) { ++internetLosses; });
    }
    bool ended() const { return failures > 0 || internetLosses > 0 || progress.contains(100.0); }
    // The percentages without the repeats of a reply being gathered.
    QList<double> distinctProgress() const
    {
        QList<double> values;
        for (double value : progress)
            if (values.isEmpty() || values.last() != value)
                values.append(value);
        return values;
    }

    QObject owner;
    QList<double> progress;
    int failures = 0;
    QString failureCode;  // of the last failure; empty for one without a code
    int internetLosses = 0;
};

// Lets the pseudo-terminal, the loopback cloud and the programmer's process work while the
// app's clock moves on in `step`s, until `done` holds or `limit` of app time has passed. The
// clock stands still while a simulator has an answer on its way (ClockHold), so a loaded
// machine does not make app time run ahead of the simulators' real time. A programmer run
// under way gets a moment, no more: the app's own watchdogs must be able to end a tool that hangs.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                     std::chrono::milliseconds step = 100ms, int waitsPerStep = 1)
{
    for (auto passed = 0ms; passed <= limit; passed += step) {
        for (int i = 0; i < waitsPerStep && !done(); ++i)
            QTest::qWait(2);
        (void)QTest::qWaitFor([&] { return done() || !ProgrammerTool::isBusy(); }, 20);
        (void)ClockHold::settle(done);
        if (done())
            return true;
        Clock::advance(step);
    }
    return done();
}

// The messages the run's tests read from the catalogue.
inline QList<StructTuaMessage> upgradeCatalogue()
{
    QList<StructTuaMessage> catalogue{tuaMessageFallbackEntry(QString(), QString())};
    const QList<std::pair<const char*, const char*>> entries{
        {"5000003", "The transmitter reported upgrade result 3."},
        {"5000010", "The transmitter is not known."},
        {"5000011", "The transmitter's firmware hash was not verified."},
        {"5000013", "The firmware file is not the one expected."},
        {"5000025", "There is no internet connection."},
        {"5000028", "The transmitter is not connected."},
        {"5000053", "The upgrade has started."},
        {"5000055", "The firmware upgrade failed."},
        {"5000064", "Place your transmitter in the cradle."},
        {"6000000", "There is no upgrade for this transmitter."},
        {"7000017", "Programmer XXXX is required; YYYY is installed."}};
    for (const auto& [code, text] : entries) {
        StructTuaMessage entry;
        entry.messageCode = QString::fromLatin1(code);
        entry.language = QStringLiteral("en-us");
        entry.messageDescription = QStringLiteral("dev: ") + QString::fromLatin1(text);
        entry.messagerDescriptionUserFriendly = QString::fromLatin1(text);
        catalogue.append(entry);
    }
    return catalogue;
}

class Bench
{
public:
    explicit Bench(const TestEnvironment& env)
        : m_env(env)
    {
    }

    QString error;

    // Everything up and the transmitter identified; false with `error` when something failed.
    bool start(const QByteArray& programmerState = {})
    {
        Clock::useManualTime();
        cloud = std::make_unique<CloudSimFixture>();
        if (!cloud->ok())
            return fail(cloud->error());
        CloudClientFixture::pointAt(cloud->sim());
        TuaMessage = upgradeCatalogue();
        tx = std::make_unique<TxSimFixture>();
        if (!tx->ok())
            return fail(tx->error());
        installProgrammer(programmerState);
        m_pipe = std::make_unique<txsim::TxControlPipe>(tx->sim());
        QString why;
        if (!m_pipe->open(stateFolder() + QStringLiteral("/tx-sim.control"), &why))
            return fail(why);
        m_bridge = std::make_unique<txsim::TxDfuBridge>(tx->sim(), stateFolder(), stateFolder() + QStringLiteral("/tx-sim.control"));
        // The app finds the transmitter's port in the serial folder through its port watch.
        qputenv(SerialPortList::kSerialDirVariable, tx->serialDir().toUtf8());
        SerialPortMonitor::shared().stop();
        resetRunState();
        writeFirmwareFile(cloudsim::offeredFirmwareFile());
        screen = std::make_unique<TessalineHomeScreenViewController>();
        QCoreApplication::processEvents();
        if (!runUntil([] { return g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis; }, 20s))
            return fail(QStringLiteral("the transmitter was not identified"));
        return true;
    }

    void stop()
    {
        screen.reset();
        SerialPortMonitor::shared().stop();
        qunsetenv(SerialPortList::kSerialDirVariable);
        m_bridge.reset();
        m_pipe.reset();
        // A programmer run left hanging by a test must not outlive it.
        (void)QTest::qWaitFor([] { return !ProgrammerTool::isBusy(); }, 100);
        tx.reset();
        (void)CloudClientFixture::settle();
        cloud.reset();
        qunsetenv("PROGRAMMER_SIM_STATE");
        Clock::useRealTime();
    }

    // What the progress screen does at the start of a run.
    void startRun()
    {
        originalTxNo = g_deviceIDFromTx;
        targetFirmwareVersion = OtwFirmwareInfo->result.first().nextFWVersion;
        g_upgradeStartTime = Clock::secondsSince1970();
        g_upgradeInProgress = true;
        Notifications::post(Notifications::StartFirmwareUpdate);
    }

    QString stateFolder() const { return m_env.root() + QStringLiteral("/programmer"); }
    QString firmwarePath() const { return m_env.appFolder() + QStringLiteral("/2.4.1.hex"); }
    void writeFirmwareFile(const QByteArray& content)
    {
        TestEnvironment::writeAll(firmwarePath(), content);
        g_hexPath = firmwarePath();
    }
    void setProgrammerState(const QByteArray& state)
    {
        TestEnvironment::writeAll(stateFolder() + QStringLiteral("/state"), state);
    }

    std::unique_ptr<CloudSimFixture> cloud;
    std::unique_ptr<TxSimFixture> tx;
    std::unique_ptr<TessalineHomeScreenViewController> screen;

private:
    bool fail(const QString& why)
    {
        error = why;
        return false;
    }

    void installProgrammer(const QByteArray& state)
    {
        const QString folder = stateFolder();
        QDir(folder).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/bin"));
        QDir().mkpath(folder + QStringLiteral("/lib"));
        const QString path = folder + QStringLiteral("/bin/STM32_Programmer_CLI");
        QFile::link(QStringLiteral(PROGRAMMER_SIM_EXE), path);
        setProgrammerState(state);
        qputenv("PROGRAMMER_SIM_STATE", folder.toUtf8());
        defaults.set(path, QString::fromLatin1(ProgrammerTool::kPathSetting));
    }

    void resetRunState()
    {
        LinkFixture::resetLinkState();
        g_deviceIDFromCloud = QStringLiteral("4711");
        StructUserFirmwareInfo user = CloudClientFixture::simUser();
        user.firstName = QStringLiteral("Ada <b>");
        user.lastName = QStringLiteral("Lovelace & Co");
        user.firmwareID = QStringLiteral("12");  // audit records name it
        UserFirmwareInfo = user;
        StructOtwFirmwareInfoResult offer = CloudClientFixture::simOffer();
        offer.result.first().newFirmwareURLHEX = cloud->sim().baseUrl() + QString::fromLatin1(cloudsim::kFirmwarePath);
        OtwFirmwareInfo = offer;
        g_loggedInUser = CloudClientFixture::kEmail;
        g_HELPEMAILADDR = QStringLiteral("care+tx@tessaline.example");
        g_upgradeFailedPopUpIsOpen = false;
        g_popupIsOpen = false;
        g_internet = true;
        dfuCommandsIndex = 0;
        defaults.removeObject(QString::fromLatin1(TessalineHomeScreenViewController::kProgrammerSilenceSetting));
    }

    const TestEnvironment& m_env;
    std::unique_ptr<txsim::TxControlPipe> m_pipe;
    std::unique_ptr<txsim::TxDfuBridge> m_bridge;
};

} // namespace UpgradeRunFixture

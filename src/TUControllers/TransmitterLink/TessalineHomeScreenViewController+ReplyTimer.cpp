#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <algorithm>

namespace {
constexpr qint64 kConnectingTicksAllowed = 90;
constexpr qint64 kZeroZeroASecondsAllowed = 25;
constexpr qint64 kZeroZeroARetriesAllowed = 3;
constexpr qint64 kDfuExitSecondsAllowed = 60;
constexpr qint64 kUpgradeSecondsAllowed = 180;
// Seconds into an upgrade run at which a transmitter that has finished flashing is asked again.
constexpr qint64 kUpgradeReasks[] = {120, 150};
} // namespace

void TessalineHomeScreenViewController::fireTimer()
{
    m_cloudWaitedAtTickBeforeMs = std::exchange(m_cloudWaitedAtTickMs, m_cloudWaits->waited().count());
    followTheCloud();
    connectingWatchdog();
    zeroZeroAWatchdog();
    if (!dfuExitWatchdog())
        return;
    upgradeWatchdog();
    dispatchReply();
}

void TessalineHomeScreenViewController::showMessage(const QString& code)
{
    TessalineAlerts::showCatalogueMessage(this, code);
}

void TessalineHomeScreenViewController::logMessage(const QString& code)
{
    if (const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code))
        Logger::log(entry->messageDescription);
}

void TessalineHomeScreenViewController::showNotReadyOnce()
{
    // The failed upgrade's alert asks for an active transmitter itself when the user tries
    // again. A sheet of ours would wait behind it and come up once the user has left it.
    if (g_popupIsOpen) {
        Logger::log(QStringLiteral("The transmitter is not ready; the failed upgrade's alert is open and tells it"));
        return;
    }
    if (!std::exchange(m_notIdentifiedShown, true))
        showMessage(QStringLiteral("5000028"));
}

void TessalineHomeScreenViewController::connectingWatchdog()
{
    if (g_txConnectingSecondsPassed <= -1 || g_dfuExitCommandSentStartTime != 0)
        return;
    // The Upgrade page (re)starts the count at 0, since the tick before this one.
    if (g_txConnectingSecondsPassed == 0)
        m_connectingCloudFromMs = m_cloudWaitedAtTickBeforeMs;
    const qint64 cloudMs = m_cloudWaitedAtTickMs - m_connectingCloudFromMs;
    if (++g_txConnectingSecondsPassed * 1000 - cloudMs <= kConnectingTicksAllowed * 1000)
        return;
    Notifications::postStopTransmitterConnectingButton(true);
    g_txConnectingSecondsPassed = -1;
    // During a run its page alone speaks for the transmitter, to the run's end.
    if (g_upgradeInProgress || m_upgradeRunActive || writeIsRunning()) {
        Logger::log(QStringLiteral("The connecting wait ended during an upgrade run; the run tells what it waits for"));
        return;
    }
    // A transmitter read through is not waited for: what left the wait on (a values push that
    // got no answer, an offer read that failed after it) says nothing against it or its reading.
    if (m_transmitterRead) {
        Logger::log(QStringLiteral("The connecting wait ended; the transmitter was read through"));
        return;
    }
    tellWhyNotRead();
    Notifications::post(Notifications::TransmitterConnectionFailed);
}

void TessalineHomeScreenViewController::detailScreenChanging()
{
    // The count belongs to the screen that shows "Transmitter Connecting…". Once that screen
    // has left, nobody watches the wait any more, and its end must not tell the user that a
    // transmitter sitting in its cradle is not ready. A screen that shows the wait again
    // starts a count of its own.
    if (g_txConnectingSecondsPassed <= -1)
        return;
    Logger::log(QStringLiteral("The connecting count stopped: the screen that showed it has left"));
    g_txConnectingSecondsPassed = -1;
}

qint64 TessalineHomeScreenViewController::versionReadSecondsOfTransmitter()
{
    // The chain notes the cloud's share as it arms the read (getMyFirmwareVersion); a read seen
    // armed otherwise is counted from the tick before, as its ticks count it.
    if (m_versionReadArmedAt != g_zeroZeroAStartTime) {
        m_versionReadArmedAt = g_zeroZeroAStartTime;
        m_versionReadCloudFromMs = m_cloudWaitedAtTickBeforeMs;
    }
    const qint64 cloudMs = m_cloudWaitedAtTickMs - m_versionReadCloudFromMs;
    return ((Clock::secondsSince1970() - g_zeroZeroAStartTime) * 1000 - cloudMs) / 1000;
}

void TessalineHomeScreenViewController::zeroZeroAWatchdog()
{
    if (g_zeroZeroAStartTime == 0)
        return;
    // A slow or hung cloud is no silent transmitter: the read's allowance is for the
    // transmitter's replies and the pauses between them.
    g_zeroZeroASecondsAgo = versionReadSecondsOfTransmitter();
    if (g_zeroZeroASecondsAgo <= kZeroZeroASecondsAllowed)
        return;
    ++g_zeroZeroARetryCount;
    g_zeroZeroAStartTime = 0;
    // After this run's confirmed write its own rules read the transmitter back: a give-up here
    // would take the run's flag, so that its result would never be read. The read went past
    // the transmitter's own allowance: the transmitter's doing when a frame's reply is overdue,
    // the cloud's when a call of it has waited past the long-wait limit, no one's otherwise,
    // until a later call is answered.
    if (g_zeroZeroARetryCount > kZeroZeroARetriesAllowed && m_upgradeRunActive && m_runWritten) {
        m_readBackTrouble = cloudCallWaitedLong() ? ReadBackTrouble::cloudUnanswered
            : replyOverdue()                      ? ReadBackTrouble::transmitter
                                                  : ReadBackTrouble::none;
        // The read ends with the full version's answer.
        m_readBackTroubleStep = QStringLiteral("the full version request");
        readBackFailed(QStringLiteral("Firmware upgrade: the written transmitter's version read did not end"));
        return;
    }
    if (g_zeroZeroARetryCount <= kZeroZeroARetriesAllowed) {
        simulateReplug();
        return;
    }
    Notifications::postStopTransmitterConnectingButton(true);
    const TxReadingWait cause = causeOfStall();
    // During a run the words name the party the stall's evidence names, and the run ends as
    // every run ends: its page hears of it and ends its own state. Outside a run the reading
    // goes on in the background: the user hears once per arrival, or once per outage of the cloud.
    if (g_upgradeInProgress) {
        const std::optional<QString> code = stalledRunCode(cause);
        if (m_upgradeRunActive)
            failUpgradeRun(code);
        else
            showMessage(code.value_or(QStringLiteral("5000055")));
    } else if (cause == TxReadingWait::transmitter) {
        showNotReadyOnce();
    } else {
        showReadingWaitOnce(cause);
    }
    // Giving up leaves no simulated unplug pending: a real unplug afterwards must still count.
    g_TxRebootedByZeroZeroA = false;
    readingFailed(QStringLiteral("its version read did not end"), cause);
}

std::optional<QString> TessalineHomeScreenViewController::stalledRunCode(TxReadingWait cause)
{
    using Codes = AppConstants::CloudFailure;
    // A run whose write has begun is read back by its own rules: this read stalled before it.
    switch (cause) {
    case TxReadingWait::transmitter:
        return QStringLiteral("7000019");
    case TxReadingWait::network:
        return QString::fromLatin1(Codes::offlineBeforeTheWrite);
    case TxReadingWait::cloud:
        return QString::fromLatin1(Codes::unreachableBeforeTheWrite);
    default:
        // Nothing shows who kept the read from ending: the run's own words name no one.
        return std::nullopt;
    }
}

void TessalineHomeScreenViewController::simulateReplug()
{
    // Every screen treats the transmitter as unplugged and plugged in again; this screen's
    // own disconnect handler ignores the unplug, and its connect handler asks again.
    Notifications::postSimulatedReplug();
}

bool TessalineHomeScreenViewController::dfuExitWatchdog()
{
    if (g_dfuExitCommandSentStartTime == 0)
        return true;
    g_dfuExitCommandSentSecondsAgo = Clock::secondsSince1970() - g_dfuExitCommandSentStartTime;
    if (g_dfuExitCommandSentSecondsAgo <= kDfuExitSecondsAllowed)
        return true;
    g_dfuExitCommandSentStartTime = 0;
    showMessage(QStringLiteral("5000028"));
    Notifications::postStopTransmitterConnectingButton(true);
    return false;
}

void TessalineHomeScreenViewController::upgradeWatchdog()
{
    const qint64 start = g_upgradeStartTime.value_or(0);
    // From the DFU answer the write needs neither the network nor the cloud and is never cut
    // off: the run waits for its end and is judged then (the write's end moves the start on by
    // the time since the DFU answer).
    if (start == 0 || m_upgradeCloudRun != m_upgradeRun)
        m_upgradeCloudFromMs.reset();
    m_upgradeCloudRun = m_upgradeRun;
    if (start == 0 || writeIsProtected())
        return;
    // The run is timed on the transmitter's time as well: what its cloud calls and the
    // reading's waited since the run was seen to start is left out. (The run's own limit, a
    // setting of the user's, is the wall clock's.)
    if (!m_upgradeCloudFromMs)
        m_upgradeCloudFromMs = m_cloudWaitedAtTickBeforeMs;
    const qint64 cloudMs = m_cloudWaitedAtTickMs - *m_upgradeCloudFromMs;
    const qint64 elapsed = ((Clock::secondsSince1970() - start) * 1000 - cloudMs) / 1000;
    if (m_reaskRunStart != start) {
        m_reaskRunStart = start;
        m_reasksDone = 0;
    }
    // Each re-ask once, on the first tick at or past its mark: a late tick must not skip it.
    if (g_upgradeFirmwareDone && m_reasksDone < int(std::size(kUpgradeReasks))
        && elapsed >= kUpgradeReasks[m_reasksDone]) {
        while (m_reasksDone < int(std::size(kUpgradeReasks)) && elapsed >= kUpgradeReasks[m_reasksDone])
            ++m_reasksDone;
        getTransmitterInfo();
    }
    if (elapsed > kUpgradeSecondsAllowed && !g_disconnectedInDfuMode) {
        g_upgradeStartTime = 0;
        const std::optional<QString> code = runLimitCode();
        logMessage(code.value_or(QStringLiteral("5000055")));
        checkTxConnectionAndUpdateStatus();
        MainQueue::async(this, [code] {
            Notifications::postFirmwareUpgradeFailed(code);
            g_upgradeStartTime = 0;
        });
    }
    // A written transmitter waits for the network to be read again; the run's limits decide.
    if (!g_internet && g_upgradeStartTime.value_or(0) != 0 && m_runWritten) {
        if (!m_readBackRetryPending)
            readBackFailed(QStringLiteral("Firmware upgrade: no network to read the written transmitter"));
    } else if (!g_internet) {
        g_upgradeStartTime = 0;
        logMessage(QStringLiteral("5000025"));
        MainQueue::async(this, [] {
            Notifications::post(QStringLiteral("internetDisconnectedDuringUpgrade"));
            g_upgradeStartTime = 0;
        });
    }
}

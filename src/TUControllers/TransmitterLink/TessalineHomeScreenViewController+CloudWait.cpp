#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReadingRetry.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "TUModels/CallResult.h"
#include "platform/Clock.h"

#include <algorithm>

// The transmitter is never blamed for what the cloud fails to do, nor the cloud for what the
// transmitter does: each failure is put on the party the evidence names, and where the evidence
// names no one, no one is named. The network failed when there is none; the cloud when a call
// of the reading got no answer or an error of the cloud's own, or has waited past the long-wait
// limit; a refused token is the sign-in's; a call never sent the configuration's; a reply of the
// transmitter that the cloud refuses, or a frame whose reply is overdue, the transmitter's.

namespace {

// How long the oldest unanswered call of `calls` has waited; 0 when none waits.
std::chrono::milliseconds waitedFor(const QObject* calls)
{
    return CloudSession::longestUnanswered(calls).value_or(std::chrono::milliseconds(0));
}

bool longUnanswered(const QObject* calls)
{
    return waitedFor(calls) >= CloudSession::kLongWaitForAnswer;
}

} // namespace

bool TessalineHomeScreenViewController::cloudCallWaitedLong() const
{
    return longUnanswered(m_readingCalls) || longUnanswered(this);
}

bool TessalineHomeScreenViewController::replyOverdue() const
{
    // Handled, a reply clears the awaited name within a few seconds of its frame, the longest
    // quiet time included; one still awaited long after says the transmitter gave nothing readable.
    return !g_cmdName.isEmpty() && m_frameSentAtMs != 0
        && Clock::monotonicMilliseconds() - m_frameSentAtMs >= kReplyAllowance.count();
}

TxReadingWait TessalineHomeScreenViewController::readingWait() const
{
    // A failed try that named a party outside the transmitter stands until the cloud answers a
    // call of the reading again; otherwise what stalls the reading now decides, and without
    // that, what the last try ended on.
    const std::optional<TxReadingWait> cause = m_readingRetry->waitsFor();
    if (cause && *cause != TxReadingWait::transmitter && *cause != TxReadingWait::unexplained)
        return *cause;
    return evidentStall().value_or(cause.value_or(TxReadingWait::none));
}

std::optional<TxReadingWait> TessalineHomeScreenViewController::evidentStall() const
{
    if (!g_internet)
        return TxReadingWait::network;
    if (longUnanswered(m_readingCalls))
        return TxReadingWait::cloud;
    if (replyOverdue())
        return TxReadingWait::transmitter;
    return std::nullopt;
}

TxReadingWait TessalineHomeScreenViewController::causeOfStall() const
{
    return evidentStall().value_or(TxReadingWait::unexplained);
}

void TessalineHomeScreenViewController::readingCallEnded(const CallError* failure)
{
    // Only an answer shows the cloud there: a value, or a refusal of what it was sent. A call
    // never sent shows nothing of it.
    if (failure && (failure->cloudFailed() || !failure->replyArrived()))
        return;
    // The cloud answered: an outage that was told is over, and a later one is told again.
    m_cloudAwayShown = false;
    m_readingRetry->cloudAnswered();
    const bool waitedOnAnotherParty = g_txReadingWaitsFor != TxReadingWait::none
        && g_txReadingWaitsFor != TxReadingWait::transmitter && g_txReadingWaitsFor != TxReadingWait::unexplained;
    if (waitedOnAnotherParty && readingWait() != g_txReadingWaitsFor && !m_transmitterRead && !runOwnsThePort()) {
        Logger::log(QStringLiteral("The cloud answers the transmitter link again"));
        announceReadingWait();
    }
}

void TessalineHomeScreenViewController::announceReadingWait()
{
    // Kept for the whole process: a refusal on any screen, or an Upgrade page made afterwards,
    // names the same party as the sidebar.
    g_txReadingWaitsFor = readingWait();
    NotificationCenter::defaultCenter().post(Notifications::TransmitterReadingWaits,
                                             TransmitterReadingWait::text(g_txReadingWaitsFor));
}

void TessalineHomeScreenViewController::followTheCloud()
{
    // After the write the run's own calls count as much as the reading's: the page says it waits.
    const std::chrono::milliseconds waited =
        m_upgradeRunActive ? std::max(waitedFor(m_readingCalls), waitedFor(this)) : waitedFor(m_readingCalls);
    if (waited < CloudSession::kLongWaitForAnswer) {
        // Before the write, the run's page said it waits for the cloud: the answer has come.
        if (std::exchange(m_longWaitSaid, false) && m_upgradeRunActive && !m_runWritten)
            NotificationCenter::defaultCenter().post(Notifications::upgradeWaitsForCloud, false);
        return;
    }
    if (std::exchange(m_longWaitSaid, true))
        return;
    Logger::log(QStringLiteral("A cloud call of the transmitter link has waited %1 s for its answer")
                    .arg(waited.count() / 1000));
    // The run's page says that it waits: after the write, for the connection to read the
    // transmitter back; before it, for the cloud, until the call's time-out stops the run with
    // nothing written. Outside a run the sidebar and the Upgrade page say it, not the call's
    // time-out a minute later.
    if (m_upgradeRunActive) {
        if (m_runWritten)
            Notifications::post(Notifications::upgradeWaitsForConnection);
        else
            NotificationCenter::defaultCenter().post(Notifications::upgradeWaitsForCloud, true);
        return;
    }
    if (!m_transmitterRead && g_TxIsPhysicallyConnectedToUsb)
        announceReadingWait();
}

void TessalineHomeScreenViewController::showReadingWaitOnce(TxReadingWait wait)
{
    const QString code = TransmitterReadingWait::code(wait).value_or(QStringLiteral("5000012"));
    // As for "not ready": a sheet queued behind the failed run's alert would come out of context.
    if (g_popupIsOpen) {
        Logger::log(QStringLiteral("The transmitter is not read (%1); the failed upgrade's alert is open").arg(code));
        return;
    }
    if (std::exchange(m_cloudAwayShown, true)) {
        logMessage(code);
        return;
    }
    showMessage(code);
}

void TessalineHomeScreenViewController::tellWhyNotRead()
{
    // The wait ended before any try did: nothing shows who kept the transmitter from being read.
    TxReadingWait wait = readingWait();
    if (wait == TxReadingWait::none)
        wait = TxReadingWait::unexplained;
    if (TransmitterReadingWait::code(wait))
        showReadingWaitOnce(wait);
    else
        showMessage(QStringLiteral("5000028"));
}

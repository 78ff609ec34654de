#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReadingRetry.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterReadingWait.h"

// The transmitter is never blamed for what the cloud fails to do: what the reading of the
// transmitter waits for, how long a cloud call may stay unanswered before the user is told,
// and which words end a wait.

namespace {

bool longUnanswered(const QObject* screen)
{
    const std::optional<std::chrono::milliseconds> waited = CloudSession::longestUnanswered(screen);
    return waited && *waited >= CloudSession::kLongWaitForAnswer;
}

} // namespace

bool TessalineHomeScreenViewController::readingWaitsForTheCloud() const
{
    return !g_internet || m_readingRetry->waitsFor() == TxReadingWait::cloud || longUnanswered(this);
}

void TessalineHomeScreenViewController::announceReadingWait()
{
    // Kept for the whole process: a refusal on any screen, or an Upgrade page made afterwards,
    // names the same party as the sidebar.
    g_txReadingWaitsFor = readingWaitsForTheCloud() ? TxReadingWait::cloud : TxReadingWait::transmitter;
    NotificationCenter::defaultCenter().post(Notifications::TransmitterReadingWaits,
                                             TransmitterReadingWait::text(g_txReadingWaitsFor));
}

void TessalineHomeScreenViewController::followTheCloud()
{
    // A transmitter read through has had the cloud's answers: an outage that was told is over.
    if (m_transmitterRead)
        m_cloudAwayShown = false;
    if (!longUnanswered(this)) {
        m_longWaitSaid = false;
        return;
    }
    if (std::exchange(m_longWaitSaid, true))
        return;
    Logger::log(QStringLiteral("A cloud call of the transmitter link has waited %1 s for its answer")
                    .arg(CloudSession::longestUnanswered(this).value_or(std::chrono::milliseconds(0)).count() / 1000));
    // After the write the run's page says that it waits; before it, the run's steps end it at
    // the call's time-out. Outside a run the sidebar and the Upgrade page say it, not the call's
    // time-out a minute later.
    if (m_upgradeRunActive) {
        if (m_runWritten)
            Notifications::post(Notifications::upgradeWaitsForConnection);
        return;
    }
    if (!m_transmitterRead && g_TxIsPhysicallyConnectedToUsb)
        announceReadingWait();
}

void TessalineHomeScreenViewController::showCloudAwayOnce()
{
    // As for "not ready": a sheet queued behind the failed run's alert would come out of context.
    if (g_popupIsOpen) {
        Logger::log(QStringLiteral("The cloud cannot be reached; the failed upgrade's alert is open"));
        return;
    }
    if (std::exchange(m_cloudAwayShown, true)) {
        logMessage(QStringLiteral("5000012"));
        return;
    }
    showMessage(QStringLiteral("5000012"));
}

void TessalineHomeScreenViewController::tellWhyNotRead()
{
    if (readingWaitsForTheCloud())
        showCloudAwayOnce();
    else
        showMessage(QStringLiteral("5000028"));
}

#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReadingRetry.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterPorts.h"

// A transmitter in its cradle that was not read through is read again, whatever broke the last
// try off (the cloud away while the network stayed up, a silent transmitter, an answer that
// reads as nothing), until it is read, unplugged or the user signs out.

void TessalineHomeScreenViewController::readingFailed(const QString& why, TxReadingWait cause)
{
    if (m_transmitterRead || TransmitterPorts::present().isEmpty())
        return;
    m_readingRetry->tryFailed(cause);
    Logger::log(QStringLiteral("The transmitter was not read (%1); it is read again in %2 s")
                    .arg(why)
                    .arg(ReadingRetry::delayAfter(m_readingRetry->failures()).count()));
    announceReadingWait();
}

void TessalineHomeScreenViewController::retryReading()
{
    if (this != active() || m_transmitterRead || TransmitterPorts::present().isEmpty()) {
        m_readingRetry->reset();
        return;
    }
    // The run reads the transmitter itself; the next try waits its turn.
    if (runOwnsThePort()) {
        m_readingRetry->putOff();
        return;
    }
    // Offline nothing can be read: the network is what the reading waits for.
    if (!g_internet) {
        m_readingRetry->tryFailed(TxReadingWait::network);
        announceReadingWait();
        return;
    }
    Logger::log(QStringLiteral("The transmitter is read again"));
    getTransmitterInfo();
}

bool TessalineHomeScreenViewController::runOwnsThePort() const
{
    // A run's own rules read the transmitter after its write; a question of ours would take
    // the place of the command the run awaits. In DFU mode there is no port to read.
    return m_upgradeRunActive || writeIsRunning() || g_dfuInProgress || g_upgradeStartTime.value_or(0) != 0;
}

#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReadingRetry.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterPorts.h"

// A transmitter in its cradle that was not read through is read again, whatever broke the last
// try off (the cloud away while the network stayed up, a silent transmitter, an answer that
// reads as nothing), until it is read, unplugged or the user signs out.

void TessalineHomeScreenViewController::readingFailed(const QString& why, bool cloudAway)
{
    if (m_transmitterRead || TransmitterPorts::present().isEmpty())
        return;
    m_readingRetry->tryFailed(cloudAway ? ReadingRetry::Wait::cloud : ReadingRetry::Wait::transmitter);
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
    // A run owns the port (its own rules read the transmitter after the write); in DFU mode
    // there is no port to read; offline nothing can be read. The next try waits its turn.
    if (m_upgradeRunActive || writeIsRunning() || g_dfuInProgress || g_upgradeStartTime.value_or(0) != 0
        || !g_internet) {
        m_readingRetry->tryFailed();
        return;
    }
    Logger::log(QStringLiteral("The transmitter is read again"));
    getTransmitterInfo();
}

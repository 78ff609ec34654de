#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReadingRetry.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterPorts.h"
#include "platform/Clock.h"
#include "platform/SerialPortMonitor.h"
#include "platform/SerialTransmitterPort.h"

namespace {
// Seconds the upgrade check screen counts down for a transmitter to come back.
constexpr qint64 kReconnectCountDownSeconds = 45;
} // namespace

void TessalineHomeScreenViewController::receiveSerialBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    const bool hadRoom = byteArray.size() < TransmitterPort::kMostReplyBytes;
    if (TransmitterPort::appendWithinBound(byteArray, bytes) > 0 && hadRoom)
        Logger::log(QStringLiteral("Transmitter port: more than %1 bytes came without a reply being read; what "
                                   "comes beyond them is dropped")
                        .arg(TransmitterPort::kMostReplyBytes));
    // Dropped bytes still mean the line is not quiet.
    lastdatareceivedon = Clock::monotonicSeconds();
}

void TessalineHomeScreenViewController::releasePort()
{
    // Whatever the identity chain of this port still has in flight answers nothing from now on,
    // and its calls end with it: one left hanging must not be counted as what a later reading
    // waits for.
    ++m_identityChain;
    delete m_readingCalls;
    m_readingCalls = new QObject(this);
    m_cloudWaits->watch(m_readingCalls);
    m_transmitterRead = false;
    if (!m_port)
        return;
    m_port->close();
    m_port->deleteLater();
    m_port = nullptr;
}

void TessalineHomeScreenViewController::setPort(std::unique_ptr<TransmitterPort> port)
{
    releasePort();
    m_port = port.release();
    m_port->setParent(this);
    connect(m_port, &TransmitterPort::bytesReceived, this, &TessalineHomeScreenViewController::receiveSerialBytes);
    connect(m_port, &TransmitterPort::errorOccurred, this,
            [](TransmitterPort::Error, const QString& description) {
                Logger::log(QStringLiteral("Transmitter port: ") + description);
            });
}

bool TessalineHomeScreenViewController::sendToPort(const QByteArray& frame)
{
    if (!m_port) {
        Logger::log(QStringLiteral("No transmitter port: a frame of %1 bytes was dropped").arg(frame.size()));
        return false;
    }
    if (!m_port->write(frame)) {
        Logger::log(QStringLiteral("Transmitter port: write failed: ") + m_port->errorString());
        return false;
    }
    m_frameSentAtMs = Clock::monotonicMilliseconds();
    return true;
}

void TessalineHomeScreenViewController::getTxIdAndFirmWareVersionFromUsbTx()
{
    TU_TRACE("getTxIdAndFirmWareVersionFromUsbTx()");
    if (TransmitterPorts::present().isEmpty())
        return;
    g_TxIsPhysicallyConnectedToUsb = true;
    getTransmitterInfo();
}

void TessalineHomeScreenViewController::getTransmitterInfo()
{
    TU_TRACE("getTransmitterInfo()");
    releasePort();
    // The ports are opened afresh: what the last connection left in the buffer (the DFU
    // entry's answers, a reply cut by an unplug) answers nothing asked of them. Kept, it would
    // become the front of the identity reply, and every reply after it would be read one
    // command late.
    if (!byteArray.isEmpty()) {
        Logger::log(QStringLiteral("Transmitter port: %1 bytes of the last connection were dropped").arg(byteArray.size()));
        byteArray = QList<int>();
    }
    // Every transmitter port is asked in turn; the last one stays the current port.
    const SerialPortEntries ports = TransmitterPorts::present();
    bool opened = false;
    for (const SerialPortEntry& location : ports) {
        setPort(std::make_unique<SerialTransmitterPort>(location.location, location.name));
        if (!m_port->open()) {
            Logger::log(QStringLiteral("Transmitter port %1 could not be opened: %2")
                            .arg(location.name, m_port->errorString()));
            continue;
        }
        opened = true;
        g_cmdName = ReplyRows::kTransmitterInfo;
        sendToPort(transmitterInfoFrame());
    }
    if (opened) {
        m_readingRetry->tryStarted();
        return;
    }
    if (!m_port)
        return;
    reportPortOpenFailure(*m_port);
    readingFailed(QStringLiteral("its port could not be opened"), TxReadingWait::transmitter);
}

void TessalineHomeScreenViewController::reportPortOpenFailure(const TransmitterPort& port)
{
    const QString advice = portOpenAdvice(port.openFailure());
    if (advice.isEmpty() || m_portFailureShown)
        return;
    m_portFailureShown = true;
    addAlertView(this, QStringLiteral("Notification"), std::nullopt, advice, true);
    // Nothing can be read from this transmitter until the user has mended it: the screens
    // stop waiting for it now rather than after the connecting count.
    Notifications::postStopTransmitterConnectingButton(true);
    Notifications::post(Notifications::TransmitterConnectionFailed);
}

namespace {

QString ruleInstallSteps()
{
    return TessalineHomeScreenViewController::tr(
        "Install the transmitter rule 70-tessaline-transmitter.rules that comes with Tessaline Upgrade "
        "(in packaging/linux):\n"
        "    sudo install -m 0644 70-tessaline-transmitter.rules /etc/udev/rules.d/\n"
        "    sudo udevadm control --reload\n"
        "    sudo udevadm trigger\n"
        "then unplug the transmitter and plug it in again.");
}

} // namespace

QString TessalineHomeScreenViewController::portOpenAdvice(const TransmitterPort::OpenFailure& failure)
{
    using Kind = TransmitterPort::OpenFailure::Kind;
    switch (failure.kind) {
    case Kind::Missing:
        // The unplug is on its way; the port watch reports it.
        return {};
    case Kind::NoPermission: {
        QString advice = tr("Tessaline Upgrade is not allowed to use the transmitter's port %1.").arg(failure.device)
                         + QStringLiteral("\n\n") + ruleInstallSteps();
        // Joining the group that owns the port also works, unless that is root's own.
        if (!failure.group.isEmpty() && failure.group != QLatin1String("root"))
            advice += QStringLiteral("\n\n")
                      + tr("Or join the group \"%1\", which owns the port (sudo usermod -aG %1 $USER), then sign out "
                           "of the computer and sign in again.")
                            .arg(failure.group);
        return advice;
    }
    case Kind::Busy:
        return tr("The transmitter's port %1 is in use by another program (%2), so Tessaline Upgrade cannot talk "
                  "to the transmitter. Close that program.")
                   .arg(failure.device,
                        failure.holder.isEmpty() ? tr("perhaps ModemManager, which takes new serial ports for modems")
                                                 : failure.holder)
               + QStringLiteral("\n\n")
               + tr("ModemManager leaves the transmitter alone once its rule is in place.") + QLatin1Char(' ')
               + ruleInstallSteps();
    case Kind::Other:
        break;
    }
    return tr("The transmitter's port %1 cannot be opened: %2.\n\nUnplug the transmitter, plug it in again and "
              "try once more.")
        .arg(failure.device.isEmpty() ? tr("(unknown)") : failure.device, failure.detail);
}

bool TessalineHomeScreenViewController::concernsCurrentTransmitter(const Notification& notification) const
{
    // A post without ports is the link's own simulated unplug: it always counts.
    if (!SerialPortMonitor::namesPorts(notification))
        return true;
    const TransmitterPortFilter filter = TransmitterPorts::filter();
    bool transmitterGone = false;
    for (const SerialPortEntry& port : SerialPortMonitor::portsIn(notification)) {
        if (!filter.matches(port))
            continue;
        if (m_port && port.name == m_port->portName())
            return true;
        transmitterGone = true;
    }
    // Another transmitter leaving does not take the identity of the one in use with it.
    return transmitterGone && !m_port;
}

void TessalineHomeScreenViewController::serialPortConnected(const Notification& notification)
{
    TU_TRACE("serialPortConnected(notification:)");
    // A port that is not a transmitter (a mouse, a phone) changes nothing; the simulated
    // re-plug the link posts itself always counts.
    const bool simulated = g_TxRebootedByZeroZeroA;
    if (!simulated && !TransmitterPorts::concernsTransmitter(notification))
        return;
    logMessage(QStringLiteral("7000015"));
    // A real arrival starts the count of restarts and the port's failure report afresh; the
    // link's own re-plugs (no ports named) go on counting.
    if (SerialPortMonitor::namesPorts(notification)) {
        m_identityRestarts = 0;
        m_portFailureShown = false;
        m_notIdentifiedShown = false;
        m_readingRetry->reset();
        m_longWaitSaid = false;
        writtenTransmitterBack();
    }
    g_showTxReconnectCountDown = true;
    g_TxIsPhysicallyConnectedToUsb = true;
    g_dfuInProgress = false;
    g_dfuExitCommandSentStartTime = 0;
    g_TxRebootedByZeroZeroA = false;
    if (g_internet)
        getTransmitterInfo();
}

void TessalineHomeScreenViewController::serialPortDisconnected(const Notification& notification)
{
    TU_TRACE("serialPortDisconnected(notification:)");
    if (g_TxRebootedByZeroZeroA)
        return;
    if (!concernsCurrentTransmitter(notification))
        return;
    g_TxIsPhysicallyConnectedToUsb = false;
    g_txReconnectCountDownSeconds = kReconnectCountDownSeconds;
    g_TxIsActive = false;
    releasePort();
    // The version read of a transmitter that has gone can never end: left armed, its watchdog
    // would re-plug (or give up on) whatever comes next, and use up the sign-in's retries.
    g_zeroZeroAStartTime = 0;
    m_readingRetry->reset();
    m_longWaitSaid = false;
    g_txReadingWaitsFor = TxReadingWait::none;
    // Leaving for DFU mode, or coming and going while it takes its firmware, is the
    // flashing's own business; its checks judge the run. The probe leaves in the log what the
    // programmer tool sees of the transmitter at that moment. Once its download is complete it
    // is a written transmitter, whenever it leaves.
    const bool written = m_upgradeRunActive && (m_runWritten || m_downloadComplete);
    if (!written && (g_dfuInProgress || writeIsProtected())) {
        // What was read before the write does not describe what comes back from it: nothing
        // shows it until the transmitter is read again (the run keeps its own copies).
        g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
        Helper::isDeviceInDfuModeAndConnected(this, {});
        return;
    }
    // The firmware was written: whatever the transmitter does now, the run says no more than it
    // knows. It reads the transmitter again when it is back, and a written transmitter not read
    // back within the run's limits is told as written, not confirmed.
    if (written) {
        writtenTransmitterLeft(QStringLiteral("its port went away"));
        NotificationCenter::defaultCenter().post(QStringLiteral("SerialPortConnectedDisconnected"), false);
        return;
    }
    if (!g_upgradeInProgress) {
        g_disconnectedInDfuMode = true;
        g_showTxReconnectCountDown = false;
    }
    g_deviceIDFromTx.reset();
    g_fullVersionFromTx.reset();
    g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
    if (g_upgradeInProgress)
        Notifications::post(QStringLiteral("firmwareUpgradeFailed"));
    NotificationCenter::defaultCenter().post(QStringLiteral("SerialPortConnectedDisconnected"), false);
}

void TessalineHomeScreenViewController::checkTxConnectionAndUpdateStatus()
{
    g_TxIsPhysicallyConnectedToUsb = !TransmitterPorts::present().isEmpty();
    Logger::log(g_TxIsPhysicallyConnectedToUsb ? QStringLiteral("Transmitter port found")
                                               : QStringLiteral("Transmitter port not found"));
}

#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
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
    for (const char byte : bytes)
        byteArray.append(quint8(byte));
    lastdatareceivedon = Clock::monotonicSeconds();
}

void TessalineHomeScreenViewController::releasePort()
{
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
    // Bytes a released port left (a run's last answers before the transmitter went into DFU
    // mode) answer nothing sent on the new one; the tick would hand them on as its identity.
    byteArray.clear();
    // Every transmitter port is asked in turn; the last one stays the current port.
    const SerialPortEntries ports = TransmitterPorts::present();
    for (const SerialPortEntry& location : ports) {
        setPort(std::make_unique<SerialTransmitterPort>(location.location, location.name));
        if (!m_port->open()) {
            Logger::log(QStringLiteral("Transmitter port %1 could not be opened: %2")
                            .arg(location.name, m_port->errorString()));
            continue;
        }
        g_cmdName = ReplyRows::kTransmitterInfo;
        sendToPort(transmitterInfoFrame());
    }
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
    if (!simulated)
        m_identityRestarts = 0;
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
    // Leaving for DFU mode is the flashing's own business; its checks judge the run.
    if (g_dfuInProgress)
        return;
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

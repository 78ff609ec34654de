#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/Clock.h"
#include "platform/SerialTransmitterPort.h"

namespace {
TessalineHomeScreenViewController::PortLister& portLister()
{
    static TessalineHomeScreenViewController::PortLister lister;
    return lister;
}

QList<TessalineHomeScreenViewController::PortLocation> transmitterPorts()
{
    return portLister() ? portLister()() : QList<TessalineHomeScreenViewController::PortLocation>{};
}
} // namespace

void TessalineHomeScreenViewController::setPortLister(PortLister lister)
{
    portLister() = std::move(lister);
}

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
    if (transmitterPorts().isEmpty())
        return;
    g_TxIsPhysicallyConnectedToUsb = true;
    getTransmitterInfo();
}

void TessalineHomeScreenViewController::getTransmitterInfo()
{
    TU_TRACE("getTransmitterInfo()");
    releasePort();
    // Every transmitter port is asked in turn; the last one stays the current port.
    for (const PortLocation& location : transmitterPorts()) {
        setPort(std::make_unique<SerialTransmitterPort>(location.path, location.name));
        if (!m_port->open()) {
            Logger::log(QStringLiteral("Transmitter port %1 could not be opened: %2")
                            .arg(location.name, m_port->errorString()));
            continue;
        }
        g_cmdName = ReplyRows::kTransmitterInfo;
        sendToPort(transmitterInfoFrame());
    }
}

void TessalineHomeScreenViewController::serialPortConnected(const Notification&)
{
    TU_TRACE("serialPortConnected(notification:)");
    logMessage(QStringLiteral("7000015"));
    // A port that is not a transmitter (a mouse, a phone) changes nothing; the simulated
    // re-plug the link posts itself always counts.
    const bool simulated = g_TxRebootedByZeroZeroA;
    if (!simulated && transmitterPorts().isEmpty())
        return;
    m_identityRestarts = simulated ? m_identityRestarts : 0;
    g_TxIsPhysicallyConnectedToUsb = true;
    g_dfuInProgress = false;
    g_dfuExitCommandSentStartTime = 0;
    g_TxRebootedByZeroZeroA = false;
    if (g_internet)
        getTransmitterInfo();
}

void TessalineHomeScreenViewController::serialPortDisconnected(const Notification&)
{
    TU_TRACE("serialPortDisconnected(notification:)");
    if (g_TxRebootedByZeroZeroA)
        return;
    // Only the transmitter's own going away clears its identity.
    if (m_port && !transmitterPorts().isEmpty()) {
        bool stillThere = false;
        for (const PortLocation& location : transmitterPorts())
            stillThere = stillThere || location.name == m_port->portName();
        if (stillThere)
            return;
    }
    g_TxIsPhysicallyConnectedToUsb = false;
    g_TxIsActive = false;
    releasePort();
    if (g_dfuInProgress)
        return;
    if (!g_upgradeInProgress)
        g_disconnectedInDfuMode = true;
    g_deviceIDFromTx.reset();
    g_fullVersionFromTx.reset();
    g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
    if (g_upgradeInProgress)
        Notifications::post(QStringLiteral("firmwareUpgradeFailed"));
    NotificationCenter::defaultCenter().post(QStringLiteral("SerialPortConnectedDisconnected"), false);
}

void TessalineHomeScreenViewController::checkTxConnectionAndUpdateStatus()
{
    g_TxIsPhysicallyConnectedToUsb = !transmitterPorts().isEmpty();
    StandardOutput::printLine(g_TxIsPhysicallyConnectedToUsb ? QStringLiteral("port found")
                                                             : QStringLiteral("port not found"));
}

#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/Clock.h"
#include "platform/Crc16.h"
#include "TUHelpers/TransmitterPorts.h"
#include "platform/SerialTransmitterPort.h"

// The start-up's early look at the transmitter: its port is opened and asked for its
// identity while the user signs in. Nothing here reads the answer; the home screen asks
// again once it has the window, so the port is let go at the hand-over.

void TessalineLoginViewController::getTxIdAndFirmWareVersionFromUsbTx()
{
    TU_TRACE("getTxIdAndFirmWareVersionFromUsbTx()");
    releaseTransmitterPort();
    const bool found = !TransmitterPorts::present().isEmpty();
    StandardOutput::printLine(found ? QStringLiteral("port found") : QStringLiteral("port not found"));
    if (found)
        getTransmitterInfo();
}

void TessalineLoginViewController::getTransmitterInfo()
{
    TU_TRACE("getTransmitterInfo()");
    releaseTransmitterPort();
    // The same ports the home screen takes for the transmitter's (the USB id setting).
    for (const SerialPortEntry& entry : TransmitterPorts::present()) {
        releaseTransmitterPort();
        auto* port = new SerialTransmitterPort(entry.location, entry.name, this);
        serialPort = port;
        connect(port, &TransmitterPort::bytesReceived, this, [this](const QByteArray& bytes) {
            StandardOutput::printLine(QStringLiteral("data received"));
            for (const char byte : bytes)
                byteArray.append(quint8(byte));
            lastdatareceivedon = double(Clock::monotonicMilliseconds()) / 1000.0;
        });
        // An identity request that cannot go out changes nothing: the home screen asks again.
        if (!port->open()) {
            Logger::log(QStringLiteral("getTransmitterInfo(): ") + port->errorString());
            continue;
        }
        g_cmdName = QStringLiteral("GetTransmitterInfo");
        port->write(makeFixedFrame(QByteArray::fromHex("010001")));
    }
}

void TessalineLoginViewController::releaseTransmitterPort()
{
    if (!serialPort)
        return;
    serialPort->close();
    serialPort->deleteLater();
    serialPort = nullptr;
}

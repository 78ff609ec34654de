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
            const bool hadRoom = byteArray.size() < TransmitterPort::kMostReplyBytes;
            const qsizetype dropped = TransmitterPort::appendWithinBound(byteArray, bytes);
            if (dropped < bytes.size())
                StandardOutput::printLine(QStringLiteral("data received"));
            // Nothing reads these bytes; a device that sends without end must not fill the memory.
            if (dropped > 0 && hadRoom)
                Logger::log(QStringLiteral("getTransmitterInfo(): more than %1 bytes came from the transmitter; what "
                                           "comes beyond them is dropped")
                                .arg(TransmitterPort::kMostReplyBytes));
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
    // What the port brought goes with it: nobody reads it after the hand-over.
    byteArray = QList<qint64>();
    if (!serialPort)
        return;
    serialPort->close();
    serialPort->deleteLater();
    serialPort = nullptr;
}

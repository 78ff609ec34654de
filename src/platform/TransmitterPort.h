#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// What the transmitter link needs of the serial port a transmitter shows up as. The app
// uses a real serial device (SerialTransmitterPort, which also serves the simulator's
// pseudo-terminal); tests put an in-process stand-in in its place.
//
// Everything happens on the GUI thread and nothing blocks: bytes written are queued and
// leave from the event loop, bytes received arrive through bytesReceived().
class TransmitterPort : public QObject
{
    Q_OBJECT
public:
    enum class Error {
        OpenFailed, // missing, busy, not permitted, not a serial device
        Lost,       // the open port stopped working: unplugged, its other end closed, an I/O error
    };
    Q_ENUM(Error)

    using QObject::QObject;

    // The name the port is listed under ("ttyACM0", "tty.usbmodem14101"); the transmitter
    // link recognises a transmitter by it.
    virtual QString portName() const = 0;

    // Opens for reading and writing with the line's defaults and DTR raised (a CDC-ACM
    // device sends nothing until the host raises it). Opening an open port does nothing
    // and succeeds. On failure: false, and errorOccurred(OpenFailed).
    virtual bool open() = 0;
    virtual bool isOpen() const = 0;
    // Queues all of the bytes; false when the port is not open or refuses them.
    virtual bool write(const QByteArray& bytes) = 0;
    // Closes the port; bytes not yet sent are dropped. Nothing is signalled.
    virtual void close() = 0;
    // Why the last operation failed.
    virtual QString errorString() const = 0;

signals:
    // Bytes that came in, in arrival order, as soon as they are read.
    void bytesReceived(const QByteArray& bytes);
    // After Error::Lost the port has closed itself; open() may be tried again.
    void errorOccurred(TransmitterPort::Error error, const QString& description);
};

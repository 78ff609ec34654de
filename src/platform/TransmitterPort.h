#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <algorithm>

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

    // Why an open failed, as far as the system tells: the user can mend the first two.
    struct OpenFailure
    {
        enum class Kind {
            Missing,      // the device is gone
            NoPermission, // the user may not read and write it
            Busy,         // another program holds it
            Other,
        };
        Kind kind = Kind::Other;
        QString device; // the device node the port leads to ("/dev/ttyACM0")
        QString group;  // NoPermission: the group that owns the device
        QString holder; // Busy: the program that holds it ("ModemManager (pid 812)"), when found
        QString detail; // the system's own words
    };

    // A transmitter's reply is a few dozen bytes. Whoever gathers what a port delivers keeps at
    // most this many bytes, so that a device that sends without end cannot fill the memory.
    static constexpr qsizetype kMostReplyBytes = 1024;

    // Appends each byte's value to `buffer` while it holds fewer than kMostReplyBytes; returns
    // how many bytes did not fit and were dropped.
    template <typename List>
    static qsizetype appendWithinBound(List& buffer, QByteArrayView bytes)
    {
        const qsizetype taken = std::clamp<qsizetype>(kMostReplyBytes - buffer.size(), 0, bytes.size());
        buffer.reserve(buffer.size() + taken);
        for (qsizetype i = 0; i < taken; ++i)
            buffer.append(quint8(bytes[i]));
        return bytes.size() - taken;
    }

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
    // Why the last open failed (Kind::Other with no device before any failure).
    const OpenFailure& openFailure() const { return m_openFailure; }

protected:
    OpenFailure m_openFailure;

signals:
    // Bytes that came in, in arrival order, as soon as they are read.
    void bytesReceived(const QByteArray& bytes);
    // After Error::Lost the port has closed itself; open() may be tried again.
    void errorOccurred(TransmitterPort::Error error, const QString& description);
};

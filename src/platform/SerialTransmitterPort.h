#pragma once

#include "platform/TransmitterPort.h"

class QSerialPort;

// A transmitter port on a serial device: a USB CDC-ACM port ("ttyACM0", "/dev/ttyACM0") or
// any device path, such as a link to the simulator's pseudo-terminal. No line settings are
// made beyond the serial library's defaults; a USB CDC-ACM device ignores them anyway.
class SerialTransmitterPort : public TransmitterPort
{
    Q_OBJECT
public:
    // `location` is a port name or a device path; `name` is the name it is listed under,
    // by default the last part of the location.
    explicit SerialTransmitterPort(const QString& location, const QString& name = {}, QObject* parent = nullptr);
    ~SerialTransmitterPort() override;

    QString portName() const override { return m_name; }
    QString location() const { return m_location; }
    bool open() override;
    bool isOpen() const override;
    bool write(const QByteArray& bytes) override;
    void close() override;
    QString errorString() const override { return m_errorString; }

    // What a failed open of `location` means: the serial library's error (a
    // QSerialPort::SerialPortError) and its words, weighed against the device itself. The
    // library reports a device the user may not open and one that another program holds
    // alike; the device's access rights tell them apart.
    static OpenFailure describeOpenFailure(const QString& location, int serialError, const QString& detail);
    // The program that holds the device open ("ModemManager (pid 812)"), from the serial
    // library's lock file of `location` or the open files of the processes this user may
    // look into; empty when none is found.
    static QString deviceHolder(const QString& location, const QString& device);

private:
    void onSerialError(int error);
    void fail(Error kind, const QString& description);

    QString m_location;
    QString m_name;
    QSerialPort* m_port = nullptr;
    QString m_errorString;
    bool m_opening = false;
};

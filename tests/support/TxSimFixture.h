#pragma once

#include "TxSim.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QTemporaryDir>

#include <memory>

// A simulated transmitter plugged in on a pseudo-terminal, its port linked into a
// temporary folder (the folder TESSALINE_SERIAL_DIR names for the app). `ok()` is false,
// and `error()` says why, when it could not start.
class TxSimFixture
{
public:
    TxSimFixture();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString serialDir() const { return m_dir.path(); }
    txsim::TxSim& sim() { return *m_sim; }
    txsim::TxSim* operator->() { return m_sim.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<txsim::TxSim> m_sim;
    QString m_error;
};

// The host's end of a serial port, as the app opens it (QSerialPort, no line settings):
// gathers every byte that arrives and notes how many deliveries brought them and which
// error ended the port.
class PortProbe : public QObject
{
    Q_OBJECT
public:
    explicit PortProbe(QObject* parent = nullptr);
    bool open(const QString& path);  // false, with errorText(), when the port cannot be opened
    void close() { m_port.close(); }
    bool write(const QByteArray& bytes);
    QString errorText() const { return m_port.errorString(); }

    QByteArray received;
    int deliveries = 0;
    QSerialPort::SerialPortError error = QSerialPort::NoError;  // the first error after opening

private:
    QSerialPort m_port;
};

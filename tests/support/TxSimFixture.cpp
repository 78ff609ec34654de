#include "TxSimFixture.h"

#include "ClockHold.h"

#include <QCoreApplication>

TxSimFixture::TxSimFixture()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // QSerialPort locks a port by its base name in a folder every process shares, so each
    // fixture takes a name of its own: tests running side by side must not meet there.
    static int made = 0;
    const QString name = QStringLiteral("usbmodem%1n%2").arg(QCoreApplication::applicationPid()).arg(++made);
    m_sim = std::make_unique<txsim::TxSim>(m_dir.path(), name);
    // Short enough that no test waits noticeably.
    m_sim->setDfuUnplugDelay(20);
    ClockHold::watch(*m_sim);
    m_sim->plugIn(&m_error);
}

PortProbe::PortProbe(QObject* parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port.readAll();
        if (bytes.isEmpty())
            return;
        received += bytes;
        ++deliveries;
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError what) {
        if (what != QSerialPort::NoError && error == QSerialPort::NoError)
            error = what;
    });
}

bool PortProbe::open(const QString& path)
{
    m_port.setPortName(path);
    received.clear();
    deliveries = 0;
    const bool opened = m_port.open(QIODevice::ReadWrite);
    error = QSerialPort::NoError;
    return opened;
}

bool PortProbe::write(const QByteArray& bytes)
{
    return m_port.write(bytes) == bytes.size() && m_port.flush();
}

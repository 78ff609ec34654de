#include "platform/SerialTransmitterPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <utility>

#include <unistd.h>

SerialTransmitterPort::SerialTransmitterPort(const QString& location, const QString& name, QObject* parent)
    : TransmitterPort(parent)
    , m_location(location)
    , m_name(!name.isEmpty() ? name : QFileInfo(location).fileName())
{
}

SerialTransmitterPort::~SerialTransmitterPort()
{
    close();
}

bool SerialTransmitterPort::open()
{
    if (isOpen())
        return true;
    m_port = new QSerialPort(m_location, this);
    connect(m_port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onSerialError(int(error)); });
    connect(m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port->readAll();
        if (!bytes.isEmpty())
            emit bytesReceived(bytes);
    });
    m_opening = true;
    const bool opened = m_port->open(QIODevice::ReadWrite);
    // A pseudo-terminal has no modem lines; only a real device raises DTR.
    if (opened && !m_port->setDataTerminalReady(true))
        m_port->clearError();
    m_opening = false;
    if (!opened) {
        const QString why = m_port->errorString();
        m_openFailure = describeOpenFailure(m_location, int(m_port->error()), why);
        m_port->deleteLater();
        m_port = nullptr;
        fail(Error::OpenFailed, QStringLiteral("%1: %2").arg(m_location, why));
        return false;
    }
    m_errorString.clear();
    return true;
}

TransmitterPort::OpenFailure SerialTransmitterPort::describeOpenFailure(const QString& location, int serialError,
                                                                        const QString& detail)
{
    OpenFailure failure;
    failure.detail = detail;
    failure.device = QFileInfo(location).canonicalFilePath();
    if (failure.device.isEmpty() || serialError == QSerialPort::DeviceNotFoundError) {
        failure.kind = OpenFailure::Kind::Missing;
        if (failure.device.isEmpty())
            failure.device = location;
        return failure;
    }
    if (serialError != QSerialPort::PermissionError)
        return failure;
    if (::access(QFile::encodeName(failure.device).constData(), R_OK | W_OK) != 0) {
        failure.kind = OpenFailure::Kind::NoPermission;
        failure.group = QFileInfo(failure.device).group();
        return failure;
    }
    // Allowed, and still refused: the device is taken (held exclusively, or locked).
    failure.kind = OpenFailure::Kind::Busy;
    failure.holder = deviceHolder(location, failure.device);
    return failure;
}

namespace {

QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    return name.isEmpty() ? QString() : QStringLiteral("%1 (pid %2)").arg(name).arg(pid);
}

} // namespace

QString SerialTransmitterPort::deviceHolder(const QString& location, const QString& device)
{
    // The serial library's lock: "LCK.." and the port's path with "/" as "_", holding the pid.
    QString lockName = QStringLiteral("LCK..") + location;
    lockName.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* folder : {"/var/lock", "/run/lock", "/tmp"}) {
        QFile lock(QDir(QString::fromLatin1(folder)).filePath(lockName));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const qint64 pid = lock.readLine().trimmed().toLongLong(&ok);
        if (ok && pid > 0)
            if (const QString holder = programOf(pid); !holder.isEmpty())
                return holder;
    }
    // Otherwise whoever has the device open, among the processes this user may look into.
    const QByteArray target = QFile::encodeName(device);
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : processes) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (QFile::encodeName(QFile::symLinkTarget(fdFolder + QLatin1Char('/') + fd)) == target)
                return programOf(pid);
        }
    }
    return {};
}

bool SerialTransmitterPort::isOpen() const
{
    return m_port && m_port->isOpen();
}

bool SerialTransmitterPort::write(const QByteArray& bytes)
{
    if (!isOpen()) {
        m_errorString = QStringLiteral("%1 is not open").arg(m_name);
        return false;
    }
    if (m_port->write(bytes) != bytes.size()) {
        m_errorString = m_port->errorString();
        return false;
    }
    // Hands the frame to the device now, as far as it takes it without waiting: a port
    // released right after a write (the identity request goes to every transmitter port in
    // turn) must not drop the frame still queued in the library.
    m_port->flush();
    return true;
}

void SerialTransmitterPort::close()
{
    if (!m_port)
        return;
    QSerialPort* port = std::exchange(m_port, nullptr);
    port->disconnect(this);
    port->close();
    // Not deleted at once: close() may be called from inside one of the port's own signals.
    port->deleteLater();
}

void SerialTransmitterPort::onSerialError(int error)
{
    switch (QSerialPort::SerialPortError(error)) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError: // only the waitFor... calls, which the app never makes
        return;
    case QSerialPort::UnsupportedOperationError:
        // A setting the device cannot take (a pseudo-terminal has no DTR); the port still works.
        if (m_port)
            m_port->clearError();
        return;
    default:
        break;
    }
    if (m_opening || !m_port)
        return; // open() reports its own failure
    // A read or write error leaves the device unusable: a pseudo-terminal whose other end
    // closed reports end of file again and again, a removed USB device an I/O error.
    const QString what = error == QSerialPort::ResourceError ? QStringLiteral("the device went away")
                         : error == QSerialPort::WriteError  ? QStringLiteral("writing failed")
                         : error == QSerialPort::ReadError   ? QStringLiteral("reading failed")
                                                             : QStringLiteral("the port failed");
    const QString detail = m_port->errorString();
    close();
    fail(Error::Lost, QStringLiteral("%1: %2 (%3)").arg(m_name, what, detail));
}

void SerialTransmitterPort::fail(Error kind, const QString& description)
{
    m_errorString = description;
    emit errorOccurred(kind, description);
}

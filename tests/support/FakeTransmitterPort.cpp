/*
 * Fakes the port's side of a serial line: opens succeed unless a refusal is set, writes are kept
 * only while open, pushed bytes reach listeners only while open, and unplugging closes the port
 * and reports it lost.
 */
#include "FakeTransmitterPort.h"

FakeTransmitterPort::FakeTransmitterPort(const QString& name, QObject* parent)
    : TransmitterPort(parent)
    , m_name(name)
{
}

bool FakeTransmitterPort::open()
{
    if (m_open)
        return true;
    // A set refusal makes every open fail and emit OpenFailed, leaving openCount and DTR
    // unchanged.
    if (!m_refusal.isEmpty()) {
        m_errorString = m_name + QStringLiteral(": ") + m_refusal;
        emit errorOccurred(Error::OpenFailed, m_errorString);
        return false;
    }
    m_open = true;
    dataTerminalReady = true;
    ++openCount;
    return true;
}

bool FakeTransmitterPort::write(const QByteArray& bytes)
{
    if (!m_open) {
        m_errorString = m_name + QStringLiteral(" is not open");
        return false;
    }
    written << bytes;
    return true;
}

void FakeTransmitterPort::push(const QByteArray& bytes)
{
    if (m_open && !bytes.isEmpty())
        emit bytesReceived(bytes);
}

void FakeTransmitterPort::unplug()
{
    // Unplugging a closed port reports nothing, so a second unplug emits no second Lost.
    if (!m_open)
        return;
    m_open = false;
    dataTerminalReady = false;
    m_errorString = m_name + QStringLiteral(": the device went away");
    emit errorOccurred(Error::Lost, m_errorString);
}

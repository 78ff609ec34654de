#pragma once

#include "platform/TransmitterPort.h"

#include <QList>

// A transmitter port inside the test: it keeps every write and hands the code under test
// whatever bytes the test pushes, at once, as if the event loop had just read them.
class FakeTransmitterPort : public TransmitterPort
{
    Q_OBJECT
public:
    explicit FakeTransmitterPort(const QString& name, QObject* parent = nullptr);

    QString portName() const override { return m_name; }
    bool open() override;
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray& bytes) override;
    void close() override { m_open = false; }
    QString errorString() const override { return m_errorString; }

    // Test side. Every write made while open, in order.
    QList<QByteArray> written;
    // How often the port was opened, and whether DTR was raised the last time.
    int openCount = 0;
    bool dataTerminalReady = false;

    // The next opens fail with this text (empty: they succeed).
    void refuseOpen(const QString& why) { m_refusal = why; }
    // Bytes from the transmitter; dropped, as on a real line, while the port is closed.
    void push(const QByteArray& bytes);
    // The cable is pulled: the port closes and reports Error::Lost.
    void unplug();

private:
    QString m_name;
    QString m_refusal;
    QString m_errorString;
    bool m_open = false;
};

#pragma once

#include <QString>

// The names under which the serial-port layer announces that ports appeared or went away.
// Screens observe them without an object filter; the transmitter link also posts them
// itself to make every observer treat the transmitter as unplugged and plugged in again.
namespace SerialPortNotifications {
inline const QString portsConnected = QStringLiteral("SerialPortsWereConnectedNotification");
inline const QString portsDisconnected = QStringLiteral("SerialPortsWereDisconnectedNotification");
} // namespace SerialPortNotifications

#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

#include <ctime>

// One serial port as the port list shows it. Taking the list opens nothing and reads or
// writes no port: it only asks the system which devices exist.
struct SerialPortEntry
{
    // The name it is listed under: the system's port name ("ttyACM0") or, for a link in
    // the serial folder, the link's name ("usbmodem4711").
    QString name;
    // What to open: the device path ("/dev/ttyACM0") or the link's path.
    QString location;
    // The USB vendor and product of the device, when the system knows them.
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
    // Which device node stands behind the entry (node and, for a link, the link itself).
    // A device unplugged and plugged in again between two looks at the list comes back as
    // a new node, so the list changes although its names do not.
    QString deviceKey;

    bool operator==(const SerialPortEntry& other) const
    {
        return name == other.name && location == other.location && deviceKey == other.deviceKey;
    }
};
Q_DECLARE_METATYPE(SerialPortEntry)

using SerialPortEntries = QList<SerialPortEntry>;

// The serial device nodes of a folder (/dev), by name and node. Listing and looking at some
// hundred tty nodes every second is most of what an idle app does; a node comes or goes only
// with a change of the folder's modification time, so the nodes are looked at again only
// then. A time less than kSettledSeconds old may yet be shared by a change to come within the
// same tick of the file system's coarse clock: the nodes are looked at while it is.
class DeviceNodeStamp
{
public:
    static constexpr int kSettledSeconds = 2;
    QString of(const QString& folder);

private:
    QString m_folder;
    QString m_stamp;
    timespec m_time{-1, 0};
};

namespace SerialPortList {
// The environment variable naming a folder of links to serial devices (the transmitter
// simulator links its pseudo-terminal there). Each link whose target is a character
// device is a port named after the link; anything else in the folder is passed over.
inline constexpr const char* kSerialDirVariable = "TESSALINE_SERIAL_DIR";

// The system's serial ports (by name), then the links of the serial folder (by name):
// the same ports always come in the same order.
SerialPortEntries available();
SerialPortEntries systemPorts();
SerialPortEntries linksIn(const QString& folder);

// A cheap token of what the port list could hold: the serial device nodes in /dev (looked at
// again only after the folder changed, DeviceNodeStamp) and the links of the serial folder,
// each by name and node (no open, no look into sysfs). While it stays the same the list has
// not changed, so a watch need not take the list, whose system part reads thousands of sysfs
// files.
QString changeStamp();
} // namespace SerialPortList

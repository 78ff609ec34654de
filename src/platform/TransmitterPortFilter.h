#pragma once

#include "platform/SerialPortList.h"

#include <QString>

#include <optional>

class UserDefaults;

struct UsbId
{
    quint16 vendorId = 0;
    quint16 productId = 0;
    bool operator==(const UsbId&) const = default;
};

// Which ports are the transmitter's. A port whose name holds "usbmodem" (case-sensitive)
// always is: that is how the transmitter is named where it is named at all, and how the
// simulator names its links. A USB CDC-ACM port ("ttyACM0") is one too, unless the filter
// is narrowed to one USB vendor and product: then only an ACM port the system reports with
// exactly that id is. Nothing else (mouse, phone, built-in serial line) ever is.
//
// The id lives in the defaults suite under kUsbIdSetting, as "VVVV:PPPP" in hexadecimal.
// Not set: kDefaultUsbId, the transmitter's own id (the udev rule in packaging/linux uses
// the same). Set to "" or "any": every ACM port. Anything else cannot be read; the
// default is used then and the caller is told why.
class TransmitterPortFilter
{
public:
    static constexpr const char* kUsbIdSetting = "transmitterUsbId";
    static constexpr const char* kDefaultUsbId = "0483:5740";

    TransmitterPortFilter() = default; // every ACM port
    explicit TransmitterPortFilter(std::optional<UsbId> usbId) : m_usbId(usbId) {}

    // "0483:5740" (four hexadecimal digits on each side, either case); none otherwise.
    static std::optional<UsbId> parseUsbId(const QString& text);
    // The filter the setting asks for; `problem` gets a line for the log when the setting
    // could not be read.
    static TransmitterPortFilter fromSetting(const std::optional<QString>& setting, QString* problem = nullptr);
    static TransmitterPortFilter fromDefaults(const UserDefaults& defaults, QString* problem = nullptr);

    std::optional<UsbId> usbId() const { return m_usbId; }
    bool matches(const SerialPortEntry& port) const;
    bool matchesAny(const SerialPortEntries& ports) const;

private:
    std::optional<UsbId> m_usbId;
};

/*
 * Turns the USB id setting into a filter and decides which listed serial ports belong to the
 * transmitter. fromDefaults reads the stored string and hands it to fromSetting, which trims it
 * and picks one of three outcomes: unset gives the default id, empty or "any" gives no id, and
 * readable "VVVV:PPPP" gives that id. Unreadable text falls back to the default and reports why.
 * matches checks the port name first and compares the id only for ttyACM ports.
 */
#include "platform/TransmitterPortFilter.h"

#include "platform/UserDefaults.h"

#include <QRegularExpression>

#include <algorithm>

std::optional<UsbId> TransmitterPortFilter::parseUsbId(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Both toUInt calls always succeed, because the pattern admits exactly four hex digits per
    // side: "0483:5740" gives vendor 0x0483 and product 0x5740.
    return UsbId{quint16(match.captured(1).toUInt(nullptr, 16)), quint16(match.captured(2).toUInt(nullptr, 16))};
}

TransmitterPortFilter TransmitterPortFilter::fromSetting(const std::optional<QString>& setting, QString* problem)
{
    // The default goes through the same parser as user text, so kDefaultUsbId must itself keep the
    // VVVV:PPPP form.
    const TransmitterPortFilter fallback(parseUsbId(QString::fromLatin1(kDefaultUsbId)));
    if (!setting)
        return fallback;
    const QString text = setting->trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("any"), Qt::CaseInsensitive) == 0)
        return TransmitterPortFilter();
    if (const auto id = parseUsbId(text))
        return TransmitterPortFilter(id);
    if (problem) {
        // The value is the user's own configuration, not a secret; it is quoted cut short
        // so that a stray long text cannot flood the log.
        *problem = QStringLiteral("The setting %1 (\"%2\") is not VVVV:PPPP; using %3")
                       .arg(QLatin1String(kUsbIdSetting), text.left(32), QLatin1String(kDefaultUsbId));
    }
    return fallback;
}

TransmitterPortFilter TransmitterPortFilter::fromDefaults(const UserDefaults& defaults, QString* problem)
{
    return fromSetting(defaults.string(QString::fromLatin1(kUsbIdSetting)), problem);
}

bool TransmitterPortFilter::matches(const SerialPortEntry& port) const
{
    // This test runs before the ACM pattern and the id check, so a narrowed id never excludes a
    // "usbmodem" port.
    if (port.name.contains(QLatin1String("usbmodem")))
        return true;
    static const QRegularExpression acm(QStringLiteral("^ttyACM[0-9]+$"));
    if (!acm.match(port.name).hasMatch())
        return false;
    if (!m_usbId)
        return true;
    return port.vendorId == m_usbId->vendorId && port.productId == m_usbId->productId;
}

bool TransmitterPortFilter::matchesAny(const SerialPortEntries& ports) const
{
    return std::any_of(ports.begin(), ports.end(), [this](const SerialPortEntry& p) { return matches(p); });
}

/*
 * Scans each subfolder of the power-supply folder and keeps those that are present batteries
 * powering the system. Each one's charge comes from the first source that reads well: capacity,
 * then the energy ratio, then the charge ratio. A file that cannot be opened or parsed counts as
 * absent.
 */
#include "platform/Battery.h"

#include <QDir>
#include <QFile>

namespace {

QString g_folder = QStringLiteral("/sys/class/power_supply");

std::optional<QString> readValue(const QString& entry, const char* name)
{
    QFile file(entry + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 256 bytes are read, and trimming drops trailing whitespace such as a newline.
    return QString::fromUtf8(file.read(256)).trimmed();
}

std::optional<qint64> readNumber(const QString& entry, const char* name)
{
    const auto text = readValue(entry, name);
    bool ok = false;
    const qint64 value = text ? text->toLongLong(&ok) : 0;
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<int> percent(const QString& entry, const char* now, const char* full)
{
    const auto n = readNumber(entry, now);
    const auto f = readNumber(entry, full);
    if (!n || !f || *f <= 0 || *n < 0)
        return std::nullopt;
    // Example: now 45000 and full 50000 give 90; a now above full is capped at 100.
    return int(std::min<qint64>(*n * 100 / *f, 100));
}

std::optional<int> capacityOf(const QString& entry)
{
    // A capacity outside 0–100 is ignored, and the ratios are tried instead.
    if (const auto c = readNumber(entry, "capacity"); c && *c >= 0 && *c <= 100)
        return int(*c);
    if (const auto p = percent(entry, "energy_now", "energy_full"))
        return p;
    return percent(entry, "charge_now", "charge_full");
}

} // namespace

namespace Battery {

QString powerSupplyFolder()
{
    return g_folder;
}

void setPowerSupplyFolder(const QString& folder)
{
    g_folder = folder;
}

QList<PowerSource> systemBatteries()
{
    QList<PowerSource> batteries;
    const QDir folder(g_folder);
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString entry = folder.filePath(name);
        // A missing file reads as none. A missing type therefore skips the entry, while a missing
        // scope keeps it.
        if (readValue(entry, "type") != u"Battery" || readValue(entry, "scope") == u"Device")
            continue;
        // An empty battery bay is listed with present = 0.
        if (readValue(entry, "present") == u"0")
            continue;
        batteries.append({name, capacityOf(entry)});
    }
    return batteries;
}

} // namespace Battery

/*
 * Reads processor facts from the text of /proc/cpuinfo once and parses them into a cached
 * CpuFacts, and reports operating system and host details from QSysInfo.
 */
#include "platform/ProcessInfo.h"

#include <QFile>
#include <QSet>
#include <QSysInfo>

namespace ProcessInfo {

// Lines without a colon are skipped; keys and values are trimmed around the first colon.
CpuFacts parseCpuInfo(const QString& text)
{
    CpuFacts facts;
    QSet<QString> physicalCores;
    QString physicalId;
    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == u"processor")
            ++facts.threads;
        else if (key == u"model name" && facts.model.isEmpty())
            facts.model = value;
        else if (key == u"vendor_id" && facts.vendor.isEmpty())
            facts.vendor = value;
        else if (key == u"cpu family" && facts.family.isEmpty())
            facts.family = value;
        else if (key == u"physical id")
            physicalId = value;
        else if (key == u"core id")
            physicalCores.insert(physicalId + QLatin1Char('/') + value);
    }
    // Without any core id line, cores falls back to the thread count.
    facts.cores = physicalCores.isEmpty() ? facts.threads : int(physicalCores.size());
    return facts;
}

static const CpuFacts& cpuFacts()
{
    // Read on first use only; an unreadable file leaves empty strings and zero cores and threads
    // for the life of the process.
    static const CpuFacts facts = [] {
        QFile file(QStringLiteral("/proc/cpuinfo"));
        if (!file.open(QIODevice::ReadOnly))
            return CpuFacts{};
        return parseCpuInfo(QString::fromUtf8(file.readAll()));
    }();
    return facts;
}

QString processor() { return cpuFacts().model; }
QString cores() { return QString::number(cpuFacts().cores); }
QString threads() { return QString::number(cpuFacts().threads); }
QString vendor() { return cpuFacts().vendor; }
QString family() { return cpuFacts().family; }

QString operatingSystemName()
{
    QString kernel = QSysInfo::kernelType();
    // Example: "linux" becomes "Linux"; an empty kernel type stays empty.
    if (!kernel.isEmpty())
        kernel[0] = kernel[0].toUpper();
    return kernel;
}

QString operatingSystemVersionString()
{
    return QStringLiteral("%1 (kernel %2)").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

QString hostName() { return QSysInfo::machineHostName(); }

} // namespace ProcessInfo

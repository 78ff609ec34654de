/*
 * Lists serial ports in two ways: ports the system reports through QSerialPortInfo, and symlinks
 * in the folder named by kSerialDirVariable whose targets are character devices. Each entry
 * carries a key built from stat() of its node. changeStamp() builds a text token from the /dev
 * device nodes and the folder's links. DeviceNodeStamp caches the /dev part, keyed on the folder's
 * modification time, so an idle watch rarely lists /dev again.
 */
#include "platform/SerialPortList.h"

#include <QDir>
#include <QSerialPortInfo>

#include <sys/stat.h>

#include <ctime>

#include <algorithm>

namespace {

// The node's identity for stat() (following links) and, for a link, lstat(): cheap
// look-ups of the file system, no open. Nothing in it changes while the device is used. Empty when the node is not a character device.
QString characterDeviceKey(const QString& path, bool isLink)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat node {};
    // stat() follows links, so a dangling link or a target that is not a character device gives
    // the empty key, which linksIn() takes as a sign to skip the entry.
    if (::stat(native.constData(), &node) != 0 || !S_ISCHR(node.st_mode))
        return {};
    // The key has the shape "device:inode:rdev" of the target node, so a node made anew under the
    // same name gets a different key.
    QString key = QStringLiteral("%1:%2:%3").arg(node.st_dev).arg(node.st_ino).arg(node.st_rdev);
    if (isLink) {
        struct stat link {};
        if (::lstat(native.constData(), &link) != 0)
            return {};
        // A link made anew may reuse a freed inode number, but not its change time.
        key += QStringLiteral("/%1:%2:%3.%4")
                   .arg(link.st_dev)
                   .arg(link.st_ino)
                   .arg(link.st_ctim.tv_sec)
                   .arg(link.st_ctim.tv_nsec);
    }
    return key;
}

void sortByName(SerialPortEntries& entries)
{
    std::sort(entries.begin(), entries.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        // Equal names are ordered by location, so the order is complete and the same on every
        // call.
        return a.name != b.name ? a.name < b.name : a.location < b.location;
    });
}

} // namespace

SerialPortEntries SerialPortList::systemPorts()
{
    SerialPortEntries entries;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        SerialPortEntry entry;
        entry.name = info.portName();
        entry.location = info.systemLocation();
        if (info.hasVendorIdentifier())
            entry.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            entry.productId = info.productIdentifier();
        // System ports get only the node part of the key, and it is empty when their location is
        // not a character device.
        entry.deviceKey = characterDeviceKey(entry.location, false);
        entries.append(entry);
    }
    sortByName(entries);
    return entries;
}

SerialPortEntries SerialPortList::linksIn(const QString& folder)
{
    SerialPortEntries entries;
    if (folder.isEmpty())
        return entries;
    const QDir dir(folder);
    const auto links = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (!link.isSymLink())
            continue;
        const QString path = dir.absoluteFilePath(link.fileName());
        const QString key = characterDeviceKey(path, true);
        if (key.isEmpty())
            continue; // a dangling link, or one to something that is not a device
        entries.append({link.fileName(), path, std::nullopt, std::nullopt, key});
    }
    sortByName(entries);
    return entries;
}

QString DeviceNodeStamp::of(const QString& folderPath)
{
    static const QStringList kDeviceNames{QStringLiteral("tty*"), QStringLiteral("rfcomm*"), QStringLiteral("ircomm*"),
                                          QStringLiteral("tnt*")};
    struct stat folder {};
    const bool known = ::stat(QFile::encodeName(folderPath).constData(), &folder) == 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Settled means the folder's time is at least kSettledSeconds old: with now at 100 s and a
    // time of 99 s it is not, and every call lists the nodes again.
    const bool settled = known && now.tv_sec - folder.st_mtim.tv_sec >= kSettledSeconds;
    // The cached stamp is reused only for the same folder and the same time, down to the
    // nanosecond.
    if (settled && folderPath == m_folder && folder.st_mtim.tv_sec == m_time.tv_sec
        && folder.st_mtim.tv_nsec == m_time.tv_nsec)
        return m_stamp;
    QString stamp;
    const QDir dir(folderPath);
    const QStringList nodes = dir.entryList(kDeviceNames, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& node : nodes)
        stamp += node + QLatin1Char('=') + characterDeviceKey(dir.absoluteFilePath(node), false) + QLatin1Char('\n');
    m_folder = folderPath;
    m_stamp = stamp;
    // An unsettled time is stored as {-1, 0}, so the next call lists the nodes again even after
    // the time has settled.
    m_time = settled ? folder.st_mtim : timespec{-1, 0};
    return stamp;
}

QString SerialPortList::changeStamp()
{
    static DeviceNodeStamp devices;
    QString stamp = devices.of(QStringLiteral("/dev")) + QLatin1Char('\n');
    for (const SerialPortEntry& link : linksIn(qEnvironmentVariable(kSerialDirVariable)))
        stamp += link.name + QLatin1Char('=') + link.deviceKey + QLatin1Char('\n');
    return stamp;
}

SerialPortEntries SerialPortList::available()
{
    // System ports come first, then the links; each group is sorted by name on its own.
    return systemPorts() + linksIn(qEnvironmentVariable(kSerialDirVariable));
}

/*
 * Builds in memory the files the simulator serves as installers: a stored zip that holds a setup
 * shell script and a readme, and an ar archive shaped like a Debian package. It also serves them
 * over GET, together with configuration values that give their URLs and MD5 digests.
 * installerFiles makes the contents and the name/value map. addInstallerRoutes then adds one route
 * per file and one configuration route, which merges the fixture's configuration bodies with the
 * installer values; an installer value wins when both use the same name. The digests are taken
 * from the exact bytes that are served.
 */
#include "SimInstallerFiles.h"

#include "CloudSim.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtEndian>

namespace cloudsim {

namespace {

constexpr const char* kConfigurationPath = "/api/public/GetTUAAppConfig";

// Bitwise CRC-32 as zip requires, with no lookup table: the standard reflected polynomial, a
// register that starts as all ones, and inversion at the end. The mask 0u - (crc & 1u) is all ones
// when the low bit is set and zero otherwise, so the polynomial is folded in only then, without a
// branch.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Zip fields are little-endian. put16 and put32 append the value in that byte order; for example,
// put16(out, 10) appends 0x0A then 0x00.
void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

// Writes each entry as a local header followed by its raw bytes, and collects a matching
// central-directory record that points back at that header's offset. After all entries come the
// central directory and then the end record, which holds the entry count, the directory size and
// the directory offset. The compressed and uncompressed sizes are both the data size because
// nothing is compressed. Sizes and offsets are cast to 32 bits, and counts and name lengths to 16
// bits.
QByteArray storedZip(const QList<ZipEntry>& entries)
{
    QByteArray out;
    QByteArray central;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint32 crc = crc32(entry.data);
        // Offset of this entry's local header, recorded in its central record so that readers can
        // find it.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);  // local file header
        // Version needed to extract (10), then the flags, the method and the modification time,
        // all zero.
        put16(out, 10);
        put16(out, 0);
        put16(out, 0);  // stored
        put16(out, 0);
        put16(out, 0x21);  // 1980-01-01
        // The CRC and the two sizes must equal the copies in the central record below.
        put32(out, crc);
        put32(out, quint32(entry.data.size()));
        put32(out, quint32(entry.data.size()));
        put16(out, quint16(name.size()));
        // No extra field, so the data follows the name directly.
        put16(out, 0);
        out += name;
        out += entry.data;

        put32(central, 0x02014b50);  // central directory header
        put16(central, (3 << 8) | 10);  // made on Unix, so the mode below counts
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, quint32(entry.data.size()));
        put32(central, quint32(entry.data.size()));
        put16(central, quint16(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // External attributes carry a regular-file Unix mode in their upper 16 bits: 0755 for
        // executable entries and 0644 otherwise.
        put32(central, quint32(entry.executable ? 0100755 : 0100644) << 16);
        put32(central, offset);
        central += name;
    }
    // The central directory begins where the last entry's data ends.
    const quint32 centralOffset = quint32(out.size());
    out += central;
    put32(out, 0x06054b50);  // end of central directory
    // This disk and the directory's disk are both 0, and the count of entries on this disk equals
    // the total count.
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// The script waits while PROGRAMMER_SETUP_HOLD names a file that does not exist yet, then creates
// toolPath's folder and links programSim there. ln -sf replaces any earlier link at that path, and
// set -e makes the script exit at the first step that fails.
QByteArray programmerSetupArchive(const QString& toolPath, const QString& programSim)
{
    // Single quotes around paths the simulator chose itself (temporary folders): no quote in them.
    const QByteArray script = "#!/bin/sh\n"
                              "# Installs the programmer simulator where the app looks for the programmer tool.\n"
                              "set -e\n"
                              "# A test may hold the setup here until the file it names exists.\n"
                              "while [ -n \"$PROGRAMMER_SETUP_HOLD\" ] && [ ! -e \"$PROGRAMMER_SETUP_HOLD\" ]; do sleep 0.05; done\n"
                              "mkdir -p \"$(dirname '" + toolPath.toUtf8() + "')\"\n"
                              "ln -sf '" + programSim.toUtf8() + "' '" + toolPath.toUtf8() + "'\n";
    // Only the setup script is marked executable; the readme is a plain file.
    return storedZip({{QStringLiteral("STM32CubeProgrammer/SetupSTM32CubeProgrammer-2.14.0.linux"), script, true},
                      {QStringLiteral("STM32CubeProgrammer/readme.txt"), "The programmer tool (simulated).\n", false}});
}

// An ar archive: the global magic line, then for each member a 60-byte text header followed by its
// data. The header holds the name (16), modification time (12), owner and group (6 each), octal
// mode (8) and decimal size (10), then a backquote and a newline.
QByteArray debianShapedPackage(const QByteArray& content)
{
    QByteArray out("!<arch>\n");
    const auto member = [&out](const QByteArray& name, const QByteArray& data) {
        out += name.leftJustified(16, ' ') + QByteArray("0").leftJustified(12, ' ') + QByteArray("0     0     ")
             + QByteArray("100644").leftJustified(8, ' ') + QByteArray::number(data.size()).leftJustified(10, ' ')
             + "`\n" + data;
        // Members start on even offsets, so odd-sized data gets one padding newline. For example,
        // 5 bytes of data are followed by one newline, and 4 bytes by none.
        if (data.size() % 2 != 0)
            out += '\n';
    };
    // debian-binary comes first with the format version, so that the file looks like a Debian
    // package.
    member("debian-binary", "2.0\n");
    member("simulated.txt", content);
    return out;
}

InstallerFiles installerFiles(const QString& baseUrl, const QString& toolPath, const QString& programSim)
{
    InstallerFiles installers;
    const QByteArray archive = programmerSetupArchive(toolPath, programSim);
    // The package content is one text line repeated 2000 times.
    const QByteArray package =
        debianShapedPackage(QByteArray("Tessaline Upgrade update package (simulated)\n").repeated(2000));
    installers.files.insert("/files/SetupSTM32CubeProgrammer-lin.zip", archive);
    installers.files.insert(kUpdatePackagePath, package);
    // Each MD5 is taken from the same bytes stored in files above, and each URL is baseUrl plus
    // the path those bytes are served at. A client that downloads a file and checks it against the
    // digest therefore finds a match.
    installers.configuration = {
        {QStringLiteral("MacStmVersion"), QStringLiteral("2.14.0")},
        {QStringLiteral("MacValidStmVersions"), QStringLiteral("2.13.0,2.14.0")},
        {QStringLiteral("StmCubeInstallAnywhereMd5"), md5Hex(archive)},
        {QStringLiteral("STMCubeInstallAnywhereUrl"), baseUrl + QStringLiteral("/files/SetupSTM32CubeProgrammer-lin.zip")},
        {QStringLiteral("MacNewVersionDownloadMd5"), md5Hex(package)},
        {QStringLiteral("MacNewVersionDownloadUrl"), baseUrl + QLatin1String(kUpdatePackagePath)},
    };
    return installers;
}

namespace {

// The public configuration values of the fixtures (routes.json), so that serving the
// installers keeps every other value the app asks for.
QMap<QString, QByteArray> fixtureConfiguration(const CloudSim& sim)
{
    QMap<QString, QByteArray> bodies;
    // A missing routes.json, or one that is not a JSON object, yields an empty array, so no
    // fixture values are kept.
    const QJsonArray routes = QJsonDocument::fromJson(sim.fixture(QStringLiteral("routes.json")).value_or(QByteArray()))
                                  .object()
                                  .value(QStringLiteral("routes"))
                                  .toArray();
    for (const QJsonValue& route : routes) {
        if (route[QStringLiteral("path")].toString() != QLatin1String(kConfigurationPath))
            continue;
        for (const QJsonValue& match : route[QStringLiteral("cases")].toArray()) {
            const QString name = match[QStringLiteral("whenQuery")][QStringLiteral("Name")].toString();
            // Only cases that match on a non-empty Name and give their body as a JSON string are
            // kept; all other cases are skipped.
            if (!name.isEmpty() && match[QStringLiteral("body")].isString())
                bodies.insert(name, match[QStringLiteral("body")].toString().toUtf8());
        }
    }
    return bodies;
}

} // namespace

// Each file gets a fixed 200 route typed as application/octet-stream. The installers'
// configuration values are inserted after the fixture's and replace any fixture value with the
// same name.
void addInstallerRoutes(CloudSim& sim, const InstallerFiles& installers)
{
    for (auto it = installers.files.cbegin(); it != installers.files.cend(); ++it)
        sim.addRoute("GET", it.key(), Response{200, "application/octet-stream", {}, it.value()});
    QMap<QString, QByteArray> bodies = fixtureConfiguration(sim);
    for (auto it = installers.configuration.cbegin(); it != installers.configuration.cend(); ++it) {
        // Each value is encoded as a JSON string by wrapping it in a one-element array and cutting
        // off the brackets. For example, 2.14.0 becomes ["2.14.0"] and then "2.14.0", with its
        // quotes and any escapes.
        const QByteArray json = QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact);
        bodies.insert(it.key(), json.mid(1, json.size() - 2));
    }
    // The map is captured by value, so the route keeps the values it had when it was added. The
    // lookup uses the decoded Name query value; an absent Name is looked up as the empty name.
    sim.addRoute("GET", kConfigurationPath, [bodies](const Request& request) {
        const QString name = request.queryValue(QStringLiteral("Name")).value_or(QString());
        if (!bodies.contains(name))
            return Response{404, "application/json; charset=utf-8", {},
                            "{\"Message\":\"No configuration value with this name.\"}"};
        return Response{200, "application/json; charset=utf-8", {}, bodies.value(name)};
    });
}

} // namespace cloudsim

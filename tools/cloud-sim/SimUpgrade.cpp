/*
 * Serves the cloud's side of a firmware upgrade: the firmware file, the unlock frame for a numeric
 * key, a hash for a firmware version and transmitter, that hash's frame, and the check of the
 * transmitter's answer. Byte frames go back as upper-case hex inside a JSON string through
 * transmitterApiText, and array-taking endpoints use transmitterApiReading. GenerateHash and
 * VerifyHash share one IssuedHash, so a verification only succeeds after a hash was generated, and
 * only against the most recent one.
 */
#include "SimUpgrade.h"

#include "SimTransmitterApi.h"
#include "TxProtocol.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace cloudsim {

namespace {

using namespace txproto;

// The only Authorization header GenerateHash accepts; any other value, or none, gets 401 before
// the body is read.
constexpr QByteArrayView kBearer = "Bearer sim-access-token-8f3c2a9e41b7";

// The last hash the service made, and for which transmitter: the verification checks the
// transmitter's answer against it.
struct IssuedHash
{
    // Empty until the first accepted GenerateHash, and VerifyHash treats empty as no hash issued.
    QByteArray hash;
    quint32 serial = 0;
};

Response frameAnswer(const QByteArray& frame)
{
    // Bytes 0x0a 0xff become the text "0AFF".
    return transmitterApiText(200, QString::fromLatin1(frame.toHex().toUpper()));
}

Response unlockFrame(const Request& request)
{
    // The pattern rejects what toLongLong would let through, such as a leading '+' or surrounding
    // blanks, while ok rejects 19 digits beyond the qint64 range, such as "9999999999999999999".
    static const QRegularExpression kKey(QStringLiteral("^-?[0-9]{1,19}$"));
    // The key is the raw body text, not JSON.
    const QString key = QString::fromUtf8(request.body);
    bool ok = false;
    const qint64 value = key.toLongLong(&ok, 10);
    if (!kKey.match(key).hasMatch() || !ok)
        return transmitterApiText(400, QStringLiteral("the key is not a whole number"));
    return frameAnswer(txproto::unlockFrame(value));
}

Response generateHash(const Request& request, IssuedHash& issued)
{
    if (request.header("Authorization") != kBearer)
        return Response{401, "application/json; charset=utf-8", {},
                        R"({"Message":"Authorization has been denied for this request."})"};
    QJsonParseError error{};
    const QJsonObject body = QJsonDocument::fromJson(request.body, &error).object();
    const QJsonValue version = body.value(QStringLiteral("FirmwareVersionNo"));
    const QJsonValue id = body.value(QStringLiteral("transmitterid"));
    // The id must be a whole JSON number in the quint32 range: 12.5 fails because qint64(12.5) is
    // 12, and -1 or 4294967296 fail the bounds.
    if (error.error != QJsonParseError::NoError || !version.isString() || !id.isDouble() || id.toDouble() < 0
        || id.toDouble() > 4294967295.0 || id.toDouble() != qint64(id.toDouble()))
        return transmitterApiText(400, QStringLiteral("FirmwareVersionNo and transmitterid are required"));
    // Overwrites the previous hash and serial, so only the last request's hash can be verified.
    issued.serial = quint32(id.toDouble());
    // For version "2.4.1" and id 123 the digest is taken over "2.4.1/123", and its 16 bytes are
    // returned as 32 hex characters.
    issued.hash = QCryptographicHash::hash(version.toString().toUtf8() + '/' + QByteArray::number(issued.serial),
                                           QCryptographicHash::Md5);
    return transmitterApiText(200, QString::fromLatin1(issued.hash.toHex().toUpper()));
}

// Only the low 8 bits of each value are kept: 256 becomes 0 and -1 becomes 0xFF.
QByteArray bytesOf(const QList<int>& values)
{
    QByteArray bytes;
    for (int value : values)
        bytes += char(quint8(value));
    return bytes;
}

} // namespace

QByteArray offeredFirmwareFile()
{
    return firmwareHexFile(Version{2, 4, 1});
}

void addUpgradeRoutes(RouteTable& routes)
{
    // The firmware file is built once, when the route is added, and served unchanged afterwards.
    routes.add("GET", kFirmwarePath, Response{200, "application/octet-stream", {}, offeredFirmwareFile()});
    routes.add("POST", "/api/GetCmdBytesToUnlockTx", unlockFrame);
    // Shared pointer so both handlers see the same IssuedHash for as long as either of them lives.
    auto issued = std::make_shared<IssuedHash>();
    routes.add("POST", "/api/OTW/GenerateHash", [issued](const Request& request) { return generateHash(request, *issued); });
    routes.add("POST", "/api/GetHashCmdByte", transmitterApiReading([](const Request&, const QList<int>& hash) {
                   // A list of any other length than hashSize is refused before a frame is built.
                   if (hash.size() != hashSize)
                       return transmitterApiText(400, QStringLiteral("a hash is 16 bytes"));
                   return frameAnswer(hashFrame(bytesOf(hash)));
               }));
    // The verdict is a bare JSON true or false, as the service gives it.
    routes.add("POST", "/api/VerifyHash", transmitterApiReading([issued](const Request&, const QList<int>& answer) {
                   // False before any hash was issued; otherwise the answer must equal, byte for
                   // byte, what hashAnswer expects for the issued hash and serial.
                   const bool verified = !issued->hash.isEmpty() && bytesOf(answer) == hashAnswer(issued->hash, issued->serial);
                   return Response{200, "application/json; charset=utf-8", {}, verified ? "true" : "false"};
               }));
}

} // namespace cloudsim

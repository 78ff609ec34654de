/*
 * Registers the transmitter service routes, which turn command requests and the app's forwarded
 * reply bytes into the values the service returns, each wrapped as a JSON string by text().
 * reading() guards the POST interpreters: it requires a JSON content type and a body that is an
 * array of whole numbers from 0 to 255 before handing over the list. Of these routes, only
 * PutTransmitterValues checks the bearer token. transmitterApiText() and transmitterApiReading()
 * expose the same wrapper and guard outside this file.
 */
#include "SimTransmitterApi.h"

#include "TxProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace cloudsim {

namespace {

using namespace txproto;

// The account API's token for the simulated account (data/token/granted.json).
constexpr QByteArrayView bearer = "Bearer sim-access-token-8f3c2a9e41b7";

// The service answers every value as a JSON string.
Response text(int status, const QString& value)
{
    Response response;
    response.status = status;
    // Serialising a one-element array and stripping its brackets leaves the quoted, escaped
    // string: the value ab"c becomes "ab\"c".
    response.body = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return response;
}

Response refused(const QString& why)
{
    return text(400, why);
}

bool isJson(const Request& request)
{
    // Parameters after ';' are ignored, and case does not matter, so "Application/JSON;
    // charset=utf-8" passes.
    return request.header("Content-Type").split(';').first().trimmed().toLower() == "application/json";
}

// A compact JSON array of byte values, as the app forwards a reply.
std::optional<QList<int>> byteList(const Request& request)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<int> bytes;
    for (const QJsonValue& value : document.array()) {
        // A non-number fails isDouble(). The int comparison refuses fractions such as 1.5, and an
        // empty array is accepted as an empty list.
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 0 || number > 255 || number != int(number))
            return std::nullopt;
        bytes.append(int(number));
    }
    return bytes;
}

// Wraps an interpreting handler: the body must be JSON bytes.
RouteTable::Handler reading(std::function<Response(const Request&, const QList<int>&)> interpret)
{
    return [interpret = std::move(interpret)](const Request& request) {
        if (!isJson(request))
            return text(415, QStringLiteral("Content-Type must be application/json"));
        const std::optional<QList<int>> bytes = byteList(request);
        if (!bytes)
            return refused(QStringLiteral("the body is not a JSON array of byte values"));
        return interpret(request, *bytes);
    };
}

Response frameForAddress(const Request& request)
{
    const QString address = request.queryValue(QStringLiteral("straddress")).value_or(QString());
    const QString countText = request.queryValue(QStringLiteral("numberofbytes")).value_or(QString());
    bool countOk = false;
    const int count = countText.toInt(&countOk);
    // The 1 to 255 range keeps the quint8 casts below exact.
    if (!countOk || count < 1 || count > 255)
        return refused(QStringLiteral("numberofbytes must be 1 to 255"));
    QByteArray frame;
    static const QRegularExpression hexAddress(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    // The two named addresses read flash. Anything else must be 1 to 8 hex digits and reads the
    // register at that value, so straddress=1A&numberofbytes=4 answers "1A,4," followed by the
    // frame in uppercase hex.
    if (address == QLatin1String("getmodelnumber"))
        frame = readFrame(Opcode::ReadFlash, flash::modelNumber, quint8(count));
    else if (address == QLatin1String("getfirmwareversion"))
        frame = readFrame(Opcode::ReadFlash, flash::firmwareVersion, quint8(count));
    else if (hexAddress.match(address).hasMatch())
        frame = readFrame(Opcode::ReadRegister, address.toUInt(nullptr, 16), quint8(count));
    else
        return refused(QStringLiteral("unknown register address"));
    // The count is echoed as it was sent, so "04" stays "04" in the answer.
    return text(200, QStringLiteral("%1,%2,%3").arg(address, countText, QString::fromLatin1(frame.toHex().toUpper())));
}

Response identity(const Request&, const QList<int>& payload)
{
    const std::optional<Identity> found = readIdentity(payload);
    if (!found)
        return refused(QStringLiteral("invalid transmitter information"));
    return text(200, QStringLiteral("%1,%2").arg(found->serial).arg(QString::fromLatin1(found->name)));
}

Response mainVersion(const Request&, const QList<int>& valueAndCheck)
{
    // Version numbers go up to 255: a larger value is bytes garbled on the line.
    const std::optional<QByteArray> value = valueBeforeCheck(valueAndCheck, 4);
    // A value above 255 is answered with 400 rather than passed on.
    if (!value || fromBigEndian(*value) > 255)
        return refused(QStringLiteral("invalid version bytes"));
    return text(200, QString::number(fromBigEndian(*value)));
}

Response extVersion(const Request& request, const QList<int>& valueAndCheck)
{
    const std::optional<QByteArray> value = valueBeforeCheck(valueAndCheck, 4);
    const QString main = request.queryValue(QStringLiteral("mainversion")).value_or(QString());
    static const QRegularExpression number(QStringLiteral("^\\d{1,10}$"));
    // mainversion must be 1 to 10 digits, and it is copied verbatim into the answer.
    if (!value || !number.match(main).hasMatch())
        return refused(QStringLiteral("invalid version bytes"));
    // A register the transmitter has not loaded yet reads zeros; the service turns them
    // into text as they are.
    if (*value == QByteArray(4, '\0'))
        return text(200, QString(4, QChar(0)));
    // Otherwise the first byte must be 1 and the last 0, with the middle two as minor and patch:
    // main 3 and bytes 01 02 05 00 give "3.2.5" with withDots=true and "325" without it.
    if (value->at(0) != '\x01' || value->at(3) != '\0')
        return refused(QStringLiteral("invalid version bytes"));
    const int minor = quint8(value->at(1));
    const int patch = quint8(value->at(2));
    const bool dots = request.queryValue(QStringLiteral("withDots")).value_or(QString()).toLower() == QLatin1String("true");
    return text(200, dots ? QStringLiteral("%1.%2.%3").arg(main).arg(minor).arg(patch)
                          : QStringLiteral("%1%2%3").arg(main).arg(minor).arg(patch));
}

// The format version of the transmitter's algorithm parameters, read like the main version;
// the service is asked for it with "defaultversion=0" only.
Response algorithmParameterFormatVersion(const Request& request, const QList<int>& valueAndCheck)
{
    // The parameter must be exactly "0"; leaving it out is refused too.
    if (request.queryValue(QStringLiteral("defaultversion")) != QStringLiteral("0"))
        return refused(QStringLiteral("defaultversion must be 0"));
    return mainVersion(request, valueAndCheck);
}

Response flashRegister(const Request&, const QList<int>& bytes)
{
    const std::optional<FlashValue> read = readFlashValue(bytes);
    // An address, when one is reported, must be one of the two flash addresses; a value read
    // without an address is accepted.
    if (!read || (read->address && *read->address != flash::modelNumber && *read->address != flash::firmwareVersion))
        return refused(QStringLiteral("invalid register bytes"));
    return text(200, QString::number(read->value));
}

Response singleByteRegister(const Request&, const QList<int>& bytes)
{
    if (bytes.size() != 1)
        return refused(QStringLiteral("invalid register bytes"));
    // The single byte is answered as a decimal number, for example [42] gives "42".
    return text(200, QString::number(bytes.first()));
}

Response transmitterValues(const Request& request)
{
    if (request.header("Authorization") != bearer)
        return Response{401, "application/json; charset=utf-8", {},
                        R"({"Message":"Authorization has been denied for this request."})"};
    if (!isJson(request))
        return text(415, QStringLiteral("Content-Type must be application/json"));
    QJsonParseError error{};
    // object() on a body that is not an object yields an empty object, so both keys come back
    // undefined and fail the isString() checks below.
    const QJsonObject values = QJsonDocument::fromJson(request.body, &error).object();
    const QJsonValue serial = values.value(QStringLiteral("TransmitterSNo"));
    const QJsonValue version = values.value(QStringLiteral("TransmitterVersionNo"));
    // Both fields must be non-empty strings; a number such as "TransmitterSNo":5 is refused.
    if (error.error != QJsonParseError::NoError || !serial.isString() || serial.toString().isEmpty()
        || !version.isString() || version.toString().isEmpty())
        return Response{400, "application/json; charset=utf-8", {}, R"({"Status":0,"Message":"Invalid transmitter values"})"};
    return Response{200, "application/json; charset=utf-8", {}, R"({"Status":1,"Message":"Transmitter values saved"})"};
}

} // namespace

void addTransmitterApi(RouteTable& routes)
{
    // GetCmdBytesByAddress and PutTransmitterValues take their input from the query or a JSON
    // object, so they skip the byte-array guard that the other routes get through reading().
    routes.add("GET", "/api/GetCmdBytesByAddress", frameForAddress);
    routes.add("POST", "/api/values", reading(identity));
    routes.add("POST", "/api/GetVersionNumber", reading(mainVersion));
    routes.add("POST", "/api/GetVersionExtNumber", reading(extVersion));
    routes.add("POST", "/api/GetAlgorithmParameterFormatVersionNumber", reading(algorithmParameterFormatVersion));
    routes.add("POST", "/api/ReadFourByteSerialFlashRegisterResponse", reading(flashRegister));
    routes.add("POST", "/api/ReadSingleByteSerialFlashRegisterResponse", reading(singleByteRegister));
    routes.add("POST", "/api/care/PutTransmitterValues", transmitterValues);
}

Response transmitterApiText(int status, const QString& value)
{
    return text(status, value);
}

RouteTable::Handler transmitterApiReading(std::function<Response(const Request&, const QList<int>&)> interpret)
{
    return reading(std::move(interpret));
}

} // namespace cloudsim

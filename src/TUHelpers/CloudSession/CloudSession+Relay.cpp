/*
 * Fetches a frame of transmitter bytes from the upload API, and posts transmitter bytes or values
 * there, then turns each reply into bytes, text or plain success. GetCmdByteByAddress sends a GET
 * with the address and a byte count. relayFrame then checks the status, reads the body as UTF-8,
 * strips the quotes, splits it on commas and hex-decodes the third piece. postTransmitterBytes is
 * the shared POST path for the transmitter queries: it checks connectivity, encodes the ints as
 * JSON, adds an optional header set, and reads a 2xx body through replyText. putTransmitterValues
 * posts a hand-built JSON body on an authorized call, and every completion passes through
 * bound(context, ...).
 */
#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/HttpEncoding.h"

namespace {

// The relay answers with one JSON string: "<address>,<byte count>,<frame in hex>". Only the
// frame is used; the echoed address and count belong to the service.
constexpr qsizetype kRelayPieces = 3;

// Used whenever a reply arrived but its content cannot be read; the reply's HTTP status travels
// with the reason.
CallError undecodable(const QString& why, int status)
{
    return CallError{CallErrorKind::Undecodable, why, status};
}

// A 2xx reply's text as it came; any other status, or a body that is not text, is a failure of
// the exchange.
CallResult<QString> replyText(const CallResult<HttpReply>& result)
{
    // A transport error or a non-success status leaves here, before the body is looked at.
    if (auto error = CloudRequest::failureOf(result))
        return *error;
    std::optional<QString> text = CloudRequest::utf8Text(result.value().body);
    if (!text)
        return undecodable(QStringLiteral("the reply is not UTF-8 text"), result.value().status);
    return *text;
}

} // namespace

// Example: the body "\"12AB,2,0A0B\"" loses its quotes, splits into "12AB", "2" and "0A0B", and
// yields the two bytes 0x0A 0x0B.
CallResult<QByteArray> CloudSession::relayFrame(const HttpReply& reply)
{
    if (auto error = CloudRequest::statusError(reply))
        return *error;
    const std::optional<QString> text = CloudRequest::utf8Text(reply.body);
    if (!text)
        return undecodable(QStringLiteral("the relay answer is not UTF-8 text"), reply.status);
    QString unquoted = *text;
    // Every double quote is removed, not only the outer pair, so the JSON string's quoting does
    // not cling to the first or last piece.
    unquoted.remove(QLatin1Char('"'));
    // Empty pieces are dropped, so ",2,0A0B" gives only two pieces and is refused below rather
    // than read with the frame shifted.
    const QStringList pieces = unquoted.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() < kRelayPieces)
        return undecodable(QStringLiteral("the relay answer has %1 of its 3 pieces").arg(pieces.size()), reply.status);
    // trimmed() drops spaces such as a space after a comma; hexBytes refuses an odd length or a
    // stray character, so "0A0" ends in the error below.
    if (std::optional<QByteArray> frame = hexBytes(pieces.at(2).trimmed()))
        return *frame;
    return undecodable(QStringLiteral("the relay frame is not an even run of hexadecimal digits"), reply.status);
}

void CloudSession::GetCmdByteByAddress(const QString& strAddress, int numberOfBytes, QObject* context,
                                       Completion<QByteArray> completion)
{
    const auto site = TU_CLOUD_SITE("GetCmdByteByAddressAndSendToTx(strAddress:numberOfBytes:commandName:)");
    const auto done = bound(context, std::move(completion), "GetCmdByteByAddressAndSendToTx");
    // The address is percent-encoded by queryValue; the count is a decimal number and needs no
    // encoding, giving "straddress=<encoded>&numberofbytes=4" for a count of 4.
    CloudRequest::Call call{.method = "GET",
                            .host = &hostCgmUploadApiUrl,
                            .path = QStringLiteral("/api/GetCmdBytesByAddress"),
                            .query = QByteArrayLiteral("straddress=") + HttpEncoding::queryValue(strAddress)
                                + QByteArrayLiteral("&numberofbytes=") + QByteArray::number(numberOfBytes),
                            .headers = {{"User-Agent", "PostmanRuntime/7.19.0"},
                                        {"Accept", "*/*"},
                                        {"Cache-Control", "no-cache"}}};
    // The token header is added only when the secret is configured; without it the request goes
    // out with the other three headers.
    if (const OptString token = CloudRequest::bundleSecret(CloudRequest::kPostmanTokenCommandRelayKey))
        call.headers.append({"Postman-Token", token->toUtf8()});
    CloudRequest::start(site, call, this, [site, done](const CallResult<HttpReply>& result) {
        // A transport failure is reported at the call's site before the completion gets the same
        // error.
        if (!result) {
            CloudRequest::report(site, result.error());
            done(result.error());
            return;
        }
        // relayFrame checks the status itself, so a non-2xx reply that arrived still ends up here
        // as an error.
        const CallResult<QByteArray> frame = relayFrame(result.value());
        if (!frame) {
            CloudRequest::logError(site, frame.error().description + QStringLiteral(": nothing is sent"));
            done(frame.error());
            return;
        }
        done(frame);
    });
}

// The query is appended exactly as given, so callers pass it already encoded. A null
// postmanTokenKey sends Content-Type as the only header.
void CloudSession::postTransmitterBytes(const CloudRequest::Site& site, const QString& path, const QByteArray& query,
                                        const char* postmanTokenKey, const QList<int>& bytes,
                                        const Completion<QString>& done)
{
    // While offline, no request is built and done gets an Offline error straight away.
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls()) {
        done(CallError{CallErrorKind::Offline, QStringLiteral("no internet connection")});
        return;
    }
    // The values are widened to qint64 for JsonCoding::encode, so {1, 255} is sent as a JSON array
    // of those two numbers.
    QList<qint64> values;
    for (int byte : bytes)
        values.append(byte);
    CloudRequest::Call call{.method = "POST",
                            .host = &hostCgmUploadApiUrl,
                            .path = path,
                            .query = query,
                            .headers = {{"Content-Type", CloudRequest::kJson}},
                            .body = JsonCoding::encode(values)};
    if (postmanTokenKey) {
        call.headers.append({{"User-Agent", "PostmanRuntime/7.15.2"}, {"Accept", "*/*"}, {"Cache-Control", "no-cache"}});
        if (const OptString token = CloudRequest::bundleSecret(postmanTokenKey))
            call.headers.append({"Postman-Token", token->toUtf8()});
    }
    CloudRequest::start(site, call, this, [site, done](const CallResult<HttpReply>& result) {
        // Only a 2xx carries the service's reading; an error page is a failure of the
        // exchange, never a value.
        const CallResult<QString> text = replyText(result);
        if (!text)
            CloudRequest::report(site, text.error());
        done(text);
    });
}

// No query and no token key are passed. A reply such as "\"ABCD\"" completes as ABCD, and a
// failure passes on unchanged.
void CloudSession::ReadFourByteSerialFlashRegisterResponse(const QString& strAddress, const QList<int>& responseBytes,
                                                          QObject* context, Completion<QString> completion)
{
    TU_TRACE("ReadFourByteSerialFlashRegisterResponse(strAddress:responseBytes:)");
    Q_UNUSED(strAddress);
    const auto done = bound(context, std::move(completion), "ReadFourByteSerialFlashRegisterResponse");
    postTransmitterBytes(TU_CLOUD_SITE("ReadFourByteSerialFlashRegisterResponse(strAddress:responseBytes:)"),
                         QStringLiteral("/api/ReadFourByteSerialFlashRegisterResponse"), {}, nullptr, responseBytes,
                         [done](const CallResult<QString>& text) {
                             // text.value() is const here, and QString::remove changes its string
                             // in place, so the value is copied first.
                             done(text ? CallResult<QString>(QString(text.value()).remove(QLatin1Char('"')))
                                       : text);
                         });
}

void CloudSession::callApiGetTransmitterInfo(const QList<int>& foo, QObject* context, Completion<QString> completion)
{
    postTransmitterBytes(TU_CLOUD_SITE("callApiGetTransmitterInfo(foo:)"), QStringLiteral("/api/values"), {},
                         CloudRequest::kPostmanTokenTransmitterInfoKey, foo,
                         bound(context, std::move(completion), "callApiGetTransmitterInfo"));
}

void CloudSession::callApiGetGetVersionNumber(const QList<int>& versionBytes, QObject* context,
                                              Completion<QString> completion)
{
    postTransmitterBytes(TU_CLOUD_SITE("callApiGetGetVersionNumber(versionBytes:)"),
                         QStringLiteral("/api/GetVersionNumber"), {}, CloudRequest::kPostmanTokenTransmitterVersionsKey,
                         versionBytes, bound(context, std::move(completion), "callApiGetGetVersionNumber"));
}

// mainVersion is encoded by CloudRequest::query; "&withDots=true" is appended as it stands.
void CloudSession::callApiGetGetVersionExtNumber(const QString& mainVersion, const QList<int>& versionExtBytes,
                                                 QObject* context, Completion<QString> completion)
{
    postTransmitterBytes(TU_CLOUD_SITE("callApiGetGetVersionExtNumber(versionExtBytes:)"),
                         QStringLiteral("/api/GetVersionExtNumber"),
                         CloudRequest::query({{"mainversion", mainVersion}}) + QByteArrayLiteral("&withDots=true"),
                         CloudRequest::kPostmanTokenTransmitterVersionsKey, versionExtBytes,
                         bound(context, std::move(completion), "callApiGetGetVersionExtNumber"));
}

// The query is fixed to "defaultversion=0" for every call.
void CloudSession::callApiGetAlgorithmParameterFormatVersionNumber(const QList<int>& versionBytes, QObject* context,
                                                                   Completion<QString> completion)
{
    postTransmitterBytes(TU_CLOUD_SITE("callApiGetAlgorithmParameterFormatVersionNumber(versionBytes:)"),
                         QStringLiteral("/api/GetAlgorithmParameterFormatVersionNumber"),
                         QByteArrayLiteral("defaultversion=0"), CloudRequest::kPostmanTokenTransmitterVersionsKey,
                         versionBytes,
                         bound(context, std::move(completion), "callApiGetAlgorithmParameterFormatVersionNumber"));
}

void CloudSession::putTransmitterValues(const QString& txNo, const QString& txVersionNo, QObject* context,
                                        Completion<> completion)
{
    const auto site = TU_CLOUD_SITE("putTransmitterValues(txNo:txVersionNo:)");
    const auto done = bound(context, std::move(completion), "putTransmitterValues");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls()) {
        done(CallError{CallErrorKind::Offline, QStringLiteral("no internet connection")});
        return;
    }
    // With txNo "A1" and txVersionNo "2", the body is
    // {"TransmitterSNo":"A1","TransmitterVersionNo":"2"} with CRLF line breaks; jsonEscaped keeps
    // quotes in either value from ending the string.
    const QByteArray body = QByteArrayLiteral("{\r\n\"TransmitterSNo\":\"") + HttpEncoding::jsonEscaped(txNo).toUtf8()
        + QByteArrayLiteral("\",\r\n\"TransmitterVersionNo\":\"") + HttpEncoding::jsonEscaped(txVersionNo).toUtf8()
        + QByteArrayLiteral("\"\r\n}");
    // The home screen audits the stored values for the user it pushed them for, even when
    // that user has signed out by the answer.
    CloudRequest::Call call =
        CloudRequest::authorized("POST", QStringLiteral("/api/care/PutTransmitterValues"), CloudRequest::kJson, body);
    call.answerOutlivesSignIn = true;
    CloudRequest::start(site, call, this, [site, done](const CallResult<HttpReply>& result) {
        // The body is never read: any reply that is not a failure completes with std::monostate.
        if (auto error = CloudRequest::failureOf(result)) {
            CloudRequest::report(site, *error);
            done(*error);
            return;
        }
        done(std::monostate{});
    });
}

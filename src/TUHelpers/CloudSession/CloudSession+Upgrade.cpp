/*
 * Carries out the cloud steps around a transmitter firmware upgrade: unlock command bytes, hash
 * generation, hash command bytes, hash verification and the stored firmware digest. The replies go
 * through the same helpers. unquotedText strips the quotes from a 2xx body, hexAnswer decodes that
 * text with hexBytes, and finish reports a failure at its site before it completes. hexBytes is a
 * static member that relayFrame also uses. The unlock call is built with make rather than start,
 * so the request can be marked as carrying a secret before it is sent.
 */
#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/HttpEncoding.h"

namespace {

CallError undecodable(const QString& why, int status)
{
    return CallError{CallErrorKind::Undecodable, why, status};
}

// A 2xx answer's text without its double quotes; anything else is the exchange's failure.
CallResult<QString> unquotedText(const CallResult<HttpReply>& result)
{
    if (auto error = CloudRequest::failureOf(result))
        return *error;
    std::optional<QString> text = CloudRequest::utf8Text(result.value().body);
    if (!text)
        return undecodable(QStringLiteral("the reply is not UTF-8 text"), result.value().status);
    // remove() works on the optional's string in place and returns it, so the stripped text is
    // what is returned.
    return text->remove(QLatin1Char('"'));
}

// A 2xx answer that is a frame or a hash in hexadecimal text.
CallResult<QByteArray> hexAnswer(const CallResult<HttpReply>& result)
{
    const CallResult<QString> text = unquotedText(result);
    if (!text)
        return text.error();
    // Example: the body "\"0a1B\"" becomes 0a1B and then the bytes 0x0A 0x1B.
    if (std::optional<QByteArray> bytes = CloudSession::hexBytes(text.value()))
        return *bytes;
    return undecodable(QStringLiteral("the answer is not hexadecimal"), result.value().status);
}

// Reports a failed step at its site and completes it; the value otherwise.
template <class T, class Done>
void finish(const CloudRequest::Site& site, const CallResult<T>& value, const Done& done)
{
    // Only a failure is reported, and done is called in both cases.
    if (!value)
        CloudRequest::report(site, value.error());
    done(value);
}

QByteArray jsonArray(const QList<int>& bytes)
{
    QList<qint64> values;
    for (int byte : bytes)
        values.append(byte);
    return JsonCoding::encode(values);
}

// A plain POST to the upload API with a JSON content type and no authorization.
CloudRequest::Call transmitterPost(const QString& path, const QByteArray& body)
{
    return {.method = "POST",
            .host = &hostCgmUploadApiUrl,
            .path = path,
            .headers = {{"Content-Type", CloudRequest::kJson}},
            .body = body};
}

} // namespace

// Examples: "abc" is refused for its odd length, "0G" for the G, and "0a1B" gives 0x0A 0x1B. The
// check matters because fromHex on its own skips characters it cannot read.
std::optional<QByteArray> CloudSession::hexBytes(const QString& text)
{
    // A frame cut short or with a stray character is not the frame the service meant; the
    // transmitter gets nothing rather than a guess.
    if (text.isEmpty() || text.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return std::nullopt;
    }
    // Every character has passed the ASCII check, so nothing is lost in the Latin-1 conversion.
    return QByteArray::fromHex(text.toLatin1());
}

void CloudSession::GetCmdBytesToUnlockTx(const QString& key, QObject* context, Completion<QByteArray> completion)
{
    const auto site = TU_CLOUD_SITE("getCmdByteToUnlockTxAndSendToTx(key:)");
    const auto done = bound(context, std::move(completion), "getCmdByteToUnlockTxAndSendToTx");
    QString why;
    Unsent reason = Unsent::NoAddress;
    std::optional<HttpRequest> request =
        CloudRequest::make(transmitterPost(QStringLiteral("/api/GetCmdBytesToUnlockTx"), key.toUtf8()), &why, &reason);
    if (!request) {
        done(CloudRequest::notSent(site, reason, why));
        return;
    }
    // The key opens the transmitter: the session sends it only over https or to loopback.
    request->carriesSecret = true;
    CloudRequest::send(std::move(*request), this, [site, done](const CallResult<HttpReply>& result) {
        finish(site, hexAnswer(result), done);
    });
}

void CloudSession::CallApiGetTxHash(const QString& firmwareVersion, const QString& transmitterId, QObject* context,
                                    Completion<QByteArray> completion)
{
    const auto site = TU_CLOUD_SITE("CallApiGetTxHash()");
    const auto done = bound(context, std::move(completion), "CallApiGetTxHash");
    // The id goes into the body without quotes, so only a number may stand there.
    bool numeric = !transmitterId.isEmpty();
    // isDigit also accepts non-ASCII digits, and the < 0x80 test limits the id to 0-9. "0123"
    // passes, while "", "12a" and Arabic-Indic digits are refused.
    for (const QChar c : transmitterId)
        numeric = numeric && c.isDigit() && c.unicode() < 0x80;
    if (!numeric) {
        // The id is the user's record's, as the cloud sent it.
        done(CloudRequest::notSent(site, Unsent::CloudDataUnusable, QStringLiteral("the transmitter id is not a number")));
        return;
    }
    // With "1.2" and "42", the body reads {"FirmwareVersionNo":"1.2","transmitterid":42}, the id
    // standing as a bare number.
    const QByteArray body = QByteArrayLiteral("{\r\n    \"FirmwareVersionNo\":\"")
        + HttpEncoding::jsonEscaped(firmwareVersion).toUtf8() + QByteArrayLiteral("\",\r\n    \"transmitterid\":")
        + transmitterId.toLatin1() + QByteArrayLiteral("\r\n    }");
    CloudRequest::start(site, CloudRequest::authorized("POST", QStringLiteral("/api/OTW/GenerateHash"),
                                                       CloudRequest::kJson, body),
                        this, [site, done](const CallResult<HttpReply>& result) { finish(site, hexAnswer(result), done); });
}

void CloudSession::callApiGetHashCommandByte(const QByteArray& hash, QObject* context, Completion<QByteArray> completion)
{
    const auto site = TU_CLOUD_SITE("callApiGetHashCommandByte(result:)");
    const auto done = bound(context, std::move(completion), "callApiGetHashCommandByte");
    QList<int> bytes;
    // char may be signed, so each byte goes through quint8 to keep it within 0..255; 0xFF is sent
    // as 255, not -1.
    for (const char byte : hash)
        bytes.append(quint8(byte));
    CloudRequest::start(site, transmitterPost(QStringLiteral("/api/GetHashCmdByte"), jsonArray(bytes)), this,
                        [site, done](const CallResult<HttpReply>& result) { finish(site, hexAnswer(result), done); });
}

void CloudSession::callApiVerifyHash_Post(const QList<int>& responseBytes, QObject* context,
                                          Completion<QString> completion)
{
    const auto site = TU_CLOUD_SITE("callApiVerifyHash_Post(responseBytes:completion:)");
    const auto done = bound(context, std::move(completion), "callApiVerifyHash_Post");
    CloudRequest::start(site, transmitterPost(QStringLiteral("/api/VerifyHash"), jsonArray(responseBytes)), this,
                        [site, done](const CallResult<HttpReply>& result) {
                            // The verdict is compared as it came: quotes make it no verdict.
                            CallResult<QString> verdict = result ? CallResult<QString>(QString()) : result.error();
                            if (auto error = CloudRequest::failureOf(result)) {
                                verdict = *error;
                            } else if (auto text = CloudRequest::utf8Text(result.value().body)) {
                                // The text keeps its quotes here, unlike in the other steps.
                                verdict = *text;
                            } else {
                                verdict = undecodable(QStringLiteral("the reply is not UTF-8 text"), result.value().status);
                            }
                            finish(site, verdict, done);
                        });
}

void CloudSession::firmwareDigest(const QString& targetVersion, QObject* context,
                                  Completion<std::optional<QString>> completion)
{
    const auto site = TU_CLOUD_SITE("CallApiVerifyMd5_Post(md5string:completion:)");
    const auto done = bound(context, std::move(completion), "CallApiVerifyMd5_Post(md5string:completion:)");
    // With no target version nothing is sent; the completion gets a CloudDataUnusable error
    // instead.
    if (targetVersion.isEmpty()) {
        // The target is the offer's, as the cloud sent it.
        done(CloudRequest::notSent(site, Unsent::CloudDataUnusable,
                                   QStringLiteral("the target firmware version is not known")));
        return;
    }
    // The configuration entry is named after the target version, so "2.1" asks for "2.1_MD5_HEX".
    CloudRequest::start(site, CloudRequest::namedConfiguration(targetVersion + QStringLiteral("_MD5_HEX")), this,
                        [site, done](const CallResult<HttpReply>& result) {
                            // The decoded reply is written into the shared AppConfig list,
                            // replacing what the list held before.
                            const CallResult<> stored = CloudRequest::decodedInto(result, AppConfig);
                            if (!stored) {
                                CloudRequest::report(site, stored.error());
                                done(stored.error());
                                return;
                            }
                            // Only the first entry's Value is read. An empty list or an unset
                            // Value completes with std::nullopt as a success, not as an error.
                            const bool hasDigest = !AppConfig.isEmpty() && AppConfig.first().Value;
                            done(hasDigest ? AppConfig.first().Value : std::nullopt);
                        });
}

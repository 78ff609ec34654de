/*
 * Turns a described cloud call into an HTTP request and sends it through the shared HTTP session.
 * start runs make, which reads the host and the access token from the globals at that moment. If
 * make succeeds, start hands the request to send, which routes a reply that arrived to the
 * caller's handler and one that never arrived to the failure handler or, if there is none, to
 * transportFailed.
 */
#include "TUControllers/CloudClient/CloudRequest.h"

#include "TUControllers/Logger/TessalineLogger.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/Bundle.h"
#include "platform/HttpEncoding.h"

#include <QStringDecoder>


namespace CloudRequest {

namespace {
// Zero, the starting value, means the session default; only a positive value replaces it.
int s_timeoutForTestingMs = 0;
}

// Gives none unless the bundle entry is a string with text in it: a missing key, an empty text and
// a value of another type all count as unset.
OptString bundleSecret(const char* key)
{
    const QVariant value = Bundle::main().object(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

std::optional<HttpRequest> make(const Call& call, QString* why)
{
    // call.host points at a global, so the host is read when the request is made, and a value
    // configured after the Call was built still counts.
    if (!call.host || !*call.host || (*call.host)->isEmpty()) {
        *why = QStringLiteral("the cloud's host address is not configured");
        return std::nullopt;
    }
    HttpRequest request;
    request.method = call.method;
    // The host and the path are joined as text with nothing added between them, so the slash
    // between them must come from one of the two.
    request.url = QUrl(**call.host + call.path);
    // The query is set apart and strictly: its values are percent-encoded already, and
    // "%2B" or "%26" must reach the cloud as they are.
    if (!call.query.isEmpty())
        request.url.setQuery(QString::fromLatin1(call.query), QUrl::StrictMode);
    request.body = call.body;
    // A call the cloud never answers fails like a lost connection instead of waiting for ever.
    request.timeoutMs = s_timeoutForTestingMs > 0 ? s_timeoutForTestingMs : HttpRequest::kDefaultTimeoutMs;
    // Headers go out in the Call's order. Only a value equal to kBearer is swapped for the
    // signed-in token, and with no token the whole request is refused rather than sent without it.
    for (const auto& [name, value] : call.headers) {
        if (value != kBearer) {
            request.addHeader(name, value);
            continue;
        }
        if (!g_accessToken) {
            *why = QStringLiteral("no access token: nobody has signed in");
            return std::nullopt;
        }
        request.addHeader(name, QByteArrayLiteral("Bearer ") + g_accessToken->toUtf8());
    }
    return request;
}

// Names go in as they are and only values are encoded. An empty list gives an empty text, which
// make then leaves off the URL.
QByteArray query(const QList<QPair<QByteArray, QString>>& pairs)
{
    QByteArray text;
    for (const auto& [name, value] : pairs) {
        if (!text.isEmpty())
            text += '&';
        text += name + '=' + HttpEncoding::queryValue(value);
    }
    return text;
}

Call authorized(const QByteArray& method, const QString& path, const QByteArray& contentType, const QByteArray& body,
                const QByteArray& query)
{
    return {.method = method,
            .host = &hostApiUrl,
            .path = path,
            .query = query,
            .headers = {{"Content-Type", contentType}, {"Authorization", kBearer}},
            .body = body};
}

Call namedConfiguration(const QString& name)
{
    // The body is a one-field JSON object with the escaped name and CRLF line breaks; the name abc
    // gives {"Name": "abc"}.
    return authorized("POST", QStringLiteral("/api/Pel/GetFromPelAppConfig"), kJson,
                      QByteArrayLiteral("{\r\n    \"Name\": \"") + HttpEncoding::jsonEscaped(name).toUtf8()
                          + QByteArrayLiteral("\"\r\n}"));
}

void logError(const Site& site, const QString& description)
{
    Logger::log(Logger::traceLine(site.file, site.signature, site.line) + QStringLiteral(" | ERROR: ") + description);
}

void send(HttpRequest request, QObject* context, ReplyHandler onReply, ReplyHandler onFailure)
{
    HttpSession::shared().send(std::move(request), context,
                               [onReply = std::move(onReply), onFailure = std::move(onFailure)](const HttpReply& reply) {
                                   if (reply.arrived())
                                       onReply(reply);
                                   else if (onFailure)
                                       onFailure(reply);
                                   else
                                       transportFailed(reply);
                               });
}

// When make refuses, the reason is logged at the caller's site, false comes back, and neither
// handler is ever called.
bool start(const Site& site, const Call& call, QObject* context, ReplyHandler onReply, ReplyHandler onFailure)
{
    QString why;
    std::optional<HttpRequest> request = make(call, &why);
    if (!request) {
        logError(site, why);
        return false;
    }
    send(std::move(*request), context, std::move(onReply), std::move(onFailure));
    return true;
}

void transportFailed(const HttpReply& reply)
{
    StandardOutput::printLine(reply.errorText);
    // Only an offline failure triggers the connection check, and its result is not needed here.
    if (reply.error == HttpErrorKind::Offline)
        (void)GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls();
}

std::optional<QString> utf8Text(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    // Any invalid UTF-8 sequence gives none instead of text with replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void setTimeoutForTesting(int milliseconds)
{
    s_timeoutForTestingMs = milliseconds;
}

} // namespace CloudRequest

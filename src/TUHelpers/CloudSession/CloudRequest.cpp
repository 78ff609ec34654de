/*
 * Turns a Call into an HttpRequest, sends it on the one shared session and hands the handler
 * either the reply that arrived or a CallError. start() is the usual way in: make() sets the host,
 * query, time-out and the bearer header from g_accessToken, boundToSignIn() wraps the handler so a
 * reply to an ended sign-in is dropped, and send() turns a reply that did not arrive into an error
 * kind. The sign-in generation and the test time-out are file-level state read at each call;
 * beginSignIn() and endSignIn() have to run at every token grant and every sign-out for the
 * binding to hold.
 */
#include "TUHelpers/CloudSession/CloudRequest.h"

#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/Bundle.h"
#include "platform/HttpEncoding.h"
#include "platform/MainQueue.h"

#include <QStringDecoder>

#include <algorithm>


namespace CloudRequest {

namespace {
// 0 keeps HttpRequest's default; a positive value applies to every request made after it is set.
int s_timeoutForTestingMs = 0;
// Both begin and end move it on, so a sign-out followed by a sign-in with the same token text
// still counts as a different sign-in.
quint64 s_signInGeneration = 0;

bool carriesBearer(const Call& call)
{
    // The marker is recognised by its value, whatever the header's name.
    return std::any_of(call.headers.cbegin(), call.headers.cend(),
                       [](const QPair<QByteArray, QByteArray>& header) { return header.second == kBearer; });
}

// The handler, run only while the sign-in the call was made under is still the current one.
ReplyHandler boundToSignIn(const Site& site, ReplyHandler handler)
{
    // The sign-in is taken when start() wraps the handler, not when the reply comes; any begin or
    // end in between changes the generation and drops the reply.
    return [site, madeUnder = SignIn::current(), handler = std::move(handler)](const CallResult<HttpReply>& result) {
        if (madeUnder != SignIn::current()) {
            Logger::log(Logger::traceLine(site.file, site.signature, site.line)
                        + QStringLiteral(" | reply dropped: the sign-in it was asked under has ended"));
            return;
        }
        handler(result);
    };
}
} // namespace

SignIn SignIn::current()
{
    // With no token the sign-in carries empty text, so only the generation tells two token-less
    // states apart.
    return {s_signInGeneration, g_accessToken.value_or(QString())};
}

void beginSignIn()
{
    ++s_signInGeneration;
}

void endSignIn()
{
    ++s_signInGeneration;
}

OptString bundleSecret(const char* key)
{
    OptString value = Bundle::main().configurationValue(QString::fromLatin1(key));
    // A key that is configured but empty counts as absent, so callers test only for none.
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<HttpRequest> make(const Call& call, QString* why, Unsent* reason)
{
    Unsent ignored;
    // `reason` may be null, in which case the reason goes into a local; `why` is written on every
    // failure and so must point somewhere.
    Unsent& unsent = reason ? *reason : ignored;
    // A null pointer, an unset setting and an empty address all end as NoAddress.
    if (!call.host || !*call.host || (*call.host)->isEmpty()) {
        unsent = Unsent::NoAddress;
        *why = QStringLiteral("the cloud's host address is not configured");
        return std::nullopt;
    }
    HttpRequest request;
    request.method = call.method;
    request.url = QUrl(**call.host + call.path);
    // The query is set apart and strictly: its values are percent-encoded already, and
    // "%2B" or "%26" must reach the cloud as they are.
    if (!call.query.isEmpty())
        request.url.setQuery(QString::fromLatin1(call.query), QUrl::StrictMode);
    request.body = call.body;
    // A call the cloud never answers fails like a lost connection instead of waiting for ever.
    request.timeoutMs = s_timeoutForTestingMs > 0 ? s_timeoutForTestingMs : HttpRequest::kDefaultTimeoutMs;
    // Headers go out in the order listed; only the bearer marker is replaced, by "Bearer " and the
    // token.
    for (const auto& [name, value] : call.headers) {
        if (value != kBearer) {
            request.addHeader(name, value);
            continue;
        }
        // One marker without a token drops the whole request, including the headers already added.
        if (!g_accessToken) {
            unsent = Unsent::NoSignIn;
            *why = QStringLiteral("no access token: nobody has signed in");
            return std::nullopt;
        }
        request.addHeader(name, QByteArrayLiteral("Bearer ") + g_accessToken->toUtf8());
    }
    return request;
}

QByteArray query(const QList<QPair<QByteArray, QString>>& pairs)
{
    QByteArray text;
    for (const auto& [name, value] : pairs) {
        if (!text.isEmpty())
            text += '&';
        // Only the value is encoded; the name goes in as given. Pairs ("A","x") and ("B","y") give
        // "A=x&B=y".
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
    return authorized("POST", QStringLiteral("/api/Pel/GetFromPelAppConfig"), kJson,
                      QByteArrayLiteral("{\r\n    \"Name\": \"") + HttpEncoding::jsonEscaped(name).toUtf8()
                          + QByteArrayLiteral("\"\r\n}"));
}

void logError(const Site& site, const QString& description)
{
    Logger::log(Logger::traceLine(site.file, site.signature, site.line) + QStringLiteral(" | ERROR: ") + description);
}

void send(HttpRequest request, QObject* context, ReplyHandler handler)
{
    Q_ASSERT_X(MainQueue::isMainThread(), "CloudRequest::send", "cloud calls belong to the GUI thread");
    // The session refuses a secret on its way to a plain-http address that is not loopback;
    // the call learns that it was policy, not the network.
    const bool refused = request.hasSecret() && !HttpSession::maySendSecretTo(request.url);
    HttpSession::shared().send(std::move(request), context,
                               [handler = std::move(handler), refused](const HttpReply& reply) {
                                   // A reply that arrived reaches the handler whatever its status;
                                   // judging the status is left to statusError() or failureOf().
                                   if (reply.arrived()) {
                                       handler(reply);
                                       return;
                                   }
                                   CallError error = transportError(reply);
                                   // Only the kind changes; the transport's description is kept.
                                   if (refused)
                                       error.kind = CallErrorKind::RefusedByPolicy;
                                   handler(error);
                               });
}

bool start(const Site& site, const Call& call, QObject* context, ReplyHandler handler)
{
    QString why;
    Unsent reason = Unsent::NoAddress;
    std::optional<HttpRequest> request = make(call, &why, &reason);
    if (!request) {
        // The handler runs here, before start() returns, so a caller's handler must cope with
        // being called from inside start().
        handler(notSent(site, reason, why));
        return false;
    }
    // A call without the bearer, or one marked answerOutlivesSignIn, runs its handler whatever
    // sign-in has come since.
    if (carriesBearer(call) && !call.answerOutlivesSignIn)
        handler = boundToSignIn(site, std::move(handler));
    send(std::move(*request), context, std::move(handler));
    return true;
}

CallError transportError(const HttpReply& reply)
{
    switch (reply.error) {
    case HttpErrorKind::Offline: return {CallErrorKind::Offline, reply.errorText};
    case HttpErrorKind::TimedOut: return {CallErrorKind::TimedOut, reply.errorText};
    case HttpErrorKind::None:
    // None and Other both end as a plain Transport error.
    case HttpErrorKind::Other: break;
    }
    return {CallErrorKind::Transport, reply.errorText};
}

void report(const Site& site, const CallError& error, InternetQuery query)
{
    if (error.replyArrived()) {
        logError(site, error.description);
        return;
    }
    // notSent() has already logged these, so nothing is printed a second time.
    if (error.kind == CallErrorKind::NotSent)
        return;
    StandardOutput::printLine(error.description);
    if (error.kind == CallErrorKind::Offline && query == InternetQuery::WhenOffline)
        (void)GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls();
}

std::optional<CallError> failureOf(const CallResult<HttpReply>& result)
{
    // A reply that arrived with a status other than 2xx is also an error; an error that is already
    // there passes through as it is.
    return result ? statusError(result.value()) : std::optional<CallError>(result.error());
}

CallError notSent(const Site& site, Unsent reason, const QString& why)
{
    logError(site, why);
    return CallError::notSent(reason, why);
}

std::optional<CallError> statusError(const HttpReply& reply)
{
    if (reply.isSuccess())
        return std::nullopt;
    // A 404, for example, gives "HTTP status 404"; tokenSent says whether the Authorization header
    // went out, which tells a 401 to a token apart from one to no token.
    CallError error{CallErrorKind::HttpStatus, QStringLiteral("HTTP status %1").arg(reply.status), reply.status};
    error.tokenSent = reply.authorizationSent;
    return error;
}

std::optional<QString> utf8Text(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

void setTimeoutForTesting(int milliseconds)
{
    s_timeoutForTestingMs = milliseconds;
}

} // namespace CloudRequest

#pragma once

// What every cloud call shares: the address built from a host setting, the time-out, the
// bearer token, the one HTTP session, the failure kinds, the transport-failure path and the
// console line. Each call of CloudSession builds its own request and reads its own reply;
// see docs/architecture.md, "Cloud session".

#include "TUAppdelegate/Globals.h"
#include "TUModels/CallResult.h"
#include "TUModels/JsonCoding.h"
#include "platform/HttpSession.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

#include <optional>

namespace CloudRequest {

// The token service's answer to a sign-in that gave no token.
inline const QString kNoToken = QStringLiteral("notoken");

// The deployment's secrets, from the bundle. Never logged, printed or shown.
inline constexpr const char* kOAuthClientSecretKey = "OAUTH_CLIENT_SECRET";
// The "Postman-Token" values of the transmitter-command requests: the command relay's, the
// transmitter-information request's, and the version requests' shared one.
inline constexpr const char* kPostmanTokenCommandRelayKey = "POSTMAN_TOKEN_COMMAND_RELAY";
inline constexpr const char* kPostmanTokenTransmitterInfoKey = "POSTMAN_TOKEN_TRANSMITTER_INFO";
inline constexpr const char* kPostmanTokenTransmitterVersionsKey = "POSTMAN_TOKEN_TRANSMITTER_VERSIONS";
OptString bundleSecret(const char* key);

// Header values the calls name often.
inline const QByteArray kJson = "application/json";
inline const QByteArray kForm = "application/x-www-form-urlencoded";
// Stands for "Bearer " and the access token in a call's header list.
inline const QByteArray kBearer = "Bearer <access token>";

// What a call sends. The host is one of the host settings, used exactly as configured:
// no "/" is added or removed. The query is already encoded (see query()).
struct Call
{
    QByteArray method = "GET";
    const OptString* host = nullptr;
    QString path{};
    QByteArray query{};
    HttpHeaders headers{};  // in the order they go out
    QByteArray body{};
    // A write whose answer is still taken once its sign-in has ended: the cloud has made the
    // change, and what the caller records of it carries its own user, never the session's.
    bool answerOutlivesSignIn = false;
};

// A call to the account API with "Content-Type" and then the bearer token, the form most
// signed-in calls take.
Call authorized(const QByteArray& method, const QString& path, const QByteArray& contentType,
                const QByteArray& body = {}, const QByteArray& query = {});

// The named-configuration lookup: POST "/api/Pel/GetFromPelAppConfig" with the body
// {CR LF, four blanks, "Name": "<name>", CR LF }.
Call namedConfiguration(const QString& name);

// The request with the cloud's time-out, or none with *why when it cannot be sent: the host
// is not configured, or it asks for the bearer token and no sign-in stored one (*reason, when
// given, says which).
std::optional<HttpRequest> make(const Call& call, QString* why, Unsent* reason = nullptr);

// "name=value" pairs joined by "&", each value percent-encoded for a query.
QByteArray query(const QList<QPair<QByteArray, QString>>& pairs);

// Gets the reply that arrived, whatever its status, or the error of a reply that did not
// (offline, transport, timed out, refused by policy, not sent). Runs exactly once, on the GUI
// thread, unless the context given with the call has gone by then.
using ReplyHandler = std::function<void(const CallResult<HttpReply>&)>;

// Where a call stands in the source, for its error lines (the trace line's error form).
struct Site
{
    const char* file;
    int line;
    QString signature;
};
#define TU_CLOUD_SITE(signature) CloudRequest::Site{__FILE__, __LINE__, QStringLiteral(signature)}
void logError(const Site& site, const QString& description);

// Starts the request on the application's session; `context` bounds the handler's life
// (nullptr: it always runs). GUI thread only.
void send(HttpRequest request, QObject* context, ReplyHandler handler);

// The sign-in a request is made under. A granted token begins a new one and a sign-out ends
// it, each with a new generation: the cloud may hand the next user the same token text, and
// that must not make the earlier user's replies the next user's.
struct SignIn
{
    quint64 generation = 0;
    QString token;
    bool operator==(const SignIn&) const = default;

    static SignIn current();
};
void beginSignIn();
void endSignIn();

// make() and send() in one. With nothing to send it logs why at `site`, hands the handler a
// NotSent error at once and returns false. A call that carries the bearer token belongs to the
// sign-in it was made under: once that has ended, its reply is dropped with a log line before
// the handler runs, so it stores, audits and shows nothing.
bool start(const Site& site, const Call& call, QObject* context, ReplyHandler handler);

// The error of a reply that did not arrive.
CallError transportError(const HttpReply& reply);

// Where a failure goes: one error line at `site` for a reply that arrived but is no answer;
// for one that did not arrive, the reason on the console and, when the machine is offline,
// the internet query (whose answer nothing uses; it writes its trace line), unless the call
// asks for none (the sign-in only prints). NotSent was logged when it happened.
enum class InternetQuery { WhenOffline, Never };
void report(const Site& site, const CallError& error, InternetQuery query = InternetQuery::WhenOffline);

// A reply whose status is not 2xx as an HttpStatus error; none for a 2xx.
std::optional<CallError> statusError(const HttpReply& reply);

// The error of a call that takes only a 2xx reply: one that did not arrive, or another status.
std::optional<CallError> failureOf(const CallResult<HttpReply>& result);

// A call that cannot be sent: logs why at `site` and gives the NotSent error, with its reason,
// to complete with.
CallError notSent(const Site& site, Unsent reason, const QString& why);

// With an error: reports it at `site`, completes the call with it and returns true.
template <class Completion>
bool failed(const Site& site, const std::optional<CallError>& error, const Completion& done)
{
    if (!error)
        return false;
    report(site, *error);
    done(*error);
    return true;
}

// A 2xx reply's body decoded strictly as T; any other status or a body that does not decode
// is an error.
template <class T>
CallResult<T> decoded(const HttpReply& reply)
{
    if (auto error = statusError(reply))
        return *error;
    auto value = JsonCoding::decode<T>(reply.body);
    if (!value)
        return CallError{CallErrorKind::Undecodable, value.error().description(), reply.status};
    return std::move(value).value();
}

template <class T>
CallResult<T> decoded(const CallResult<HttpReply>& result)
{
    return result ? decoded<T>(result.value()) : CallResult<T>(result.error());
}

// decoded() that stores the value in `target` only when it decoded; `target` keeps its value
// on any error.
template <class T>
CallResult<> decodedInto(const HttpReply& reply, T& target)
{
    CallResult<T> value = decoded<T>(reply);
    if (!value)
        return value.error();
    target = value.value();
    return std::monostate{};
}

template <class T>
CallResult<> decodedInto(const CallResult<HttpReply>& result, T& target)
{
    return result ? decodedInto(result.value(), target) : CallResult<>(result.error());
}

// The body as text; none when it is not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& body);

// Tests shorten every cloud request's time-out here (0: the cloud's own, 60 s).
void setTimeoutForTesting(int milliseconds);

} // namespace CloudRequest

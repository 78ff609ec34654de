#pragma once

// What every cloud call shares: the address built from a host setting, the time-out, the
// bearer token, the one HTTP session, the transport-failure path and the console line.
// Each call builds its own request and reads its own reply; see docs/architecture.md,
// "Cloud client".

#include "TUAppdelegate/Globals.h"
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
};

// A call to the account API with "Content-Type" and then the bearer token, the form most
// signed-in calls take.
Call authorized(const QByteArray& method, const QString& path, const QByteArray& contentType,
                const QByteArray& body = {}, const QByteArray& query = {});

// The named-configuration lookup: POST "/api/Pel/GetFromPelAppConfig" with the body
// {CR LF, four blanks, "Name": "<name>", CR LF }.
Call namedConfiguration(const QString& name);

// The request with the cloud's time-out, or none with *why when it cannot be sent: the host
// is not configured, or it asks for the bearer token and no sign-in stored one.
std::optional<HttpRequest> make(const Call& call, QString* why);

// "name=value" pairs joined by "&", each value percent-encoded for a query.
QByteArray query(const QList<QPair<QByteArray, QString>>& pairs);

using ReplyHandler = std::function<void(const HttpReply&)>;

// Where a call stands in the source, for its error lines (the trace line's error form).
struct Site
{
    const char* file;
    int line;
    QString signature;
};
#define TU_CLOUD_SITE(signature) CloudRequest::Site{__FILE__, __LINE__, QStringLiteral(signature)}
void logError(const Site& site, const QString& description);

// Starts the request on the application's session; `context` bounds the handlers' life
// (nullptr: they always run). `onReply` gets a reply that arrived, whatever its status;
// `onFailure` gets a transport failure, which by default takes transportFailed().
void send(HttpRequest request, QObject* context, ReplyHandler onReply, ReplyHandler onFailure = {});

// make() and send() in one; with nothing to send, logs why at `site` and returns false.
bool start(const Site& site, const Call& call, QObject* context, ReplyHandler onReply, ReplyHandler onFailure = {});

// No reply arrived: the reason on the console and, when the machine is offline, the internet
// query (whose answer nothing uses; it writes its trace line).
void transportFailed(const HttpReply& reply);

// The body as text; none when it is not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& body);

// Tests shorten every cloud request's time-out here (0: the cloud's own, 60 s).
void setTimeoutForTesting(int milliseconds);

} // namespace CloudRequest

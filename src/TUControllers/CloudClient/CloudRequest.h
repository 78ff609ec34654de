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

#include <optional>

namespace CloudRequest {

// The token service's answer to a sign-in that gave no token.
inline const QString kNoToken = QStringLiteral("notoken");

// The deployment's secrets, from the bundle. Never logged, printed or shown.
inline constexpr const char* kOAuthClientSecretKey = "OAUTH_CLIENT_SECRET";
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

// The request with the cloud's time-out, or none with *why when it cannot be sent: the host
// is not configured, or it asks for the bearer token and no sign-in stored one.
std::optional<HttpRequest> make(const Call& call, QString* why);

// "name=value" pairs joined by "&", each value percent-encoded for a query.
QByteArray query(const QList<QPair<QByteArray, QString>>& pairs);

// The named-configuration body: {CR LF, four blanks, "Name": "<name>", CR LF }.
QByteArray namedConfigurationBody(const QString& name);

// Starts the request on the application's session; `context` bounds the completion's life
// (nullptr: the completion always runs).
void send(HttpRequest request, QObject* context, HttpSession::Completion completion);

// No reply arrived: the reason on the console and, when the machine is offline, the internet
// query (whose answer nothing uses; it writes its trace line).
void transportFailed(const HttpReply& reply);

// The body as text; none when it is not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& body);

// A line on the developer's console (standard output). Never a reply body or a secret.
void print(const QString& line);

// Tests shorten every cloud request's time-out here (0: the cloud's own, 60 s).
void setTimeoutForTesting(int milliseconds);

} // namespace CloudRequest

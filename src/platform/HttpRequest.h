#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

// Header fields in the order they go out (or came in), names as written.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// How a request ended. Anything but None means no reply from the server arrived: the
// caller takes its transport-failure path.
enum class HttpErrorKind {
    None,      // a reply arrived; look at its status and body
    Offline,   // no network: the machine is offline or the name service cannot answer
    TimedOut,  // no complete answer within the request's time-out
    Other      // refused before sending, connection lost, certificate refused, ...
};

QString httpErrorKindName(HttpErrorKind kind);

// One HTTP request as the cloud calls build it.
struct HttpRequest
{
    static constexpr int kDefaultTimeoutMs = 60'000;

    QByteArray method = "GET";
    QUrl url;
    // Sent in this order. "Host", "Content-Length" and "Connection" are the transport's: Qt
    // writes them from the URL and body, so they are left out when listed here. An
    // "Accept-Encoding" listed here goes out as given (Qt's own names more codings); the session
    // decompresses a gzip or deflate answer to send() itself, and a streamed body reaches its sink
    // as it came. Qt always adds "Accept-Language".
    HttpHeaders headers;
    QByteArray body;
    // Total time-out, counted from send() and across redirects: a server that answers one
    // byte at a time cannot hold the request longer than this. A value of 0 or less means
    // the default; no request may wait for ever. A streamed download has none: it ends on
    // a stall (HttpSession::sendStreaming).
    int timeoutMs = kDefaultTimeoutMs;
    // The request carries a password, client secret, unlock key or similar in its body or
    // query. An "Authorization" header counts without this flag. Such a request goes only
    // to https or to a loopback host.
    bool carriesSecret = false;

    HttpRequest& addHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;  // first with this name (any case)
    bool hasHeader(const QByteArray& name) const;
    void removeHeader(const QByteArray& name);         // every field with this name (any case)
    bool hasSecret() const { return carriesSecret || hasHeader("Authorization"); }
    // Whether the request may follow a redirect to another origin. A body counts too: which
    // form or JSON field holds a password cannot be told from outside, so any body stays with
    // the origin it was written for.
    bool mayLeaveOrigin() const { return !hasSecret() && body.isEmpty(); }
};

struct HttpReply
{
    int status = 0;  // the HTTP status; 0 when no reply arrived
    HttpHeaders headers;
    QByteArray body;
    HttpErrorKind error = HttpErrorKind::Other;
    QString errorText;  // for the log: names no secret and no query
    QUrl url;           // where the reply came from, after redirects
    // The request that got this reply carried an "Authorization" header: a 401 then refuses
    // those credentials, not the request's other content.
    bool authorizationSent = false;

    bool arrived() const { return error == HttpErrorKind::None; }
    bool isSuccess() const { return arrived() && status >= 200 && status < 300; }
    QByteArray header(const QByteArray& name) const;
};

#include "platform/HttpSession.h"

#include "platform/LogSink.h"
#include "platform/HttpEncoding.h"

// The redirect rules of HttpSession (see its header). Qt's own following copies every
// header and, for 307/308, the body to the new address, so the session follows itself.

namespace {

int effectivePort(const QUrl& url)
{
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

} // namespace

bool HttpSession::followRedirect(const std::shared_ptr<Transfer>& transfer, const HttpReply& reply)
{
    const int status = reply.status;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return false;
    const QByteArray location = reply.header("Location");
    if (location.isEmpty())
        return false;  // nowhere to go: the redirect is the answer

    HttpRequest& request = transfer->request;
    const QUrl from = request.url;
    const QUrl to = from.resolved(QUrl::fromEncoded(location));
    const QString toScheme = to.scheme().toLower();
    if (++transfer->redirects > kMaxRedirects) {
        fail(transfer, HttpErrorKind::Other, QStringLiteral("more than %1 redirects").arg(kMaxRedirects));
        return true;
    }
    if (!to.isValid() || (toScheme != QLatin1String("http") && toScheme != QLatin1String("https"))) {
        fail(transfer, HttpErrorKind::Other, QStringLiteral("redirect to an address that is not http or https"));
        return true;
    }
    if (from.scheme().toLower() == QLatin1String("https") && toScheme == QLatin1String("http")) {
        fail(transfer, HttpErrorKind::Other,
             QStringLiteral("refused a redirect from https to http (") + HttpEncoding::loggableUrl(to) + QLatin1Char(')'));
        return true;
    }

    // Dropping the secret and going on is no answer: a password sits somewhere in a body,
    // and a call without its credentials would only fail in some other way over there.
    if (!sameOrigin(from, to) && !request.mayLeaveOrigin()) {
        fail(transfer, HttpErrorKind::Other,
             QStringLiteral("refused a redirect to another origin for a request with credentials or a body (")
                 + HttpEncoding::loggableUrl(to) + QLatin1Char(')'));
        return true;
    }

    const QString line = QStringLiteral("HTTP ") + QString::fromLatin1(request.method) + QLatin1Char(' ')
        + HttpEncoding::loggableUrl(from) + QStringLiteral(" redirected (") + QString::number(status)
        + QStringLiteral(") to ") + HttpEncoding::loggableUrl(to);
    // As browsers and URLSession do: a 303, and a 301 or 302 after a POST, fetch the new
    // address with GET; 307 and 308 repeat the request as it was.
    if ((status == 303 && request.method != "HEAD") || ((status == 301 || status == 302) && request.method == "POST")) {
        request.method = "GET";
        request.body.clear();
        request.removeHeader("Content-Type");
    }
    LogSink::write(line);
    request.url = to;
    start(transfer);
    return true;
}

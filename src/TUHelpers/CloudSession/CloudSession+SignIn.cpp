#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/HttpEncoding.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kPauseBeforeSignInMs = 1000;
constexpr int kSignInTimeoutMs = 60'000;

struct Grant
{
    QString token;
    // As the token service states it ("expires_in", seconds); none when it states none that
    // reads as a positive number.
    std::optional<std::chrono::seconds> lifetime;
};

// "expires_in" as a number or as a numeric string ("300"): token services send either.
std::optional<std::chrono::seconds> lifetimeOf(const QJsonValue& value)
{
    bool ok = value.isDouble();
    const double seconds = value.isString() ? value.toString().trimmed().toDouble(&ok) : value.toDouble();
    if (!ok || !(seconds >= 1) || seconds > 365.0 * 24 * 3600)
        return std::nullopt;
    return std::chrono::seconds(qint64(seconds));
}

// A 200 from the token service: the token, or none when the reply holds no usable one.
// The service reports a back-end time-out inside a 200 body; such a body never counts.
std::optional<Grant> grantOf(const QByteArray& body)
{
    const QJsonDocument document = JsonCoding::parseDocument(body);
    if (!document.isObject())
        return std::nullopt;
    if (document.toJson(QJsonDocument::Compact).contains("Task timed out after"))
        return std::nullopt;
    const QJsonValue token = document.object().value(QStringLiteral("access_token"));
    if (!token.isString() || token.toString().isEmpty())
        return std::nullopt;
    return Grant{token.toString(), lifetimeOf(document.object().value(QStringLiteral("expires_in")))};
}

} // namespace

std::optional<qint64> CloudSession::s_signInEndsAtMs;

std::optional<std::chrono::seconds> CloudSession::signInTimeLeft()
{
    if (!s_signInEndsAtMs)
        return std::nullopt;
    const qint64 left = *s_signInEndsAtMs - Clock::monotonicMilliseconds();
    return std::chrono::seconds(std::max<qint64>(left, 0) / 1000);
}

bool CloudSession::signInExpired()
{
    return s_signInEndsAtMs && Clock::monotonicMilliseconds() >= *s_signInEndsAtMs;
}

QString CloudSession::getHost()
{
    TU_TRACE("getHost()");
    QString host = hostAuthenticationUrl.value_or(QString());
    host.remove(QStringLiteral("https://"));
    host.remove(QStringLiteral("http://"));
    host.remove(QStringLiteral("/CGMUploaderApi"));
    host.remove(QLatin1Char('/'));
    return host;
}

void CloudSession::authenticate(const QString& email, const QString& password, QObject* context,
                                Completion<QString> completion)
{
    // A refusal left by an earlier attempt must never be taken for this attempt's.
    LoginAttemptError.reset();
    const auto site = TU_CLOUD_SITE("authenticate(email:password:completion:)");
    const auto done = bound(context, std::move(completion), "authenticate(email:password:completion:)");
    const QString host = getHost();
    const OptString clientSecret = CloudRequest::bundleSecret(CloudRequest::kOAuthClientSecretKey);
    const QByteArray body = QByteArrayLiteral("grant_type=password&username=") + HttpEncoding::formValue(email)
        + QByteArrayLiteral("&password=") + HttpEncoding::formValue(password)
        + QByteArrayLiteral("&client_id=pvx&client_secret=") + HttpEncoding::formValue(clientSecret.value_or(QString()));
    QString why;
    Unsent reason = Unsent::NoAddress;
    // The field set of the token service's reference client, sent as it stands. Host,
    // Content-Length and Connection are written by Qt from the address and the body; Qt adds
    // an Accept-Language of its own, which its HTTP stack offers no way to leave out.
    std::optional<HttpRequest> request =
        CloudRequest::make({.method = "POST",
                            .host = &hostAuthenticationUrl,
                            .path = QStringLiteral("/connect/token"),
                            .headers = {{"Content-Type", CloudRequest::kForm},
                                        {"User-Agent", "PostmanRuntime/7.17.1"},
                                        {"Accept", "*/*"},
                                        {"Cache-Control", "no-cache"},
                                        {"Host", host.toUtf8()},
                                        {"Accept-Encoding", "gzip, deflate"},
                                        {"Content-Length", QByteArray::number(body.size())},
                                        {"Connection", "keep-alive"},
                                        {"cache-control", "no-cache"}},
                            .body = body},
                           &why, &reason);
    // Either is the configuration's, and each is said as what it is: the address first, as a
    // secret is no use without it.
    if (!request) {
        done(CloudRequest::notSent(site, reason, why));
        return;
    }
    if (!clientSecret) {
        done(CloudRequest::notSent(site, Unsent::NoSecret,
                                   QStringLiteral("the OAuth client secret is not configured")));
        return;
    }
    request->timeoutMs = std::min(request->timeoutMs, kSignInTimeoutMs);
    request->carriesSecret = true;

    const auto onReply = [site, done](const CallResult<HttpReply>& result) {
        if (!result) {
            // A transport failure is printed and nothing else: no internet query here.
            CloudRequest::report(site, result.error(), CloudRequest::InternetQuery::Never);
            done(result.error());
            return;
        }
        const HttpReply& reply = result.value();
        // Only a 200 grants; any other status is the service's refusal, whose reason is kept.
        if (reply.status != 200) {
            StandardOutput::printLine(QStringLiteral("statusCode should be 200, but is %1").arg(reply.status));
            if (auto failure = handleLoginAttemptErrorReply(reply.body))
                CloudRequest::logError(site, failure->description());
            done(CallError{CallErrorKind::HttpStatus, QStringLiteral("HTTP status %1").arg(reply.status), reply.status});
            return;
        }
        if (const std::optional<Grant> grant = grantOf(reply.body)) {
            // A new sign-in from here on, even should the token read as the last one did.
            CloudRequest::beginSignIn();
            s_signInEndsAtMs = grant->lifetime ? std::optional<qint64>(Clock::monotonicMilliseconds()
                                                                      + std::chrono::milliseconds(*grant->lifetime).count())
                                               : std::nullopt;
            done(grant->token);
        }
        else
            done(CallError{CallErrorKind::Undecodable, QStringLiteral("the reply holds no access token"), reply.status});
    };
    // The token service wants a moment between attempts; the window stays responsive.
    MainQueue::asyncAfter(kPauseBeforeSignInMs, this, [request = std::move(*request), onReply]() mutable {
        CloudRequest::send(std::move(request), nullptr, onReply);
    });
}

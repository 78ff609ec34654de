#include "TUHelpers/EmailRelay.h"

#include "TUAppdelegate/Globals.h"
#include "platform/HttpEncoding.h"
#include "platform/HttpSession.h"
#include "platform/MainQueue.h"


namespace EmailRelay {

namespace {

int s_timeoutMs = 0;

QString refusal(const EmailMessage& message)
{
    if (message.toAddress.trimmed().isEmpty())
        return QStringLiteral("the e-mail has no recipient");
    if (!hostApiUrl || hostApiUrl->isEmpty())
        return QStringLiteral("the cloud's host address is not configured");
    if (!g_accessToken)
        return QStringLiteral("no access token: nobody has signed in");
    return QString();
}

} // namespace

QByteArray formBody(const EmailMessage& message)
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("toAddress"), message.toAddress}};
    if (message.isBodyHtml)
        fields.append({QStringLiteral("IsBodyHtml"), QStringLiteral("true")});
    fields.append({QStringLiteral("subject"), message.subject});
    fields.append({QStringLiteral("body"), message.body});
    if (message.attachment && !message.isBodyHtml) {
        fields.append({QStringLiteral("FileName"), message.attachment->fileName});
        fields.append({QStringLiteral("FileStream"), message.attachment->base64});
    }
    return HttpEncoding::formBody(fields);
}

void send(const EmailMessage& message, QObject* context, std::function<void(const Outcome&)> done)
{
    const QString why = refusal(message);
    if (!why.isEmpty()) {
        MainQueue::async(context, [done, why] {
            if (done)
                done(Outcome{false, 0, why});
        });
        return;
    }
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(*hostApiUrl + QStringLiteral("/api/pel/SendPelEmail"));
    request.addHeader("Authorization", QByteArrayLiteral("Bearer ") + g_accessToken->toUtf8());
    request.addHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = formBody(message);
    if (s_timeoutMs > 0)
        request.timeoutMs = s_timeoutMs;
    HttpSession::shared().send(std::move(request), context, [done](const HttpReply& reply) {
        Outcome outcome{reply.isSuccess(), reply.arrived() ? reply.status : 0, QString()};
        if (!reply.arrived())
            outcome.failure = QStringLiteral("no reply from the e-mail relay (%1): %2")
                                  .arg(httpErrorKindName(reply.error), reply.errorText);
        else if (!outcome.sent)
            outcome.failure = QStringLiteral("the e-mail relay answered with status %1").arg(reply.status);
        if (done)
            done(outcome);
    });
}

void setTimeoutForTesting(int milliseconds)
{
    s_timeoutMs = milliseconds;
}

} // namespace EmailRelay

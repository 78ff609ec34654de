#include "TUHelpers/EmailRelay.h"

#include "TUAppdelegate/Globals.h"
#include "platform/HttpEncoding.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "platform/MainQueue.h"


namespace EmailRelay {

namespace {

int s_timeoutMs = 0;

QString refusal(const EmailMessage& message)
{
    if (message.toAddress.trimmed().isEmpty())
        return QStringLiteral("the e-mail has no recipient");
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
    QString notSent;
    std::optional<HttpRequest> request = CloudRequest::make(
        CloudRequest::authorized("POST", QStringLiteral("/api/pel/SendPelEmail"), CloudRequest::kForm, formBody(message)),
        &notSent);
    if (!request) {
        MainQueue::async(context, [done, notSent] {
            if (done)
                done(Outcome{false, 0, notSent});
        });
        return;
    }
    if (s_timeoutMs > 0)
        request->timeoutMs = s_timeoutMs;
    CloudRequest::send(std::move(*request), context, [done](const CallResult<HttpReply>& result) {
        Outcome outcome{result && result.value().isSuccess(), result ? result.value().status : 0, QString()};
        if (!result)
            outcome.failure = QStringLiteral("no reply from the e-mail relay (%1)").arg(result.error().text());
        else if (!outcome.sent)
            outcome.failure = QStringLiteral("the e-mail relay answered with status %1").arg(result.value().status);
        if (done)
            done(outcome);
    });
}

void setTimeoutForTesting(int milliseconds)
{
    s_timeoutMs = milliseconds;
}

} // namespace EmailRelay

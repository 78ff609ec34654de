/*
 * Sends an e-mail through the cloud relay. formBody turns the message into form fields, and send
 * checks the recipient, builds an authorized POST through CloudRequest and turns the reply into
 * success or a CallError. Failures found before anything is sent are queued through MainQueue, so
 * `done` never runs inside send. A positive test timeout replaces the request's own deadline.
 */
#include "TUHelpers/EmailRelay.h"

#include "TUAppdelegate/Globals.h"
#include "platform/HttpEncoding.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "platform/MainQueue.h"


namespace EmailRelay {

namespace {

// Zero leaves the request's own deadline alone; only a positive value from setTimeoutForTesting
// replaces it.
int s_timeoutMs = 0;

} // namespace

QByteArray formBody(const EmailMessage& message)
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("toAddress"), message.toAddress}};
    if (message.isBodyHtml)
        fields.append({QStringLiteral("IsBodyHtml"), QStringLiteral("true")});
    fields.append({QStringLiteral("subject"), message.subject});
    fields.append({QStringLiteral("body"), message.body});
    // An attachment set on an HTML message is left out of the form.
    if (message.attachment && !message.isBodyHtml) {
        fields.append({QStringLiteral("FileName"), message.attachment->fileName});
        fields.append({QStringLiteral("FileStream"), message.attachment->base64});
    }
    return HttpEncoding::formBody(fields);
}

void send(const EmailMessage& message, QObject* context, std::function<void(const CallResult<>&)> done)
{
    // The queued task holds its own copy of `done`, so it still works after send has returned.
    const auto notSent = [context, &done](const CallError& error) {
        MainQueue::async(context, [done, error] {
            if (done)
                done(error);
        });
    };
    // Without a recipient the relay has nothing to deliver; the address is a setting (or the
    // cloud's lookup of it).
    if (message.toAddress.trimmed().isEmpty()) {
        notSent(CallError::notSent(Unsent::NoAddress, QStringLiteral("the e-mail has no recipient")));
        return;
    }
    QString why;
    Unsent reason = Unsent::NoAddress;
    std::optional<HttpRequest> request = CloudRequest::make(
        CloudRequest::authorized("POST", QStringLiteral("/api/pel/SendPelEmail"), CloudRequest::kForm, formBody(message)),
        &why, &reason);
    if (!request) {
        notSent(CallError::notSent(reason, why));
        return;
    }
    // A zero or negative setting keeps the request's default deadline.
    if (s_timeoutMs > 0)
        request->timeoutMs = s_timeoutMs;
    CloudRequest::send(std::move(*request), context, [done](const CallResult<HttpReply>& result) {
        if (!done)
            return;
        // Any failure CloudRequest finds becomes the error; otherwise success is reported and the
        // body is not read.
        if (const std::optional<CallError> error = CloudRequest::failureOf(result))
            done(*error);
        else
            done(std::monostate{});
    });
}

void setTimeoutForTesting(int milliseconds)
{
    s_timeoutMs = milliseconds;
}

} // namespace EmailRelay

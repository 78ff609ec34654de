#pragma once

// The cloud's e-mail relay: every e-mail the application sends (help requests, the upgrade's
// completion e-mail) goes out as one form POST to "/api/pel/SendPelEmail", which delivers it.

#include "TUModels/CallResult.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

struct EmailMessage
{
    QString toAddress;
    QString subject;
    QString body;
    // The body is HTML ("IsBodyHtml=true"); an HTML e-mail carries no attachment.
    bool isBodyHtml = false;
    // An attachment: its file name and its content in Base64, always both or neither.
    struct Attachment
    {
        QString fileName;
        QString base64;
    };
    std::optional<Attachment> attachment;
};

namespace EmailRelay {

// The form body: toAddress, IsBodyHtml (HTML only), subject, body, FileName and FileStream
// (with an attachment only), each value form-encoded.
QByteArray formBody(const EmailMessage& message);

// Posts the message to hostApiUrl with the bearer token and returns at once. `done` runs
// once on the GUI thread unless `context` is gone first: with nothing when the relay took the
// message (a 2xx reply: nothing else in it is read), or with why not, by the failure kinds and
// reasons every cloud call has: no reply, a reply that is no confirmation, or never sent (no
// recipient, no host, no token, or a token that the address may not have), the last queued,
// never run from inside this call.
void send(const EmailMessage& message, QObject* context, std::function<void(const CallResult<>&)> done);

// The relay's total deadline (0: the HTTP session's default of 60 s).
void setTimeoutForTesting(int milliseconds);

} // namespace EmailRelay

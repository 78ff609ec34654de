#pragma once

// The cloud's e-mail relay: every e-mail the application sends (help requests, the upgrade's
// completion e-mail) goes out as one form POST to "/api/pel/SendPelEmail", which delivers it.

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

struct Outcome
{
    // Only a 2xx reply counts as sent.
    bool sent = false;
    int status = 0;  // 0 when no reply arrived
    // Why it was not sent, for the log; names no secret.
    QString failure;
};

// Posts the message to hostApiUrl with the bearer token and returns at once. `done` runs
// once on the GUI thread unless `context` is gone first. Without a recipient, a host or a
// token nothing is sent and `done` gets the reason (queued, never from inside this call).
void send(const EmailMessage& message, QObject* context, std::function<void(const Outcome&)> done);

// The relay's total deadline (0: the HTTP session's default of 60 s).
void setTimeoutForTesting(int milliseconds);

} // namespace EmailRelay

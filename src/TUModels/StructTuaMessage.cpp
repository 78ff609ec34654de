#include "TUModels/StructTuaMessage.h"

#include <QStringList>

QList<StructTuaMessage> TuaMessage;
QList<StructTuaMessage> TuaMessageOriginal;
std::optional<StructLoginAttemptError> LoginAttemptError;

StructTuaMessage tuaMessageFallbackEntry(const QString& supportEmail, const QString& supportPhone)
{
    QString text = QStringLiteral("This error message code (CCCC) is not configured. Please contact Halvorquin "
                                  "Customer Care.");
    QStringList contact;
    for (const QString& detail : {supportEmail, supportPhone}) {
        if (!detail.trimmed().isEmpty())
            contact << detail.trimmed();
    }
    if (!contact.isEmpty())
        text += QLatin1Char(' ') + contact.join(QStringLiteral(", ")) + QLatin1Char('.');
    return StructTuaMessage{QStringLiteral("100"), QString(), text, text, 0, false};
}

StructTuaMessage tuaMessageAsShown(const StructTuaMessage& received)
{
    StructTuaMessage shown = received;
    if (received.showCodeInUI)
        shown.messagerDescriptionUserFriendly += QStringLiteral(" (M-") + received.messageCode + QLatin1Char(')');
    return shown;
}

std::optional<JsonCoding::DecodingError> handleTuaMessageReply(const QByteArray& body)
{
    if (auto failure = JsonCoding::decodeInto(body, TuaMessageOriginal))
        return failure;
    TuaMessage.reserve(TuaMessage.size() + TuaMessageOriginal.size());
    for (const StructTuaMessage& entry : std::as_const(TuaMessageOriginal))
        TuaMessage.append(tuaMessageAsShown(entry));
    return std::nullopt;
}

std::optional<JsonCoding::DecodingError> handleLoginAttemptErrorReply(const QByteArray& body)
{
    // Decoded as the record itself: a null body is a failure here, and the earlier refusal stays.
    return JsonCoding::store(JsonCoding::decode<StructLoginAttemptError>(body), LoginAttemptError);
}

#include "TUModels/StructTuaMessage.h"

#include <QStringList>

#include <utility>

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

namespace {

QList<StructTuaMessage> shownEntries(const QList<StructTuaMessage>& received)
{
    QList<StructTuaMessage> shown;
    shown.reserve(received.size());
    for (const StructTuaMessage& entry : received)
        shown.append(tuaMessageAsShown(entry));
    return shown;
}

} // namespace

std::optional<JsonCoding::DecodingError> handleTuaMessageReply(const QByteArray& body)
{
    QList<StructTuaMessage> received;
    if (auto failure = JsonCoding::decodeInto(body, received))
        return failure;
    // A catalogue without a single entry is no catalogue: taken as one, it would leave every
    // sheet saying its message is not configured.
    if (received.isEmpty())
        return std::nullopt;
    const QList<StructTuaMessage> earlier = std::exchange(TuaMessageOriginal, std::move(received));
    // Every login window asks again: the earlier reply's entries make way for this one's, so
    // the catalogue does not grow with each sign-out and a text the cloud corrected is the
    // one found. The local entries ahead of them (the fallback "100") stay.
    const QList<StructTuaMessage> earlierShown = shownEntries(earlier);
    const qsizetype kept = TuaMessage.size() - earlierShown.size();
    if (!earlierShown.isEmpty() && kept >= 0 && TuaMessage.sliced(kept) == earlierShown)
        TuaMessage.resize(kept);
    TuaMessage.append(shownEntries(TuaMessageOriginal));
    return std::nullopt;
}

std::optional<JsonCoding::DecodingError> handleLoginAttemptErrorReply(const QByteArray& body)
{
    // Decoded as the record itself: a null body is a failure here, and the earlier refusal stays.
    return JsonCoding::store(JsonCoding::decode<StructLoginAttemptError>(body), LoginAttemptError);
}

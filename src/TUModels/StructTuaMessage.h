#pragma once

// The message catalogue and the sign-in refusal.

#include "TUModels/JsonCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One entry of the cloud's message catalogue: user-facing texts by message code.
struct StructTuaMessage
{
    QString messageCode;
    QString language;
    QString messageDescription;
    QString messagerDescriptionUserFriendly;
    qint64 appPlatform = 0;
    bool showCodeInUI = false;

    bool operator==(const StructTuaMessage&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructTuaMessage>)
{
    using JsonCoding::Field;
    using R = StructTuaMessage;
    return std::tuple{Field{"MessageCode", &R::messageCode},
                      Field{"Language", &R::language},
                      Field{"MessageDescription", &R::messageDescription},
                      Field{"MessagerDescriptionUserFriendly", &R::messagerDescriptionUserFriendly},
                      Field{"AppPlatform", &R::appPlatform},
                      Field{"ShowCodeInUi", &R::showCodeInUI}};
}

// The error body with which the token endpoint refuses a sign-in.
struct StructLoginAttemptError
{
    QString error;
    QString errorDescription;
    qint64 errorCode = 0;

    bool operator==(const StructLoginAttemptError&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructLoginAttemptError>)
{
    using JsonCoding::Field;
    using R = StructLoginAttemptError;
    return std::tuple{Field{"error", &R::error}, Field{"error_description", &R::errorDescription},
                      Field{"error_code", &R::errorCode}};
}

// The catalogue every lookup reads: the fallback entry "100" first, then the last successful
// reply in full; the first match is the answer.
extern QList<StructTuaMessage> TuaMessage;
// The last catalogue reply as received.
extern QList<StructTuaMessage> TuaMessageOriginal;
// The last sign-in refusal whose body decoded; none until the first.
extern std::optional<StructLoginAttemptError> LoginAttemptError;

// The local entry "100" that answers for any code the catalogue lacks; "CCCC" in its text
// stands for that code. The support contact comes from the bundle's configuration; a detail
// that is not configured is left out.
StructTuaMessage tuaMessageFallbackEntry(const QString& supportEmail, const QString& supportPhone);

// The entry as the catalogue holds it: where the cloud asks for it, the shown text carries
// the code as " (M-<code>)".
StructTuaMessage tuaMessageAsShown(const StructTuaMessage& received);

// A catalogue reply: replaces TuaMessageOriginal, and in TuaMessage the earlier reply's shown
// entries with its own; a reply that does not decode changes neither and is returned for the log.
// An empty list decodes but changes neither: the catalogue that was there stays.
std::optional<JsonCoding::DecodingError> handleTuaMessageReply(const QByteArray& body);

// A refused sign-in's body: replaces LoginAttemptError, or leaves the earlier refusal.
std::optional<JsonCoding::DecodingError> handleLoginAttemptErrorReply(const QByteArray& body);

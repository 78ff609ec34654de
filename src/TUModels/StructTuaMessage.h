#pragma once

#include <QList>
#include <QString>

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

// The catalogue every lookup reads, in the order appended; only ever grows.
extern QList<StructTuaMessage> TuaMessage;
// The last catalogue reply as received.
extern QList<StructTuaMessage> TuaMessageOriginal;

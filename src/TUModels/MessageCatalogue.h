#pragma once

// The one lookup of the message catalogue (TuaMessage), in the two forms its callers use.

#include "TUModels/StructTuaMessage.h"

#include <optional>

namespace MessageCatalogue {

enum class CodeMatch {
    exact,     // the code as given: what the screens show
    withoutJ,  // every "J" removed first: the audit trail's codes
};

// The first entry whose code matches; without one, the fallback entry "100" with "CCCC" replaced
// by the code as given in both texts; none when even that is missing.
inline std::optional<StructTuaMessage> lookup(const QString& code, CodeMatch match)
{
    QString wanted = code;
    if (match == CodeMatch::withoutJ)
        wanted.remove(QLatin1Char('J'));
    for (const StructTuaMessage& entry : TuaMessage) {
        if (entry.messageCode == wanted)
            return entry;
    }
    for (const StructTuaMessage& entry : TuaMessage) {
        if (entry.messageCode == u"100") {
            StructTuaMessage fallback = entry;
            fallback.messageDescription.replace(QStringLiteral("CCCC"), code);
            fallback.messagerDescriptionUserFriendly.replace(QStringLiteral("CCCC"), code);
            return fallback;
        }
    }
    return std::nullopt;
}

} // namespace MessageCatalogue

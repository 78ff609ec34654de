#pragma once

#include "TUModels/AlertInfo.h"

#include <QString>

#include <optional>

// What the quiz result alert shows. An absent text shows empty; an absent sub-heading also
// hides its line; an absent alignment centres the message and the note.
struct QuizAlertInfo
{
    using TextAlignment = AlertInfo::TextAlignment;

    std::optional<QString> headerPrimaryText;
    std::optional<QString> headerSecondaryText;
    std::optional<QString> message;
    std::optional<QString> note;
    std::optional<QString> subHeading;
    std::optional<TextAlignment> textAlignment;
};

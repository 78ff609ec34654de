#pragma once

#include <QColor>
#include <QString>

#include <optional>

// What one alert sheet shows, handed from a presenter to the sheet by value. Every field
// may be absent, and absent is not the same as false or empty: the sheet has its own
// fallback for each (see TessalineCustomAlertView::updateViewAndPresent).
struct AlertInfo
{
    // The requested alignment of the message, in the values the cloud-era screens use.
    enum class TextAlignment : int { left = 0, right = 1, center = 2 };

    std::optional<QColor> buttonColor;
    std::optional<QColor> headerColor;
    std::optional<QString> headerPrimaryText;
    std::optional<QString> headerSecondaryText;
    std::optional<QString> firstButtonText;
    std::optional<QString> secondButtonText;
    std::optional<QString> message;
    std::optional<QColor> textColor;
    std::optional<QColor> textColorMessage;
    std::optional<bool> isHeaderSecondaryHidden;
    std::optional<bool> isSecondaryButtonHidden;
    std::optional<TextAlignment> textAlignment;

    // A record whose fields were never set: every field absent.
    AlertInfo() = default;

    // Every field in order, each stored as given; only the alignment has a default (left).
    AlertInfo(std::optional<QColor> buttonColor, std::optional<QColor> headerColor,
              std::optional<QString> headerPrimaryText, std::optional<QString> headerSecondaryText,
              std::optional<QString> firstButtonText, std::optional<QString> secondButtonText,
              std::optional<QString> message, std::optional<QColor> textColor,
              std::optional<QColor> textColorMessage, std::optional<bool> isHeaderSecondaryHidden,
              std::optional<bool> isSecondaryButtonHidden,
              std::optional<TextAlignment> textAlignment = TextAlignment::left)
        : buttonColor(std::move(buttonColor))
        , headerColor(std::move(headerColor))
        , headerPrimaryText(std::move(headerPrimaryText))
        , headerSecondaryText(std::move(headerSecondaryText))
        , firstButtonText(std::move(firstButtonText))
        , secondButtonText(std::move(secondButtonText))
        , message(std::move(message))
        , textColor(std::move(textColor))
        , textColorMessage(std::move(textColorMessage))
        , isHeaderSecondaryHidden(isHeaderSecondaryHidden)
        , isSecondaryButtonHidden(isSecondaryButtonHidden)
        , textAlignment(textAlignment)
    {
    }
};

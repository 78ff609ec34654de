#pragma once

#include <QColor>
#include <QList>
#include <QPushButton>

#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

// Styling that the screens apply to their buttons and views in code. Backgrounds, borders
// and corner radii live on the widget's layer (ViewLayer); these calls make it layer-backed.
namespace TessalineExtensions {

inline constexpr qreal kButtonCornerRadius = 10;
inline constexpr qreal kBorderWidth = 1;

// The palette's "blue", else the platform's accent colour.
QColor defaultBorderColor();
// The palette's "grey", else the platform's mid grey.
QColor defaultShadowColor();

// Corner radius 10 and the background colour; when bordered also a 1-point border and the
// title tinted in the border colour (a text colour of its own wins over the tint). A
// button bordered earlier keeps its border and tint when called again unbordered.
void setButton(QAbstractButton* button, const QColor& backgroundColor, bool isBordered = false,
               std::optional<QColor> borderColor = std::nullopt);
// The title's colour; its text and font stay as they are.
void setTextColor(QAbstractButton* button, const QColor& textColor);
// A title from outside (a quiz choice, a catalogue text) shown as written: a button would
// take its "&" for the mark of a keyboard shortcut, drop it and underline the next letter.
void setPlainTitle(QAbstractButton* button, const QString& title);
// Corner radius 10, the background colour and a drop shadow (replacing any earlier one).
void add(QAbstractButton* button, const QColor& backgroundColor, std::optional<QColor> shadowColor = std::nullopt);
// The pointing-hand cursor over the button, and hover events for it.
void setHandCursorOnHover(QAbstractButton* button);

// The application's buttons. Each gets room around its title, a semi-bold title, the
// pointing-hand cursor and a dark ring while it has the keyboard focus.
// The main action of a screen or sheet: filled with the palette's "blue", a white title.
void styleMainButton(QAbstractButton* button);
// Any other action: filled with "appColor", bordered and titled in `borderColor` (the
// palette's "blue" when none is given).
void styleSecondButton(QAbstractButton* button, std::optional<QColor> borderColor = std::nullopt);
// A link among texts (an address, "Save and Continue Later"): a blue title without a box.
void styleLinkButton(QAbstractButton* button);
// The colour of the focus ring: dark enough beside the blue and on white.
QColor focusRingColor();

// The layer's background colour; none when the view is not layer-backed or has none.
std::optional<QColor> backgroundColor(const QWidget* view);
// Makes the view layer-backed, then sets (or with none clears) its background colour.
void setBackgroundColor(QWidget* view, std::optional<QColor> color);

// Every descendant widget, depth first, each before its own descendants; not the view.
QList<QWidget*> allSubviews(const QWidget* view);
// Calls the block for the view, then for each child the same way, unless the block set
// its stop flag for that view (which skips only that view's descendants).
void loopViewHierarchy(QWidget* view, const std::function<void(QWidget*, bool& stop)>& block);

} // namespace TessalineExtensions

// A push button that shows the pointing-hand cursor over its whole area.
class CustomCursorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CustomCursorButton(QWidget* parent = nullptr);
    explicit CustomCursorButton(const QString& text, QWidget* parent = nullptr);
};

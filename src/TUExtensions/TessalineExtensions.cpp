/*
 * Styles buttons and views in two places: the widget's ViewLayer, which holds the background,
 * border, corner radius and focus ring, and, for buttons, a marked block at the head of the
 * button's own style sheet plus its palette, which hold the padding, title colour and font.
 * setButton and add fill the layer. The style* functions first fill the layer and then call
 * giveButtonBox, which replaces any earlier box, so styling a button twice leaves one set of
 * rules. A title colour given through setTextColor is kept as a property that later tinting
 * checks. The hierarchy helpers walk direct children recursively, depth first.
 */
#include "TUExtensions/TessalineExtensions.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUExtensions/Palette.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/ViewBorder.h"
#include "TUExtensions/ViewLayer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsDropShadowEffect>

namespace {

// A text colour of the button's own, set through setTextColor; it wins over the tint.
const char* const kOwnTextColor = "tuOwnTextColor";

// Sets both text roles the title can be painted with; once giveButtonBox has written a colour into
// the style sheet, that colour decides instead.
void setTitleColor(QAbstractButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::WindowText, color);
    button->setPalette(palette);
}

// The room around a title and its colour, beside the layer's own rule in the button's style
// sheet (a style sheet decides the title's colour once the button is polished).
const QString kBoxStart = QStringLiteral("/* button */");
const QString kBoxEnd = QStringLiteral("/* end of button */");

// Cuts out the box written earlier, from its start marker through its end marker, then puts a
// fresh box in front of what remains, such as the layer's block. Calling it twice therefore leaves
// one box, with the second call's colour.
void giveButtonBox(QAbstractButton* button, const QColor& titleColor)
{
    QString sheet = button->styleSheet();
    const qsizetype start = sheet.indexOf(kBoxStart);
    const qsizetype end = sheet.indexOf(kBoxEnd);
    // Only a complete block is cut out; if just one marker is found, or the end comes before the
    // start, the old text stays and another box is added.
    if (start >= 0 && end > start)
        sheet.remove(start, end + kBoxEnd.size() - start);
    const QString box = QStringLiteral("%1 QPushButton { padding: 6px 18px; min-height: 20px; color: %2; }"
                                       " QPushButton:disabled { color: #9AA0A6; } %3")
                            .arg(kBoxStart, titleColor.name(), kBoxEnd);
    button->setStyleSheet(box + QLatin1Char('\n') + sheet.trimmed());
    button->setFont(ShellPalette::font(10.0, QFont::DemiBold));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    setTitleColor(button, titleColor);
}

// The one source of blue for main, second and link buttons: ShellPalette's "blue" when it names
// one, else the platform blue.
QColor blueOrPlatform()
{
    return ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue());
}

} // namespace

namespace TessalineExtensions {

QColor defaultBorderColor()
{
    return Palette::color(QStringLiteral("blue")).value_or(QApplication::palette().color(QPalette::Highlight));
}

QColor defaultShadowColor()
{
    return Palette::color(QStringLiteral("grey")).value_or(QApplication::palette().color(QPalette::Mid));
}

void setButton(QAbstractButton* button, const QColor& backgroundColor, bool isBordered,
               std::optional<QColor> borderColor)
{
    ViewLayer* layer = ViewLayer::ensure(button);
    layer->setCornerRadius(kButtonCornerRadius);
    layer->setBackgroundColor(backgroundColor);
    // An unbordered call never touches the border or the title, so a border and tint set by an
    // earlier bordered call stay on the layer.
    if (!isBordered)
        return;
    // Resolved at each call: without a Palette "blue", the application palette's Highlight colour
    // is used.
    const QColor border = borderColor.value_or(defaultBorderColor());
    layer->setBorderColor(border);
    layer->setBorderWidth(kBorderWidth);
    // No shown code clears this property, so once setTextColor has run, later bordered calls never
    // retint the title.
    if (!button->property(kOwnTextColor).isValid())
        setTitleColor(button, border);
}

void setTextColor(QAbstractButton* button, const QColor& textColor)
{
    TU_TRACE("set(textColor:)");
    // Stored before painting so that setButton's check on a later call sees it.
    button->setProperty(kOwnTextColor, textColor);
    setTitleColor(button, textColor);
}

void setPlainTitle(QAbstractButton* button, const QString& title)
{
    // Doubling each ampersand makes it literal, e.g. "Q&A" is set as "Q&&A" and shown as "Q&A".
    button->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void add(QAbstractButton* button, const QColor& backgroundColor, std::optional<QColor> shadowColor)
{
    ViewLayer* layer = ViewLayer::ensure(button);
    layer->setCornerRadius(kButtonCornerRadius);
    layer->setBackgroundColor(backgroundColor);
    // A new effect each call; setGraphicsEffect deletes the effect the button had before.
    auto* shadow = new QGraphicsDropShadowEffect(button);
    shadow->setColor(shadowColor.value_or(defaultShadowColor()));
    // Two points below the button: y grows downwards here.
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(4);
    button->setGraphicsEffect(shadow);
}

void setHandCursorOnHover(QAbstractButton* button)
{
    button->setAttribute(Qt::WA_Hover, true);
    button->setCursor(Qt::PointingHandCursor);
}

QColor focusRingColor()
{
    return ShellPalette::textPrimary();
}

void styleMainButton(QAbstractButton* button)
{
    // Layer first, then the box: giveButtonBox sets the white title colour last, so it wins over
    // anything setButton did to the palette.
    setButton(button, blueOrPlatform());
    ViewLayer::ensure(button)->setFocusRingColor(focusRingColor());
    giveButtonBox(button, ShellPalette::platformWhite());
}

void styleSecondButton(QAbstractButton* button, std::optional<QColor> borderColor)
{
    const QColor border = borderColor.value_or(blueOrPlatform());
    setButton(button, ShellPalette::named(QStringLiteral("appColor")).value_or(ShellPalette::platformWhite()), true,
              border);
    ViewLayer::ensure(button)->setFocusRingColor(focusRingColor());
    giveButtonBox(button, blueOrPlatform());
}

void styleLinkButton(QAbstractButton* button)
{
    // No background is set here, so the layer's rule paints the background transparent unless
    // something else set one.
    ViewLayer::ensure(button)->setCornerRadius(6);
    ViewLayer::ensure(button)->setFocusRingColor(focusRingColor());
    giveButtonBox(button, blueOrPlatform());
}

std::optional<QColor> backgroundColor(const QWidget* view)
{
    return ViewBorder::bgColor(view);
}

void setBackgroundColor(QWidget* view, std::optional<QColor> color)
{
    ViewLayer::ensure(view)->setBackgroundColor(color);
}

QList<QWidget*> allSubviews(const QWidget* view)
{
    QList<QWidget*> all;
    // Example: a view with children A (which holds A1) and B gives [A, A1, B].
    const auto children = view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        all.append(child);
        all.append(allSubviews(child));
    }
    return all;
}

void loopViewHierarchy(QWidget* view, const std::function<void(QWidget*, bool& stop)>& block)
{
    // Each recursive call has a flag of its own, so stopping at one view skips only its subtree
    // and the walk goes on with its siblings.
    bool stop = false;
    block(view, stop);
    if (stop)
        return;
    const auto children = view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        loopViewHierarchy(child, block);
}

} // namespace TessalineExtensions

CustomCursorButton::CustomCursorButton(QWidget* parent)
    : CustomCursorButton(QString(), parent)
{
}

// The other constructor forwards here with empty text, so both get the cursor.
CustomCursorButton::CustomCursorButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    // A widget's cursor covers the whole widget, whatever its size or place.
    setCursor(Qt::PointingHandCursor);
}

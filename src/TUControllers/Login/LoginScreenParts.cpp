#include "TUControllers/Login/LoginScreenParts.h"

#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineExtensions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace LoginScreenParts {

QColor blue()
{
    return ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue());
}

QLabel* plainLabel(const QString& text, QWidget* parent, qreal pointSize, QFont::Weight weight)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (pointSize > 0)
        label->setFont(ShellPalette::font(pointSize, weight));
    return label;
}

// The ring a control wears while it has the keyboard's focus, and the look of a button that
// cannot be pressed: the layer's colours alone show neither.
QString focusRing()
{
    return QStringLiteral("border: 2px solid %1;").arg(ShellPalette::textPrimary().name());
}

namespace {

// A button of the window by its name, read out by its title.
QPushButton* namedButton(const QString& title, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    return button;
}

// The two kinds of action buttons are of one size, with a hand over them.
QPushButton* actionButton(const QString& title, const QString& name, QWidget* parent)
{
    QPushButton* button = namedButton(title, name, parent);
    button->setMinimumHeight(36);
    button->setMinimumWidth(120);
    TessalineExtensions::setHandCursorOnHover(button);
    return button;
}

// Their focus ring and dimmed look when disabled (`disabledRule`, given the separator's and the
// muted text's colours), after their own look.
void showStates(QPushButton* button, const QString& disabledRule)
{
    button->setStyleSheet(
        button->styleSheet()
        + QStringLiteral("\nQPushButton:focus { %1 }\nQPushButton:disabled { %2 }")
              .arg(focusRing(), disabledRule.arg(ShellPalette::separator().name(), ShellPalette::textMuted().name())));
}

} // namespace

QPushButton* primaryButton(const QString& title, const QString& name, QWidget* parent)
{
    QPushButton* button = actionButton(title, name, parent);
    TessalineExtensions::setButton(button, blue());
    TessalineExtensions::setTextColor(button, ShellPalette::platformWhite());
    showStates(button, QStringLiteral("background-color: %1; color: %2;"));
    return button;
}

QPushButton* secondaryButton(const QString& title, const QString& name, QWidget* parent)
{
    QPushButton* button = actionButton(title, name, parent);
    TessalineExtensions::setButton(button, ShellPalette::platformWhite(), true, blue());
    showStates(button, QStringLiteral("border-color: %1; color: %2;"));
    return button;
}

QPushButton* linkButton(const QString& title, const QString& name, QWidget* parent)
{
    QPushButton* button = namedButton(title, name, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid transparent; color: %1; text-align: left; "
                                         "padding: 2px 4px; }"
                                         "QPushButton:hover { text-decoration: underline; }"
                                         "QPushButton:focus { %2 text-decoration: underline; }")
                              .arg(blue().name(), focusRing()));
    return button;
}

QLineEdit* field(const QString& name, const QString& accessibleName, const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setAccessibleName(accessibleName);
    edit->setPlaceholderText(placeholder);
    edit->setMinimumHeight(34);
    edit->setClearButtonEnabled(false);
    return edit;
}

// A column of fixed width centred in the screen, for forms.
QVBoxLayout* centredColumn(QWidget* screen, int width)
{
    auto* outer = new QHBoxLayout(screen);
    outer->addStretch(1);
    auto* card = new QWidget(screen);
    card->setFixedWidth(width);
    outer->addWidget(card);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(10);
    return column;
}

} // namespace LoginScreenParts

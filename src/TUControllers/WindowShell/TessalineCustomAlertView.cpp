#include "TUControllers/WindowShell/TessalineCustomAlertView.h"

#include "TUExtensions/AlertSheetFrame.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/SheetPlacement.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUExtensions/ViewLayer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kSheetWidth = 460;
constexpr int kShortHeader = 50;
constexpr int kTallHeader = 100;

void setLabelColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setWindowBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The room around a button's title; its colours, border and corners come from its layer.
const QString kButtonBox = QStringLiteral("QPushButton { padding: 6px 18px; min-width: 72px; min-height: 20px; }");

} // namespace

TessalineCustomAlertView::TessalineCustomAlertView(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TessalineCustomAlertView"));
    buildView();
    SheetPlacement::keepOverWindow(this);
}

void TessalineCustomAlertView::buildView()
{
    setFixedWidth(kSheetWidth);
    setWindowBackground(this, ShellPalette::windowBackground());

    const AlertSheetFrame frame = AlertSheetFrame::build(this, kTallHeader);
    viewTopHeader = frame.header;
    viewTopHeader->setObjectName(QStringLiteral("viewTopHeader"));
    viewTopHeader->layout()->setSpacing(4);
    labelHeaderPrimary = frame.title;
    labelHeaderSecondary = frame.subtitle;
    labelHeaderSecondary->setWordWrap(true);
    labelAlertText = frame.message;
    labelAlertText->setObjectName(QStringLiteral("labelAlertText"));
    labelAlertText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    firstButton = new QPushButton(this);
    firstButton->setObjectName(QStringLiteral("firstButton"));
    secondButton = new QPushButton(this);
    secondButton->setObjectName(QStringLiteral("secondButton"));
    // The first button keeps the sheet's own look; content styles only the second one.
    TessalineExtensions::styleMainButton(firstButton);
    secondButton->setStyleSheet(kButtonBox);
    secondButton->setFont(ShellPalette::font(10.0, QFont::DemiBold));
    secondButton->setCursor(Qt::PointingHandCursor);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(secondButton);
    buttons->addWidget(firstButton);
    frame.body->addLayout(buttons);

    connect(firstButton, &QPushButton::clicked, this, [this] { firstButtonClicked(firstButton); });
    connect(secondButton, &QPushButton::clicked, this, [this] { secondButtonClicked(secondButton); });
}

int TessalineCustomAlertView::headerViewHeightContraint() const
{
    return viewTopHeader->minimumHeight();
}

void TessalineCustomAlertView::showEvent(QShowEvent* event)
{
    // The sheet shows its content from the moment it appears.
    updateViewAndPresent(dataInfo);
    QDialog::showEvent(event);
}

QPushButton* TessalineCustomAlertView::cancelButton() const
{
    if (!secondButton->isHidden())
        return secondButton;
    // A lone first button that only closes the sheet may be answered by Escape; one that
    // leads back to the welcome pane, signs out, ends the application or starts a download
    // may not.
    const QString title = firstButton->text();
    if (m_firstButtonActs || title == u" Close " || title == u"Log out" || title == u"Yes")
        return nullptr;
    return firstButton;
}

void TessalineCustomAlertView::setFirstButtonAction(QObject* receiver, std::function<void()> action)
{
    m_firstButtonActs = true;
    connect(firstButton, &QPushButton::clicked, receiver, [action = std::move(action)] { action(); });
}

void TessalineCustomAlertView::reject()
{
    // Escape and the window manager's close cancel, where cancelling is only closing.
    if (QPushButton* cancel = cancelButton())
        cancel->click();
}

void TessalineCustomAlertView::updateViewAndPresent(const std::optional<AlertInfo>& updateInfo)
{
    const AlertInfo info = updateInfo.value_or(AlertInfo());
    const QColor titleColor = info.textColor.value_or(ShellPalette::platformBlue());

    setLabelColor(labelHeaderPrimary, titleColor);
    setLabelColor(labelHeaderSecondary, titleColor);
    const std::optional<QColor> messageColor = info.textColorMessage ? info.textColorMessage
                                                                     : ShellPalette::named(QStringLiteral("appColor"));
    if (messageColor)
        setLabelColor(labelAlertText, *messageColor);
    TessalineExtensions::setBackgroundColor(viewTopHeader, info.headerColor.value_or(ShellPalette::platformBlue()));

    // Catalogue texts and cloud values: never rendered as markup.
    for (QLabel* label : {labelHeaderPrimary, labelHeaderSecondary, labelAlertText})
        label->setTextFormat(Qt::PlainText);
    labelHeaderPrimary->setText(info.headerPrimaryText.value_or(QString()));
    labelHeaderSecondary->setText(info.headerSecondaryText.value_or(QString()));

    // The title colour does not reach the second button: it coloured the title that the
    // button's new title replaces. Its title takes the colour of its border instead, or
    // its normal text colour, so "No" never vanishes into a button of the header's text
    // colour.
    // The ring first: a change of the style sheet would drop the title's tint set below.
    ViewLayer::ensure(secondButton)->setFocusRingColor(TessalineExtensions::focusRingColor());
    TessalineExtensions::setPlainTitle(firstButton, info.firstButtonText.value_or(QString()));
    TessalineExtensions::setPlainTitle(secondButton, info.secondButtonText.value_or(QString()));
    TessalineExtensions::setButton(secondButton, info.buttonColor.value_or(ShellPalette::platformBlue()),
                                   info.isSecondaryButtonHidden.has_value(),
                                   ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue()));

    labelAlertText->setText(info.message.value_or(QString()));

    const bool headerShort = info.isHeaderSecondaryHidden.value_or(false);
    labelHeaderSecondary->setHidden(headerShort);
    viewTopHeader->setFixedHeight(headerShort ? kShortHeader : kTallHeader);
    secondButton->setHidden(info.isSecondaryButtonHidden.value_or(true));

    // The message is always left-aligned, whatever alignment the content asked for.
    labelAlertText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Return presses the focused button, at first the one that only closes the sheet where
    // there is one, so a stray Return never confirms "Yes" or "Log out".
    AlertSheetFrame::finish(this, secondButton->isHidden() ? firstButton : secondButton,
                            info.headerPrimaryText.value_or(QString()), kSheetWidth);
}

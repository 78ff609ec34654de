#include "TUControllers/Upgrade/TessalineFirmwareUpgradeFailedAlertView.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUProtocolClasses/FirmwareUpgradeViewControllerDelegate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAlertWidth = 480;

Qt::Alignment alignmentOf(const std::optional<AlertInfo>& info)
{
    if (!info || !info->textAlignment)
        return Qt::AlignHCenter;
    switch (*info->textAlignment) {
    case AlertInfo::TextAlignment::left:
        return Qt::AlignLeft;
    case AlertInfo::TextAlignment::right:
        return Qt::AlignRight;
    default:
        return Qt::AlignHCenter;
    }
}

} // namespace

TessalineFirmwareUpgradeFailedAlertView::TessalineFirmwareUpgradeFailedAlertView(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TessalineFirmwareUpgradeFailedAlertView"));
    buildView();
}

void TessalineFirmwareUpgradeFailedAlertView::buildView()
{
    setFixedWidth(kAlertWidth);
    TessalineExtensions::setBackgroundColor(this, ShellPalette::windowBackground());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    viewTopHeader = new QFrame(this);
    viewTopHeader->setFixedHeight(90);
    TessalineExtensions::setBackgroundColor(viewTopHeader, ShellPalette::named(QStringLiteral("blue")));
    auto* header = new QVBoxLayout(viewTopHeader);
    header->setContentsMargins(24, 0, 24, 0);
    labelHeaderPrimary = new QLabel(viewTopHeader);
    labelHeaderPrimary->setFont(ShellPalette::font(13.0, QFont::DemiBold));
    labelHeaderSecondary = new QLabel(viewTopHeader);
    labelHeaderSecondary->setFont(ShellPalette::font(10.5));
    for (QLabel* label : {labelHeaderPrimary, labelHeaderSecondary}) {
        label->setTextFormat(Qt::PlainText);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ShellPalette::named(QStringLiteral("appColor")).value_or(Qt::white));
        label->setPalette(palette);
    }
    header->addStretch(1);
    header->addWidget(labelHeaderPrimary);
    header->addWidget(labelHeaderSecondary);
    header->addStretch(1);
    root->addWidget(viewTopHeader);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 20, 24, 20);
    body->setSpacing(22);
    labelAlertText = new QLabel(this);
    labelAlertText->setTextFormat(Qt::PlainText);
    labelAlertText->setWordWrap(true);
    labelAlertText->setFont(ShellPalette::font(10.5));
    labelAlertText->setMinimumHeight(40);
    body->addWidget(labelAlertText);

    buttonTryAgain = new QPushButton(QStringLiteral("Try Again"), this);
    buttonTryAgain->setObjectName(QStringLiteral("buttonTryAgain"));
    buttonCancelUpgrade = new QPushButton(QStringLiteral("Cancel Upgrade"), this);
    buttonCancelUpgrade->setObjectName(QStringLiteral("buttonCancelUpgrade"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {buttonCancelUpgrade, buttonTryAgain}) {
        button->setAutoDefault(false);
        button->setFont(ShellPalette::font(10.0, QFont::DemiBold));
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 7px 20px; color: white; }"));
        buttons->addWidget(button);
    }
    body->addLayout(buttons);
    root->addLayout(body);

    connect(buttonTryAgain, &QPushButton::clicked, this, &TessalineFirmwareUpgradeFailedAlertView::tryAgainClicked);
    connect(buttonCancelUpgrade, &QPushButton::clicked, this, &TessalineFirmwareUpgradeFailedAlertView::cancelUpgradeClicked);
}

void TessalineFirmwareUpgradeFailedAlertView::setDelegate(FirmwareUpgradeViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
}

void TessalineFirmwareUpgradeFailedAlertView::showEvent(QShowEvent* event)
{
    buttonTryAgain->setEnabled(true);
    updateViewAndPresent(dataInfo);
    QDialog::showEvent(event);
}

void TessalineFirmwareUpgradeFailedAlertView::updateViewAndPresent(const std::optional<AlertInfo>& updateInfo)
{
    labelHeaderPrimary->setText(updateInfo ? updateInfo->headerPrimaryText.value_or(QString()) : QString());
    labelHeaderSecondary->setText(updateInfo ? updateInfo->headerSecondaryText.value_or(QString()) : QString());
    labelAlertText->setText(updateInfo ? updateInfo->message.value_or(QString()) : QString());
    labelAlertText->setAlignment(alignmentOf(updateInfo) | Qt::AlignVCenter);
    const QColor blue = ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue());
    for (QPushButton* button : {buttonTryAgain, buttonCancelUpgrade})
        TessalineExtensions::setButton(button, blue);
}

void TessalineFirmwareUpgradeFailedAlertView::closeByButton()
{
    g_popupIsOpen = false;
    accept();
}

void TessalineFirmwareUpgradeFailedAlertView::cancelUpgradeClicked()
{
    closeByButton();
    if (m_delegate && m_delegateObject)
        m_delegate->cancelUpgrade();
}

void TessalineFirmwareUpgradeFailedAlertView::tryAgainClicked()
{
    // The alert stays open, and the flag set, until the user can really try again.
    if (!g_internet) {
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000025"));
        return;
    }
    if (!g_TxIsActive) {
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000028"));
        return;
    }
    closeByButton();
}

void TessalineFirmwareUpgradeFailedAlertView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Gone other than through its buttons (the window went away under it): the run is
    // abandoned as by Cancel, without the progress screen.
    if (!g_popupIsOpen)
        return;
    StandardOutput::printLine(QStringLiteral("Upgrade is cancelled!"));
    Notifications::postEnableDisableMenuButtons(true);
    Notifications::post(Notifications::ShowWelcomeScreen);
    Notifications::post(Notifications::SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus);
    g_dfuInProgress = false;
    g_popupIsOpen = false;
}

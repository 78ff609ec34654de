/*
 * Builds and runs the alert shown when a firmware upgrade run fails. It is a fixed-width sheet
 * with a header, a message and four buttons. Only two buttons show at a time: one pair when the
 * run failed, the other when the run wrote the firmware but could not confirm it. Each time the
 * alert is shown it fills its texts from dataInfo and resizes to fit the wrapped message. Each
 * button first checks what it needs, then closes the alert through closeByButton and calls the
 * delegate only if that delegate's QObject still exists. A close by any other route goes through
 * hideEvent to viewWillDisappear, which abandons the run on its own.
 */
#include "TUControllers/Upgrade/TessalineFirmwareUpgradeFailedAlertView.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/AlertSheetFrame.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUExtensions/ViewLayer.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterPorts.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "TUProtocolClasses/FirmwareUpgradeViewControllerDelegate.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAlertWidth = 480;

// Turns the alert's optional alignment into Qt flags. With no info, no alignment, or any value
// other than left or right, the result is horizontal centring.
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

TessalineFirmwareUpgradeFailedAlertView::~TessalineFirmwareUpgradeFailedAlertView()
{
    // Taken away with its page while still open: no alert is open any more.
    if (!m_closed)
        g_popupIsOpen = false;
}

void TessalineFirmwareUpgradeFailedAlertView::buildView()
{
    setFixedWidth(kAlertWidth);
    TessalineExtensions::setBackgroundColor(this, ShellPalette::windowBackground());
    // The frame supplies the header, title, subtitle, message label and body layout that the
    // fields below point at.
    const AlertSheetFrame frame = AlertSheetFrame::build(this, 90);
    viewTopHeader = frame.header;
    labelHeaderPrimary = frame.title;
    labelHeaderSecondary = frame.subtitle;
    labelAlertText = frame.message;
    TessalineExtensions::setBackgroundColor(viewTopHeader, ShellPalette::named(QStringLiteral("blue")));
    // Texts from the alert info are shown literally, never read as rich text.
    for (QLabel* label : {labelHeaderPrimary, labelHeaderSecondary, labelAlertText})
        label->setTextFormat(Qt::PlainText);
    for (QLabel* label : {labelHeaderPrimary, labelHeaderSecondary}) {
        QPalette palette = label->palette();
        // The header labels use the named "appColor" when the palette has it, and white otherwise.
        palette.setColor(QPalette::WindowText, ShellPalette::named(QStringLiteral("appColor")).value_or(Qt::white));
        label->setPalette(palette);
    }

    buttonTryAgain = new QPushButton(QStringLiteral("Try Again"), this);
    buttonTryAgain->setObjectName(QStringLiteral("buttonTryAgain"));
    // viewDidAppear enables Try Again through this alias.
    btnTryAgain = buttonTryAgain;
    buttonCancelUpgrade = new QPushButton(QStringLiteral("Cancel Upgrade"), this);
    buttonCancelUpgrade->setObjectName(QStringLiteral("buttonCancelUpgrade"));
    // Made in this order so that the keyboard's first stop is the button on the right.
    buttonReadTransmitterAgain = new QPushButton(QStringLiteral("Read Transmitter Again"), this);
    buttonReadTransmitterAgain->setObjectName(QStringLiteral("buttonReadTransmitterAgain"));
    buttonClose = new QPushButton(QStringLiteral("Close"), this);
    buttonClose->setObjectName(QStringLiteral("buttonClose"));
    auto* buttons = new QHBoxLayout;
    // The stretch comes first, so the visible buttons sit against the right edge.
    buttons->addStretch(1);
    for (QPushButton* button : allButtons()) {
        // With auto-default off, focusing a button does not make Enter press it.
        button->setAutoDefault(false);
        button->setFont(ShellPalette::font(10.0, QFont::DemiBold));
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 7px 20px; color: white; }"));
        buttons->addWidget(button);
    }
    frame.body->addLayout(buttons);
    // The alert starts in the failure state: Cancel Upgrade and Try Again are shown, Close and
    // Read Transmitter Again are hidden.
    setWrittenNotConfirmed(false);

    connect(buttonTryAgain, &QPushButton::clicked, this, &TessalineFirmwareUpgradeFailedAlertView::tryAgainClicked);
    connect(buttonCancelUpgrade, &QPushButton::clicked, this, &TessalineFirmwareUpgradeFailedAlertView::cancelUpgradeClicked);
    connect(buttonReadTransmitterAgain, &QPushButton::clicked, this,
            &TessalineFirmwareUpgradeFailedAlertView::readTransmitterAgainClicked);
    connect(buttonClose, &QPushButton::clicked, this, &TessalineFirmwareUpgradeFailedAlertView::closeClicked);
}

std::array<QPushButton*, 4> TessalineFirmwareUpgradeFailedAlertView::allButtons() const
{
    // In the order they stand, left to right.
    return {buttonCancelUpgrade, buttonTryAgain, buttonClose, buttonReadTransmitterAgain};
}

void TessalineFirmwareUpgradeFailedAlertView::setWrittenNotConfirmed(bool writtenNotConfirmed)
{
    // The two pairs are exact complements, so two of the four buttons are visible at any time.
    // Escape's behaviour in reject also follows this flag.
    m_writtenNotConfirmed = writtenNotConfirmed;
    buttonCancelUpgrade->setVisible(!writtenNotConfirmed);
    buttonTryAgain->setVisible(!writtenNotConfirmed);
    buttonClose->setVisible(writtenNotConfirmed);
    buttonReadTransmitterAgain->setVisible(writtenNotConfirmed);
}

void TessalineFirmwareUpgradeFailedAlertView::setDelegate(FirmwareUpgradeViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // The QObject side is kept in a QPointer so the buttons can tell the delegate has been
    // destroyed. A delegate that is not a QObject gives null here, and the buttons then never call
    // it.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
}

void TessalineFirmwareUpgradeFailedAlertView::showEvent(QShowEvent* event)
{
    // Runs on every show, so a reopened alert reads dataInfo again and re-enables Try Again.
    viewDidAppear();
    QDialog::showEvent(event);
}

void TessalineFirmwareUpgradeFailedAlertView::viewDidAppear()
{
    btnTryAgain->setEnabled(true);
    updateViewAndPresent(dataInfo);
}

void TessalineFirmwareUpgradeFailedAlertView::updateViewAndPresent(const std::optional<AlertInfo>& updateInfo)
{
    // A missing info or a missing field clears the label instead of leaving the previous text.
    labelHeaderPrimary->setText(updateInfo ? updateInfo->headerPrimaryText.value_or(QString()) : QString());
    labelHeaderSecondary->setText(updateInfo ? updateInfo->headerSecondaryText.value_or(QString()) : QString());
    labelAlertText->setText(updateInfo ? updateInfo->message.value_or(QString()) : QString());
    labelAlertText->setAlignment(alignmentOf(updateInfo) | Qt::AlignVCenter);
    const QColor blue = ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue());
    for (QPushButton* button : allButtons()) {
        TessalineExtensions::setButton(button, blue);
        // The layer's background hides the platform's focus frame: the ring shows it instead.
        ViewLayer::ensure(button)->setFocusRingColor(TessalineExtensions::focusRingColor());
    }
    // The texts arrive as the alert appears: it grows to the height its wrapped message needs.
    layout()->activate();
    // With the width fixed at 480, heightForWidth gives the height the laid-out contents need. A
    // message that wraps to more lines makes the dialog taller.
    resize(width(), heightForWidth(width()));
}

void TessalineFirmwareUpgradeFailedAlertView::closeByButton()
{
    // m_closed is set before accept, so the hideEvent that accept causes returns early and
    // viewWillDisappear does not also abandon the run. Clearing the flag here also keeps the
    // destructor from clearing it again.
    m_closed = true;
    g_popupIsOpen = false;
    accept();
}

void TessalineFirmwareUpgradeFailedAlertView::cancelUpgradeClicked()
{
    // The alert is closed and g_popupIsOpen cleared before the delegate acts.
    closeByButton();
    if (m_delegate && m_delegateObject)
        m_delegate->cancelUpgrade();
}

void TessalineFirmwareUpgradeFailedAlertView::tryAgainClicked()
{
    // The alert stays open, and the flag set, until the user can really try again.
    if (!g_internet) {
        // Returning here leaves the alert open with g_popupIsOpen still set. The catalogue message
        // appears over the alert.
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000025"));
        return;
    }
    if (!g_TxIsActive) {
        TessalineAlerts::showCatalogueMessage(this, TransmitterReadingWait::notActiveCode(QStringLiteral("5000028")));
        return;
    }
    closeByButton();
    // Closing alone would leave the failed run's page frozen as it was.
    if (m_delegate && m_delegateObject)
        m_delegate->tryAgain();
}

void TessalineFirmwareUpgradeFailedAlertView::closeClicked()
{
    Logger::log(QStringLiteral("The alert of the written run not confirmed was closed"));
    closeByButton();
    if (m_delegate && m_delegateObject)
        m_delegate->backToUpgradePage();
}

void TessalineFirmwareUpgradeFailedAlertView::readTransmitterAgainClicked()
{
    // The reading asks the cloud about the transmitter's answers, and needs a transmitter port
    // to ask: without either the alert stays open and says what is missing.
    if (!g_internet) {
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000025"));
        return;
    }
    // Reading again needs at least one transmitter port. With none present, the alert stays open
    // and the catalogue message says so.
    if (TransmitterPorts::present().isEmpty()) {
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000064"));
        return;
    }
    closeByButton();
    if (m_delegate && m_delegateObject)
        m_delegate->readTransmitterAgain();
}

void TessalineFirmwareUpgradeFailedAlertView::reject()
{
    // On the written-not-confirmed alert, Escape takes the delegate back to the Upgrade page.
    // Otherwise the base reject hides the dialog, and hideEvent then runs viewWillDisappear as an
    // abandoned run.
    if (m_writtenNotConfirmed) {
        closeClicked();
        return;
    }
    QDialog::reject();
}

void TessalineFirmwareUpgradeFailedAlertView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Out of sight with its window (minimised) is still open.
    if (event->spontaneous() || m_closed)
        return;
    // Setting m_closed makes later hides and the destructor leave the flag alone.
    m_closed = true;
    viewWillDisappear();
}

void TessalineFirmwareUpgradeFailedAlertView::viewWillDisappear()
{
    // Closed through its buttons: they have done what the close asks.
    if (!g_popupIsOpen)
        return;
    StandardOutput::printLine(QStringLiteral("Upgrade is cancelled!"));
    // The cleanup gives the menu back, shows the welcome screen, asks for the versions to be
    // refreshed for the current connection state, and ends the DFU state. It does all this without
    // the progress screen.
    Notifications::postEnableDisableMenuButtons(true);
    Notifications::post(Notifications::ShowWelcomeScreen);
    Notifications::post(Notifications::SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus);
    g_dfuInProgress = false;
    g_popupIsOpen = false;
}

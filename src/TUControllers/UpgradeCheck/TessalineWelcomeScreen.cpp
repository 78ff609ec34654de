/*
 * Builds the upgrade page as four panels (welcome, no upgrades, upgrade review, quiz) stacked in
 * one grid cell and switches between them by hiding and showing, with a push transition on the
 * panel that arrives. Transmitter plugging notifications swap the Check for Upgrades button for a
 * busy bar and a "connecting" button; once a manually started reboot stops connecting, the check
 * runs again by itself. A quiz or upgrade child laid over the page blocks the connecting wait and
 * is taken off with deferred deletion, after which the panel left showing gets the keyboard.
 * Alerts are looked up in the message catalogue by code, with placeholders replaced before they
 * show.
 */
#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/ReviewHistoryHelp/ReleaseNotesDocument.h"
#include "TUControllers/UpgradeCheck/PlainLabel.h"
#include "TUExtensions/PushTransition.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterPorts.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/MainQueue.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Gives the palette colour of that name, or the fallback when the palette has none; styleButtons
// asks for "grey" and gets Qt::blue if "grey" is missing.
QColor namedOr(const char* name, QColor fallback)
{
    return ShellPalette::named(QString::fromLatin1(name)).value_or(fallback);
}

} // namespace

TessalineWelcomeScreen::TessalineWelcomeScreen(QWidget* parent)
    : QWidget(parent)
{
    // The panels must exist before the loop below reads their pointers, and the observers are
    // registered last, once every control they touch is built.
    setObjectName(QStringLiteral("TessalineWelcomeScreen"));
    // The four panels share one cell; the hidden flags decide which one shows.
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    buildWelcomePanel();
    buildNoUpgradesPanel();
    buildUpgradePanel();
    buildQuizPanel();
    // All four panels sit in cell (0, 0); only the welcome panel is left visible, so the page
    // opens on it.
    for (QWidget* panel : {welcomeView.data(), noUpgradesView.data(), upgradeView.data(), quizView.data()})
        stack->addWidget(panel, 0, 0);
    noUpgradesView->hide();
    upgradeView->hide();
    quizView->hide();
    registerObservers();
}

void TessalineWelcomeScreen::buildWelcomePanel()
{
    welcomeView = new QWidget(this);
    welcomeView->setObjectName(QStringLiteral("welcomeView"));
    auto* layout = new QVBoxLayout(welcomeView);
    labelHeading = plainLabel(QStringLiteral("Upgrade"), 30, welcomeView);
    QPalette palette = labelHeading->palette();
    palette.setColor(QPalette::WindowText, namedOr("blue", Qt::blue));
    labelHeading->setPalette(palette);
    layout->addWidget(labelHeading);
    labelSubHeading =
        plainLabel(QStringLiteral("Check whether a new firmware is available for your transmitter."), 16, welcomeView);
    layout->addWidget(labelSubHeading);
    // Each entry pairs a label member with its text, so one loop builds and stores the three
    // numbered steps.
    const std::pair<QPointer<QLabel>*, const char*> sections[] = {
        {&labelSectionFirst,
         "1. Place the transmitter in its cradle and connect the cradle to this computer with the USB cable."},
        {&labelSectionSecond, "2. Wait until the transmitter is connected."},
        {&labelSectionThird, "3. Select Check for Upgrades."},
    };
    for (const auto& [label, text] : sections) {
        *label = plainLabel(QString::fromLatin1(text), 14, welcomeView);
        layout->addWidget(*label);
    }
    for (QPointer<QLabel>* image : {&imageViewSectionFirst, &imageViewSectionSecond, &imageViewSectionThird}) {
        *image = new QLabel(welcomeView);
        (*image)->hide();
    }
    layout->addStretch(1);

    auto* row = new QHBoxLayout;
    // A range of 0 to 0 makes the bar a busy indicator; it stays hidden until setChecking or
    // startTransmitterConnecting shows it.
    circularProgressTransmitterConnecting = new QProgressBar(welcomeView);
    circularProgressTransmitterConnecting->setRange(0, 0);  // busy
    circularProgressTransmitterConnecting->setTextVisible(false);
    circularProgressTransmitterConnecting->setFixedWidth(120);
    circularProgressTransmitterConnecting->hide();
    buttonCheckForUpgrades = new QPushButton(QStringLiteral("Check for Upgrades"), welcomeView);
    // This text is replaced by what the transmitter reading waits for, in transmitterReadingWaits
    // and startTransmitterConnecting.
    buttonTransmitterConnecting = new QPushButton(kTransmitterConnecting, welcomeView);
    buttonTransmitterConnecting->hide();
    for (QPushButton* button : {buttonCheckForUpgrades.data(), buttonTransmitterConnecting.data()})
        button->setMinimumSize(240, 44);
    row->addStretch(1);
    row->addWidget(circularProgressTransmitterConnecting);
    row->addWidget(buttonCheckForUpgrades);
    row->addWidget(buttonTransmitterConnecting);
    layout->addLayout(row);
    // The click begins the whole check chain: USB and DFU probe, serial match, programmer version,
    // then the offer.
    connect(buttonCheckForUpgrades, &QPushButton::clicked, this, [this] { checkForUpgradesButtonClicked(); });
}

void TessalineWelcomeScreen::buildNoUpgradesPanel()
{
    noUpgradesView = new QWidget(this);
    noUpgradesView->setObjectName(QStringLiteral("noUpgradesView"));
    auto* layout = new QVBoxLayout(noUpgradesView);
    layout->addWidget(plainLabel(QStringLiteral("No Upgrades Available"), 30, noUpgradesView));
    // Empty until showNoUpgradesView puts the reason there; an empty reason leaves the panel with
    // its heading alone.
    textFieldNoUpgradeAvailableReason = plainLabel(QString(), 16, noUpgradesView);
    layout->addWidget(textFieldNoUpgradeAvailableReason);
    layout->addStretch(1);
    buttonOkNoUpgrades = new QPushButton(QStringLiteral("OK"), noUpgradesView);
    buttonOkNoUpgrades->setMinimumSize(120, 40);
    layout->addWidget(buttonOkNoUpgrades, 0, Qt::AlignRight);
    connect(buttonOkNoUpgrades, &QPushButton::clicked, this, [this] { buttonOkNoUpgardesClicked(); });
}

void TessalineWelcomeScreen::buildUpgradePanel()
{
    upgradeView = new QWidget(this);
    upgradeView->setObjectName(QStringLiteral("upgradeView"));
    auto* layout = new QVBoxLayout(upgradeView);
    // The headings and release notes are not added here; addHeadingRows and drawReleaseNotes fill
    // it once an offer is known.
    reviewChangesScrollView = new ReleaseNotesDocument(upgradeView);
    layout->addWidget(reviewChangesScrollView, 1);
    buttonConfirmReviewChanges =
        new QCheckBox(QStringLiteral("I have reviewed the list of changes to my system."), upgradeView);
    layout->addWidget(buttonConfirmReviewChanges);
    auto* row = new QHBoxLayout;
    buttonBack = new QPushButton(QStringLiteral("Back"), upgradeView);
    buttonStartTransmitterUpgrade = new QPushButton(QStringLiteral("Start Transmitter Upgrade"), upgradeView);
    buttonBack->setMinimumSize(120, 40);
    buttonStartTransmitterUpgrade->setMinimumSize(240, 40);
    row->addWidget(buttonBack);
    row->addStretch(1);
    row->addWidget(buttonStartTransmitterUpgrade);
    layout->addLayout(row);
    buttonTransmitterConnectingAtStartTransmitterUpgrade =
        new QPushButton(QStringLiteral("Transmitter Connecting..."), upgradeView);
    buttonTransmitterConnectingAtStartTransmitterUpgrade->hide();
    circularProgressTransmitterConnectingAtStartTransmitterUpgrade = new QProgressBar(upgradeView);
    circularProgressTransmitterConnectingAtStartTransmitterUpgrade->setRange(0, 0);  // busy
    circularProgressTransmitterConnectingAtStartTransmitterUpgrade->hide();
    connect(buttonConfirmReviewChanges, &QCheckBox::clicked, this, [this] { confirmReviewChangesButtonClicked(); });
    // Both Back buttons share backButtonClicked, which also clears the review confirmation.
    connect(buttonBack, &QPushButton::clicked, this, [this] { backButtonClicked(); });
    connect(buttonStartTransmitterUpgrade, &QPushButton::clicked, this,
            [this] { startTransmiiterUpgradeButtonClicked(); });
}

void TessalineWelcomeScreen::buildQuizPanel()
{
    quizView = new QWidget(this);
    quizView->setObjectName(QStringLiteral("quizView"));
    auto* layout = new QVBoxLayout(quizView);
    layout->addWidget(plainLabel(QStringLiteral("Training Quiz"), 30, quizView));
    labelQuizSubHeading = plainLabel(QString(), 16, quizView);
    layout->addWidget(labelQuizSubHeading);
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    buttonQuizBack = new QPushButton(QStringLiteral("Back"), quizView);
    buttonStartQuiz = new QPushButton(QStringLiteral("Start Quiz"), quizView);
    buttonQuizBack->setMinimumSize(120, 40);
    buttonStartQuiz->setMinimumSize(200, 40);
    row->addWidget(buttonQuizBack);
    row->addStretch(1);
    row->addWidget(buttonStartQuiz);
    layout->addLayout(row);
    connect(buttonQuizBack, &QPushButton::clicked, this, [this] { backButtonClicked(); });
    connect(buttonStartQuiz, &QPushButton::clicked, this, [this] { buttonStartQuizClicked(); });
}

// Run from viewDidAppear, so the styles are set again each time the page appears.
void TessalineWelcomeScreen::styleButtons()
{
    // The application's two kinds of button: the page's main action in blue, the ways back
    // bordered on "appColor".
    using TessalineExtensions::styleMainButton;
    using TessalineExtensions::styleSecondButton;
    styleMainButton(buttonCheckForUpgrades);
    styleSecondButton(buttonBack);
    styleMainButton(buttonStartTransmitterUpgrade);
    styleSecondButton(buttonQuizBack);
    styleMainButton(buttonStartQuiz);
    styleSecondButton(buttonOkNoUpgrades);
    styleMainButton(buttonTransmitterConnecting);
    TessalineExtensions::setButton(buttonTransmitterConnecting, namedOr("grey", Qt::blue));
}

void TessalineWelcomeScreen::registerObservers()
{
    // Once per screen: a screen shown again must not hear each notification twice.
    if (m_observing)
        return;
    // Set before observing, so a second call returns at once and no observer is added twice.
    m_observing = true;
    // Only the transmitter's plugging concerns this page, as it does the home screen and the
    // sidebar: another serial device coming or going changes nothing here.
    Notifications::observe(this, Notifications::SerialPortsWereConnected, [this](const Notification& note) {
        // The notification may name any serial port; only one that concerns the transmitter starts
        // the connecting wait.
        if (TransmitterPorts::concernsTransmitter(note))
            startTransmitterConnectingButton(note);
    });
    Notifications::observe(this, Notifications::SerialPortsWereDisconnected, [this](const Notification& note) {
        if (TransmitterPorts::concernsTransmitter(note))
            stopTransmitterConnecting();
    });
    // Posted elsewhere in the program as well, for example by restartDfuTransmitter, which posts
    // the start while the transmitter reboots.
    Notifications::observe(this, Notifications::StopTransmitterConnectingButton,
                           [this](const Notification& note) { stopTransmitterConnectingButton(note); });
    Notifications::observe(this, Notifications::StartTransmitterConnectingButton,
                           [this](const Notification& note) { startTransmitterConnectingButton(note); });
    Notifications::observe(this, QStringLiteral("SerialPortConnectedDisconnected"),
                           [this](const Notification& note) { serialPortConnectedDisconnected(note); });
    Notifications::observe(this, Notifications::TransmitterReadingWaits,
                           [this](const Notification& note) { transmitterReadingWaits(note); });
}

void TessalineWelcomeScreen::transmitterReadingWaits(const Notification& notification)
{
    // While the page waits for the transmitter to connect, it says what the reading waits for.
    const QString text = notification.object.toString();
    // An empty text keeps whatever the button shows already.
    if (!text.isEmpty())
        buttonTransmitterConnecting->setText(text);
}

void TessalineWelcomeScreen::startTransmitterConnectingButton(const Notification&)
{
    startTransmitterConnecting();
}

void TessalineWelcomeScreen::stopTransmitterConnectingButton(const Notification&)
{
    stopTransmitterConnecting();
    // The flag is raised by restartDfuTransmitter; it is cleared before the check so one reboot
    // brings one automatic check, and the check is queued rather than run inside the notification
    // handler.
    if (g_TxRebootStartedManually) {
        g_TxRebootStartedManually = false;
        MainQueue::async(this, [this] { checkForUpgradesButtonClicked(); });
    }
}

// A trace for whoever runs the app from a terminal; the page itself does not change.
void TessalineWelcomeScreen::serialPortConnectedDisconnected(const Notification& notification)
{
    // Any object that is not a Bool is ignored.
    if (notification.object.typeId() == QMetaType::Bool)
        StandardOutput::printLine(notification.object.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
}

void TessalineWelcomeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a window restored; only a show
    // made by the application counts as the page appearing.
    if (!event->spontaneous())
        viewDidAppear();
}

void TessalineWelcomeScreen::viewDidAppear()
{
    TU_TRACE("viewDidAppear()");
    // The connecting indicator is reset first, then brought back only when the transmitter is on
    // USB but not yet active.
    if (buttonStartTransmitterUpgrade)
        buttonStartTransmitterUpgrade->setEnabled(true);
    styleButtons();
    circularProgressTransmitterConnecting->hide();
    buttonTransmitterConnecting->hide();
    if (g_TxIsPhysicallyConnectedToUsb && !g_TxIsActive)
        startTransmitterConnecting();
    // The headings are added only for an offer marked available; addHeadingRows adds them once per
    // offer, so appearing again adds nothing twice.
    if (!OtwFirmwareInfo || !OtwFirmwareInfo->isUpgradeAvailable)
        return;
    addHeadingRows(*OtwFirmwareInfo);
    g_upgradeFailedPopUpIsOpen = false;
}

void TessalineWelcomeScreen::startTransmitterConnecting()
{
    // Without internet no wait starts, and the Check for Upgrades button stays in place.
    if (!g_internet)
        return;
    // During a run its page alone speaks, and so does a child laid over this page: a wait of
    // this page's own, unseen under theirs, would end in a sheet over them.
    if (g_upgradeInProgress || upgradeChildViewController || quizChildViewController)
        return;
    // A page made while the reading already waits (after Help and back, after a failed run)
    // says what it waits for, as the sidebar does.
    const QString waiting = TransmitterReadingWait::text(g_txReadingWaitsFor);
    // TransmitterReadingWait::text gives an empty string when nothing is awaited; the default
    // label is shown then.
    buttonTransmitterConnecting->setText(waiting.isEmpty() ? kTransmitterConnecting : waiting);
    circularProgressTransmitterConnecting->show();
    buttonTransmitterConnecting->show();
    // While the connecting button is visible, setChecking leaves the busy bar to the connecting
    // wait.
    buttonCheckForUpgrades->hide();
    // Set to 0 here as the wait begins and to -1 by stopTransmitterConnecting when it ends.
    g_txConnectingSecondsPassed = 0;
}

void TessalineWelcomeScreen::stopTransmitterConnecting()
{
    g_txConnectingSecondsPassed = -1;
    circularProgressTransmitterConnecting->hide();
    buttonTransmitterConnecting->hide();
    buttonCheckForUpgrades->show();
}

void TessalineWelcomeScreen::addtransition(QWidget* transitionView, PushTransition::Direction direction)
{
    PushTransition::push(transitionView, direction);
}

bool TessalineWelcomeScreen::isPanelShown(Panel panel) const
{
    // A null panel pointer, or a panel hidden by its own flag, counts as not shown; isHidden reads
    // only the panel's own flag, so a panel under a child or on a hidden screen still counts as
    // shown.
    const QWidget* view = nullptr;
    switch (panel) {
    case Panel::welcome:
        view = welcomeView;
        break;
    case Panel::noUpgrades:
        view = noUpgradesView;
        break;
    case Panel::upgrade:
        view = upgradeView;
        break;
    case Panel::quiz:
        view = quizView;
        break;
    }
    return view && !view->isHidden();
}

void TessalineWelcomeScreen::showNoUpgradesView(const QString& reason)
{
    // Every other panel is hidden, so the page shows only this one; the reason may be empty.
    textFieldNoUpgradeAvailableReason->setText(reason);
    noUpgradesView->show();
    upgradeView->hide();
    addtransition(welcomeView, PushTransition::Direction::fromRight);
    welcomeView->hide();
    quizView->hide();
    addtransition(noUpgradesView, PushTransition::Direction::fromRight);
    // The OK button takes the keyboard so the hidden panels' controls no longer hold it.
    buttonOkNoUpgrades->setFocus(Qt::OtherFocusReason);
}

void TessalineWelcomeScreen::buttonOkNoUpgardesClicked()
{
    // The OK button leads back to the welcome panel, where Check for Upgrades takes the keyboard
    // for a new check.
    welcomeView->show();
    addtransition(welcomeView, PushTransition::Direction::fromLeft);
    noUpgradesView->hide();
    buttonCheckForUpgrades->setFocus(Qt::OtherFocusReason);
}

void TessalineWelcomeScreen::backButtonClicked()
{
    // The confirmation belongs to one visit of the review: unchecking it makes the user confirm
    // again before the next start.
    buttonConfirmReviewChanges->setChecked(false);
    // Both upgrade and quiz panels are hidden because either one's Back button leads here.
    upgradeView->hide();
    quizView->hide();
    welcomeView->show();
    addtransition(welcomeView, PushTransition::Direction::fromLeft);
    buttonCheckForUpgrades->setFocus(Qt::OtherFocusReason);
}

void TessalineWelcomeScreen::removeChildViewController()
{
    TU_TRACE("removeChildViewController()");
    // Taking off the upgrade child sets g_isReturningFromUpgrade, which the quiz branch below
    // reads.
    if (upgradeChildViewController) {
        takeChildOff(upgradeChildViewController);
        upgradeView->hide();
        welcomeView->show();
        addtransition(welcomeView, PushTransition::Direction::fromLeft);
        quizView->hide();
        g_isReturningFromUpgrade = true;
    }
    // With both children present the quiz panel is filled and shown, then replaced by the welcome
    // panel because the flag was just set; with the quiz child alone the flag was cleared by
    // embedChild, so the quiz panel stays with "Retake Quiz".
    if (quizChildViewController) {
        takeChildOff(quizChildViewController);
        labelQuizSubHeading->setText(QStringLiteral("You may finish the quiz you previously started below."));
        upgradeView->hide();
        welcomeView->hide();
        quizView->show();
        buttonStartQuiz->setText(QStringLiteral("Retake Quiz"));
        if (g_isReturningFromUpgrade) {
            welcomeView->show();
            quizView->hide();
            addtransition(welcomeView, PushTransition::Direction::fromLeft);
        }
    }
    // The child that had the keyboard has gone: the panel now shown takes it.
    if (!quizView->isHidden())
        buttonStartQuiz->setFocus(Qt::OtherFocusReason);
    else if (!welcomeView->isHidden())
        buttonCheckForUpgrades->setFocus(Qt::OtherFocusReason);
}

void TessalineWelcomeScreen::takeChildOff(QPointer<QWidget>& child)
{
    // A null pointer means no child; nothing is done.
    if (!child)
        return;
    QWidget* leaving = child;
    // The member is cleared before the widget goes, so startTransmitterConnecting and
    // revealUpgradePanel stop seeing a child at once.
    child = nullptr;
    // Deleted later: control may still be inside the child, in one of its own clicks.
    leaving->hide();
    leaving->deleteLater();
}

void TessalineWelcomeScreen::showMessage(const QString& code, std::optional<bool> hideSecondary, bool logIt,
                                         const std::optional<QString>& secondary,
                                         const QList<std::pair<QString, QString>>& placeholders)
{
    // An unknown code still opens an alert, with empty text, and logs nothing.
    const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code);
    QString text = entry ? entry->messagerDescriptionUserFriendly : QString();
    // Each pair replaces every occurrence of its placeholder, in order; for code 5000023, "XXXX"
    // becomes the transmitter's serial and "YYYY" the cloud's.
    for (const auto& [placeholder, value] : placeholders)
        text.replace(placeholder, value);
    addAlertView(this, QStringLiteral("Notification"), secondary, text, hideSecondary);
    // The developer text is logged only when the caller asks and the catalogue holds the code.
    if (logIt && entry)
        Logger::log(entry->messageDescription);
}

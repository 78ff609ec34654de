/*
 * Lays out the signed-in home page: a 60 px title bar with the mark, the name and Log out, above
 * the split view that fills the rest. Log out only asks through a sheet; removeChildViewController
 * then swaps the window content for a fresh login screen. EnableDisableMenuButtons notifications
 * enable or grey the button. The quiz queue's pre-sign-out save disables the pages but keeps their
 * open sheets usable.
 */
#include "TUControllers/WindowShell/ShellHomeScreen.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Quiz/QuizTrackerQueue.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUHelpers/AppConstants.h"
#include "TUProtocolClasses/ScreenStartUpProtocol.h"
#include "platform/MainQueue.h"
#include "platform/Storyboard.h"
#include "TUHelpers/Notifications.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ShellHomeScreen::ShellHomeScreen(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TessalineHomeScreenViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The split view first, so keyboard focus starts in the sidebar, not on "Log out".
    m_split = qobject_cast<TessalineSplitViewController*>(
        Storyboard::instantiate(QStringLiteral("TessalineSplitViewController"), this));
    // The bar is built after the split but added to the layout first, so it sits on top while the
    // split keeps first place in the focus chain.
    layout->addWidget(buildTitleBar());
    layout->addWidget(m_split, 1);

    NotificationCenter::defaultCenter().addObserver(this, Notifications::EnableDisableMenuButtons,
                                                    [this](const Notification& note) {
                                                        enableDisableLogoutButtons(note);
                                                    });
    // The sign-out waits a moment for the quiz progress to reach the cloud: the window says
    // so, and nothing of the leaving user's pages can be used meanwhile.
    connect(&QuizTrackerQueue::shared(), &QuizTrackerQueue::sendingProgressBeforeSignOut, this, [this] {
        // Nothing in this screen re-enables the split afterwards; the button comes back only
        // through a later EnableDisableMenuButtons notification.
        buttonLogout->setEnabled(false);
        buttonLogout->setText(tr("Saving quiz progress\u2026"));
        m_split->setEnabled(false);
        // Disabling the pages would grey a sheet of theirs already made (one waiting behind the
        // sign-out's question): a modal sheet nobody can answer, over a window that then
        // refuses to close. What the pages said stays answerable.
        for (QDialog* sheet : m_split->findChildren<QDialog*>())
            sheet->setEnabled(true);
    });
}

QWidget* ShellHomeScreen::buildTitleBar()
{
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setFixedHeight(60);
    // The #titleBar selector keeps the background and border on the frame itself, so the labels
    // and the button inside it do not pick them up.
    bar->setStyleSheet(QStringLiteral("QFrame#titleBar { background-color: %1; border-bottom: 1px solid %2; }")
                           .arg(ShellPalette::windowBackground().name(), ShellPalette::separator().name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 16, 0);
    row->setSpacing(12);

    auto* mark = new QLabel(bar);
    // The pixmap is made at the device pixel ratio so the 32 px mark stays crisp.
    mark->setPixmap(ShellPalette::image(QStringLiteral("tessaline_mark")).pixmap(QSize(32, 32), devicePixelRatioF()));
    auto* name = new QLabel(tr("Tessaline Upgrade"), bar);
    name->setTextFormat(Qt::PlainText);
    name->setFont(ShellPalette::font(13.0, QFont::DemiBold));
    QPalette namePalette = name->palette();
    namePalette.setColor(QPalette::WindowText, ShellPalette::textPrimary());
    name->setPalette(namePalette);

    buttonLogout = new QPushButton(tr("Log out"), bar);
    buttonLogout->setObjectName(QStringLiteral("buttonLogout"));
    buttonLogout->setIcon(ShellPalette::image(QStringLiteral("logout_blue")));
    buttonLogout->setIconSize(QSize(18, 18));
    buttonLogout->setCursor(Qt::PointingHandCursor);
    buttonLogout->setFont(ShellPalette::font(10.0, QFont::DemiBold));
    const QColor blue = *ShellPalette::named(QStringLiteral("blue"));
    buttonLogout->setStyleSheet(QStringLiteral(
        "QPushButton { color: %1; background: transparent; border: 1px solid transparent; border-radius: 8px;"
        " padding: 6px 12px; }"
        "QPushButton:hover { background-color: %2; }"
        "QPushButton:focus { border-color: %3; }"
        "QPushButton:disabled { color: %4; }")
        .arg(blue.name(), ShellPalette::hover().name(), blue.lighter(150).name(), ShellPalette::textMuted().name()));
    connect(buttonLogout, &QPushButton::clicked, this, &ShellHomeScreen::logoutButtonClicked);

    row->addWidget(mark);
    row->addWidget(name);
    row->addStretch(1);
    row->addWidget(buttonLogout);
    return bar;
}

void ShellHomeScreen::logoutButtonClicked()
{
    // This only opens the confirmation sheet over this screen; nothing is signed out until the
    // sheet is answered.
    addLogoutAlertView(this, AppConstants::Alerts::titles::notification, QString(),
                       QStringLiteral("Are you sure you want to log out?"), true, false,
                       AlertInfo::TextAlignment::center, QStringLiteral("Log out"), QStringLiteral("Cancel"),
                       ShellPalette::named(QStringLiteral("appColor")));
}

void ShellHomeScreen::removeChildViewController()
{
    // The flag is cleared at once, before the queued swap, so anything running in between already
    // sees no transmitter on USB.
    g_TxIsPhysicallyConnectedToUsb = false;
    // Queued: the sheet resets the signed-in state right after this returns, and the new
    // login window must start up on the reset state.
    MainQueue::async(this, [this] {
        // The screen may have left a KeyCaptureWindow by the time this runs; then nothing is
        // swapped.
        auto* window = qobject_cast<KeyCaptureWindow*>(this->window());
        if (!window)
            return;
        QWidget* login = Storyboard::instantiate(QStringLiteral("LoginViewController"));
        if (!login)
            return;
        // The home screen is deleted only after control returns to the event loop, so the lines
        // below still run inside its own lambda.
        window->setContentViewController(login);
        // Screens that follow the start-up protocol get viewDidLoad only once they sit in the
        // window; others start as built.
        if (auto* startUp = dynamic_cast<ScreenStartUpProtocol*>(login))
            startUp->viewDidLoad();
    });
}

void ShellHomeScreen::enableDisableLogoutButtons(const Notification& notification)
{
    // Any payload other than a bool is ignored, and the button keeps its state.
    if (notification.object.typeId() != QMetaType::Bool)
        return;
    const bool isEnabled = notification.object.toBool();
    // The change is deferred through MainQueue, so the button changes after the posting code
    // returns, not inside it.
    MainQueue::async(this, [this, isEnabled] {
        buttonLogout->setEnabled(isEnabled);
        // The blue icon goes with an enabled button and the grey one with a disabled button,
        // matching the muted disabled text.
        buttonLogout->setIcon(ShellPalette::image(buttonLogout->isEnabled() ? QStringLiteral("logout_blue")
                                                                            : QStringLiteral("logout_grey")));
    });
}

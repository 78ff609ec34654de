#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/Prerequisites/ProgrammerToolSetup.h"
#include "TUControllers/Quiz/QuizTrackerQueue.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/AppTimer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Closing the application, the login window's own sign-out, and the hand-over from one login
// window to the next: after a sign-out from the home screen exactly one login window lives.

namespace {

QPointer<TessalineLoginViewController>& liveController()
{
    static QPointer<TessalineLoginViewController> live;
    return live;
}

// A question's answer for `member` of `self`, dropped once the window has gone.
std::function<void(bool)> answerTo(TessalineLoginViewController* self, void (TessalineLoginViewController::*member)(bool))
{
    return [window = QPointer<TessalineLoginViewController>(self), member](bool result) {
        if (window)
            (window->*member)(result);
    };
}

} // namespace

TessalineLoginViewController* TessalineLoginViewController::live()
{
    return liveController();
}

void TessalineLoginViewController::takeOverFromEarlierController()
{
    // A login window that started before this one belongs to a session that has ended: the
    // last one started, and any the window still keeps from an earlier hand-over.
    QList<QPointer<TessalineLoginViewController>> earlier{liveController()};
    if (window() != this)
        for (TessalineLoginViewController* kept : window()->findChildren<TessalineLoginViewController*>())
            earlier << kept;
    for (const QPointer<TessalineLoginViewController>& other : earlier) {
        if (other && other != this) {
            isLoggedOut = true;
            other->tearDown();
        }
    }
    liveController() = this;
    NotificationCenter::defaultCenter().addObserver(this, Notifications::CloseTheApp,
                                                    [this](const Notification&) { CloseTheApp(); });
}

void TessalineLoginViewController::tearDown()
{
    TU_TRACE("tearDown()");
    if (m_configurationWait)
        m_configurationWait->stop();
    NotificationCenter::defaultCenter().removeObserver(this);
    disconnect(&CloudSession::shared(), nullptr, this, nullptr);
    delete m_programmerToolSetup;
    releaseTransmitterPort();
    clearPasswordFields();
    if (liveController() == this)
        liveController() = nullptr;
    hide();
    // The window keeps the signed-in session's login window; one without a parent belongs
    // to whoever made it.
    if (parentWidget())
        deleteLater();
}

void TessalineLoginViewController::CloseTheApp()
{
    // Only the window on display asks; the home screen's sidebar asks while it is shown.
    wantToCloseApp();
}

void TessalineLoginViewController::wantToCloseApp()
{
    addLogoutAlertView(this, AppConstants::Alerts::titles::notification, QString(),
                       tr("Are you sure you want to close the application?"), true, false,
                       AlertInfo::TextAlignment::center, QStringLiteral("Yes"), QStringLiteral("No"),
                       ShellPalette::named(QStringLiteral("appColor")));
}

void TessalineLoginViewController::signOutOrStaySgignIn(bool result)
{
    TU_TRACE("signOutOrStaySgignIn(result:)");
    if (!result)
        return;
    StandardOutput::printLine(QStringLiteral("sign out clicked"));
    // As the question promised, the quiz progress still on its way goes out first; then the
    // user is signed out as every sign-out signs out, whether or not this window is still there,
    // and told when the cloud did not take it.
    if (btSignOut)
        btSignOut->setEnabled(false);
    QuizTrackerQueue::shared().sendProgressThen([window = QPointer<TessalineLoginViewController>(this)](bool saved) {
        CloudSession::signOut();
        if (!window)
            return;
        window->showSignedOut();
        if (!saved)
            TessalineAlerts::tellQuizProgressNotSaved(window->window());
    });
}

void TessalineLoginViewController::showSignedOut()
{
    lblLoggedInUserValue->setText(QStringLiteral("N/A"));
    btSignOut->setEnabled(true);
    clearPasswordFields();
    checkTxConnectionAndUpdateStatus();
    g_upgradeInProgress = false;
    showWindowCloseRedCircleBasedOnUpgradeProgressStatus(this);
    displayMainView(viewSignIn);
    statusTextField->hide();
    viewErrorMessage->hide();
    moveUI();
}

void TessalineLoginViewController::closeCrossBtnClicked()
{
    TU_TRACE("closeCrossBtnClicked(_:)");
    showAlertOkCancel(QStringLiteral("mykey"), QStringLiteral("Tessaline Upgrade"),
                      tr("Are you sure you want to close the application?"),
                      answerTo(this, &TessalineLoginViewController::showAlertOkCancelAction));
}

void TessalineLoginViewController::showAlertOkCancelAction(bool result)
{
    TU_TRACE("showAlertOkCancelAction(result:)");
    StandardOutput::printLine(QStringLiteral("hey ") + (result ? QStringLiteral("true") : QStringLiteral("false")));
    // The user has answered: closing the window would only ask again, so the application ends
    // as the close confirmation's "Yes" ends it.
    if (result && TessalineAlerts::isInWindow(this))
        closeApp(true);
}

void TessalineLoginViewController::minimizeButtonClicked()
{
    TU_TRACE("minimizeButtonClicked(_:)");
    if (TessalineAlerts::isInWindow(this))
        window()->showMinimized();
}

void TessalineLoginViewController::SignOutClicked()
{
    TU_TRACE("SignOutClicked(_:)");
    signout();
}

void TessalineLoginViewController::signout()
{
    TU_TRACE("signout()");
    showAlertOkCancel(QStringLiteral("mykey"), QStringLiteral("Tessaline Upgrade"),
                      tr("Are you sure you want to sign out? \nNote: Any progress on a quiz will be saved."),
                      answerTo(this, &TessalineLoginViewController::signOutOrStaySgignIn));
}

void TessalineLoginViewController::btSignOutAfterUpgradeClicked()
{
    TU_TRACE("btSignOutAfterUpgradeClicked(_:)");
    viewAfterUpgrade->hide();
    viewProgressBar->hide();
    UiAfterLogIn();
}

bool TessalineLoginViewController::windowShouldClose(QWidget* sender)
{
    Q_UNUSED(sender);
    TU_TRACE("windowShouldClose(_:)");
    NotificationCenter::defaultCenter().post(Notifications::CloseTheApp);
    return false;
}

void TessalineLoginViewController::WindowWillClose()
{
    TU_TRACE("WindowWillClose()");
    StandardOutput::printLine(QStringLiteral("heyhey 1"));
}

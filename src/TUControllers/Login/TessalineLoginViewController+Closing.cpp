#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/Prerequisites/ProgrammerToolSetup.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterPorts.h"
#include "platform/AppTimer.h"

#include <QLabel>
#include <QLineEdit>

// Closing the application, the login window's own sign-out, and the hand-over from one login
// window to the next: after a sign-out from the home screen exactly one login window lives.

namespace {

QPointer<TessalineLoginViewController>& liveController()
{
    static QPointer<TessalineLoginViewController> live;
    return live;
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
    lblLoggedInUserValue->setText(QStringLiteral("N/A"));
    if (g_quizFailAttempts > 3)
        g_quizFailAttempts = 0;
    g_authenticated = false;
    g_upgradeFirmwareTryCount = 0;
    // Signed out is signed out: neither the token nor the address outlives it.
    g_accessToken.reset();
    g_loggedInUser.reset();
    clearPasswordFields();
    checkTxConnectionAndUpdateStatus();
    g_upgradeInProgress = false;
    displayMainView(viewSignIn);
    statusTextField->hide();
}

void TessalineLoginViewController::checkTxConnectionAndUpdateStatus()
{
    // The same ports as the home screen's: an ACM port with the transmitter's USB id counts too.
    const bool pluggedIn = !TransmitterPorts::present().isEmpty();
    g_TxIsPhysicallyConnectedToUsb = pluggedIn;
    StandardOutput::printLine(pluggedIn ? QStringLiteral("port found") : QStringLiteral("port not found"));
}

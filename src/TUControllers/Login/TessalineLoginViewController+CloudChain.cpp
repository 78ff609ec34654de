#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/Storyboard.h"

#include <QLabel>
#include <QPushButton>


// The steps the cloud replies lead to. The sign-in window's own views and the new-version offer
// come with their screens; these do what the cloud chain needs of them.

void TessalineLoginViewController::checkAppVersion()
{
    TU_TRACE("checkAppVersion()");
    // Without the cloud's version nothing can be compared; the sign-in goes no further. An
    // empty one (what a sign-out leaves) names no version either: no update to "" is offered.
    if (!currentAppVersionFromCloud || currentAppVersionFromCloud->isEmpty()) {
        TU_TRACE_ERROR("checkAppVersion()", QStringLiteral("the cloud named no application version"));
        // The rest of the chain is never sent for want of what the cloud's answer lacked.
        signInFailed(CallError::notSent(Unsent::CloudDataUnusable, QStringLiteral("the cloud named no application version")));
        return;
    }
    const QString bundleVersion = Bundle::main().object(QStringLiteral("CFBundleShortVersionString")).toString();
    if (bundleVersion == *currentAppVersionFromCloud) {
        StandardOutput::printLine(QStringLiteral("same app version"));
        LoginSuccess();
        g_authenticated = true;
        g_upgradeFirmwareTryCount = 0;
        MainQueue::async(this, [this] {
            if (g_statusTextReason == QStringLiteral("5000020"))
                viewErrorMessage->hide();
        });
        return;
    }
    // Held at the update: this sign-in goes no further, and keeps nothing.
    signInStopped();
    StandardOutput::printLine(QStringLiteral("clould has different app version"));
    StandardOutput::printLine(QStringLiteral("show new version"));
    const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000019"));
    if (!entry) {
        // Without its words the gate still holds: the update is offered in plain terms.
        offerNewVersion(tr("Version %1 of Tessaline Upgrade is available and required to sign in.")
                            .arg(*currentAppVersionFromCloud));
        return;
    }
    const QString text = QString(entry->messagerDescriptionUserFriendly).replace(QStringLiteral("XXXX"), *currentAppVersionFromCloud);
    Logger::log(text);
    offerNewVersion(text);
}

void TessalineLoginViewController::LoginSuccess()
{
    TU_TRACE("LoginSuccess()");
    // A fresh token lets the records that waited for one go out.
    GlobalManager::shared().replayPendingAudits();
    // The logs go up before the user's firmware information is asked for.
    GlobalManager::shared().uploadLogFile(this, [this] { CallApiGetUserFirmwareInformation(true); });
}

void TessalineLoginViewController::UiAfterLogIn()
{
    TU_TRACE("UiAfterLogIn()");
    MainQueue::async(this, [this] {
        // The sign-in's chain ends here, whether the window is handed over or stays; it
        // succeeded, so the password leaves the form.
        signInEnded();
        clearPasswordFields();
        // The signed-in header; it is what stays on view where the hand-over cannot happen.
        for (QLabel* label : signedInHeaderLabels()) {
            if (label)
                label->show();
        }
        for (QPushButton* button : {btSignOut.data(), btViewHistory.data()}) {
            if (button)
                button->show();
        }
        if (btReviewChanges) {
            btReviewChanges->hide();
            btReviewChanges->setEnabled(false);
        }
        auto* window = qobject_cast<KeyCaptureWindow*>(this->window());
        if (!window) {
            Logger::log(QStringLiteral("UiAfterLogIn(): the login window is in no window"));
            return;
        }
        // Once per login window: a later answer for this window leaves the home screen it
        // handed over to as it is, whatever it is doing.
        if (window->contentViewController() != this)
            return;
        releaseTransmitterPort();
        QWidget* home = Storyboard::instantiate(QStringLiteral("TessalineHomeScreenViewController"));
        if (!home)
            return;
        // This controller leaves the content but stays in the window, hidden, until the next
        // session's login window takes over from it.
        window->takeCentralWidget();
        setParent(window);
        hide();
        window->setContentViewController(home);
        showKeyboardOn(home);
    });
}

void TessalineLoginViewController::showKeyboardOn(QWidget* home)
{
    // The keyboard starts on the home screen's first control, and it is marked there as Tab
    // would mark it: a user who works with the keyboard sees at once where it is.
    QWidget* first = home->nextInFocusChain();
    while (first != home && !(first->focusPolicy() & Qt::TabFocus && first->isVisibleTo(home) && first->isEnabled()
                              && home->isAncestorOf(first)))
        first = first->nextInFocusChain();
    if (first == home)
        return;
    home->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    first->setFocus(Qt::TabFocusReason);
}

void TessalineLoginViewController::cloudNotResponding()
{
    TU_TRACE("cloudNotResponding()");
    GlobalManager::shared().sendAudit(QStringLiteral("5000012"));
    TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000012"));
    displayMainView(viewUpdateError);
}

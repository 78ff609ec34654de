#include "TUControllers/WindowShell/TessalineCustomAlertView.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Quiz/QuizTrackerQueue.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUProtocolClasses/ChildViewControllerDelegate.h"
#include "platform/NotificationCenter.h"
#include "TUHelpers/Notifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

void TessalineCustomAlertView::setDelegate(ChildViewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // A screen is a QObject: watch it, so a screen that has gone is never called.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

ChildViewControllerDelegate* TessalineCustomAlertView::delegate() const
{
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void TessalineCustomAlertView::dismiss()
{
    done(QDialog::Accepted);
    deleteLater();
}

void TessalineCustomAlertView::firstButtonClicked(QPushButton* sender)
{
    const QString title = sender ? sender->text() : QString();

    if (title == u" Close ") {
        Notifications::post(Notifications::ShowWelcomeScreen);
        dismiss();
        return;
    }

    // Signing out or ending the application would leave a run or a write of the programmer tool
    // without anyone to finish it and read the transmitter back, or take the tool down with it.
    // The questions cannot be asked while an upgrade runs; one asked just before it began is
    // answered with the reason.
    if (title == u"Log out" || title == u"Yes") {
        QWidget* screen = parentWidget() ? parentWidget() : this;
        if (TessalineAlerts::upgradeHoldsTheApplication(screen)) {
            dismiss();
            TessalineAlerts::refuseWhileUpgrading(screen, title == u"Yes" ? QStringLiteral("Close")
                                                                          : QStringLiteral("Sign-out"));
            return;
        }
    }

    if (title == u"Log out") {
        g_TxIsActive = false;
        g_isReturningFromUpgrade = false;
        const QPointer<QWidget> window = parentWidget() ? parentWidget()->window() : nullptr;
        dismiss();
        // The sheet promised that quiz progress is saved: what of it is still on its way goes
        // out under the user's own token first, and then the user is signed out; the sign-in
        // form says so when the cloud did not take it.
        QuizTrackerQueue::shared().sendProgressThen(
            [screen = delegate(), watched = m_delegateObject, isObject = m_delegateIsObject, window](bool saved) {
                if (screen && (!isObject || watched))
                    screen->removeChildViewController();
                if (const std::optional<StructTuaMessage> entry =
                        TessalineAlerts::catalogueMessage(QStringLiteral("7000003")))
                    Logger::log(entry->messageDescription);
                resetGlobalVariables();
                if (!saved)
                    TessalineAlerts::tellQuizProgressNotSaved(window);
            });
        return;
    }

    if (title == u"Yes") {
        QCoreApplication::exit(0);
        return;
    }

    dismiss();
}

void TessalineCustomAlertView::secondButtonClicked(QPushButton* sender)
{
    Q_UNUSED(sender);
    dismiss();
}

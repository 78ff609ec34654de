#include "TUControllers/WindowShell/KeyCaptureWindow.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUExtensions/TessalineAlerts.h"
#include "platform/NotificationCenter.h"
#include "TUHelpers/Notifications.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

KeyCaptureWindow::KeyCaptureWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("KeyCaptureWindow"));
    setWindowTitle(tr("Tessaline Upgrade"));
    resize(1100, 720);
    setMinimumSize(900, 600);
}

void KeyCaptureWindow::setContentViewController(QWidget* content)
{
    // QMainWindow hides the old content and deletes it later.
    setCentralWidget(content);
}

void KeyCaptureWindow::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    // The desktops' close key, when no window manager took it: the close button's policy.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
        close();
        return;
    }
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    // Enter presses the button that has the focus, as in a dialog; from a field or a check
    // box it presses the page's default button. A push button outside a dialog ignores it.
    auto* target = qobject_cast<QPushButton*>(focusWidget());
    if (!target) {
        for (QPushButton* button : findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisible() && button->window() == this)
                target = button;
    }
    if (target && target->isVisible() && target->isEnabled() && target->window() == this)
        target->click();
}

bool KeyCaptureWindow::isSheetOpen() const
{
    const QList<QDialog*> dialogs = findChildren<QDialog*>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) {
        return dialog->isVisible() && dialog->windowModality() != Qt::NonModal;
    });
}

KeyCaptureWindow::CloseDecision KeyCaptureWindow::closeDecision(bool sheetOpen, bool upgradeHoldsIt,
                                                                bool someoneAsksFirst)
{
    // The sheet on show comes first, whatever it says: it may be the one that says why the
    // upgrade holds the window.
    if (sheetOpen)
        return CloseDecision::refuse;
    if (upgradeHoldsIt)
        return CloseDecision::refuseForTheUpgrade;
    return someoneAsksFirst ? CloseDecision::askFirst : CloseDecision::close;
}

void KeyCaptureWindow::closeEvent(QCloseEvent* event)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    switch (closeDecision(isSheetOpen(), TessalineAlerts::upgradeHoldsTheApplication(this),
                          center.observerCount(Notifications::CloseTheApp) > 0)) {
    case CloseDecision::refuse:
        Logger::log(QStringLiteral("Window close refused: a sheet is open"));
        event->ignore();
        return;
    case CloseDecision::refuseForTheUpgrade:
        event->ignore();
        // Over the screen on display, which it goes with.
        TessalineAlerts::refuseWhileUpgrading(centralWidget() ? centralWidget() : this, QStringLiteral("Window close"));
        return;
    case CloseDecision::askFirst:
        event->ignore();
        center.post(Notifications::CloseTheApp);
        return;
    case CloseDecision::close:
        event->accept();
        return;
    }
}

#include "TUControllers/WindowShell/KeyCaptureWindow.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUExtensions/TessalineAlerts.h"
#include "platform/NotificationCenter.h"
#include "TUHelpers/Notifications.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

namespace {
}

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

KeyCaptureWindow::CloseDecision KeyCaptureWindow::closeDecision(bool sheetOpen, bool upgradeInProgress,
                                                                bool someoneAsksFirst)
{
    if (sheetOpen || upgradeInProgress)
        return CloseDecision::refuse;
    return someoneAsksFirst ? CloseDecision::askFirst : CloseDecision::close;
}

void KeyCaptureWindow::closeEvent(QCloseEvent* event)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The screens refuse the close button for a whole upgrade run, which the flag alone may
    // not cover from its first step to its last; a write outlives its run's end.
    const QVariant closeButton = property(TessalineAlerts::kCloseButtonEnabledProperty);
    const bool upgrading = g_upgradeInProgress || ProgrammerTool::isWriting()
        || (closeButton.isValid() && !closeButton.toBool());
    switch (closeDecision(isSheetOpen(), upgrading, center.observerCount(Notifications::CloseTheApp) > 0)) {
    case CloseDecision::refuse:
        Logger::log(upgrading ? QStringLiteral("Window close refused: an upgrade is in progress")
                              : QStringLiteral("Window close refused: a sheet is open"));
        event->ignore();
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

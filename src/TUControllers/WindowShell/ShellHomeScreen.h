#pragma once

#include "TUProtocolClasses/ChildViewControllerDelegate.h"
#include "platform/NotificationCenter.h"

#include <QWidget>

class QPushButton;
class TessalineSplitViewController;

// The signed-in window's content until the transmitter link's home screen takes its
// place: the title bar with the "Log out" button over the split view. It raises the
// sign-out question and, as the sheet's delegate, puts a new login window in the window
// once the user has confirmed.
class ShellHomeScreen : public QWidget, public ChildViewControllerDelegate
{
    Q_OBJECT
public:
    explicit ShellHomeScreen(QWidget* parent = nullptr);

    QPushButton* buttonLogout = nullptr;
    TessalineSplitViewController* splitViewController() const { return m_split; }

    void logoutButtonClicked();
    // After "Log out": the transmitter counts as unplugged and, once the sheet has finished
    // its sign-out, a new login window becomes the window's content.
    void removeChildViewController() override;
    // "EnableDisableMenuButtons": no signing out while an upgrade runs.
    void enableDisableLogoutButtons(const Notification& notification);

private:
    QWidget* buildTitleBar();
    TessalineSplitViewController* m_split = nullptr;
};

#pragma once

#include "platform/NotificationCenter.h"

#include <QWidget>

#include <optional>

class QSplitter;
class TessalineDetailPane;
class TessalineListViewController;

// The signed-in window's split view: the sidebar first, the detail pane second. Every
// sidebar selection and every "ShowWelcomeScreen" builds a fresh screen from the
// storyboard and pushes it into the detail pane; a replaced screen is not kept.
// `selectedRowFromLeftMenu` follows the pane, not the sidebar.
class TessalineSplitViewController : public QWidget
{
    Q_OBJECT
public:
    enum class SideMenuSelection { upgrade, reviewChanges, reviewUpcomingChanges, history, help };
    // The sidebar item text of each case, and the case of an item text (none for others).
    static QString rawValue(SideMenuSelection selection);
    static std::optional<SideMenuSelection> sideMenuSelection(const QString& rawValue);
    static QString storyboardIdentifier(SideMenuSelection selection);

    explicit TessalineSplitViewController(QWidget* parent = nullptr);

    // "ShowWelcomeScreen", from any thread: a new upgrade check screen, without animation,
    // once the poster has returned, unless a failed upgrade's alert is open then (it stays,
    // and the page under it). The sidebar's selection stays as it is.
    void showWelcomeScreen(const Notification& notification);
    // "selectionChangedNotification": the object is the sidebar's list; shows the screen of
    // its selected row, pushed in.
    void handleSelectionChange(const Notification& notification);
    // Puts `to` in the detail pane for sidebar row `index`, pushed in from the top when the
    // row is above the one shown, else from the bottom, and records the row.
    void transition(QWidget* to, qint64 index, bool doTransition = true);

    QWidget* detailViewController() const;
    // False only when the detail pane holds a screen that holds no widget of its own
    // (direct children); nothing reads it yet.
    bool hasChildViewController() const;
    TessalineListViewController* listViewController() const { return m_sidebar; }
    QSplitter* splitView() const { return m_splitter; }

signals:
    // The detail pane is about to take another screen: the one shown so far leaves.
    void detailScreenWillChange();

private:
    void showDetailViewController(const QString& identifier, qint64 index = 0, bool doTransition = true);
    // After a pane change, or one left out, during a transmitter sync.
    void stopConnectingAfterSync();

    QSplitter* m_splitter = nullptr;
    TessalineListViewController* m_sidebar = nullptr;
    TessalineDetailPane* m_detail = nullptr;
};

#pragma once

#include "TUControllers/WindowShell/SidebarOutlineView.h"
#include "platform/NotificationCenter.h"
#include "TUHelpers/Notifications.h"

#include <QStringList>
#include <QWidget>

class QAbstractItemDelegate;
class QLabel;
class QStringListModel;

// The sidebar of the signed-in window: the four navigation rows, the status labels
// (this application's version, the phone app's version, the transmitter's serial number
// and firmware, the signed-in user) and the gate in front of every row change.
//
// A row change is announced with "selectionChangedNotification" (object: the list), on
// which the split view shows that row's screen. Before it happens, "Review Changes" and
// "History" check their preconditions and may refuse with a catalogue message.
class TessalineListViewController : public QWidget
{
    Q_OBJECT
public:
    struct NotificationNames
    {
        static inline const QString& selectionChanged = Notifications::selectionChangedNotification;
    };

    explicit TessalineListViewController(QWidget* parent = nullptr);

    QLabel* labelUpgradeAppVersion = nullptr;
    QLabel* labelTessalineSWVersion = nullptr;
    QLabel* labelConnectedTransmitterSW = nullptr;
    QLabel* labelConnectedTransmitter = nullptr;
    QLabel* labelLoggedInUser = nullptr;
    const QStringList sidebarItems{QStringLiteral("Upgrade"), QStringLiteral("Review Changes"),
                                   QStringLiteral("History"), QStringLiteral("Help")};
    SidebarOutlineView* sourceList = nullptr;
    // The row last selected; drawn as the selected one.
    QString selectedItem;

    void updateUI();
    void CloseTheApp(const Notification& notification);
    void wantToCloseApp();
    void setTranmitterSWandAppVersions();
    void setTranmitterSWandAppVersionsBasedOnTxConnectionStatus();
    void updateMenuButtons(const Notification& notification);
    void updateReviewChangesButtons(const Notification& notification);
    void enableDisableMenuButtons(bool isEnabled);
    // The same as enableDisableMenuButtons; nothing calls it yet.
    void enableDisableReviewChangesButtons(bool isEnabled);
    void serialPortConnected(const Notification& notification);
    void serialPortDisconnected(const Notification& notification);
    void transmitterConnectionFailed(const Notification& notification);
    void showTransmitterConnection(bool isConnecting);

    // The gate: whether the selection may move to `row`. Refusals show their message.
    bool selectionShouldChange(int row);
    // Announces the row just selected.
    void outlineViewSelectionDidChange();

private:
    void buildView();
    QWidget* buildStatusCard();
    void viewDidLoad();
    // Refuses a row change with the catalogue message of `code`.
    bool refuse(const QString& code);
    // The transmitter's serial and firmware labels from the globals; true when both were known.
    bool showTransmitterIdentity();
    // No transmitter identified: "---", or what the link's reading of the one in the cradle
    // waits for.
    void showNoTransmitter();
    void reloadData();
    QAbstractItemDelegate* makeRowDelegate();

    QStringListModel* m_items = nullptr;
    SidebarSelectionModel* m_selection = nullptr;
    // What the link's reading of the transmitter waits for ("Waiting for the cloud..."), from
    // its announcement until the transmitter is identified or unplugged.
    QString m_readingWait;
};

/*
 * Decides whether a sidebar row may be chosen and reacts once the selection has changed.
 * selectionShouldChange checks Review Changes for internet, an active transmitter and matching
 * serial numbers, and History for internet. It shows the reason whenever it refuses and admits
 * every other row. outlineViewSelectionDidChange posts selectionChanged for the split view,
 * records selectedItem and repaints the rows. Closing the application only raises a Yes/No
 * question.
 */
#include "TUControllers/WindowShell/TessalineListViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/WindowShell/SidebarOutlineView.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterReadingWait.h"

namespace {
// Rows are matched by position, so these indexes must follow the order of sidebarItems.
constexpr int kReviewChangesRow = 1;
constexpr int kHistoryRow = 2;
// What stands in a message for a serial number that is not known.
const QString kUnknownSerial = QStringLiteral("---");
} // namespace

bool TessalineListViewController::selectionShouldChange(int row)
{
    // The checks run in order and only the first failure is shown. Offline with an inactive
    // transmitter shows 5000025 alone.
    if (row == kReviewChangesRow) {
        if (!g_internet)
            return refuse(QStringLiteral("5000025"));
        if (!g_TxIsActive)
            return refuse(TransmitterReadingWait::notActiveCode(QStringLiteral("5000064")));
        // Two unknown serial numbers compare equal and pass. One known and one unknown do not.
        if (g_deviceIDFromTx != g_deviceIDFromCloud) {
            // The transmitter in the cradle is not the one the cloud holds for this user.
            const QString code = QStringLiteral("5000023");
            GlobalManager::shared().sendAudit(code);
            const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code);
            QString text = entry ? entry->messagerDescriptionUserFriendly : QString();
            // When the catalogue has no entry for the code, the text is empty and the alert shows
            // no message.
            text.replace(QStringLiteral("XXXX"), g_deviceIDFromTx.value_or(kUnknownSerial));
            text.replace(QStringLiteral("YYYY"), g_deviceIDFromCloud.value_or(kUnknownSerial));
            addAlertView(this, AppConstants::Alerts::titles::notification, QString(), text, std::nullopt);
            return false;
        }
        return true;
    }
    if (row == kHistoryRow) {
        if (!g_internet)
            return refuse(QStringLiteral("5000025"));
        // The audit-history request is posted before the row is selected.
        Notifications::post(Notifications::CallApiGetAuditHistory);
        return true;
    }
    return true;
}

bool TessalineListViewController::refuse(const QString& code)
{
    // Returns false, so a caller can write return refuse(code).
    TessalineAlerts::showCatalogueMessage(this, code);
    return false;
}

void TessalineListViewController::outlineViewSelectionDidChange()
{
    const int row = m_selection->selectedRow();
    // No selection, or a row beyond sidebarItems, is ignored.
    if (row < 0 || row >= sidebarItems.size())
        return;
    // While Review Changes is disabled, the detail pane is not replaced, but selectedItem still
    // records it and the delegate draws it unselected.
    if (row != kReviewChangesRow || enableReviewChangesButton) {
        // The split view replaces the detail pane before this returns.
        NotificationCenter::defaultCenter().post(NotificationNames::selectionChanged,
                                                 QVariant::fromValue<QObject*>(sourceList));
    }
    selectedItem = sidebarItems.at(row);
    reloadData();
    // This tests the global selectedRowFromLeftMenu, not the row just read.
    if (selectedRowFromLeftMenu == kReviewChangesRow)
        Notifications::post(Notifications::TabSwitchedLoadReviewChanges);
}

void TessalineListViewController::CloseTheApp(const Notification& notification)
{
    // The notification's content is not used.
    Q_UNUSED(notification);
    wantToCloseApp();
}

void TessalineListViewController::wantToCloseApp()
{
    addLogoutAlertView(this, AppConstants::Alerts::titles::notification, QString(),
                       QStringLiteral("Are you sure you want to close the application?"), true, false,
                       AlertInfo::TextAlignment::center, QStringLiteral("Yes"), QStringLiteral("No"),
                       ShellPalette::named(QStringLiteral("appColor")));
}

#pragma once

// Shared set-up of the window-shell tests: a message catalogue, the signed-in state, a
// recorder of posted notifications and a finder for open sheets.

#include "TUAppdelegate/Globals.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTest>

namespace ShellFixture {

// What the user is told when closing the application or signing out waits for an upgrade.
inline const QString kUpgradeRefusal = QStringLiteral(
    "Your transmitter's firmware is being upgraded. Closing the application or logging out now could leave your "
    "transmitter unusable.\n\nYou can close the application when the upgrade has ended.");

inline StructTuaMessage entry(const QString& code, const QString& developer, const QString& user)
{
    return StructTuaMessage{code, QStringLiteral("en"), developer, user, 2, false};
}

// The fallback entry first, as the application appends it at launch, then the codes the
// shell shows.
inline void seedCatalogue()
{
    TuaMessage = {
        entry(QStringLiteral("100"), QStringLiteral("Code CCCC is not configured"),
              QStringLiteral("This error message code (CCCC) is not configured. Please contact Customer Care.")),
        entry(QStringLiteral("5000025"), QStringLiteral("DEV offline"),
              QStringLiteral("Please check your internet connection and try again.")),
        entry(QStringLiteral("5000064"), QStringLiteral("DEV no active transmitter"),
              QStringLiteral("Place your transmitter in the cradle and wait until it is connected.")),
        entry(QStringLiteral("5000023"), QStringLiteral("DEV serial mismatch"),
              QStringLiteral("The transmitter XXXX in the cradle is not your registered transmitter YYYY (XXXX).")),
        entry(QStringLiteral("7000003"), QStringLiteral("DEV user signed out"), QStringLiteral("Signed out.")),
    };
}

// A signed-in user with an identified transmitter that matches the cloud's record.
inline void signIn()
{
    g_fullVersionApp = QStringLiteral("4.2.1");
    g_loggedInUser = QStringLiteral("jordan.rivera@example.com");
    g_internet = true;
    g_TxIsActive = true;
    g_TxIsPhysicallyConnectedToUsb = false;
    g_deviceIDFromTx = QStringLiteral("8123456");
    g_deviceIDFromCloud = QStringLiteral("8123456");
    g_fullVersionFromTx = QStringLiteral("1.6.5.82");
    g_upgradeInProgress = false;
    g_TmTxSyncStarted = false;
    enableReviewChangesButton = true;
    selectedRowFromLeftMenu = 0;
}

// Records, in order, the posts of the given notification names.
class NotificationRecorder : public QObject
{
public:
    explicit NotificationRecorder(const QStringList& names)
    {
        for (const QString& name : names)
            NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification& note) {
                posted << note.name;
                objects << note.object;
            });
    }
    QStringList posted;
    QVariantList objects;
};

// The sheets shown over `root` (and its descendants), newest last.
inline QList<TessalineCustomAlertView*> openSheets(const QWidget* root)
{
    QList<TessalineCustomAlertView*> shown;
    for (TessalineCustomAlertView* sheet : root->findChildren<TessalineCustomAlertView*>())
        if (sheet->isVisible())
            shown << sheet;
    return shown;
}

// The open sheets over `root` whose message is `text`.
inline QList<TessalineCustomAlertView*> sheetsSaying(const QWidget* root, const QString& text)
{
    QList<TessalineCustomAlertView*> found;
    for (TessalineCustomAlertView* sheet : openSheets(root))
        if (sheet->labelAlertText->text() == text)
            found << sheet;
    return found;
}

// Dismisses every open sheet the way a user would, with its second button if shown.
inline void dismissSheets(const QWidget* root)
{
    for (TessalineCustomAlertView* sheet : openSheets(root))
        sheet->secondButtonClicked(sheet->secondButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A split view, shown at a fixed size; the caller owns it and waits for it to be exposed.
inline TessalineSplitViewController* showSplitView()
{
    auto* split = new TessalineSplitViewController;
    split->resize(1000, 640);
    split->show();
    return split;
}

// Deletes a test's top-level widget and whatever it left for deletion later.
inline void destroy(QWidget* widget)
{
    delete widget;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void clickRow(TessalineListViewController* sidebar, int row, Qt::KeyboardModifiers modifiers = {})
{
    QListView* list = sidebar->sourceList;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      list->visualRect(list->model()->index(row, 0)).center());
}

} // namespace ShellFixture

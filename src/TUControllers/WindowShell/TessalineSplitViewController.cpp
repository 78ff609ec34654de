/*
 * Hosts the sidebar and a detail pane in a horizontal splitter; the pane shows one screen at a
 * time. A sidebar selection notification maps the selected row's text through kMenu to a
 * storyboard identifier, and ShowWelcomeScreen asks for the welcome screen. Both go through
 * showDetailViewController, which builds a fresh screen, hands it to transition and, during a
 * transmitter sync, schedules the connecting indicator to stop. transition picks the slide
 * direction by comparing the new row with selectedRowFromLeftMenu, emits detailScreenWillChange,
 * swaps the screen in TessalineDetailPane and records the row.
 */
#include "TUControllers/WindowShell/TessalineSplitViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/PushTransition.h"
#include "TUExtensions/ShellPalette.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/MainQueue.h"
#include "platform/Storyboard.h"
#include "TUHelpers/Notifications.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSplitter>

// The detail pane: holds one screen at a time, sized to fill it, and pushes a new screen
// in over the departing one.
class TessalineDetailPane : public QWidget
{
public:
    enum class Push { none, fromTop, fromBottom };

    using QWidget::QWidget;

    QWidget* screen() const { return m_screen; }

    void setScreen(QWidget* screen, Push push)
    {
        // Animation needs a direction, a visible pane and a non-empty size. During construction
        // the pane is hidden, so the first welcome screen is placed without one.
        const bool animate = push != Push::none && isVisible() && !size().isEmpty();
        if (m_screen) {
            if (animate)
                slideOut(m_screen->grab(), push);
            m_screen->hide();
            // The old screen is not kept. m_screen is a QPointer, so it becomes null if the screen
            // is deleted elsewhere.
            m_screen->deleteLater();
        }
        m_screen = screen;
        screen->setParent(this);
        // The screen fills the pane now, and resizeEvent keeps it filling the pane.
        screen->setGeometry(rect());
        screen->show();
        if (animate)
            slideIn(screen, push);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (m_screen)
            m_screen->resize(size());
    }

private:
    static PushTransition::Direction from(Push push)
    {
        // Only called for an animated push, so Push::none does not reach here; anything other than
        // fromTop maps to fromBottom.
        return push == Push::fromTop ? PushTransition::Direction::fromTop : PushTransition::Direction::fromBottom;
    }

    // On the app clock, as every delay of the app.
    void slideIn(QWidget* screen, Push push) { PushTransition::push(screen, from(push)); }

    // The departing screen is already gone; its picture moves out the other way.
    void slideOut(const QPixmap& picture, Push push)
    {
        auto* ghost = new QLabel(this);
        ghost->setPixmap(picture);
        ghost->setGeometry(rect());
        ghost->show();
        // The snapshot leaves the opposite way: a screen pushed in from the top sends the old
        // picture out through the bottom.
        PushTransition::pushOutAndDelete(ghost, from(push == Push::fromTop ? Push::fromBottom : Push::fromTop));
    }

    QPointer<QWidget> m_screen;
};

namespace {

// Ties a menu case to its sidebar text and to the storyboard identifier of its screen.
struct MenuEntry
{
    TessalineSplitViewController::SideMenuSelection selection;
    const char* rawValue;
    const char* identifier;
};

// In the order the selection is compared.
constexpr MenuEntry kMenu[] = {
    {TessalineSplitViewController::SideMenuSelection::upgrade, "Upgrade", "TessalineWelcomeScreen"},
    {TessalineSplitViewController::SideMenuSelection::reviewChanges, "Review Previous Changes",
     "reviewChangesViewController"},
    {TessalineSplitViewController::SideMenuSelection::reviewUpcomingChanges, "Review Changes",
     "reviewChangesViewController"},
    {TessalineSplitViewController::SideMenuSelection::history, "History", "ViewHistoryController"},
    {TessalineSplitViewController::SideMenuSelection::help, "Help", "HelpViewController"},
};

const MenuEntry& entryFor(TessalineSplitViewController::SideMenuSelection selection)
{
    // A linear search; each of the five cases has an entry in kMenu, so the loop always returns.
    for (const MenuEntry& entry : kMenu)
        if (entry.selection == selection)
            return entry;
    Q_UNREACHABLE();
}

} // namespace

QString TessalineSplitViewController::rawValue(SideMenuSelection selection)
{
    return QString::fromLatin1(entryFor(selection).rawValue);
}

std::optional<TessalineSplitViewController::SideMenuSelection>
TessalineSplitViewController::sideMenuSelection(const QString& rawValue)
{
    // The first entry whose text matches wins. The sidebar's "Review Changes" maps to
    // reviewUpcomingChanges, and both review cases open reviewChangesViewController. Text not in
    // the table gives nullopt.
    for (const MenuEntry& entry : kMenu)
        if (rawValue == QLatin1String(entry.rawValue))
            return entry.selection;
    return std::nullopt;
}

QString TessalineSplitViewController::storyboardIdentifier(SideMenuSelection selection)
{
    return QString::fromLatin1(entryFor(selection).identifier);
}

TessalineSplitViewController::TessalineSplitViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TessalineSplitViewController"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background-color: %1; }").arg(ShellPalette::separator().name()));
    // The sidebar is built from the storyboard by identifier, like the detail screens.
    m_sidebar = qobject_cast<TessalineListViewController*>(
        Storyboard::instantiate(QStringLiteral("TessalineListViewController")));
    m_detail = new TessalineDetailPane;
    m_detail->setObjectName(QStringLiteral("detailPane"));
    // It shows one page at a time, which fills it (the window check reads this).
    m_detail->setProperty("contentArea", true);
    // The pages sit on the window's light surface, as the title bar does.
    QPalette surface = m_detail->palette();
    surface.setColor(QPalette::Window, ShellPalette::windowBackground());
    m_detail->setPalette(surface);
    m_detail->setAutoFillBackground(true);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_detail);
    // The sidebar keeps its width when the window resizes; the detail pane takes all extra width,
    // starting at 264 and 836 px.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({264, 836});
    layout->addWidget(m_splitter);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Notifications::selectionChangedNotification,
                       [this](const Notification& note) { handleSelectionChange(note); });
    center.addObserver(this, Notifications::ShowWelcomeScreen,
                       [this](const Notification& note) { showWelcomeScreen(note); });
    // The first screen is the welcome screen at row 0, without animation.
    showDetailViewController(QStringLiteral("TessalineWelcomeScreen"), 0, false);
}

QWidget* TessalineSplitViewController::detailViewController() const
{
    return m_detail->screen();
}

bool TessalineSplitViewController::hasChildViewController() const
{
    const QWidget* detail = detailViewController();
    // True also when the pane holds no screen at all.
    return !detail || !detail->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

void TessalineSplitViewController::showWelcomeScreen(const Notification& notification)
{
    Q_UNUSED(notification);
    // Deferred through the main queue, so the check and the screen change run after the poster has
    // returned.
    MainQueue::async(this, [this] {
        // A failed upgrade's alert is closed by the user only, and a new screen would take it
        // away with the page it stands on; its buttons lead to the Upgrade page themselves.
        if (g_popupIsOpen) {
            Logger::log(QStringLiteral("The Upgrade page waits until the failed upgrade's alert is closed"));
            // The indicator stop is still scheduled, just as after a real pane change.
            stopConnectingAfterSync();
            return;
        }
        showDetailViewController(QStringLiteral("TessalineWelcomeScreen"), 0, false);
    });
}

void TessalineSplitViewController::stopConnectingAfterSync()
{
    // Outside a transmitter sync, nothing is scheduled.
    if (!g_TmTxSyncStarted)
        return;
    // While a transmitter sync runs, the connecting indicator is told to stop two seconds after
    // the pane changed; the interface stays responsive meanwhile.
    MainQueue::asyncAfter(2000, this, [] { Notifications::postStopTransmitterConnectingButton(true); });
}

void TessalineSplitViewController::handleSelectionChange(const Notification& notification)
{
    // The object must be an item view that has a selection model; anything else is ignored.
    auto* outlineView = qobject_cast<QAbstractItemView*>(notification.object.value<QObject*>());
    if (!outlineView || !outlineView->selectionModel())
        return;
    const QModelIndexList rows = outlineView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const QVariant item = rows.first().data(Qt::DisplayRole);
    // Only string display data can name a menu case.
    if (item.typeId() != QMetaType::QString)
        return;
    const std::optional<SideMenuSelection> selection = sideMenuSelection(item.toString());
    if (!selection)
        return;
    // The row number, not the case, decides the slide direction in transition.
    showDetailViewController(storyboardIdentifier(*selection), rows.first().row(), true);
}

void TessalineSplitViewController::showDetailViewController(const QString& identifier, qint64 index,
                                                            bool doTransition)
{
    QWidget* screen = Storyboard::instantiate(identifier);
    // An identifier the storyboard cannot build leaves the pane unchanged and schedules no
    // indicator stop.
    if (!screen)
        return;
    transition(screen, index, doTransition);
    stopConnectingAfterSync();
}

void TessalineSplitViewController::transition(QWidget* to, qint64 index, bool doTransition)
{
    using Push = TessalineDetailPane::Push;
    // Example: with row 2 (History) shown, choosing row 0 gives 0 < 2, so the screen comes from
    // the top; choosing row 3, or row 2 again, brings it from the bottom.
    const Push push = !doTransition ? Push::none : index < selectedRowFromLeftMenu ? Push::fromTop : Push::fromBottom;
    // Emitted before the swap, so listeners still find the old screen in the pane.
    emit detailScreenWillChange();
    m_detail->setScreen(to, push);
    // Recorded only after the direction is chosen; the welcome screen sets it back to 0.
    selectedRowFromLeftMenu = index;
}

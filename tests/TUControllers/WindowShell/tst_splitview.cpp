// The split view: which screen the detail pane shows after each selection and rebuild,
// how it is pushed in, and what it records and posts.

#include "ShellFixture.h"
#include "TestEnvironment.h"

#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"
#include "TUExtensions/PushTransition.h"
#include "TUControllers/WindowShell/PlaceholderScreen.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUExtensions/ShellPalette.h"
#include "platform/Clock.h"

#include <QSplitter>
#include <QStringListModel>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

using Selection = TessalineSplitViewController::SideMenuSelection;

// The push of the screen just put in the pane: -1 from the top, +1 from the bottom, 0 none.
int pushDirection(QWidget* screen)
{
    if (!PushTransition::isRunning(screen))
        return 0;
    // The app clock is manual and has not moved, so the screen still sits at its start: above the
    // pane (negative y) for a push from the top.
    return screen->pos().y() < 0 ? -1 : 1;  // the app clock has not moved it yet
}

using ShellFixture::clickRow;

} // namespace

// Each test gets a new split view on manual time and goes back to real time in cleanup, so a slide
// never advances unless a test moves the clock.
class TestSplitView : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    TessalineSplitViewController* m_split = nullptr;

    TessalineListViewController* sidebar() const { return m_split->listViewController(); }
    // Screens are identified by the objectName of the pane's current screen.
    QString detailIdentifier() const { return m_split->detailViewController()->objectName(); }

private slots:
    void init()
    {
        Clock::useManualTime();
        ShellFixture::seedCatalogue();
        ShellFixture::signIn();
        // Set to a non-zero row before the view is built, so loadShowsAFreshWelcomeScreen can see
        // that loading resets it to 0.
        selectedRowFromLeftMenu = 3;
        m_split = ShellFixture::showSplitView();
        QVERIFY(QTest::qWaitForWindowExposed(m_split));
    }

    void cleanup()
    {
        ShellFixture::destroy(m_split);
        Clock::useRealTime();
    }

    void loadShowsAFreshWelcomeScreen()
    {
        // The splitter holds two widgets: the sidebar first, then the pane.
        QCOMPARE(m_split->splitView()->count(), 2);
        QCOMPARE(m_split->splitView()->widget(0), sidebar());
        QCOMPARE(detailIdentifier(), QStringLiteral("TessalineWelcomeScreen"));
        QCOMPARE(selectedRowFromLeftMenu, 0);
        QCOMPARE(pushDirection(m_split->detailViewController()), 0);
        QVERIFY(qobject_cast<TessalineWelcomeScreen*>(m_split->detailViewController()));
        // The upgrade page holds its panels: a screen with something in it.
        QVERIFY(m_split->hasChildViewController());
        // Replacing the page with an empty widget leaves the pane without a child controller.
        m_split->transition(new QWidget, 0, false);
        QVERIFY(!m_split->hasChildViewController());
        // A page without a surface of its own lies on the window's light one.
        QWidget* page = m_split->detailViewController();
        // The colour is sampled at the page's centre, mapped into the split view's own
        // coordinates.
        QCOMPARE(m_split->grab().toImage().pixelColor(page->mapTo(m_split, page->rect().center())),
                 ShellPalette::windowBackground());
    }

    void menuSelections()
    {
        // The older Review Previous Changes text maps to reviewChanges and Review Changes to
        // reviewUpcomingChanges; lowercase history matches nothing.
        QCOMPARE(TessalineSplitViewController::sideMenuSelection(QStringLiteral("Review Previous Changes")),
                 std::optional(Selection::reviewChanges));
        QCOMPARE(TessalineSplitViewController::sideMenuSelection(QStringLiteral("Review Changes")),
                 std::optional(Selection::reviewUpcomingChanges));
        QCOMPARE(TessalineSplitViewController::sideMenuSelection(QStringLiteral("history")), std::nullopt);
        QCOMPARE(TessalineSplitViewController::storyboardIdentifier(Selection::reviewChanges),
                 QStringLiteral("reviewChangesViewController"));
        QCOMPARE(TessalineSplitViewController::rawValue(Selection::help), QStringLiteral("Help"));
    }

    void paneSwap_data()
    {
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<int>("direction");

        // A target row above the current one slides in from the top (-1), and one below slides in
        // from the bottom (+1). Help (3) to Review Changes (1) gives -1, since 1 is less than 3.
        QTest::newRow("Help to Review Changes: from the top") << 3 << 1 << "reviewChangesViewController" << -1;
        QTest::newRow("Upgrade to History: from the bottom") << 0 << 2 << "ViewHistoryController" << 1;
        QTest::newRow("History to Upgrade: from the top") << 2 << 0 << "TessalineWelcomeScreen" << -1;
        QTest::newRow("Upgrade to Help: from the bottom") << 0 << 3 << "HelpViewController" << 1;
        QTest::newRow("Review Changes to History: from the bottom") << 1 << 2 << "ViewHistoryController" << 1;
    }

    void paneSwap()
    {
        QFETCH(int, fromRow);
        QFETCH(int, toRow);
        clickRow(sidebar(), fromRow);
        QCOMPARE(selectedRowFromLeftMenu, fromRow);
        QPointer<QWidget> before = m_split->detailViewController();

        clickRow(sidebar(), toRow);
        QTEST(detailIdentifier(), "identifier");
        QCOMPARE(selectedRowFromLeftMenu, toRow);
        QTEST(pushDirection(m_split->detailViewController()), "direction");
        // The screen is placed in a container that sits directly inside the splitter.
        QCOMPARE(m_split->detailViewController()->parentWidget()->parentWidget(), m_split->splitView());
        // The replaced screen is not kept.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!before);
    }

    void rebuildKeepsTheSidebar()
    {
        clickRow(sidebar(), 2);
        QCOMPARE(detailIdentifier(), QStringLiteral("ViewHistoryController"));
        QPointer<QWidget> history = m_split->detailViewController();

        // The rebuild is queued, which is why the pane is still History right after the post
        // returns.
        NotificationCenter::defaultCenter().post(QStringLiteral("ShowWelcomeScreen"));
        // Built once the poster has returned.
        QCOMPARE(m_split->detailViewController(), history.data());
        QTRY_COMPARE(detailIdentifier(), QStringLiteral("TessalineWelcomeScreen"));
        // The rebuild shows no slide and resets selectedRowFromLeftMenu, while the sidebar's own
        // selection stays on History.
        QCOMPARE(pushDirection(m_split->detailViewController()), 0);
        QCOMPARE(selectedRowFromLeftMenu, 0);
        QCOMPARE(sidebar()->selectedItem, QStringLiteral("History"));
        QCOMPARE(sidebar()->sourceList->currentIndex().row(), 2);

        // "Upgrade" again builds yet another welcome screen, from the bottom (0 is not below 0).
        QWidget* rebuilt = m_split->detailViewController();
        // The sidebar still selects History, so clicking Upgrade is a real change.
        clickRow(sidebar(), 0);
        QVERIFY(m_split->detailViewController() != rebuilt);
        QCOMPARE(detailIdentifier(), QStringLiteral("TessalineWelcomeScreen"));
        QCOMPARE(pushDirection(m_split->detailViewController()), 1);
    }

    void everyRebuildIsANewScreen()
    {
        // A deleted screen's QPointer turns null, so a new screen at a reused address cannot match
        // an earlier entry.
        QList<QPointer<QWidget>> shown{m_split->detailViewController()};
        for (int i = 0; i < 3; ++i) {
            NotificationCenter::defaultCenter().post(QStringLiteral("ShowWelcomeScreen"));
            QCoreApplication::processEvents();
            QVERIFY(!shown.contains(m_split->detailViewController()));
            shown << m_split->detailViewController();
        }
    }

    // Only the last row, a list with the older review-changes text selected, changes the pane; the
    // others leave the welcome screen.
    void ignoredSelectionNotices_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<bool>("objectIsTheList");
        QTest::addColumn<QString>("identifier");

        QTest::newRow("object is not a list") << QStringList{"Help"} << 0 << false << "TessalineWelcomeScreen";
        QTest::newRow("nothing selected") << QStringList{"Help"} << -1 << true << "TessalineWelcomeScreen";
        QTest::newRow("item is not a menu text") << QStringList{"Settings"} << 0 << true << "TessalineWelcomeScreen";
        QTest::newRow("the older review-changes item") << QStringList{"Help", "Review Previous Changes"} << 1 << true
                                                       << "reviewChangesViewController";
    }

    void ignoredSelectionNotices()
    {
        QFETCH(QStringList, items);
        QFETCH(int, selectedRow);
        QFETCH(bool, objectIsTheList);
        // A standalone list and model, not the sidebar, so the notice alone is what is being
        // tested.
        QStringListModel model(items);
        QListView list;
        list.setModel(&model);
        if (selectedRow >= 0)
            list.selectionModel()->select(model.index(selectedRow, 0), QItemSelectionModel::ClearAndSelect);
        QObject other;
        NotificationCenter::defaultCenter().post(TessalineListViewController::NotificationNames::selectionChanged,
                                                 QVariant::fromValue<QObject*>(objectIsTheList ? &list : &other));
        QTEST(detailIdentifier(), "identifier");
    }

    void syncInProgressStopsTheConnectingIndicatorLater_data()
    {
        QTest::addColumn<bool>("syncing");
        QTest::newRow("sync running") << true;
        QTest::newRow("no sync") << false;
    }

    // Two seconds after a click on Help, the stop notice is posted with true, and only while a
    // sync is running.
    void syncInProgressStopsTheConnectingIndicatorLater()
    {
        QFETCH(bool, syncing);
        g_TmTxSyncStarted = syncing;
        ShellFixture::NotificationRecorder recorder({QStringLiteral("StopTransmitterConnectingButton")});
        clickRow(sidebar(), 3);
        // The pane changes at once; the notice waits two seconds on the app's clock.
        QCOMPARE(detailIdentifier(), QStringLiteral("HelpViewController"));
        QVERIFY(recorder.posted.isEmpty());
        // 1999 ms and then 1 ms pin the delay to exactly 2000 ms on the app's clock.
        Clock::advance(1999ms);
        QVERIFY(recorder.posted.isEmpty());
        Clock::advance(1ms);
        if (syncing) {
            QCOMPARE(recorder.posted.size(), 1);
            QCOMPARE(recorder.objects.first(), QVariant(true));
        } else {
            // Without a sync nothing comes even a minute later.
            Clock::advance(60s);
            QVERIFY(recorder.posted.isEmpty());
        }
        // Cleared so the global does not leak into later tests.
        g_TmTxSyncStarted = false;
    }
};

QTEST_MAIN(TestSplitView)
#include "tst_splitview.moc"

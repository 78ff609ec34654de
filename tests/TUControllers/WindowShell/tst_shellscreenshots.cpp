// Renders the signed-in window and the alert sheet in its main variants and checks that
// nothing in them is cut off. With TU_SCREENSHOT_DIR set, it also writes each picture
// there as a PNG (scripts/screenshots does that for docs/screenshots/).

#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "ScreenshotSupport.h"

#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/ShellHomeScreen.h"
#include "TUExtensions/PushTransition.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUHelpers/AppConstants.h"
#include "TUAppdelegate/SceneRegistry.h"
#include "platform/Clock.h"
#include "platform/Storyboard.h"

#include <QListView>
#include <QtTest>

// The slots run in declaration order on one window that initTestCase builds once, so each test
// must leave it as the next expects. historySelected goes back to row 0, and every sheet test
// closes its sheet before it ends.
class TestShellScreenshots : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    // Built once in initTestCase and deleted in cleanupTestCase; every test draws this same
    // window.
    KeyCaptureWindow* m_window = nullptr;
    // The home screen set as the window's content; the tests reach the sidebar and the detail pane
    // through its split view controller.
    ShellHomeScreen* m_home = nullptr;

    // Brings every running slide of the detail pane to its end, so the picture shows where
    // the screens come to rest without waiting for the animation to play out.
    void finishTransitions()
    {
        Clock::advance(std::chrono::seconds(1));  // longer than any slide
        // Screens passed to deleteLater are destroyed first, so the search below does not visit
        // replaced screens that still hang under the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A failure here returns from this helper only, but the calling test is still marked
        // failed, and the object name shows which widget is still mid-slide.
        for (QWidget* widget : m_window->findChildren<QWidget*>())
            QVERIFY2(!PushTransition::isRunning(widget), qPrintable(widget->objectName()));
    }

    // Returns null when no sheet is open and also when more than one is, so a stray second sheet
    // fails the same checks as a missing one.
    TessalineCustomAlertView* onlySheet()
    {
        const QList<TessalineCustomAlertView*> sheets = ShellFixture::openSheets(m_window);
        return sheets.size() == 1 ? sheets.first() : nullptr;
    }

    void captureSheet(const QString& name)
    {
        TessalineCustomAlertView* sheet = onlySheet();
        QVERIFY(sheet);
        // The sheet is a window of its own, and a grab taken before it is exposed would leave it
        // out of the picture.
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        WINDOW_CHECK(m_window, name);
        CONTROLS_NAMED_CHECK(m_window, name);
        ScreenshotSupport::saveWithSheet(m_window, sheet, name);
        // Each sheet test must leave no sheet open, because the next test's onlySheet would
        // otherwise count this one as well.
        ShellFixture::dismissSheets(m_window);
        QVERIFY(!onlySheet());
    }

private slots:
    void initTestCase()
    {
        // The pane's slides run on the app clock, which the pictures move on by hand.
        Clock::useManualTime();
        // Set before any widget is built, so every size and every cut-off check is measured with
        // the app's own font.
        QApplication::setFont(ShellPalette::applicationFont());
        // The catalogue and the sign-in come before the window is made, so it opens in its
        // signed-in state.
        ShellFixture::seedCatalogue();
        ShellFixture::signIn();
        // With the transmitter counted as on USB, the version notice posted at the end lets the
        // sidebar show the serial that mainWindow checks for.
        g_TxIsPhysicallyConnectedToUsb = true;
        m_window = SceneRegistry::instantiateInitialController();
        m_home = qobject_cast<ShellHomeScreen*>(Storyboard::instantiate(QStringLiteral("TessalineHomeScreenViewController")));
        QVERIFY(m_home);
        m_window->setContentViewController(m_home);
        // A fixed size keeps the pictures and the cut-off checks the same on every run.
        m_window->resize(1100, 720);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        NotificationCenter::defaultCenter().post(QStringLiteral("SetTranmitterSWandAppVersions"), true);
        // Lets the handlers of that notice run before the first test grabs the window.
        QCoreApplication::processEvents();
    }

    void cleanupTestCase() { delete m_window; }

    void mainWindow()
    {
        TessalineListViewController* sidebar = m_home->splitViewController()->listViewController();
        QListView* list = sidebar->sourceList;
        // Each row's rectangle must lie wholly inside the viewport: at this window size no row is
        // scrolled away or clipped.
        for (int row = 0; row < list->model()->rowCount(); ++row)
            QVERIFY(list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0))));
        QCOMPARE(sidebar->labelConnectedTransmitter->text(), QStringLiteral("SN 8123456"));
        WINDOW_CHECK(m_window, "main window");
        CONTROLS_NAMED_CHECK(m_window, u"main window"_qs);
        ScreenshotSupport::save(m_window, QStringLiteral("main-window"));
    }

    void historySelected()
    {
        TessalineListViewController* sidebar = m_home->splitViewController()->listViewController();
        // Row 2 is History; its slide is run to the end before the pane's objectName is checked
        // and the picture is taken.
        sidebar->sourceList->setCurrentIndex(sidebar->sourceList->model()->index(2, 0));
        finishTransitions();
        QCOMPARE(m_home->splitViewController()->detailViewController()->objectName(),
                 QStringLiteral("ViewHistoryController"));
        WINDOW_CHECK(m_window, "history selected");
        ScreenshotSupport::save(m_window, QStringLiteral("main-window-history"));
        // Back to row 0 with its slide finished, so the sheet tests that follow are drawn over the
        // Upgrade screen.
        sidebar->sourceList->setCurrentIndex(sidebar->sourceList->model()->index(0, 0));
        finishTransitions();
    }

    void catalogueMessage()
    {
        // The alert is raised on the sidebar controller with a message code; captureSheet then has
        // to find it as the window's only sheet.
        TessalineAlerts::showCatalogueMessage(m_home->splitViewController()->listViewController(),
                                              QStringLiteral("5000025"));
        captureSheet(QStringLiteral("alert-message"));
    }

    void closeConfirmation()
    {
        m_home->splitViewController()->listViewController()->wantToCloseApp();
        captureSheet(QStringLiteral("alert-close-confirmation"));
    }

    void logoutConfirmation()
    {
        m_home->logoutButtonClicked();
        captureSheet(QStringLiteral("alert-logout-confirmation"));
    }

    void tallHeader()
    {
        // A notification title with a subtitle and a description, the header this test is named
        // for; the last argument is left empty.
        addAlertView(m_home, AppConstants::Alerts::titles::notification, AppConstants::Alerts::subtitles::emailSent,
                     AppConstants::Alerts::descriptions::help, std::nullopt);
        captureSheet(QStringLiteral("alert-tall-header"));
    }
};

QTEST_MAIN(TestShellScreenshots)
#include "tst_shellscreenshots.moc"

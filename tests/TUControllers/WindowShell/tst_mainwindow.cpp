// The main window: the storyboard's screens, the close-button policy, swallowed keys,
// and the sign-out from the signed-in window back to a new login window.

#include "ShellFixture.h"
#include "TestEnvironment.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/ReviewHistoryHelp/TessalineViewHistoryController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUControllers/WindowShell/PlaceholderScreen.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUControllers/WindowShell/ShellHomeScreen.h"
#include "TUControllers/WindowShell/TessalineListViewController.h"
#include "TUControllers/WindowShell/TessalineSplitViewController.h"
#include "TUAppdelegate/SceneRegistry.h"
#include "platform/Storyboard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using Decision = KeyCaptureWindow::CloseDecision;
// Registers the close decision as a metatype so that `QTest::addColumn<Decision>`, `QFETCH` and
// `QTEST` can store and compare it in the data rows of closeDecision.
Q_DECLARE_METATYPE(Decision)

class TestMainWindow : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    // Built fresh by init and destroyed by cleanup, so each test starts from the initial
    // controller. storyboardUnknownIdentifier shows that this controller's content is the login
    // screen.
    KeyCaptureWindow* m_window = nullptr;

    // Stands in for finishing sign-in. It builds the home screen from the storyboard, puts it in
    // the window in place of the login content, and returns it so tests can reach its buttons and
    // split view.
    ShellHomeScreen* showHomeScreen()
    {
        // `qobject_cast` yields null if the storyboard built some other class, so callers would
        // crash at their first use of the result.
        auto* home = qobject_cast<ShellHomeScreen*>(
            Storyboard::instantiate(QStringLiteral("TessalineHomeScreenViewController")));
        m_window->setContentViewController(home);
        return home;
    }

    // The icon of the log-out button has pixels of this colour.
    static bool iconHasColor(QPushButton* button, const QColor& color)
    {
        // Renders the icon at 24×24 and scans every pixel. Only fully opaque pixels count, so
        // edges blended into transparency never match. `rgb()` compares the red, green and blue
        // channels exactly.
        const QImage image = button->icon().pixmap(QSize(24, 24)).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).rgb() == color.rgb())
                    return true;
        // Also reached for an icon with no pixmap: the image is then 0×0 and neither loop runs.
        return false;
    }

private slots:
    // The catalogue and sign-in state are set before the initial controller is built, then the
    // test waits until the window is exposed. Close and key tests therefore act on a window that
    // is really on screen.
    void init()
    {
        ShellFixture::seedCatalogue();
        ShellFixture::signIn();
        m_window = SceneRegistry::instantiateInitialController();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // `g_upgradeInProgress` is global. A failed check in closingDuringUpgrade returns before that
    // test clears it, so it is reset here too, or later tests would see a running upgrade.
    void cleanup()
    {
        ShellFixture::destroy(m_window);
        g_upgradeInProgress = false;
    }

    // Each row gives a storyboard identifier, the concrete class it must build, and a title that
    // is checked only when the screen turns out to be a PlaceholderScreen. The identifier and
    // class name differ in some rows, e.g. "ViewHistoryController" builds
    // TessalineViewHistoryController.
    void storyboard_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::newRow("login") << "LoginViewController" << "TessalineLoginViewController" << "";
        QTest::newRow("home") << "TessalineHomeScreenViewController" << "TessalineHomeScreenViewController" << "";
        QTest::newRow("split view") << "TessalineSplitViewController" << "TessalineSplitViewController" << "";
        QTest::newRow("sidebar") << "TessalineListViewController" << "TessalineListViewController" << "";
        QTest::newRow("alert sheet") << "TessalineCustomAlertView" << "TessalineCustomAlertView" << "";
        QTest::newRow("welcome") << "TessalineWelcomeScreen" << "TessalineWelcomeScreen" << "";
        QTest::newRow("review changes") << "reviewChangesViewController" << "TessalineReviewChangesViewController" << "";
        QTest::newRow("history") << "ViewHistoryController" << "TessalineViewHistoryController" << "";
        QTest::newRow("help") << "HelpViewController" << "TesalineHelpViewController" << "";
    }

    // `metaObject()->className()` gives the most-derived class, so a base or wrapper class would
    // fail the row. The screen's `objectName` must also equal the identifier it was built from.
    void storyboard()
    {
        QFETCH(QString, identifier);
        std::unique_ptr<QWidget> screen(Storyboard::instantiate(identifier));
        QVERIFY(screen);
        QTEST(QString::fromLatin1(screen->metaObject()->className()), "className");
        QCOMPARE(screen->objectName(), identifier);
        QFETCH(QString, title);
        if (auto* placeholder = qobject_cast<PlaceholderScreen*>(screen.get()))
            QCOMPARE(placeholder->title(), title);
        // Each call builds a new screen.
        std::unique_ptr<QWidget> again(Storyboard::instantiate(identifier));
        // Both `unique_ptr`s delete their screens when the test returns; the window never holds
        // them.
        QVERIFY(again.get() != screen.get());
    }

    // An unknown identifier gives null and must not disturb the window: its content stays the
    // login controller.
    void storyboardUnknownIdentifier()
    {
        QCOMPARE(Storyboard::instantiate(QStringLiteral("NoSuchScene")), nullptr);
        QVERIFY(qobject_cast<TessalineLoginViewController*>(m_window->contentViewController()));
    }

    // A precedence table. An open sheet beats a running upgrade ("both" gives refuse), and a
    // running upgrade beats everything else whether or not a screen asks. Only when idle does the
    // asking screen choose between close and askFirst.
    void closeDecision_data()
    {
        QTest::addColumn<bool>("sheetOpen");
        QTest::addColumn<bool>("upgrading");
        QTest::addColumn<bool>("someoneAsks");
        QTest::addColumn<Decision>("decision");
        QTest::newRow("idle, nobody asks: closes") << false << false << false << Decision::close;
        QTest::newRow("idle, a screen asks: ask first") << false << false << true << Decision::askFirst;
        QTest::newRow("sheet open: refused") << true << false << true << Decision::refuse;
        QTest::newRow("upgrade running: refused, told why") << false << true << true << Decision::refuseForTheUpgrade;
        QTest::newRow("upgrade running, nobody asks: refused, told why")
            << false << true << false << Decision::refuseForTheUpgrade;
        QTest::newRow("both: the sheet on show first") << true << true << false << Decision::refuse;
    }

    // closeDecision is static and takes all three inputs as arguments, so the table is tested
    // without a window.
    void closeDecision()
    {
        QFETCH(bool, sheetOpen);
        QFETCH(bool, upgrading);
        QFETCH(bool, someoneAsks);
        QTEST(KeyCaptureWindow::closeDecision(sheetOpen, upgrading, someoneAsks), "decision");
    }

    // `close()` returns true only when the close event was accepted.
    void closeButtonBeforeSignIn()
    {
        // The login window asks nothing yet: the close button closes the window.
        QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
    }

    // After sign-in a close is refused and posts "CloseTheApp" once. That puts up one question
    // sheet whose first button is "Yes".
    void closeButtonAfterSignIn()
    {
        ShellHomeScreen* home = showHomeScreen();
        ShellFixture::NotificationRecorder recorder({QStringLiteral("CloseTheApp")});
        QVERIFY(!m_window->close());
        QCOMPARE(recorder.posted, QStringList{QStringLiteral("CloseTheApp")});
        QList<TessalineCustomAlertView*> sheets = ShellFixture::openSheets(m_window);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.first()->firstButton->text(), QStringLiteral("Yes"));
        QVERIFY(m_window->isSheetOpen());

        // While the question is open, the close button is refused and asks nothing more.
        QVERIFY(!m_window->close());
        // The count stays at 1: with a sheet open the decision is refuse, which posts nothing.
        QCOMPARE(recorder.posted.size(), 1);
        QCOMPARE(ShellFixture::openSheets(m_window).size(), 1);

        // "No" closes the question; the close button works again afterwards.
        QTest::mouseClick(sheets.first()->secondButton, Qt::LeftButton);
        // The second button ("No") clears the open-sheet state, so the next close asks again and
        // the post count reaches 2.
        QVERIFY(!m_window->isSheetOpen());
        QVERIFY(!m_window->close());
        QCOMPARE(recorder.posted.size(), 2);
        QCOMPARE(ShellFixture::openSheets(m_window).size(), 1);
        // The question is dismissed so that the next part holds the close button with a different
        // kind of sheet.
        ShellFixture::dismissSheets(m_window);

        // A message sheet over any screen also holds the close button.
        TessalineAlerts::showCatalogueMessage(home->splitViewController()->detailViewController(),
                                              QStringLiteral("5000025"));
        // A catalogue message shown on the detail controller also counts as an open sheet, so the
        // close is refused without a third post.
        QVERIFY(m_window->isSheetOpen());
        QVERIFY(!m_window->close());
        QCOMPARE(recorder.posted.size(), 2);
        QVERIFY(m_window->isVisible());
    }

    // While an upgrade runs, the close button, a page's OK (which ends the application without
    // asking) and the login window's own close question are refused, and the window says why;
    // nothing asks a question whose "Yes" would be refused. Once the upgrade has ended, the close
    // button asks again.
    void closingDuringUpgrade_data()
    {
        // The three routes that would otherwise end the application.
        QTest::addColumn<QString>("way");
        QTest::newRow("close button") << "close button";
        QTest::newRow("a page's OK") << "page OK";
        QTest::newRow("the login window's Yes") << "login Yes";
    }
    void closingDuringUpgrade()
    {
        QFETCH(QString, way);
        // Only the login route keeps the login window; the other two need the signed-in home
        // screen.
        ShellHomeScreen* home = way == u"login Yes" ? nullptr : showHomeScreen();
        // Set after the home screen exists and before the recorder, so any "CloseTheApp" recorded
        // below would come from the route itself.
        g_upgradeInProgress = true;
        ShellFixture::NotificationRecorder recorder({QStringLiteral("CloseTheApp")});
        if (way == u"page OK") {
            auto* page = qobject_cast<TessalineViewHistoryController*>(
                Storyboard::instantiate(QStringLiteral("ViewHistoryController")));
            home->splitViewController()->transition(page, 2, false);
            // Waits until the page's OK is actually shown before clicking it.
            QTRY_VERIFY(page->okButton->isVisible());
            // There is no cloud here: the page says that its history could not be read, and
            // that sheet is closed first.
            QTRY_COMPARE(ShellFixture::openSheets(m_window).size(), 1);
            // The history-error sheet is dismissed so that the one sheet checked below is the
            // upgrade refusal.
            ShellFixture::dismissSheets(m_window);
            QTest::mouseClick(page->okButton, Qt::LeftButton);
        } else if (way == u"login Yes") {
            auto* login = qobject_cast<TessalineLoginViewController*>(m_window->contentViewController());
            login->closeCrossBtnClicked();
            QMessageBox* box = nullptr;
            // The login window's question is a QMessageBox child of the login controller; the loop
            // clicks the button labelled "Yes".
            QTRY_VERIFY((box = login->findChild<QMessageBox*>()) && box->isVisible());
            for (QAbstractButton* button : box->buttons())
                if (button->text() == u"Yes")
                    button->click();
        } else {
            // A QCloseEvent starts out accepted, so finding it not accepted after sending it means
            // the window ignored it. Sending the event directly, rather than calling `close()`,
            // tests the event path itself.
            QCloseEvent event;
            QCoreApplication::sendEvent(m_window, &event);
            QVERIFY(!event.isAccepted());
        }
        // Every route ends the same way: exactly one refusal sheet, the window still shown, and
        // nothing posted.
        QTRY_COMPARE(ShellFixture::openSheets(m_window).size(), 1);
        QVERIFY(m_window->isVisible());
        QVERIFY(recorder.posted.isEmpty());
        TessalineCustomAlertView* told = ShellFixture::openSheets(m_window).first();
        QCOMPARE(told->labelAlertText->text(), ShellFixture::kUpgradeRefusal);

        // The refusal's first button closes it. The flag is then cleared by hand, since this test
        // set it.
        QTest::mouseClick(told->firstButton, Qt::LeftButton);
        QVERIFY(ShellFixture::openSheets(m_window).isEmpty());
        g_upgradeInProgress = false;
        // The login route stops here; before sign-in the close button would close the window
        // rather than ask.
        if (!home)
            return;
        // With the upgrade over, a signed-in close asks again: one post.
        QVERIFY(!m_window->close());
        QCOMPARE(recorder.posted.size(), 1);
    }

    // Alt+F4 that reaches the window, where no window manager took it, is its close button:
    // before sign-in the window closes, after it the sidebar asks first.
    void altF4IsTheCloseButton_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("before sign-in: closes") << false;
        QTest::newRow("after sign-in: asks") << true;
    }
    void altF4IsTheCloseButton()
    {
        QFETCH(bool, signedIn);
        // The recorder exists only for the signed-in row and is started after the home screen, so
        // it counts only the Alt+F4.
        std::optional<ShellFixture::NotificationRecorder> recorder;
        if (signedIn) {
            showHomeScreen();
            recorder.emplace(QStringList{QStringLiteral("CloseTheApp")});
        }
        // The key goes to the window handle, as the platform would deliver it, not to a focused
        // child widget.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_F4, Qt::AltModifier);
        // The window stays visible exactly when signed in, and only then is one question sheet up.
        QCOMPARE(m_window->isVisible(), signedIn);
        if (signedIn)
            QCOMPARE(recorder->posted.size(), 1);
        QCOMPARE(ShellFixture::openSheets(m_window).size(), signedIn ? 1 : 0);
    }

    void keysAreSwallowed()
    {
        // The event starts ignored, so finding it accepted proves the window took the stray key
        // itself. The listener list must also stay empty.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        press.ignore();
        QCoreApplication::sendEvent(m_window, &press);
        QVERIFY(press.isAccepted());
        QVERIFY(m_window->keyEventListeners.isEmpty());
    }

    // Enter on a page presses the focused button, else the page's default button; a page
    // without one takes it as any other stray key.
    void enterPressesAButton_data()
    {
        // `pressed` names the button expected to be clicked, or is empty when no button should be.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("withDefault");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("focused button") << "other" << true << "other";
        QTest::newRow("from a field") << "field" << true << "default";
        QTest::newRow("from a field, no default") << "field" << false << "";
    }
    void enterPressesAButton()
    {
        QFETCH(QString, focus);
        QFETCH(bool, withDefault);
        QFETCH(QString, pressed);
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* field = new QLineEdit(page);
        auto* other = new QPushButton(QStringLiteral("Other"), page);
        auto* byDefault = new QPushButton(QStringLiteral("Default"), page);
        // With `setDefault(false)` the page has no default button, as in the last row.
        byDefault->setDefault(withDefault);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(other), static_cast<QWidget*>(byDefault)})
            layout->addWidget(w);
        QStringList clicked;
        // The lambdas capture `clicked` by reference; using `page` as the context object
        // disconnects them when the page is destroyed.
        connect(other, &QPushButton::clicked, page, [&] { clicked << QStringLiteral("other"); });
        connect(byDefault, &QPushButton::clicked, page, [&] { clicked << QStringLiteral("default"); });
        KeyCaptureWindow window;
        window.setContentViewController(page);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* focused = focus == u"field" ? static_cast<QWidget*>(field) : other;
        focused->setFocus();
        // Waits until focus has really moved, since on an active window it may settle
        // asynchronously.
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        // Exactly one click is expected, or none at all; a second click would fail the compare.
        QCOMPARE(clicked, pressed.isEmpty() ? QStringList() : QStringList{pressed});
    }

    // Globals are set away from their reset values first, so the checks after "Yes" prove that
    // sign-out reset them.
    void logOut()
    {
        ShellHomeScreen* home = showHomeScreen();
        // A QPointer turns null once the home screen is deleted, which the test checks after the
        // deferred deletes run.
        QPointer<ShellHomeScreen> homeAlive(home);
        selectedRowFromLeftMenu = 2;
        g_TxIsPhysicallyConnectedToUsb = true;
        QTest::mouseClick(home->buttonLogout, Qt::LeftButton);
        QList<TessalineCustomAlertView*> sheets = ShellFixture::openSheets(m_window);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.first()->labelAlertText->text(), QStringLiteral("Are you sure you want to log out?"));
        QCOMPARE(sheets.first()->secondButton->text(), QStringLiteral("Cancel"));
        // The home screen is the sheet's delegate, so it receives the answer.
        QCOMPARE(sheets.first()->delegate(), static_cast<ChildViewControllerDelegate*>(home));

        QTest::mouseClick(sheets.first()->firstButton, Qt::LeftButton);
        // The reset ran before the new login window exists.
        QCOMPARE(selectedRowFromLeftMenu, 0);
        QCOMPARE(g_TxIsPhysicallyConnectedToUsb, false);
        QCOMPARE(g_TxIsActive, false);
        QCOMPARE(g_deviceIDFromTx, std::optional(QString()));
        QTRY_VERIFY(qobject_cast<TessalineLoginViewController*>(m_window->contentViewController()));
        // The old screen is removed with a deferred delete; posting these events makes it happen
        // now, so the QPointer can be tested.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!homeAlive);
        QVERIFY(ShellFixture::openSheets(m_window).isEmpty());
        // The signed-in window's observers went with it; the new login window asks before
        // closing on its own.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(QStringLiteral("CloseTheApp")), 1);
        // No "selectionChangedNotification" observer may outlive the signed-in screens.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(QStringLiteral("selectionChangedNotification")), 0);
    }

    void logOutCancelled()
    {
        ShellHomeScreen* home = showHomeScreen();
        // Calls the button's slot directly instead of clicking it.
        home->logoutButtonClicked();
        QList<TessalineCustomAlertView*> sheets = ShellFixture::openSheets(m_window);
        QCOMPARE(sheets.size(), 1);
        QTest::mouseClick(sheets.first()->secondButton, Qt::LeftButton);
        // Lets any queued work from "Cancel" run, so a late sign-out would show up in the checks
        // below.
        QCoreApplication::processEvents();
        QCOMPARE(m_window->contentViewController(), home);
        QCOMPARE(g_TxIsActive, true);
    }

    void logOutButtonFollowsTheUpgrade()
    {
        ShellHomeScreen* home = showHomeScreen();
        // Blue is the enabled icon colour and grey the disabled one, as the checks below expect.
        const QColor blue(0x1A, 0x73, 0xC8);
        const QColor grey(0xA3, 0xA9, 0xB1);
        QVERIFY(iconHasColor(home->buttonLogout, blue));

        // A `false` payload disables the button and greys its icon; QTRY allows the change to
        // arrive through the event loop.
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), false);
        QTRY_VERIFY(!home->buttonLogout->isEnabled());
        QVERIFY(iconHasColor(home->buttonLogout, grey));
        QVERIFY(!iconHasColor(home->buttonLogout, blue));

        // A string payload, even "yes", must not enable the button. Only a bool `true` does, as
        // the next step shows.
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), QStringLiteral("yes"));
        QCoreApplication::processEvents();
        QVERIFY(!home->buttonLogout->isEnabled());

        // `true` enables the button again and restores the blue icon.
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), true);
        QTRY_VERIFY(home->buttonLogout->isEnabled());
        QVERIFY(iconHasColor(home->buttonLogout, blue));
    }
};

// Generates `main`, which runs every private slot. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

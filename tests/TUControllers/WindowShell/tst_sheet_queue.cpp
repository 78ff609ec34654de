// Sheets over one window: one at a time in the order they came, the one on show has the
// keyboard, and when the last has gone the focus is where the user left it, or on the page's
// default button.

#include "ShellFixture.h"
#include "TestEnvironment.h"

#include "TUExtensions/TessalineAlerts.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A page as the window shows it: a field, a control that is first in the window's Tab chain
// after the field (as the sidebar's "Log out" is), and the page's default button.
struct Page
{
    Page()
    {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        screen = new QWidget(&window);
        auto* inner = new QVBoxLayout(screen);
        field = new QLineEdit(screen);
        logOut = new QPushButton(QStringLiteral("Log out"), screen);
        ok = new QPushButton(QStringLiteral("OK"), screen);
        ok->setDefault(true);
        inner->addWidget(field);
        inner->addWidget(logOut);
        inner->addWidget(ok);
        layout->addWidget(screen);
        window.show();
        window.activateWindow();
        field->setFocus();
    }

    QWidget window;
    QWidget* screen = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* logOut = nullptr;
    QPushButton* ok = nullptr;
};

QStringList shownHeaders(const QWidget& window)
{
    QStringList headers;
    for (TessalineCustomAlertView* sheet : ShellFixture::openSheets(&window))
        headers << sheet->labelHeaderPrimary->text();
    return headers;
}

QList<QMessageBox*> shownBoxes(const QWidget& window)
{
    QList<QMessageBox*> shown;
    for (QMessageBox* box : window.findChildren<QMessageBox*>())
        if (box->isVisible())
            shown << box;
    return shown;
}

// A key as the platform delivers it: to the control that has the keyboard.
void press(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "nothing has the keyboard");
    QTest::keyClick(target, key);
}

// The sheet on show has the keyboard, on the button that only closes it.
void verifyHasTheKeyboard(TessalineCustomAlertView* sheet)
{
    QVERIFY(sheet);
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(sheet));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sheet->firstButton));
}

} // namespace

class TestSheetQueue : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init()
    {
        ShellFixture::seedCatalogue();
        ShellFixture::signIn();
    }

    // Two messages raised at once, the second identical to the first, and a warning box after
    // them: each waits for the one before it, and each has the keyboard once it shows.
    void oneAtATimeInTheirOrder()
    {
        Page page;
        QVERIFY(QTest::qWaitForWindowActive(&page.window));
        addAlertView(page.screen, QStringLiteral("Firmware Upgrade Failed"), std::nullopt, QStringLiteral("One"), true);
        addAlertView(page.screen, QStringLiteral("Notification"), std::nullopt, QStringLiteral("Two"), true);
        addAlertView(page.screen, QStringLiteral("Notification"), std::nullopt, QStringLiteral("Two"), true);
        bool boxClosed = false;
        showAlertCloseAndGoToWelcomeView(page.screen, QString(), QStringLiteral("Warning"), QStringLiteral("Three"),
                                         [&](bool) { boxClosed = true; });
        QCoreApplication::processEvents();

        QCOMPARE(shownHeaders(page.window), QStringList{"Firmware Upgrade Failed"});
        QVERIFY(shownBoxes(page.window).isEmpty());
        verifyHasTheKeyboard(ShellFixture::openSheets(&page.window).value(0));

        press(Qt::Key_Escape);
        QTRY_COMPARE(shownHeaders(page.window), QStringList{"Notification"});
        verifyHasTheKeyboard(ShellFixture::openSheets(&page.window).value(0));
        QCOMPARE(ShellFixture::openSheets(&page.window).value(0)->labelAlertText->text(), u"Two"_qs);

        press(Qt::Key_Return);
        QTRY_COMPARE(shownHeaders(page.window), QStringList{"Notification"});
        verifyHasTheKeyboard(ShellFixture::openSheets(&page.window).value(0));
        press(Qt::Key_Escape);

        QTRY_COMPARE(shownBoxes(page.window).size(), 1);
        QVERIFY(shownHeaders(page.window).isEmpty());
        QMessageBox* box = shownBoxes(page.window).first();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(box));
        QCOMPARE(QApplication::focusWidget()->window(), static_cast<QWidget*>(box));
        press(Qt::Key_Return);
        QTRY_VERIFY(boxClosed);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page.field));
    }

    // A sheet whose screen went while it waited is never shown; the next one is.
    void aWaitingSheetGoesWithItsScreen()
    {
        Page page;
        auto* leaving = new QWidget(page.screen);
        leaving->show();
        addAlertView(page.screen, QStringLiteral("First"), std::nullopt, QStringLiteral("One"), true);
        addAlertView(leaving, QStringLiteral("Gone"), std::nullopt, QStringLiteral("Two"), true);
        addAlertView(page.screen, QStringLiteral("Last"), std::nullopt, QStringLiteral("Three"), true);
        delete leaving;
        QCOMPARE(shownHeaders(page.window), QStringList{"First"});
        ShellFixture::dismissSheets(&page.window);
        QTRY_COMPARE(shownHeaders(page.window), QStringList{"Last"});
    }

    // The sheet that says why an upgrade holds the application never holds up another: one that
    // comes while it is shown takes its place at once, one that comes while it waits drops it,
    // and the run giving the menu back closes it. Asked again, it is still the one sheet.
    void theUpgradeRefusalGivesWay()
    {
        Page page;
        QVERIFY(QTest::qWaitForWindowActive(&page.window));
        g_upgradeInProgress = true;
        const auto refusals = [&] { return ShellFixture::sheetsSaying(&page.window, ShellFixture::kUpgradeRefusal); };

        TessalineAlerts::refuseWhileUpgrading(page.screen, QStringLiteral("Window close"));
        TessalineAlerts::refuseWhileUpgrading(page.screen, QStringLiteral("Window close"));
        QCOMPARE(refusals().size(), 1);
        QCOMPARE(shownHeaders(page.window), QStringList{"Notification"});
        verifyHasTheKeyboard(refusals().value(0));
        QCOMPARE(refusals().value(0)->firstButton->text(), u"OK"_qs);

        addAlertView(page.screen, QStringLiteral("Firmware Upgrade Failed"), std::nullopt, QStringLiteral("One"), true);
        QCOMPARE(shownHeaders(page.window), QStringList{"Firmware Upgrade Failed"});
        verifyHasTheKeyboard(ShellFixture::openSheets(&page.window).value(0));

        TessalineAlerts::refuseWhileUpgrading(page.screen, QStringLiteral("Sign-out"));
        addAlertView(page.screen, QStringLiteral("Notification"), std::nullopt, QStringLiteral("Two"), true);
        press(Qt::Key_Return);
        QTRY_COMPARE(ShellFixture::openSheets(&page.window).size(), 1);
        QCOMPARE(ShellFixture::openSheets(&page.window).value(0)->labelAlertText->text(), u"Two"_qs);
        press(Qt::Key_Return);
        QTRY_VERIFY(ShellFixture::openSheets(&page.window).isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page.field));

        TessalineAlerts::refuseWhileUpgrading(page.screen, QStringLiteral("Close"));
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), false);
        QCOMPARE(refusals().size(), 1);
        NotificationCenter::defaultCenter().post(QStringLiteral("EnableDisableMenuButtons"), true);
        QVERIFY(ShellFixture::openSheets(&page.window).isEmpty());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page.field));
        g_upgradeInProgress = false;
    }

    // After the last sheet the focus is back on the control the user was on; when that went
    // away meanwhile (its page changed under the sheet), on the page's default button, never
    // on the next control of the window.
    void focusComesBack_data()
    {
        QTest::addColumn<bool>("fieldGoes");
        QTest::newRow("the control the user was on") << false;
        QTest::newRow("the default button when that control went") << true;
    }
    void focusComesBack()
    {
        QFETCH(bool, fieldGoes);
        Page page;
        QVERIFY(QTest::qWaitForWindowActive(&page.window));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page.field));
        addAlertView(page.screen, QStringLiteral("Notification"), std::nullopt, QStringLiteral("One"), true);
        verifyHasTheKeyboard(ShellFixture::openSheets(&page.window).value(0));
        if (fieldGoes)
            page.field->hide();
        press(Qt::Key_Return);
        QTRY_VERIFY(ShellFixture::openSheets(&page.window).isEmpty());
        QTRY_COMPARE(QApplication::activeWindow(), &page.window);
        QWidget* expected = fieldGoes ? static_cast<QWidget*>(page.ok) : page.field;
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }
};

QTEST_MAIN(TestSheetQueue)
#include "tst_sheet_queue.moc"

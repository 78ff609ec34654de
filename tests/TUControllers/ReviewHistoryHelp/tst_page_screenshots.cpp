// Renders the review changes page with long release notes, the history page and both help
// request kinds against the simulator's fixtures, each in the signed-in window's detail pane,
// checks what the window shows and that the long notes can be scrolled to their last line.
// With TU_SCREENSHOT_DIR set, it writes each picture there as a PNG (for docs/screenshots/).

#include "../CloudClient/CloudClientFixture.h"
#include "ScreenshotSupport.h"

#include "TUControllers/ReviewHistoryHelp/AuditHistoryTableModel.h"
#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"
#include "TUControllers/ReviewHistoryHelp/TessalineReviewChangesViewController.h"
#include "TUControllers/ReviewHistoryHelp/TessalineViewHistoryController.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace CloudClientFixture;
using namespace ScreenshotSupport;

// Each test shows one page in the signed-in window's detail pane, compares what the window shows
// against its stored check, checks button styling and control names, and saves a picture. init
// sets the globals the pages read, so every picture shows the same user, offer and menu row.
class TestPageScreenshots : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    // Created anew in init and destroyed in cleanup, so each test gets its own simulator and
    // routes.
    std::unique_ptr<CloudSimFixture> m_sim;

private slots:
    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(m_sim->sim());
        // A fixed US English locale makes dates and numbers render the same on any machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        UserFirmwareInfo = simUser();
        UserFirmwareInfo->firmwareID = QStringLiteral("12");
        OtwFirmwareInfo = simOffer();
        // The user's firmware "12" and the offer's next version 13 become the current and target
        // firmware IDs that the release-notes request sends.
        OtwFirmwareInfo->result.first().nextFWVersionID = 13;
        selectedRowFromLeftMenu = 1;
        g_fullVersionApp = QStringLiteral("4.2.1");
        g_loggedInUser = QStringLiteral("jordan.rivera@example.com");
    }
    void cleanup() { m_sim.reset(); }

    void reviewChangesWithLongNotes()
    {
        SignedInWindow shown;
        auto& page = *shown.show(new TessalineReviewChangesViewController, 1);
        page.loadReviewChanges();
        QVERIFY(settle());
        // More than 30 lines ensures the notes overflow the pane, which the scroll check below
        // relies on.
        QVERIFY(page.lines().size() > 30);
        WINDOW_CHECK(shown.window, "review changes, top");
        verifyButtonsStyled(&page);
        CONTROLS_NAMED_CHECK(shown.window, u"review changes, top"_qs);
        save(shown.window, QStringLiteral("review-changes-top"));
        QScrollBar* bar = page.reviewChangesScrollView->verticalScrollBar();
        // Waits until layout gives the scroll bar a range, then scrolls to its end.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const QLabel* last = page.documentView->findChildren<QLabel*>().last();
        const QRect seen(last->mapTo(page.reviewChangesScrollView->viewport(), QPoint(0, 0)), last->size());
        // The last label must lie wholly inside the viewport once the view is scrolled to the end.
        QVERIFY(page.reviewChangesScrollView->viewport()->rect().contains(seen));
        WINDOW_CHECK(shown.window, "review changes, scrolled to the end");
        save(shown.window, QStringLiteral("review-changes-end"));
    }

    void history()
    {
        // Serves the stored 60-row history instead of the simulator's default answer.
        const std::optional<QByteArray> rows = m_sim->sim().fixture(u"pel/GetPelAuditHistory_long.json"_qs);
        QVERIFY(rows);
        m_sim->sim().addRoute("POST", "/api/pel/GetPelAuditHistory",
                              cloudsim::Response{200, "application/json", {}, *rows});
        SignedInWindow shown;
        auto& page = *shown.show(new TessalineViewHistoryController, 2);
        QVERIFY(settle());
        QCOMPARE(page.model()->rowCount(), 60);
        WINDOW_CHECK(shown.window, "history");
        verifyButtonsStyled(&page);
        CONTROLS_NAMED_CHECK(shown.window, u"history"_qs);
        save(shown.window, QStringLiteral("history"));
    }

    void helpRequestKinds()
    {
        SignedInWindow shown;
        auto& page = *shown.show(new TesalineHelpViewController, 3);
        QVERIFY(settle());
        WINDOW_CHECK(shown.window, "help opened");
        verifyButtonsStyled(&page);
        CONTROLS_NAMED_CHECK(shown.window, u"help opened"_qs);
        // Switches to the troubleshooting kind before typing into its text view.
        page.TroubleShootingItemClicked();
        page.troubleshootingTextView->insertPlainText(
            QStringLiteral("The upgrade stopped at 40 percent and the transmitter light is blinking."));
        WINDOW_CHECK(shown.window, "help, troubleshooting message typed");
        save(shown.window, QStringLiteral("help-troubleshooting"));
        // Switches to the paper-copy kind, whose address form must be visible once its fields are
        // filled.
        page.RequestACopyItemClicked();
        page.textFieldFirstName->setText(QStringLiteral("Ann"));
        page.textFieldLastName->setText(QStringLiteral("O'Neil"));
        page.textFieldAddress->setText(QStringLiteral("1 Main Street"));
        page.textFieldCity->setText(QStringLiteral("Dover"));
        page.textFieldState->setText(QStringLiteral("DE"));
        page.textFieldZip->setText(QStringLiteral("19901"));
        QVERIFY(page.viewEnterAddress->isVisible());
        WINDOW_CHECK(shown.window, "help, paper copy address typed");
        verifyButtonsStyled(&page);
        CONTROLS_NAMED_CHECK(shown.window, u"help, paper copy address typed"_qs);
        save(shown.window, QStringLiteral("help-paper-copy"));
    }
};

QTEST_MAIN(TestPageScreenshots)
#include "tst_page_screenshots.moc"

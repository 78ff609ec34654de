// Renders the review changes page with long release notes, the history page and both help
// request kinds against the simulator's fixtures, and checks that no button is cut off and
// that the long notes can be scrolled to their last line. With TU_SCREENSHOT_DIR set, it
// writes each picture there as a PNG (for docs/screenshots/).

#include "../CloudClient/CloudClientFixture.h"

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

class TestPageScreenshots : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    std::unique_ptr<CloudSimFixture> m_sim;

    static void verifyButtonsWhole(QWidget* root)
    {
        for (QPushButton* button : root->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= button->width(),
                     qPrintable(QStringLiteral("button cut off: ") + button->text()));
        }
    }

    static void save(QWidget* page, const QString& name)
    {
        const QString dir = qEnvironmentVariable("TU_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        QVERIFY(page->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

private slots:
    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(m_sim->sim());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        UserFirmwareInfo = simUser();
        UserFirmwareInfo->firmwareID = QStringLiteral("12");
        OtwFirmwareInfo = simOffer();
        OtwFirmwareInfo->result.first().nextFWVersionID = 13;
        selectedRowFromLeftMenu = 1;
    }
    void cleanup() { m_sim.reset(); }

    void reviewChangesWithLongNotes()
    {
        TessalineReviewChangesViewController page;
        page.resize(900, 650);
        page.show();
        page.loadReviewChanges();
        QVERIFY(settle());
        QVERIFY(page.lines().size() > 30);
        verifyButtonsWhole(&page);
        save(&page, QStringLiteral("review-changes-top"));
        QScrollBar* bar = page.reviewChangesScrollView->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const QLabel* last = page.documentView->findChildren<QLabel*>().last();
        const QRect shown(last->mapTo(page.reviewChangesScrollView->viewport(), QPoint(0, 0)), last->size());
        QVERIFY(page.reviewChangesScrollView->viewport()->rect().contains(shown));
        save(&page, QStringLiteral("review-changes-end"));
    }

    void history()
    {
        const std::optional<QByteArray> rows = m_sim->sim().fixture(u"pel/GetPelAuditHistory_long.json"_qs);
        QVERIFY(rows);
        m_sim->sim().addRoute("POST", "/api/pel/GetPelAuditHistory",
                              cloudsim::Response{200, "application/json", {}, *rows});
        TessalineViewHistoryController page;
        page.resize(1000, 650);
        page.show();
        QVERIFY(settle());
        QCOMPARE(page.model()->rowCount(), 60);
        verifyButtonsWhole(&page);
        save(&page, QStringLiteral("history"));
    }

    void helpRequestKinds()
    {
        TesalineHelpViewController page;
        page.resize(900, 650);
        page.show();
        page.TroubleShootingItemClicked();
        page.troubleshootingTextView->insertPlainText(
            QStringLiteral("The upgrade stopped at 40 percent and the transmitter light is blinking."));
        verifyButtonsWhole(&page);
        save(&page, QStringLiteral("help-troubleshooting"));
        page.RequestACopyItemClicked();
        page.textFieldFirstName->setText(QStringLiteral("Ann"));
        page.textFieldLastName->setText(QStringLiteral("O'Neil"));
        page.textFieldAddress->setText(QStringLiteral("1 Main Street"));
        page.textFieldCity->setText(QStringLiteral("Dover"));
        page.textFieldState->setText(QStringLiteral("DE"));
        page.textFieldZip->setText(QStringLiteral("19901"));
        QVERIFY(page.viewEnterAddress->isVisible());
        verifyButtonsWhole(&page);
        save(&page, QStringLiteral("help-paper-copy"));
    }
};

QTEST_MAIN(TestPageScreenshots)
#include "tst_page_screenshots.moc"

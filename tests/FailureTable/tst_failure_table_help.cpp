// The failure table's help request row (docs/failure-table.md): the Help page opened from the
// sidebar of the signed-in window, a troubleshooting message typed and sent, the relay's call
// failed each way, and what the window says.

#include "../TUControllers/UpgradeCheck/UpgradeCheckFixture.h"
#include "../TUControllers/WindowShell/ShellFixture.h"
#include "FailureTable.h"
#include "ScreenshotSupport.h"

#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace FailureTable;

namespace {

constexpr int kHelpRow = 3;
const QByteArray kRelay = "/api/pel/SendPelEmail";
// The relay's one call: it carries the sign-in's token and only the application's own bytes.
const QList<Route> kRoutes{{"POST", kRelay, true}};
const QString kMessage = QStringLiteral("The light of my transmitter blinks.");

} // namespace

class TestFailureTableHelp : public QObject
{
    Q_OBJECT
    Page m_page;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<CloudSimFixture> m_sim;
    std::unique_ptr<ScreenshotSupport::SignedInWindow> m_window;

    cloudsim::CloudSim& sim() { return m_sim->sim(); }
    static bool quiet() { return HttpSession::shared().inFlight() == 0; }

    TesalineHelpViewController* helpPage() const
    {
        return qobject_cast<TesalineHelpViewController*>(m_window->split()->detailViewController());
    }

    // The relay took the request: the page was made new for the next one.
    bool reached() const
    {
        const TesalineHelpViewController* page = helpPage();
        return page
            && page->popupButton->text()
            == TesalineHelpViewController::rawValue(TesalineHelpViewController::selectedMenuType::SelectOption)
            && page->troubleshootingTextView->toPlainText().isEmpty();
    }

private slots:
    void initTestCase()
    {
        m_page = readPage();
        SceneRegistry::registerScenes();
    }

    void init()
    {
        CloudSession::signOut();
        m_env = std::make_unique<TestEnvironment>();
        m_sim = UpgradeCheckFixture::signedInWorld();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        markCatalogue(sim());
        // Signed in: the page asks for its links and the support address as it opens.
        g_authenticated = true;
        g_HELPEMAILADDR = QStringLiteral("care@tessaline.example");
        AuditHistory.clear();
        Clock::useManualTime();
    }

    void cleanup()
    {
        m_window.reset();
        restoreNetwork();
        Clock::useRealTime();
        g_authenticated = false;
        m_sim.reset();
        m_env.reset();
    }

    void cells_data() { addCellRows(m_page, QStringLiteral("help")); }

    void cells()
    {
        QFETCH(Cell, cell);
        QVERIFY2(cell.stage == QLatin1String("help request"), qPrintable(QStringLiteral("no test drives %1").arg(cell.stage)));
        m_window = std::make_unique<ScreenshotSupport::SignedInWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window));
        ShellFixture::clickRow(m_window->split()->listViewController(), kHelpRow);
        QVERIFY(helpPage());
        // The lookups the page made as it opened have their answers before anything fails.
        QVERIFY(runUntil(quiet, std::chrono::seconds(10), &sim()));
        QVERIFY(sim().requestCount("/api/Pel/GetFromPelAppConfig") > 0);
        helpPage()->TroubleShootingItemClicked();
        QTest::keyClicks(helpPage()->troubleshootingTextView, kMessage);
        QCOMPARE(helpPage()->troubleshootingTextView->toPlainText(), kMessage);

        Watch watch(m_page);
        watch.failureOn(sim(), kRoutes);
        std::unique_ptr<SlowCloud> slow;
        if (!makeFailure(cell, sim(), kRoutes, &hostApiUrl, &slow))
            QFAIL(qPrintable(QStringLiteral("the help request cannot make \"%1\"").arg(cell.failure)));
        QTest::mouseClick(helpPage()->btSend_viewTroubleshooting, Qt::LeftButton);

        // The request ends once the page has said something or was made new, and its call has
        // ended: a call that hangs ends at its time-out, and nothing may be said meanwhile.
        const auto ended = [&] { return (reached() || !watch.seen().isEmpty()) && quiet(); };
        runUntil(ended, std::chrono::seconds(150), &sim(), &watch, slow.get());
        // Whatever comes after the first word is part of what the user is told.
        runUntil([] { return false; }, std::chrono::seconds(2), &sim(), &watch, slow.get());
        const QString why = watch.verdict(cell, reached());
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(cell.line) + why));
        // A request the relay did not take leaves what the user wrote, for another try.
        if (cell.message != QStringLiteral("—"))
            QCOMPARE(helpPage()->troubleshootingTextView->toPlainText(), kMessage);
    }
};

QTEST_MAIN(TestFailureTableHelp)
#include "tst_failure_table_help.moc"

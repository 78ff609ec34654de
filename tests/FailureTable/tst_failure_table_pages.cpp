// The failure table's page rows (docs/failure-table.md): the offer read and the quiz load of
// the Upgrade page's Check for Upgrades, the History and Review Changes pages opened from the
// sidebar, and the quiz's verdict, each in the signed-in window, its calls failed each way,
// and what the window says.

#include "../TUControllers/Quiz/QuizTestFixture.h"
#include "../TUControllers/UpgradeCheck/UpgradeCheckFixture.h"
#include "../TUControllers/WindowShell/ShellFixture.h"
#include "FailureTable.h"
#include "ScreenshotSupport.h"

#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/ReviewHistoryHelp/AuditHistoryTableModel.h"
#include "TUControllers/ReviewHistoryHelp/TessalineReviewChangesViewController.h"
#include "TUControllers/ReviewHistoryHelp/TessalineViewHistoryController.h"
#include "TUHelpers/ProgrammerTool.h"
#include "platform/Battery.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace FailureTable;
using namespace UpgradeCheckFixture;
using Panel = TessalineWelcomeScreen::Panel;

namespace {

constexpr int kHistoryRow = 2;
constexpr int kReviewChangesRow = 1;
// The first section of the simulator's release notes.
const QString kFirstNote = QStringLiteral("Glucose alerts");

const QString kOfferRead = QStringLiteral("offer read");
const QString kQuizLoad = QStringLiteral("quiz load");
const QString kHistoryRead = QStringLiteral("history read");
const QString kReviewChangesRead = QStringLiteral("review-changes read");
const QString kQuizVerdict = QStringLiteral("quiz verdict");

// The calls each stage makes: its failures are made on them. None for a stage this family does
// not drive.
std::optional<QList<Route>> routesOf(const QString& stage)
{
    // Every call of the pages carries the sign-in's token.
    if (stage == kOfferRead)
        return QList<Route>{{"GET", kOfferPath, true}};
    if (stage == kQuizLoad)
        return QList<Route>{{"POST", kQuizPath, true}};
    if (stage == kHistoryRead)
        return QList<Route>{{"POST", "/api/pel/GetPelAuditHistory", true}};
    if (stage == kReviewChangesRead)
        return QList<Route>{{"GET", kNotesPath, true}, {"GET", "/api/OTW/GetFirmwareComponentComparison", true}};
    if (stage == kQuizVerdict)
        return QList<Route>{{"POST", "/api/quiz/SubmitQuizResults", true}};
    return std::nullopt;
}

} // namespace

class TestFailureTablePages : public QObject
{
    Q_OBJECT
    Page m_page;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<CloudSimFixture> m_sim;
    std::unique_ptr<ScreenshotSupport::SignedInWindow> m_window;

    cloudsim::CloudSim& sim() { return m_sim->sim(); }

    // Everything the user started has ended: no call on its way, no programmer run.
    static bool quiet() { return HttpSession::shared().inFlight() == 0 && !ProgrammerTool::isBusy(); }

    bool until(const std::function<bool()>& done) { return runUntil(done, std::chrono::seconds(30), &sim()); }

    QWidget* pane() const { return m_window->split()->detailViewController(); }
    TessalineWelcomeScreen* upgradePage() const { return qobject_cast<TessalineWelcomeScreen*>(pane()); }
    TessalineQuizViewController* quiz() const
    {
        const TessalineWelcomeScreen* page = upgradePage();
        return page ? qobject_cast<TessalineQuizViewController*>(page->quizChildViewController.data()) : nullptr;
    }

    // Check for Upgrades on the Upgrade page, as the user presses it.
    void checkForUpgrades() { upgradePage()->buttonCheckForUpgrades->click(); }

    // The state the stage starts from, made before its failure is.
    bool prepare(const QString& stage)
    {
        if (stage == kOfferRead) {
            // The offer's last read failed: Check for Upgrades reads it again.
            cloudsim::serveUpgradeCase(sim(), cloudsim::UpgradeCase::offer);
            sim().setControl("GET", kOfferPath, cloudsim::Control{.status = 503, .times = 1});
            CloudSession::shared().CallApiGetOtwFirmwareInformation(false);
            return until([] { return quiet() && CloudSession::offerReadFailure(); });
        }
        if (stage == kQuizLoad)
            return fetchOffer(sim(), cloudsim::UpgradeCase::quizRequired);
        if (stage == kHistoryRead)
            return true;
        if (stage == kReviewChangesRead)
            return fetchOffer(sim(), cloudsim::UpgradeCase::offer);
        if (stage != kQuizVerdict)
            return false;
        // The quiz the Upgrade page opened, answered up to the last question's Next.
        if (!fetchOffer(sim(), cloudsim::UpgradeCase::quizRequired))
            return false;
        checkForUpgrades();
        if (!until([&] { return quiet() && upgradePage()->isPanelShown(Panel::upgrade); }))
            return false;
        upgradePage()->buttonConfirmReviewChanges->setChecked(true);
        upgradePage()->buttonStartTransmitterUpgrade->click();
        // The first question as its tracker saved it (112 and 115), then 120 and 130.
        const auto questionShown = [&](int number) {
            return quiet() && quiz() && !QuizTestFixture::marks(quiz()).isEmpty()
                && quiz()->labelQuestionsTitle->text() == QStringLiteral("Question %1 of 3").arg(number);
        };
        if (!until([&] { return questionShown(1); }))
            return false;
        if (QuizTestFixture::checkedChoices(quiz()) != QList<qint64>{112, 115})
            return false;
        quiz()->buttonNext->click();
        if (!until([&] { return questionShown(2); }) || !QuizTestFixture::click(quiz(), 120))
            return false;
        quiz()->buttonNext->click();
        if (!until([&] { return questionShown(3); }) || !QuizTestFixture::click(quiz(), 130))
            return false;
        return until(quiet);
    }

    // What the stage's first call is made of, as the cloud sent it earlier, left without it: the
    // user's record (the offer read's query, the history's user).
    static bool withoutWhatTheCloudSent(const QString& stage)
    {
        if (stage != QLatin1String("offer read") && stage != QLatin1String("history read"))
            return false;
        UserFirmwareInfo.reset();
        return true;
    }

    // What the user does to start the stage.
    void start(const QString& stage)
    {
        if (stage == kOfferRead || stage == kQuizLoad)
            checkForUpgrades();
        else if (stage == kHistoryRead)
            ShellFixture::clickRow(m_window->split()->listViewController(), kHistoryRow);
        else if (stage == kReviewChangesRead)
            ShellFixture::clickRow(m_window->split()->listViewController(), kReviewChangesRow);
        else if (stage == kQuizVerdict)
            quiz()->buttonNext->click();
    }

    // The stage ended as it does when nothing fails.
    bool reached(const QString& stage) const
    {
        if (stage == kOfferRead)
            return upgradePage() && upgradePage()->isPanelShown(Panel::upgrade)
                && upgradePage()->buttonStartTransmitterUpgrade->text() == u"Start Transmitter Upgrade";
        if (stage == kQuizLoad)
            return upgradePage() && upgradePage()->isPanelShown(Panel::upgrade)
                && upgradePage()->buttonStartTransmitterUpgrade->text() == u"Start Quiz";
        if (stage == kHistoryRead) {
            const auto* page = qobject_cast<TessalineViewHistoryController*>(pane());
            return page && page->model()->rowCount() > 0;
        }
        if (stage == kReviewChangesRead) {
            const auto* page = qobject_cast<TessalineReviewChangesViewController*>(pane());
            return page && page->lines().contains(kFirstNote);
        }
        return stage == kQuizVerdict && quiz() && quiz()->labelQuestionsTitle->text() == u"Quiz Complete!";
    }

private slots:
    void initTestCase()
    {
        m_page = readPage();
        SceneRegistry::registerScenes();
    }

    void init()
    {
        // Nothing of an earlier row's sign-in is left: its offer, or why that could not be read.
        CloudSession::signOut();
        m_env = std::make_unique<TestEnvironment>();
        m_sim = signedInWorld();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        markCatalogue(sim());
        installProgrammer(m_env->root(), "version: 2.14.0\ndfu-devices: 0\n");
        // No battery: the start of the quiz is not held for one.
        Battery::setPowerSupplyFolder(m_env->root() + QStringLiteral("/no-power-supply"));
        Quizzes.clear();
        ReviewChanges.clear();
        AuditHistory.clear();
        QuizChoices.clear();
        QuizResult.clear();
        GetUserQuizTracker.clear();
        g_quizFailAttempts = 0;
        enableReviewChangesButton = true;
        selectedRowFromLeftMenu = 0;
        Clock::useManualTime();
    }

    void cleanup()
    {
        m_window.reset();
        restoreNetwork();
        Clock::useRealTime();
        m_sim.reset();
        m_env.reset();
    }

    void cells_data() { addCellRows(m_page, QStringLiteral("pages")); }

    void cells()
    {
        QFETCH(Cell, cell);
        const std::optional<QList<Route>> routes = routesOf(cell.stage);
        QVERIFY2(routes, qPrintable(QStringLiteral("no test drives %1").arg(cell.stage)));
        m_window = std::make_unique<ScreenshotSupport::SignedInWindow>();
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window));
        QVERIFY(upgradePage());
        QVERIFY2(prepare(cell.stage), qPrintable(cell.stage + QStringLiteral(": its state could not be made")));

        Watch watch(m_page);
        watch.failureOn(sim(), *routes);
        std::unique_ptr<SlowCloud> slow;
        if (cell.failure == QLatin1String("never sent: cloud's data unusable")) {
            if (!withoutWhatTheCloudSent(cell.stage))
                QFAIL(qPrintable(QStringLiteral("the stage %1 cannot make \"%2\"").arg(cell.stage, cell.failure)));
        } else if (!makeFailure(cell, sim(), *routes, &hostApiUrl, &slow))
            QFAIL(qPrintable(QStringLiteral("the pages cannot make \"%1\"").arg(cell.failure)));
        start(cell.stage);

        // The stage ends once it has said something or done its work, and every call it made
        // has ended: a call that hangs ends at its time-out, and nothing may be said meanwhile.
        const auto ended = [&] { return (reached(cell.stage) || !watch.seen().isEmpty()) && quiet(); };
        runUntil(ended, std::chrono::seconds(150), &sim(), &watch, slow.get());
        // Whatever comes after the first word is part of what the user is told.
        runUntil([] { return false; }, std::chrono::seconds(2), &sim(), &watch, slow.get());
        const QString why = watch.verdict(cell, reached(cell.stage));
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(cell.line) + why));
    }
};

QTEST_MAIN(TestFailureTablePages)
#include "tst_failure_table_pages.moc"

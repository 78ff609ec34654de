// Renders the upgrade page's welcome panel while the transmitter connects, its release notes
// for the simulator's offer, and the message of a start gate, against the simulator's
// catalogue; checks that no button is cut off. With TU_SCREENSHOT_DIR set, it writes each
// picture there as a PNG (for docs/screenshots/).

#include "UpgradeCheckFixture.h"
#include "ScreenshotSupport.h"

#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "platform/Battery.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using namespace UpgradeCheckFixture;
using namespace ScreenshotSupport;

class TestUpgradeCheckScreenshots : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    std::unique_ptr<CloudSimFixture> m_sim;

private slots:
    void init()
    {
        m_sim = signedInWorld();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};  // the simulator's own texts
        CloudSession::shared().CallApiGetTuaMessageFromCloud();
        QVERIFY(settle());
        QVERIFY(TuaMessage.size() > 1);
    }
    void cleanup() { m_sim.reset(); }

    void welcomeWhileConnecting()
    {
        g_TxIsActive = false;
        OtwFirmwareInfo.reset();
        // In the signed-in window's detail pane, where the sidebar's Upgrade row puts it.
        SignedInWindow shown;
        TessalineWelcomeScreen& screen = *shown.show(new TessalineWelcomeScreen, 0);
        QVERIFY(QTest::qWaitForWindowExposed(shown.window));
        QVERIFY(screen.buttonTransmitterConnecting->isVisible());
        verifyButtonsWhole(&screen);
        WINDOW_CHECK(shown.window, "welcome while connecting");
        save(&screen, QStringLiteral("upgrade-welcome-connecting"));
    }

    void releaseNotesThenAGate()
    {
        QVERIFY(fetchOffer(m_sim->sim(), cloudsim::UpgradeCase::quizRequired));
        SignedInWindow shown;
        TessalineWelcomeScreen& screen = *shown.show(new TessalineWelcomeScreen, 0);
        screen.checkForUpdates();
        QVERIFY(settle());
        QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::upgrade));
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), u"Start Quiz"_qs);
        verifyButtonsWhole(&screen);
        shown.finishTransitions();
        WINDOW_CHECK(shown.window, "release notes");
        save(&screen, QStringLiteral("upgrade-release-notes"));

        // Another transmitter than the account's: the serial gate's message.
        Battery::setPowerSupplyFolder(m_env.root() + QStringLiteral("/no-power-supply"));
        g_deviceIDFromCloud = QStringLiteral("4712");
        screen.buttonConfirmReviewChanges->setChecked(true);
        screen.buttonStartTransmitterUpgrade->click();
        auto* sheet = screen.findChild<TessalineCustomAlertView*>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QVERIFY(sheet->dataInfo->message->contains(u"(4711)"_qs));
        verifyButtonsWhole(sheet);
        WINDOW_CHECK(shown.window, "serial gate message");
        save(sheet, QStringLiteral("upgrade-gate-message"));
    }

    // The quiz of the offer cannot be loaded: the sheet says so over the welcome panel, whose
    // button runs the check again; nothing is offered to start.
    void quizNotLoaded()
    {
        QVERIFY(fetchOffer(m_sim->sim(), cloudsim::UpgradeCase::quizRequired));
        m_sim->sim().setControl("POST", "/api/quiz/GetFirmwareQuiz", cloudsim::Control{.status = 500});
        SignedInWindow shown;
        TessalineWelcomeScreen& screen = *shown.show(new TessalineWelcomeScreen, 0);
        screen.checkForUpdates();
        QVERIFY(settle());
        auto* sheet = screen.findChild<TessalineCustomAlertView*>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(*sheet->dataInfo->message, checkFailed(kQuizNotLoaded, u"7000029"_qs));
        QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::welcome));
        QVERIFY(!screen.isPanelShown(TessalineWelcomeScreen::Panel::upgrade));
        QVERIFY(screen.buttonCheckForUpgrades->isEnabled());
        verifyButtonsWhole(sheet);
        shown.finishTransitions();
        WINDOW_CHECK(shown.window, "quiz not loaded");
        saveWithSheet(shown.window, sheet, QStringLiteral("upgrade-quiz-not-loaded"));
    }
};

QTEST_MAIN(TestUpgradeCheckScreenshots)
#include "tst_upgrade_check_screenshots.moc"

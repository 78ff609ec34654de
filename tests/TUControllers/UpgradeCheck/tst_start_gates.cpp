/*
 * Tests the welcome screen's start button against its gates, with a simulated cloud behind a fresh
 * sign-in for each test. Each test first has the screen judge an upgrade offer so the upgrade
 * panel is shown. It then sets the globals for an active transmitter, the internet and the two
 * serials, writes a battery level, ticks or clears the confirmation, and presses start. A failing
 * gate is expected to show one alert naming the first failing gate. Some gates also post an audit
 * or write a log line, and no child screen is embedded. When every gate holds, the quiz or upgrade
 * child is embedded by the button's title. Other tests read the offer again under the shown panel,
 * press the quiz button directly, and call StartGates::firstFailing for the serial gate alone.
 */
#include "UpgradeCheckFixture.h"

#include "TUControllers/UpgradeCheck/StartGates.h"
#include "TUControllers/WindowShell/PlaceholderScreen.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUHelpers/Notifications.h"
#include "platform/Battery.h"
#include "platform/Storyboard.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace UpgradeCheckFixture;

// The start button's five gates, in order, each with its message and audit, and the child
// screen that follows when all of them hold.

namespace {

// The audit endpoint whose request bodies auditedCodes scans for error codes.
constexpr const char* kAuditPath = "/api/Pel/SetPelAuditHistory";

// How the offer is read again under the shown upgrade panel.
enum class ReadAgain {
    same,            // the cloud answers as before
    anotherVersion,  // the transmitter now runs 2.4.1, and the offer is 2.5.0, whose quiz is not taken
    whileJudging,    // that other offer, read while the page still waits on the first one's quiz
    failed,          // the cloud fails that read, and answers as before the next time
};

// One row's gate inputs. The defaults pass every gate, so each row changes only the fields it
// tests.
struct Setting
{
    bool active = true;
    bool ticked = true;
    bool online = true;
    // 80 passes; a row at 19% fails with 20 in its message.
    int battery = 80;
    OptString fromTx = QStringLiteral("A1");
    OptString fromCloud = QStringLiteral("A1");
};

} // namespace

Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(ReadAgain)

class TestStartGates : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    // Created anew in init and dropped in cleanup, so requests and routes never carry over between
    // tests.
    std::unique_ptr<CloudSimFixture> m_sim;
    cloudsim::CloudSim& sim() { return m_sim->sim(); }

    void setBattery(int percent)
    {
        // Writes a BAT0 folder with type and capacity files under the test root and points Battery
        // at it, so the gate reads the given percentage.
        const QString dir = m_env.root() + QStringLiteral("/power_supply/BAT0");
        QDir().mkpath(dir);
        TestEnvironment::writeAll(dir + QStringLiteral("/type"), "Battery\n");
        TestEnvironment::writeAll(dir + QStringLiteral("/capacity"), QByteArray::number(percent) + '\n');
        Battery::setPowerSupplyFolder(m_env.root() + QStringLiteral("/power_supply"));
    }

    QStringList auditedCodes()
    {
        QStringList codes;
        // Collects each known code found as an ErrorCode field in an audit body, with or without a
        // space after the colon. Codes come out in request order, once per request that names
        // them.
        for (const cloudsim::Request& request : sim().requests(kAuditPath))
            for (const QString& code : kCodes)
                if (request.body.contains(("\"ErrorCode\":\"" + code + "\"").toUtf8())
                    || request.body.contains(("\"ErrorCode\": \"" + code + "\"").toUtf8()))
                    codes << code;
        return codes;
    }

    // The page as its start button finds it: an offer without a quiz judged, the upgrade panel
    // shown with its release notes.
    bool judged(TessalineWelcomeScreen& screen)
    {
        // Judging fails at once when fetchOffer reports false.
        if (!fetchOffer(sim(), cloudsim::UpgradeCase::offer))
            return false;
        screen.checkForUpdates();
        return settle() && screen.isPanelShown(TessalineWelcomeScreen::Panel::upgrade);
    }

private slots:
    void init()
    {
        // Nothing of an earlier test's sign-in is left: its offer, or why that could not be read.
        CloudSession::signOut();
        // A fresh signed-in simulated world for each test.
        m_sim = signedInWorld();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        defaults.removeObject(QStringLiteral("pendingAudits"));
        // Both flags start true so tests can see which ones a start clears: a failing gate leaves
        // g_disconnectedInDfuMode set, and only a quiz start clears g_isReturningFromUpgrade.
        g_isReturningFromUpgrade = true;
        g_disconnectedInDfuMode = true;
    }
    void cleanup() { m_sim.reset(); }

    void gates_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("audits");
        QTest::addColumn<bool>("logged");
        QTest::addColumn<QString>("closeButton");
        Setting s;
        s.active = false;
        s.ticked = false;
        // The inactive gate wins even though the box is unticked; its close button reads " Close
        // ", with spaces.
        QTest::newRow("inactive and unticked: inactive first") << s << "text 5000064 XXXX|YYYY" << QStringList{} << true << " Close ";
        s = {};
        s.ticked = false;
        s.online = false;
        // The unticked gate comes before the offline one.
        QTest::newRow("unticked") << s << "text 5000030 XXXX|YYYY" << QStringList{} << true << "Close";
        s = {};
        s.online = false;
        s.battery = 5;
        // The offline gate comes before the battery gate.
        QTest::newRow("offline and battery low: offline") << s << "text 5000025 XXXX|YYYY" << QStringList{} << true << "Close";
        s = {};
        s.battery = 19;
        // The battery message carries the threshold 20, and only this gate and the serial gate
        // post an audit.
        QTest::newRow("battery 19%") << s << "text 5000022 20|YYYY" << QStringList{"5000022"} << true << "Close";
        s = {};
        s.fromTx = QStringLiteral("A1");
        s.fromCloud = QStringLiteral("B2");
        // The serial message carries both serials as tx|cloud. It posts audit 5000023 and writes
        // no developer log line. The next two rows keep s from this row and change only the
        // serials.
        QTest::newRow("serials differ") << s << "text 5000023 A1|B2" << QStringList{"5000023"} << false << " Close ";
        s.fromTx = QStringLiteral("");
        s.fromCloud = QStringLiteral("B2");
        // An empty transmitter serial still fails and prints as nothing before the bar.
        QTest::newRow("empty transmitter serial") << s << "text 5000023 |B2" << QStringList{"5000023"} << false << " Close ";
        s.fromTx = std::nullopt;
        s.fromCloud = std::nullopt;
        // Absent serials print as empty on both sides.
        QTest::newRow("both serials absent") << s << "text 5000023 |" << QStringList{"5000023"} << false << " Close ";
    }
    void gates()
    {
        QFETCH(Setting, setting);
        QFETCH(QString, message);
        QFETCH(QStringList, audits);
        QFETCH(bool, logged);
        QFETCH(QString, closeButton);
        TessalineWelcomeScreen screen;
        QVERIFY(judged(screen));
        g_TxIsActive = setting.active;
        g_internet = setting.online;
        g_deviceIDFromTx = setting.fromTx;
        g_deviceIDFromCloud = setting.fromCloud;
        setBattery(setting.battery);
        screen.buttonConfirmReviewChanges->setChecked(setting.ticked);
        screen.startTransmiiterUpgradeButtonClicked();
        QVERIFY(settle());
        QCOMPARE(sheetMessages(&screen), QStringList{message});
        const auto* sheet = screen.findChild<TessalineCustomAlertView*>();
        QVERIFY(sheet && sheet->dataInfo);
        // A sheet with no first-button text counts as "Close".
        QCOMPARE(sheet->dataInfo->firstButtonText.value_or(u"Close"_qs), closeButton);
        QCOMPARE(auditedCodes(), audits);
        // Characters 5 to 11 are the seven-digit code, e.g. "5000022" from "text 5000022 20|YYYY",
        // looked up in the log as "developer 5000022".
        const QByteArray code = message.mid(5, 7).toLatin1();
        QCOMPARE(logText().contains("developer " + code), logged);
        QVERIFY(!screen.quizChildViewController && !screen.upgradeChildViewController);
        QVERIFY(g_disconnectedInDfuMode);
    }

    void allGatesHold_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("quiz");
        QTest::newRow("Start Quiz") << "Start Quiz" << true;
        QTest::newRow("Retake Quiz") << "Retake Quiz" << true;
        // A title containing "quiz" in any letter case opens the quiz.
        QTest::newRow("any QUIZ") << "Open the QUIZ" << true;
        QTest::newRow("upgrade") << "Start Transmitter Upgrade" << false;
    }
    void allGatesHold()
    {
        QFETCH(QString, title);
        QFETCH(bool, quiz);
        setBattery(100);
        TessalineWelcomeScreen screen;
        QVERIFY(judged(screen));
        screen.buttonConfirmReviewChanges->setChecked(true);
        screen.buttonStartTransmitterUpgrade->setText(title);
        screen.startTransmiiterUpgradeButtonClicked();
        QVERIFY(sheetMessages(&screen).isEmpty());
        // A start that passes every gate clears g_disconnectedInDfuMode.
        QVERIFY(!g_disconnectedInDfuMode);
        QWidget* child = quiz ? screen.quizChildViewController.data() : screen.upgradeChildViewController.data();
        QVERIFY(child);
        QVERIFY(!(quiz ? screen.upgradeChildViewController : screen.quizChildViewController));
        // Scenes this build lacks stand in as a titled page under their identifier.
        const char* identifier = quiz ? TessalineWelcomeScreen::kQuizIdentifier : TessalineWelcomeScreen::kUpgradeIdentifier;
        if (!Storyboard::instantiate(QString::fromLatin1(identifier)))
            QVERIFY(qobject_cast<PlaceholderScreen*>(child));
        QCOMPARE(child->objectName(), QString::fromLatin1(identifier));
        // The embedded child is parented to the welcome screen.
        QCOMPARE(child->parentWidget(), &screen);
        QCOMPARE(g_isReturningFromUpgrade, !quiz);
    }

    // A start stands for the offer it was judged for. Read again under the shown panel (as the
    // link does for a transmitter on another version), another offer starts nothing: the page
    // says so and checks again, release notes and quiz state, and only that judgement starts;
    // the same offer read again leaves the judged start as it was. A read that failed starts
    // nothing either, and is said as the cloud's failure, not as a changed offer: Check for
    // Upgrades reads it again.
    void aStartStandsForTheOfferItWasJudgedFor_data()
    {
        QTest::addColumn<ReadAgain>("readAgain");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("target");
        QTest::newRow("same offer") << ReadAgain::same << "Start Transmitter Upgrade" << "2.4.1";
        QTest::newRow("another offer, its quiz not taken") << ReadAgain::anotherVersion << "Start Quiz" << "2.5.0";
        QTest::newRow("another offer, read while judging") << ReadAgain::whileJudging << "Start Quiz" << "2.5.0";
        QTest::newRow("offer not read") << ReadAgain::failed << "Start Transmitter Upgrade" << "2.4.1";
    }
    void aStartStandsForTheOfferItWasJudgedFor()
    {
        QFETCH(ReadAgain, readAgain);
        QFETCH(QString, title);
        QFETCH(QString, target);
        setBattery(100);
        // The user has passed the quiz of the offer judged first.
        QVERIFY(fetchOffer(sim(), cloudsim::UpgradeCase::quizPassed));
        // The first quiz POST is held once, so the page is still waiting on its verdict when the
        // offer is read again.
        if (readAgain == ReadAgain::whileJudging)
            sim().setControl("POST", kQuizPath, cloudsim::Control{.held = true, .times = 1});
        TessalineWelcomeScreen screen;
        screen.checkForUpdates();
        // Waits until the held request has reached the simulator.
        if (readAgain == ReadAgain::whileJudging)
            QTRY_COMPARE(sim().heldCount("POST", kQuizPath), 1);
        else
            QVERIFY(settle());

        if (readAgain == ReadAgain::anotherVersion || readAgain == ReadAgain::whileJudging) {
            std::optional<QByteArray> offer = sim().fixture(u"upgrade-check/offer_quiz_required.json"_qs);
            QVERIFY(offer);
            // Rewrites the quiz-required offer so the transmitter runs 2.4.1 and the target
            // becomes 2.5.0 with id 16, a different offer from the one judged.
            offer->replace(R"("FirmwareVersionNo": "2.3.9")", R"("FirmwareVersionNo": "2.4.1")");
            offer->replace(R"("NextFWVersion": "2.4.1")", R"("NextFWVersion": "2.5.0")");
            offer->replace(R"("NextFWVersionId": 15)", R"("NextFWVersionId": 16)");
            cloudsim::serveUpgradeCase(sim(), cloudsim::UpgradeCase::quizRequired);
            sim().addRoute("GET", kOfferPath, cloudsim::Response{200, "application/json", {}, *offer});
            // Release notes for 2.5.0, whose header later shows that the document belongs to the
            // new offer.
            sim().addRoute("GET", kNotesPath,
                           cloudsim::Response{200, "application/json", {},
                                              R"([{"Id":7,"CurrentFirmwreId":12,"TargetFirmwareId":16,"HeaderText":)"
                                              R"("Changes in 2.5.0","Language":"en-US","OrderNumber":1,)"
                                              R"("CreatedDate":"2026-01-01","FirmwareReviewChangeDetails":[]}])"});
        } else if (readAgain == ReadAgain::failed) {
            // Only the next offer read fails with 500; later reads are answered as before.
            sim().setControl("GET", kOfferPath, cloudsim::Control{.status = 500, .times = 1});
        }
        Notifications::postCallApiGetOtwFirmwareInformation(false);
        // The second offer read has been made.
        QTRY_COMPARE(sim().requestCount(kOfferPath), 2);
        if (readAgain == ReadAgain::whileJudging) {
            // The held quiz request is released only once the new offer is stored, so the first
            // verdict lands after the re-read.
            QTRY_COMPARE(OtwFirmwareInfo->result.first().nextFWVersion, u"2.5.0"_qs);
            sim().releaseHeld("POST", kQuizPath);
        }
        QVERIFY(settle());
        // The panel of the offer judged first, with its release notes.
        QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::upgrade));
        // Even after the re-read, the shown panel keeps the first offer's start title and its
        // 2.4.1 notes.
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), u"Start Transmitter Upgrade"_qs);
        QVERIFY(screen.documentLines().contains(u"Upgrade to 2.4.1"_qs));
        screen.buttonConfirmReviewChanges->setChecked(true);

        screen.buttonStartTransmitterUpgrade->click();
        // With the same offer, start embeds the upgrade child at once, and the quiz is never asked
        // again.
        if (readAgain == ReadAgain::same) {
            QVERIFY(screen.upgradeChildViewController);
            QVERIFY(sheetMessages(&screen).isEmpty());
            QCOMPARE(sim().requestCount(kQuizPath), 1);
            return;
        }
        QVERIFY(!screen.upgradeChildViewController && !screen.quizChildViewController);
        // A failed read shows offerNotLoaded() and a changed offer shows kOfferChanged; either way
        // the page goes back to welcome.
        QCOMPARE(sheetMessages(&screen), QStringList{readAgain == ReadAgain::failed ? offerNotLoaded() : kOfferChanged});
        QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::welcome));
        QVERIFY(!screen.isPanelShown(TessalineWelcomeScreen::Panel::upgrade));
        // After a failed read nothing checks again by itself: the offer count stays at 2 and Check
        // for Upgrades stays enabled, so the test presses it.
        if (readAgain == ReadAgain::failed) {
            QVERIFY(settle());
            QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::welcome));
            QCOMPARE(sim().requestCount(kOfferPath), 2);
            QVERIFY(screen.buttonCheckForUpgrades->isEnabled());
            screen.checkForUpdates();
        } else {
            // A changed offer starts a new check by itself, with the button disabled and the
            // progress shown.
            QVERIFY(!screen.buttonCheckForUpgrades->isEnabled());
            QVERIFY(screen.circularProgressTransmitterConnecting->isVisibleTo(&screen));
        }
        QVERIFY(settle());
        QVERIFY(screen.isPanelShown(TessalineWelcomeScreen::Panel::upgrade));
        QCOMPARE(sim().requestCount(kQuizPath), 2);
        // The second quiz request names the new target version in its body.
        QVERIFY(sim().lastRequest(kQuizPath).body.contains("\"firmwareversionno\":\"" + target.toUtf8() + '"'));
        QCOMPARE(screen.buttonStartTransmitterUpgrade->text(), title);
        // The document is the new offer's, and its confirmation is to be given anew.
        const QStringList lines = screen.documentLines();
        // Exactly one "Upgrade to" line, for the new target. The 2.5.0 header appears only when
        // that is the target, and "Upgrade Available!" appears once, not repeated.
        QCOMPARE(lines.filter(QRegularExpression("^Upgrade to ")), QStringList{"Upgrade to " + target});
        QCOMPARE(lines.contains(u"Changes in 2.5.0"_qs), target == u"2.5.0");
        QCOMPARE(lines.count(u"Upgrade Available!"_qs), 1);
        // The confirmation is cleared, so it must be ticked again before starting.
        QVERIFY(!screen.buttonConfirmReviewChanges->isChecked());

        screen.buttonConfirmReviewChanges->setChecked(true);
        screen.buttonStartTransmitterUpgrade->click();
        // A title containing "Quiz" embeds the quiz child, and any other title embeds the upgrade
        // child.
        const bool quiz = title.contains(u"Quiz");
        QCOMPARE(bool(screen.quizChildViewController), quiz);
        QCOMPARE(bool(screen.upgradeChildViewController), !quiz);
    }

    void quizButtonEmbedsWithoutGates()
    {
        // The quiz button embeds its child even with the transmitter inactive and offline, and
        // leaves the DFU flag set.
        g_TxIsActive = false;
        g_internet = false;
        TessalineWelcomeScreen screen;
        screen.buttonStartQuiz->click();
        QVERIFY(screen.quizChildViewController);
        QVERIFY(sheetMessages(&screen).isEmpty());
        QVERIFY(g_disconnectedInDfuMode);
        QVERIFY(!g_isReturningFromUpgrade);
    }

    void serialGate_data()
    {
        QTest::addColumn<OptString>("fromTx");
        QTest::addColumn<OptString>("fromCloud");
        QTest::addColumn<bool>("holds");
        QTest::newRow("equal") << OptString("A1") << OptString("A1") << true;
        QTest::newRow("different") << OptString("A1") << OptString("B2") << false;
        QTest::newRow("both empty") << OptString("") << OptString("") << false;
        QTest::newRow("both absent") << OptString() << OptString() << false;
        QTest::newRow("tx empty") << OptString("") << OptString("A1") << false;
        QTest::newRow("cloud absent") << OptString("A1") << OptString() << false;
    }
    void serialGate()
    {
        QFETCH(OptString, fromTx);
        QFETCH(OptString, fromCloud);
        QFETCH(bool, holds);
        // The four flags all hold, so only the serials decide. Only equal, non-empty serials pass;
        // an empty or absent serial on either side fails.
        StartGates::Conditions conditions{true, true, true, true, fromTx, fromCloud};
        QCOMPARE(StartGates::firstFailing(conditions),
                 holds ? StartGates::Gate::none : StartGates::Gate::serialMismatch);
    }
};

QTEST_MAIN(TestStartGates)
#include "tst_start_gates.moc"

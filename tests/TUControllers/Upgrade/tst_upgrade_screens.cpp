// The upgrade progress screen and the failed alert: a whole run watched on the screen from
// the download to "Upgrade Complete", the progress texts, the failure handling with its one
// alert, and the refusals of the start. With TU_SCREENSHOT_DIR set it writes the progress
// view mid-run, the success view and the failed alert there as PNGs.

#include "AuditRecords.h"
#include "ScreenshotSupport.h"
#include "UpgradeRunFixture.h"
#include "WindowCheck.h"

#include "SimReviewHistoryHelp.h"

#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"
#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/Upgrade/SpinningIndicator.h"
#include "TUControllers/Upgrade/TessalineFirmwareUpgradeFailedAlertView.h"
#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUExtensions/PushTransition.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/LogUpload.h"
#include "platform/Storyboard.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace UpgradeRunFixture;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(cloudsim::Control)

namespace {

void saveShot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QVERIFY(widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

struct Posts
{
    explicit Posts(const QString& name)
    {
        NotificationCenter::defaultCenter().addObserver(&owner, name, [this](const Notification& note) {
            objects.append(note.object);
        });
    }
    QObject owner;
    QList<QVariant> objects;
};

TessalineFirmwareUpgradeFailedAlertView* openAlert(QWidget* over)
{
    const auto alerts = over->findChildren<TessalineFirmwareUpgradeFailedAlertView*>();
    for (auto* alert : alerts)
        if (alert->isVisible())
            return alert;
    return nullptr;
}

// The signed-in window in manual time, the catalogue of the run's texts, and the progress
// screen as the Upgrade page's child in the detail pane. The screen starts offline, so it
// stops at its start: no download, no run; the test then plays the run's notifications.
struct PaneWorld
{
    PaneWorld()
    {
        SceneRegistry::registerScenes();
        Clock::useManualTime();
        TuaMessage = upgradeCatalogue();
        g_internet = false;
        g_upgradeFailedPopUpIsOpen = false;
        g_popupIsOpen = false;
        window.window->resize(1100, 720);
    }
    ~PaneWorld()
    {
        g_internet = true;
        Clock::useRealTime();
    }

    TessalineCheckForUpgradesViewController* showProgressScreen()
    {
        auto* screen = new TessalineCheckForUpgradesViewController;
        window.show(screen, 0);
        settle();
        for (QDialog* sheet : screen->findChildren<QDialog*>())
            if (!qobject_cast<TessalineFirmwareUpgradeFailedAlertView*>(sheet))
                sheet->done(0);
        settle();
        return screen;
    }

    // Lets queued work run and the app clock pass the slides and the end check.
    static void settle(int ms = 2500)
    {
        for (int step = 0; step < ms / 100; ++step) {
            QCoreApplication::processEvents();
            Clock::advance(std::chrono::milliseconds(100));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QWidget* pane() const { return window.split()->detailViewController(); }

    ScreenshotSupport::SignedInWindow window;
};

bool showsText(QWidget* root, const QString& text)
{
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->text() == text)
            return true;
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text() == text)
            return true;
    }
    return false;
}

// The progress line that asks for the written transmitter back.
const QString kAskedBack =
    QStringLiteral("95% of upgrade completed. Place the transmitter back in its cradle to finish the upgrade...");

// The texts a label showed, each once, as the clock moved on.
struct LabelTexts
{
    const QLabel* label;
    QStringList texts;

    QString now() const { return label->text(); }
    void look()
    {
        if (texts.isEmpty() || texts.last() != now())
            texts << now();
    }
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = 100ms)
    {
        return runUntil([&] {
            look();
            return done();
        }, limit, step);
    }
    // From the first showing of `text` on.
    QStringList from(const QString& text) const { return texts.mid(texts.indexOf(text)); }
    QString joined() const { return texts.join(u'|'); }
};

} // namespace

class TestUpgradeScreens : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    std::unique_ptr<Bench> m_bench;
    std::unique_ptr<QWidget> m_window;

    TessalineCheckForUpgradesViewController* showProgressScreen()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(760, 520);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = qobject_cast<TessalineCheckForUpgradesViewController*>(
            Storyboard::instantiate(QStringLiteral("TessalineCheckForUpgradesViewController"), m_window.get()));
        layout->addWidget(screen);
        m_window->show();
        return screen;
    }

    // The bench with the programmer held at its write, the progress screen shown, and its run
    // gone as far as the start of that write; none, with the bench's error, when it did not get there.
    TessalineCheckForUpgradesViewController* runToTheHeldWrite()
    {
        m_bench = std::make_unique<Bench>(m_env);
        if (!m_bench->start("hold: -w\n"))
            return nullptr;
        auto* screen = showProgressScreen();
        if (!runUntil([&] { return programmerCalls().contains("start -c port=USB1 -w"); }, 120s)) {
            m_bench->error = QStringLiteral("the write did not start");
            return nullptr;
        }
        return screen;
    }
    void releaseTheWrite() { TestEnvironment::writeAll(m_bench->stateFolder() + QStringLiteral("/go"), ""); }
    QByteArray programmerCalls() const
    {
        return TestEnvironment::readAll(m_bench->stateFolder() + QStringLiteral("/calls.txt"));
    }

    // The progress screen shown offline, in manual time: it stops at its internet check (no
    // download, no run), its sheet dismissed; the test then plays the run's notifications.
    TessalineCheckForUpgradesViewController* showStoppedProgressScreen()
    {
        Clock::useManualTime();
        TuaMessage = upgradeCatalogue();
        g_internet = false;
        auto* screen = showProgressScreen();
        QCoreApplication::processEvents();
        for (QDialog* sheet : screen->findChildren<QDialog*>())
            sheet->done(0);
        return screen;
    }

private slots:
    void cleanup()
    {
        m_window.reset();
        if (m_bench)
            m_bench->stop();
        m_bench.reset();
        g_popupIsOpen = false;
        g_upgradeFailedPopUpIsOpen = false;
    }

    // Shown once, the screen downloads the offered file, starts the run, follows it and
    // judges it: the transmitter now runs the target version, so "Upgrade Complete".
    void wholeRunOnTheScreen()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        QFile::remove(m_bench->firmwarePath());
        g_hexPath.clear();
        Posts menu(Notifications::EnableDisableMenuButtons);
        Posts starts(Notifications::StartFirmwareUpdate);
        RunRecord run;
        auto* screen = showProgressScreen();
        QVERIFY(runUntil([&] { return starts.objects.size() == 1; }, 10s));
        QCOMPARE(g_hexPath, m_bench->firmwarePath());
        QCOMPARE(TestEnvironment::readAll(g_hexPath), cloudsim::offeredFirmwareFile());
        QCOMPARE(menu.objects.value(0), QVariant(false));
        QCOMPARE(screen->labelUpgradePercentCompleted->text(),
                 QStringLiteral("0 % completed. Firmware upgrade is in progress. Please wait...."));

        QVERIFY(runUntil([&] { return run.progress.contains(45.0); }, 60s));
        QCOMPARE(screen->labelUpgradePercentCompleted->text(), QStringLiteral("45% of upgrade completed. Please wait..."));
        saveShot(m_window.get(), QStringLiteral("upgrade-progress"));
        QVERIFY(runUntil([&] { return screen->viewUpgradeComplete->isVisible(); }, 150s));
        QCOMPARE(screen->labelTitle->text(), QStringLiteral("Upgrade Complete"));
        QCOMPARE(screen->labelSubtitle->text(), QStringLiteral("Your transmitter has been upgraded."));
        QCOMPARE(screen->labelUpgradePercentCompleted->text(), QStringLiteral("100 % of upgrade completed."));
        QCOMPARE(menu.objects.last(), QVariant(true));
        QCOMPARE(starts.objects.size(), 1);
        QVERIFY(!g_upgradeInProgress);
        Clock::advance(std::chrono::milliseconds(PushTransition::kDurationMs + 100));  // the final view slides in
        QCoreApplication::processEvents();
        saveShot(m_window.get(), QStringLiteral("upgrade-complete"));

        // Shown again, the same screen starts no second run.
        screen->hide();
        screen->show();
        QCoreApplication::processEvents();
        QCOMPARE(starts.objects.size(), 1);
    }

    // A tool that claims a write it did not make, a result register that says the upgrade
    // failed, a hash not verified: the run ends in the failed alert with its audits. No
    // "Upgrade Complete", no e-mail, no version stored in the cloud, no success audit; the
    // quiz state and the firmware file stay, and the offer is read again without taking the
    // alert away.
    void nothingClaimsAFailedRun_data()
    {
        QTest::addColumn<QByteArray>("programmerState");
        QTest::addColumn<bool>("hashForAnotherSerial");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("audits");
        QTest::addColumn<int>("resultReads");  // -1: either
        const QString failed = QStringLiteral("The firmware upgrade failed.");
        const QStringList startAndFailure{"5000053/4", "5000055/4"};
        QTest::newRow("exits 0 without writing") << QByteArray("write: no-write\n") << false << failed << startAndFailure << 1;
        // A judge that sees the escaped line reads no result; one that does not is caught by
        // the version read back.
        QTest::newRow("colour-escaped Error:") << QByteArray("write: colour-error\n") << false << failed << startAndFailure
                                               << -1;
        // The tool is held until the transmitter, back on its old firmware, was read again. The
        // write finds no target and completes no download: the transmitter may be in DFU mode.
        QTest::newRow("back on the old firmware before the write")
            << QByteArray("write: no-target\nhold: -w\n") << false
            << "The programmer tool did not complete the write of the new firmware, and your transmitter may still be "
               "in DFU mode: unplug it, plug it in again, wait until it is connected, then start the upgrade again."
            << QStringList{"5000053/4", "7000035/4"} << 0;
        QTest::newRow("result register 3") << QByteArray("result: 3\n") << false
                                           << "The transmitter reported upgrade result 3."
                                           << QStringList{"5000053/4", "5000003/5", "5000003/4"} << 1;
        QTest::newRow("hash not verified") << QByteArray() << true << "The transmitter's firmware hash was not verified."
                                           << QStringList{"5000053/4", "5000011/4"} << 0;
        // Ended as hung, the write may have left the transmitter in DFU mode: the user is told
        // what to do, in the application's own words while the catalogue has none.
        QTest::newRow("tool hangs") << QByteArray("write: hang\n") << false
                                    << "The programmer tool stopped responding while it wrote the new firmware, and "
                                       "was ended. Your transmitter may still be in DFU mode: unplug it, plug it in "
                                       "again, wait until it is connected, then start the upgrade again."
                                    << QStringList{"5000053/4", "7000020/4"} << 0;
    }

    void nothingClaimsAFailedRun()
    {
        QFETCH(QByteArray, programmerState);
        QFETCH(bool, hashForAnotherSerial);
        QFETCH(QString, message);
        QFETCH(QStringList, audits);
        QFETCH(int, resultReads);
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(programmerState), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        if (hashForAnotherSerial)
            m_bench->tx->sim().registers().serialNumber = 4712;
        if (programmerState.contains("hang"))
            defaults.set(10, QString::fromLatin1(TessalineHomeScreenViewController::kProgrammerSilenceSetting));
        g_quizFailAttempts = 2;
        g_resumeQuiz = true;
        defaults.set(true, QString::fromLatin1(DefaultsKeys::kResumeQuiz));
        // As a values push after the sign-in leaves it, and an earlier run whose written
        // transmitter never came back.
        g_TmTxSyncStarted = true;
        g_upgradeFirmwareDone = true;
        const int offersRead = sim.requestCount("/api/OTW/GetOTWFirmwareInfoV2");
        Posts welcome(Notifications::ShowWelcomeScreen);
        auto* screen = showProgressScreen();
        if (programmerState.contains("hold")) {
            QVERIFY(runUntil([&] { return sim.requestCount("/api/GetVersionExtNumber") == 2; }, 120s));
            (void)runUntil([] { return false; }, 15s);  // time enough to read a result register
            TestEnvironment::writeAll(m_bench->stateFolder() + QStringLiteral("/go"), "");
        }
        QVERIFY(runUntil([&] { return openAlert(screen) || screen->viewUpgradeComplete->isVisible(); }, 240s));
        TessalineFirmwareUpgradeFailedAlertView* alert = openAlert(screen);
        QVERIFY2(alert, qPrintable(screen->labelTitle->text()));
        QCOMPARE(alert->labelHeaderPrimary->text(), QStringLiteral("Firmware Upgrade Failed"));
        QCOMPARE(alert->labelAlertText->text(), message);
        QVERIFY(!screen->viewUpgradeComplete->isVisible());
        // A message of several lines is shown whole.
        QCOMPARE(WindowCheck::faultsNow(alert, QStringLiteral("the failed alert")), QStringList());
        if (programmerState.contains("hang"))
            saveShot(alert, QStringLiteral("upgrade-failed-alert-hung"));

        // Whatever the run still sends has time to arrive.
        (void)runUntil([] { return false; }, 15s);
        QCOMPARE(auditsReceived(sim), audits);
        QVERIFY(cloudsim::relayedMails(sim).isEmpty());
        QCOMPARE(sim.requestCount("/api/care/PutTransmitterValues"), 0);
        if (resultReads >= 0)
            QCOMPARE(sim.requestCount("/api/ReadSingleByteSerialFlashRegisterResponse"), resultReads);
        QCOMPARE(g_quizFailAttempts, 2);
        QVERIFY(g_resumeQuiz);
        QVERIFY(defaults.object(QString::fromLatin1(DefaultsKeys::kResumeQuiz)).toBool());
        QVERIFY(QFile::exists(g_hexPath));
        QVERIFY(sim.requestCount("/api/OTW/GetOTWFirmwareInfoV2") > offersRead);
        QVERIFY(welcome.objects.isEmpty());
    }

    // The written transmitter does not come back from its write to be read: it never shows up
    // on its port again, or it shows up for a moment and is gone before it is read. No port
    // going away after the write tells of it in the first case: the page asks for it back all
    // the same once it has not been read for a few seconds, and back in its cradle it is read
    // and the run ends in "Upgrade Complete".
    void aWrittenTransmitterNotBackIsAskedBack_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("never back") << "never back";
        QTest::newRow("back for a moment") << "back for a moment";
    }

    void aWrittenTransmitterNotBackIsAskedBack()
    {
        QFETCH(QString, way);
        RunRecord run;
        auto* screen = runToTheHeldWrite();
        QVERIFY2(screen, qPrintable(m_bench->error));
        auto& tx = m_bench->tx->sim();
        QObject hook;
        bool cameBack = false;
        if (way == QLatin1String("never back")) {
            // Gone again before the port watch's next look: the application never sees it.
            connect(&tx, &txsim::TxSim::pluggedIn, &hook, [&] {
                cameBack = true;
                tx.unplug();
            });
        } else {
            NotificationCenter::defaultCenter().addObserver(&hook, Notifications::SerialPortsWereConnected,
                                                            [&](const Notification&) {
                                                                if (!std::exchange(cameBack, true))
                                                                    tx.unplug();
                                                            });
        }
        releaseTheWrite();
        QVERIFY(runUntil([&] { return programmerCalls().contains("end -c port=USB1 -w"); }, 60s));
        const qint64 writtenAt = Clock::monotonicMilliseconds();
        LabelTexts shown{screen->labelUpgradePercentCompleted, {}};
        QVERIFY2(shown.until([&] { return shown.now() == kAskedBack; }, 30s), qPrintable(shown.joined()));
        QVERIFY(cameBack);
        QVERIFY2(Clock::monotonicMilliseconds() - writtenAt <= 12000,
                 qPrintable(QString::number(Clock::monotonicMilliseconds() - writtenAt)));
        QCOMPARE(run.failures, 0);
        QVERIFY(!g_TxIsPhysicallyConnectedToUsb);
        QObject::disconnect(&tx, nullptr, &hook, nullptr);
        NotificationCenter::defaultCenter().removeObserver(&hook);
        QVERIFY(tx.plugIn());
        QVERIFY2(shown.until([&] { return screen->viewUpgradeComplete->isVisible(); }, 200s, 500ms),
                 qPrintable(shown.joined()));
        QCOMPARE(screen->labelTitle->text(), QStringLiteral("Upgrade Complete"));
        QCOMPARE(shown.from(kAskedBack).value(1), QStringLiteral("95% of upgrade completed. Please wait..."));
        QCOMPARE(run.failures, 0);
    }

    // The written transmitter was read back and its result register asked for; lifted from its
    // cradle while the cloud takes its time over the result, it is asked back. The result then
    // confirms the upgrade: from that moment the page asks nothing more of the user.
    void aRunConfirmedWhileTheTransmitterIsAwayAsksNothingMore()
    {
        RunRecord run;
        auto* screen = runToTheHeldWrite();
        QVERIFY2(screen, qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        const QByteArray result("/api/ReadSingleByteSerialFlashRegisterResponse");
        sim.setControl("POST", result, {.held = true});
        releaseTheWrite();
        QVERIFY(runUntil([&] { return sim.heldCount("POST", result) > 0; }, 120s));
        QCOMPARE(g_fullVersionFromTx.value_or(QString()), QStringLiteral("2.4.1"));
        m_bench->tx->sim().unplug();
        LabelTexts shown{screen->labelUpgradePercentCompleted, {}};
        QVERIFY2(shown.until([&] { return shown.now() == kAskedBack; }, 30s), qPrintable(shown.joined()));
        sim.releaseHeld("POST", result);
        QVERIFY2(shown.until([&] { return screen->viewUpgradeComplete->isVisible(); }, 30s), qPrintable(shown.joined()));
        QCOMPARE(screen->labelTitle->text(), QStringLiteral("Upgrade Complete"));
        QCOMPARE(shown.from(kAskedBack),
                 (QStringList{kAskedBack, "100% of upgrade completed. Please wait...", "100 % of upgrade completed."}));
        QCOMPARE(run.failures, 0);
    }

    // The written transmitter leaves its port in the pause right after the write's end, as
    // the page still shows the write's percentage. Kept away, the page asks for it back once it
    // has stayed away a few seconds; back in its cradle, the page shows the percentage again
    // and the run ends in "Upgrade Complete". A transmitter that restarts by itself within that
    // wait (its new firmware starting) is never asked for.
    void aWrittenTransmitterThatLeavesIsAskedBack_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("kept away") << "kept away";
        QTest::newRow("put back") << "put back";
        QTest::newRow("restarts by itself") << "restarts";
    }

    void aWrittenTransmitterThatLeavesIsAskedBack()
    {
        QFETCH(QString, way);
        RunRecord run;
        auto* screen = runToTheHeldWrite();
        QVERIFY2(screen, qPrintable(m_bench->error));
        auto& tx = m_bench->tx->sim();
        releaseTheWrite();
        // The tool has ended, the transmitter is back on its new firmware, and the write waits
        // for its judgement.
        const TessalineHomeScreenViewController* home = m_bench->screen.get();
        QVERIFY(runUntil([&] { return !home->writeIsRunning() && g_TxIsPhysicallyConnectedToUsb; }, 60s));
        QVERIFY(home->writeIsProtected());
        bool leftInThePause = false;
        QObject hook;
        NotificationCenter::defaultCenter().addObserver(&hook, Notifications::SerialPortsWereDisconnected,
                                                        [&](const Notification&) {
                                                            leftInThePause = home->writeIsProtected();
                                                        });
        tx.unplug();
        const qint64 leftAt = Clock::monotonicMilliseconds();
        LabelTexts shown{screen->labelUpgradePercentCompleted, {}};
        if (way == QLatin1String("restarts")) {
            (void)shown.until([] { return false; }, 3s);
            QVERIFY(leftInThePause);
            QVERIFY(tx.plugIn());
            QVERIFY2(shown.until([&] { return screen->viewUpgradeComplete->isVisible(); }, 200s, 500ms),
                     qPrintable(shown.joined()));
            QVERIFY2(shown.texts.filter(QStringLiteral("Place the transmitter back")).isEmpty(), qPrintable(shown.joined()));
            QCOMPARE(screen->labelTitle->text(), QStringLiteral("Upgrade Complete"));
            QCOMPARE(run.failures, 0);
            return;
        }
        QVERIFY2(shown.until([&] { return shown.now() == kAskedBack; }, 30s), qPrintable(shown.joined()));
        QVERIFY(leftInThePause);
        const qint64 waited = Clock::monotonicMilliseconds() - leftAt;
        QVERIFY2(waited >= 8000 && waited <= 10000, qPrintable(QString::number(waited)));
        // Until then the page said what the run did, the write's judgement included.
        QCOMPARE(shown.texts, (QStringList{"60% of upgrade completed. Please wait...",
                                           "95% of upgrade completed. Please wait...", kAskedBack}));
        QCOMPARE(run.failures, 0);
        if (way == QLatin1String("kept away")) {
            (void)runUntil([] { return false; }, 20s);
            QCOMPARE(shown.now(), kAskedBack);
            QCOMPARE(WindowCheck::faultsNow(m_window.get(), QStringLiteral("asked back")), QStringList());
            saveShot(m_window.get(), QStringLiteral("upgrade-transmitter-asked-back"));
            return;
        }
        QVERIFY(tx.plugIn());
        QVERIFY2(shown.until([&] { return screen->viewUpgradeComplete->isVisible(); }, 200s, 500ms),
                 qPrintable(shown.joined()));
        // Back in its cradle: the percentage again, then the end.
        QCOMPARE(shown.from(kAskedBack),
                 (QStringList{kAskedBack, "95% of upgrade completed. Please wait...",
                              "100% of upgrade completed. Please wait...", "100 % of upgrade completed."}));
        QCOMPARE(screen->labelTitle->text(), QStringLiteral("Upgrade Complete"));
        QCOMPARE(run.failures, 0);
    }

    // A run that wrote the new firmware and could not read the transmitter back says what kept
    // it from doing so, on the evidence at its end, under a title that claims no failed write;
    // the audit record keeps the code.
    void aWrittenRunNotReadBackSaysWhy_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("lifted for good")
            << "lifted" << "7000024"
            << "The new firmware was written, but your transmitter is not connected, so it could not be read again to "
               "confirm the upgrade. Place the transmitter back in its cradle (if it is there, unplug it and plug it "
               "in again): its firmware version shows once it is read.";
        QTest::newRow("cloud gone")
            << "cloud gone" << "7000025"
            << "The new firmware was written, but the Tessaline cloud service did not answer when your transmitter was "
               "read again, so the upgrade could not be confirmed. Please try again later: unplug the transmitter, "
               "plug it in again and check the version it shows.";
        QTest::newRow("cloud hangs")
            << "cloud hangs" << "7000025"
            << "The new firmware was written, but the Tessaline cloud service did not answer when your transmitter was "
               "read again, so the upgrade could not be confirmed. Please try again later: unplug the transmitter, "
               "plug it in again and check the version it shows.";
        QTest::newRow("network gone")
            << "network gone" << "7000022"
            << "The new firmware was written, but your computer lost its internet connection, so your transmitter "
               "could not be read again to confirm the upgrade. Check your internet connection, then unplug the "
               "transmitter, plug it in again and check the version it shows.";
        QTest::newRow("transmitter silent")
            << "silent" << "7000026"
            << "The new firmware was written, but your transmitter gave no readable answer when it was read again, so "
               "the upgrade could not be confirmed. Unplug the transmitter, plug it in again and check the version it "
               "shows.";
        // Read again, it turns out not to run the new firmware after all: nothing is confirmed.
        QTest::newRow("transmitter silent, then on its old firmware")
            << "silent, old firmware" << "7000026"
            << "The new firmware was written, but your transmitter gave no readable answer when it was read again, so "
               "the upgrade could not be confirmed. Unplug the transmitter, plug it in again and check the version it "
               "shows.";
        // The cloud refused the application's own request to relay a frame: that shows no one at
        // fault, and the words name no one.
        QTest::newRow("relay refused")
            << "relay refused" << "7000030"
            << "The new firmware was written, but your transmitter could not be read again to confirm the upgrade. "
               "Unplug the transmitter, plug it in again and check the version it shows.";
        // The cloud failed one call of the read-back and answered the next: what kept the
        // transmitter from being read at the end is the transmitter, not the cloud of before.
        QTest::newRow("cloud failed once, then the transmitter silent")
            << "cloud once, then silent" << "7000026"
            << "The new firmware was written, but your transmitter gave no readable answer when it was read again, so "
               "the upgrade could not be confirmed. Unplug the transmitter, plug it in again and check the version it "
               "shows.";
    }

    void aWrittenRunNotReadBackSaysWhy()
    {
        QFETCH(QString, fault);
        QFETCH(QString, code);
        QFETCH(QString, message);
        RunRecord run;
        auto* screen = runToTheHeldWrite();
        QVERIFY2(screen, qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        auto& tx = m_bench->tx->sim();
        const quint16 port = sim.port();
        if (fault == QLatin1String("cloud gone"))
            sim.close();
        if (fault == QLatin1String("network gone"))
            g_internet = false;
        if (fault.startsWith(QLatin1String("silent")))
            tx.setSilent(true);
        if (fault == QLatin1String("relay refused"))
            sim.setControl("GET", "/api/GetCmdBytesByAddress",
                           {.status = 400, .body = R"({"Message":"The request is invalid."})"});
        const int identityReads = sim.requestCount("/api/values");
        if (fault == QLatin1String("cloud hangs"))
            sim.setControl("POST", "/api/values", {.silent = true});
        if (fault == QLatin1String("cloud once, then silent"))
            sim.setControl("POST", "/api/values",
                           {.status = 500, .body = cloudsim::htmlErrorPage(500), .contentType = "text/html", .times = 1});
        releaseTheWrite();
        if (fault == QLatin1String("cloud once, then silent")) {
            // The second identity read of the written transmitter is answered; nothing after it.
            QVERIFY(runUntil([&] { return sim.requestCount("/api/values") >= identityReads + 2; }, 120s));
            tx.setSilent(true);
        }
        if (fault == QLatin1String("lifted")) {
            QVERIFY(runUntil([&] { return run.progress.contains(95.0) && g_TxIsPhysicallyConnectedToUsb; }, 60s));
            tx.unplug();
        }
        // A hung cloud keeps the run's 180 s of the transmitter's time from running out: the run's
        // own limit ends it.
        QVERIFY(runUntil([&] { return openAlert(screen) || screen->viewUpgradeComplete->isVisible(); }, 700s, 1s));
        TessalineFirmwareUpgradeFailedAlertView* alert = openAlert(screen);
        QVERIFY2(alert, qPrintable(screen->labelTitle->text()));
        QCOMPARE(alert->labelHeaderPrimary->text(), QStringLiteral("Firmware Upgrade Not Confirmed"));
        QCOMPARE(alert->labelAlertText->text(), message);
        QVERIFY(alert->buttonReadTransmitterAgain->isVisible() && alert->buttonClose->isVisible());
        QVERIFY(!alert->buttonTryAgain->isVisible() && !alert->buttonCancelUpgrade->isVisible());
        QCOMPARE(WindowCheck::faultsNow(alert, QStringLiteral("the alert of a write not read back")), QStringList());
        QCOMPARE(run.failureCode, code);
        QCOMPARE(tx.registers().firmware.dotted(), QStringLiteral("2.4.1"));
        QVERIFY(!showsText(screen, QStringLiteral("Firmware Upgrade Failed")));
        if (fault == QLatin1String("lifted"))
            saveShot(alert, QStringLiteral("upgrade-not-confirmed-alert"));
        // The transmitter answers again: asked, the link reads it afresh at once, and the Upgrade
        // page comes back. On its new firmware, a sheet over the window says the upgrade is
        // confirmed; on another, nothing does.
        if (fault.startsWith(QLatin1String("silent"))) {
            const bool upgraded = fault == QLatin1String("silent");
            const QString version = upgraded ? QStringLiteral("2.4.1") : QStringLiteral("2.3.9");
            if (!upgraded)
                tx.registers().firmware = txproto::Version{2, 3, 9};
            tx.setSilent(false);
            Posts welcome(Notifications::ShowWelcomeScreen);
            g_fullVersionFromTx.reset();
            const int readsBefore = sim.requestCount("/api/values");
            alert->buttonReadTransmitterAgain->click();
            QVERIFY(runUntil([&] { return g_fullVersionFromTx == version; }, 60s));
            QVERIFY(sim.requestCount("/api/values") > readsBefore);
            QCOMPARE(welcome.objects.size(), 1);
            const QString confirmed = QStringLiteral(
                "Your transmitter was read again: it runs firmware version 2.4.1. The upgrade is confirmed.");
            (void)runUntil([&] { return showsText(m_window.get(), confirmed); }, 5s);
            QCOMPARE(showsText(m_window.get(), confirmed), upgraded);
            QCOMPARE(showsText(m_window.get(), QStringLiteral("Upgrade Confirmed")), upgraded);
            QCOMPARE(g_popupIsOpen, false);
            if (upgraded)
                QCOMPARE(WindowCheck::faultsNow(m_window.get(), QStringLiteral("the upgrade confirmed")),
                         QStringList());
        }
        // The record keeps the code, once the cloud can take it.
        g_internet = true;
        sim.clearControls();
        if (fault == QLatin1String("cloud gone"))
            QVERIFY(sim.listen(QHostAddress(QHostAddress::LocalHost), port));
        QVERIFY2(runUntil([&] { return auditsReceived(sim).contains(code + QStringLiteral("/4")); }, 120s, 1s),
                 qPrintable(auditsReceived(sim).join(u' ')));
    }

    // An offer read before the transmitter was upgraded names the firmware it runs now: the
    // screen says there is no upgrade, downloads nothing and starts no run.
    void anOfferOfTheRunningFirmwareStartsNothing()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        g_fullVersionFromTx = QStringLiteral("2.4.1");
        Posts menu(Notifications::EnableDisableMenuButtons);
        Posts starts(Notifications::StartFirmwareUpdate);
        auto* screen = showProgressScreen();
        (void)runUntil([] { return false; }, 5s);
        QCOMPARE(CloudClientFixture::sheetMessages(screen), QStringList{"There is no upgrade for this transmitter."});
        QCOMPARE(m_bench->cloud->sim().requestCount(cloudsim::kFirmwarePath), 0);
        QVERIFY(starts.objects.isEmpty());
        QCOMPARE(menu.objects, (QList<QVariant>{false, true}));
    }

    // The token service gave the sign-in a lifetime, 300 s as is common, as a number or as text.
    // Only the run's hash and MD5 reads carry the token, both before the write, so a run starts
    // on whatever is left of it; only a sign-in whose lifetime is already over starts nothing:
    // nothing is downloaded, the menu is never taken, and the user is told to sign in again.
    void aRunStartsUnlessTheSignInIsOver_data()
    {
        QTest::addColumn<QJsonValue>("lifetime");
        QTest::addColumn<int>("secondsAfter");  // of app time between the sign-in and the start
        QTest::addColumn<bool>("starts");
        QTest::newRow("300 s, at once") << QJsonValue(300) << 0 << true;
        QTest::newRow("300 s as text, one second left") << QJsonValue(QStringLiteral("300")) << 299 << true;
        QTest::newRow("300 s, over") << QJsonValue(300) << 300 << false;
    }
    void aRunStartsUnlessTheSignInIsOver()
    {
        QFETCH(QJsonValue, lifetime);
        QFETCH(int, secondsAfter);
        QFETCH(bool, starts);
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        sim.setTokenLifetime(lifetime);
        m_env.writeBundle({});  // the deployment's values, the token service's client secret among them
        std::optional<CallResult<QString>> granted;
        CloudSession::shared().authenticate(CloudClientFixture::kEmail, CloudClientFixture::kPassword, nullptr,
                                            [&](const CallResult<QString>& token) { granted = token; });
        QVERIFY(runUntil([&] { return granted.has_value(); }, 5s));
        QVERIFY2(granted->ok(), granted->ok() ? "" : qPrintable(granted->error().text()));
        const auto signedOut = qScopeGuard([] { CloudSession::signOut(); });
        // The lifetime runs from the grant's arrival, which a loaded machine may let the clock pass
        // by a step or so while the test waits for it.
        const std::optional<std::chrono::seconds> left = CloudSession::signInTimeLeft();
        QVERIFY2(left && *left >= std::chrono::seconds(299) && *left <= std::chrono::seconds(300),
                 left ? qPrintable(QString::number(left->count())) : "no lifetime");
        Clock::advance(std::chrono::seconds(secondsAfter));
        Posts menu(Notifications::EnableDisableMenuButtons);
        Posts runs(Notifications::StartFirmwareUpdate);
        auto* screen = showProgressScreen();
        (void)runUntil([&] { return !runs.objects.isEmpty(); }, 10s);
        QCOMPARE(runs.objects.size(), starts ? 1 : 0);
        QCOMPARE(sim.requestCount(cloudsim::kFirmwarePath), starts ? 1 : 0);
        QVERIFY(starts == menu.objects.contains(QVariant(false)));
        const QStringList told = CloudClientFixture::sheetMessages(screen);
        if (starts)
            QVERIFY2(told.isEmpty(), qPrintable(told.join(u'|')));
        else
            QCOMPARE(told, QStringList{"Your sign-in to the Tessaline cloud service has expired, so the upgrade was not "
                                       "started and your transmitter was not changed. Please log out, sign in again "
                                       "and start the upgrade."});
    }

    // A start that meets a programmer run still going waits for it and says so, then starts
    // the run: the home screen would refuse a start while the programmer is busy.
    void aStartWaitsForTheProgrammer()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start("hold: -version\n"), qPrintable(m_bench->error));
        QObject asker;
        bool queryEnded = false;
        ProgrammerTool::run({QStringLiteral("-version")}, 120s, ProcessRequest::Channels::Merged, &asker,
                            [&](const ProcessResult&) { queryEnded = true; });
        Posts starts(Notifications::StartFirmwareUpdate);
        auto* screen = showProgressScreen();
        const QString waiting = QStringLiteral("Waiting for the programmer tool to finish its current task. Please wait....");
        QVERIFY(runUntil([&] { return screen->labelUpgradePercentCompleted->text() == waiting; }, 10s));
        (void)runUntil([] { return false; }, 5s);
        QCOMPARE(screen->labelUpgradePercentCompleted->text(), waiting);
        QVERIFY(starts.objects.isEmpty());
        QVERIFY(!g_upgradeInProgress);

        TestEnvironment::writeAll(m_bench->stateFolder() + QStringLiteral("/go"), "");
        QVERIFY(runUntil([&] { return starts.objects.size() == 1; }, 10s));
        QVERIFY(queryEnded);
        QCOMPARE(m_bench->screen->upgradeRunGeneration(), quint64(1));
        QVERIFY(m_bench->screen->upgradeRunIsActive());
    }

    // A failure gives one audit, one alert with the code's text, and the menu back; a second
    // failure opens no second alert; the alert stays while the user cannot try again.
    void failureShowsOneAlert()
    {
        auto* screen = showStoppedProgressScreen();
        Posts menu(Notifications::EnableDisableMenuButtons);
        g_upgradeInProgress = true;
        g_upgradeStartTime = 1;
        Notifications::postFirmwareUpgradeFailed(QStringLiteral("5000013"));
        QCoreApplication::processEvents();
        TessalineFirmwareUpgradeFailedAlertView* alert = openAlert(screen);
        QVERIFY(alert);
        QCOMPARE(alert->labelHeaderPrimary->text(), QStringLiteral("Firmware Upgrade Failed"));
        QCOMPARE(alert->labelAlertText->text(), QStringLiteral("The firmware file is not the one expected."));
        QVERIFY(g_popupIsOpen);
        QVERIFY(!g_upgradeInProgress);
        QCOMPARE(g_upgradeStartTime.value_or(-1), 0);
        QCOMPARE(menu.objects, QList<QVariant>{true});
        saveShot(alert, QStringLiteral("upgrade-failed-alert"));

        Notifications::postFirmwareUpgradeFailed(std::nullopt);
        QCoreApplication::processEvents();
        QCOMPARE(screen->findChildren<TessalineFirmwareUpgradeFailedAlertView*>().size(), 1);
        QCOMPARE(menu.objects.size(), 1);

        // Offline, "Try Again" says why and keeps the alert, and with it the flag.
        alert->buttonTryAgain->click();
        QVERIFY(alert->isVisible());
        QVERIFY(g_popupIsOpen);
        Posts welcome(Notifications::ShowWelcomeScreen);
        alert->buttonCancelUpgrade->click();
        QCoreApplication::processEvents();
        QVERIFY(!g_popupIsOpen);
        QCOMPARE(welcome.objects.size(), 1);
        QVERIFY(!g_dfuInProgress);
        g_internet = true;
        Clock::useRealTime();
    }

    // A progress screen in no window shows its failed alert as a modal window of its own: the
    // user answers it before anything else of the application takes input.
    void failedAlertWithoutAWindowIsModal()
    {
        auto* screen = showStoppedProgressScreen();
        m_window->hide();  // the window the run started in is gone from the screen
        QVERIFY(!TessalineAlerts::isInWindow(screen));
        Notifications::postFirmwareUpgradeFailed(QStringLiteral("5000013"));
        QCoreApplication::processEvents();
        TessalineFirmwareUpgradeFailedAlertView* alert = openAlert(screen);
        QVERIFY(alert);
        QVERIFY(alert->isWindow());
        QCOMPARE(alert->windowModality(), Qt::ApplicationModal);
        QCOMPARE(QApplication::activeModalWidget(), alert);
        QCOMPARE(alert->labelAlertText->text(), QStringLiteral("The firmware file is not the one expected."));
        // The button that has the keyboard is drawn so.
        QVERIFY(QTest::qWaitForWindowActive(alert));
        QTRY_VERIFY(alert->buttonTryAgain->hasFocus());
        const QImage focused = alert->buttonTryAgain->grab().toImage();
        alert->buttonTryAgain->clearFocus();
        QVERIFY(alert->buttonTryAgain->grab().toImage() != focused);
        alert->buttonCancelUpgrade->click();
        QCoreApplication::processEvents();
        QVERIFY(!QApplication::activeModalWidget());
        g_internet = true;
        Clock::useRealTime();
    }

    // The final view, whichever way the run ended, and after its OK the Upgrade page whole,
    // ready for a check: the screen follows no run from then on.
    void okLeadsToTheWholeUpgradePage_data()
    {
        QTest::addColumn<QVariant>("progress");  // none: the start itself was refused
        QTest::addColumn<QString>("versionReadBack");
        QTest::addColumn<QString>("title");
        QTest::newRow("complete") << QVariant(100) << "2.4.1" << "Upgrade Complete";
        QTest::newRow("not upgraded") << QVariant(100) << "2.3.9" << "Upgrade Failed";
        QTest::newRow("start refused offline") << QVariant() << "2.3.9" << "Upgrade Failed";
    }

    void okLeadsToTheWholeUpgradePage()
    {
        QFETCH(QVariant, progress);
        QFETCH(QString, versionReadBack);
        QFETCH(QString, title);
        PaneWorld world;
        auto* screen = world.showProgressScreen();
        originalTxNo = QStringLiteral("4711");
        g_deviceIDFromTx = QStringLiteral("4711");
        targetFirmwareVersion = QStringLiteral("2.4.1");
        g_fullVersionFromTx = versionReadBack;
        if (progress.isValid()) {
            NotificationCenter::defaultCenter().post(Notifications::UpdateFimwareProgress, progress);
            world.settle();
        }
        QVERIFY(screen->viewUpgradeComplete->isVisible());
        QVERIFY(!screen->viewUpgradeInProgress->isVisible());
        QCOMPARE(screen->labelTitle->text(), title);
        WINDOW_CHECK(world.window.window, "the final view");

        // A last report of 100 still being judged when the user presses OK.
        if (progress.isValid())
            NotificationCenter::defaultCenter().post(Notifications::UpdateFimwareProgress, progress);
        // Return answers the final view: its OK, the page's default button, has the focus.
        QVERIFY(screen->buttonOkUgradeComplete->isDefault());
        QCOMPARE(world.window.window->focusWidget(), static_cast<QWidget*>(screen->buttonOkUgradeComplete));
        QTest::keyClick(world.window.window->focusWidget(), Qt::Key_Return);
        world.settle();
        auto* upgradePage = screen->findChild<TessalineWelcomeScreen*>();
        QVERIFY(upgradePage);
        QVERIFY(upgradePage->isVisible());
        QCOMPARE(upgradePage->geometry(), screen->rect());
        QVERIFY(!screen->viewUpgradeComplete->isVisible());
        QVERIFY(showsText(screen, QStringLiteral("Check for Upgrades")));
        WINDOW_CHECK(world.window.window, "OK on the final view");

        // A later run is the business of the screen that starts it.
        NotificationCenter::defaultCenter().post(Notifications::UpdateFimwareProgress, QVariant(40));
        Notifications::postFirmwareUpgradeFailed(std::nullopt);
        world.settle();
        QVERIFY(!screen->findChild<TessalineFirmwareUpgradeFailedAlertView*>());
        QVERIFY(upgradePage->isVisible());
        QVERIFY(!screen->viewUpgradeInProgress->isVisible());
    }

    // The failed alert: minimised it stays open; "Try Again", once the user can, brings the
    // Upgrade page back fresh instead of the stopped run's page; a version sync's Upgrade page
    // does not take it away; taken away with its page it leaves no alert counted as open, so
    // the next failure shows its own.
    void failedAlertFollowsItsLife()
    {
        PaneWorld world;
        auto* screen = world.showProgressScreen();
        Posts welcome(Notifications::ShowWelcomeScreen);
        Notifications::postFirmwareUpgradeFailed(std::nullopt);
        world.settle(500);
        QPointer<TessalineFirmwareUpgradeFailedAlertView> alert = openAlert(screen);
        QVERIFY(alert);
        QVERIFY(g_popupIsOpen);
        QVERIFY(!screen->progressIndicatorFirmwareUpgrade->isSpinning());
        WINDOW_CHECK(world.window.window, "the failed alert");

        alert->setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        QVERIFY(alert);
        QVERIFY(g_popupIsOpen);
        QVERIFY(welcome.objects.isEmpty());
        alert->setWindowState(Qt::WindowNoState);
        alert->show();

        g_internet = true;
        g_TxIsActive = true;
        alert->buttonTryAgain->click();
        world.settle(500);
        QVERIFY(!g_popupIsOpen);
        QCOMPARE(welcome.objects.size(), 1);
        auto* upgradePage = qobject_cast<TessalineWelcomeScreen*>(world.pane());
        QVERIFY2(upgradePage, qPrintable(world.pane()->objectName()));
        QVERIFY(upgradePage->isPanelShown(TessalineWelcomeScreen::Panel::welcome));
        WINDOW_CHECK(world.window.window, "Try Again on the failed alert");

        // A version sync's Upgrade page waits while the alert is open: only the user closes
        // it, however long it stays. (An Upgrade page with an offer lets a new failure have
        // its alert.)
        g_internet = false;
        g_upgradeFailedPopUpIsOpen = false;
        screen = world.showProgressScreen();
        Notifications::postFirmwareUpgradeFailed(std::nullopt);
        world.settle(500);
        alert = openAlert(screen);
        QVERIFY(alert);
        Notifications::post(Notifications::ShowWelcomeScreen);
        world.settle(60000);
        QVERIFY(alert);
        QVERIFY(alert->isVisible());
        QCOMPARE(world.pane(), screen);
        QVERIFY(g_popupIsOpen);
        // Taken away with its page, it leaves no alert counted as open.
        screen = world.showProgressScreen();
        QVERIFY(!alert);
        QVERIFY(!g_popupIsOpen);
        g_upgradeFailedPopUpIsOpen = false;
        Notifications::postFirmwareUpgradeFailed(QStringLiteral("5000013"));
        world.settle(500);
        QVERIFY(openAlert(screen));
        QCOMPARE(openAlert(screen)->labelAlertText->text(), QStringLiteral("The firmware file is not the one expected."));
    }

    // Each alert offers what the user can do in its case. A failed run: cancel, or try again. A
    // run that wrote the new firmware and could not confirm it left nothing to cancel, and a
    // second run is no way to confirm it: close, or read the transmitter again. Escape on that
    // alert closes it and the Upgrade page comes back; reading again needs a transmitter port,
    // and without one the alert stays and says what to do.
    void eachAlertOffersWhatFitsItsCase_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");  // left to right
        const QStringList failed{"Cancel Upgrade", "Try Again"};
        const QStringList notConfirmed{"Close", "Read Transmitter Again"};
        QTest::newRow("file not the one expected") << "5000013" << "Firmware Upgrade Failed" << failed;
        QTest::newRow("write not complete") << "7000035" << "Firmware Upgrade Failed" << failed;
        for (const char* code : {"7000022", "7000024", "7000025", "7000026"})
            QTest::newRow(code) << code << "Firmware Upgrade Not Confirmed" << notConfirmed;
    }

    void eachAlertOffersWhatFitsItsCase()
    {
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        PaneWorld world;
        auto* screen = world.showProgressScreen();
        Notifications::postFirmwareUpgradeFailed(code);
        world.settle(500);
        QPointer<TessalineFirmwareUpgradeFailedAlertView> alert = openAlert(screen);
        QVERIFY(alert);
        QCOMPARE(alert->labelHeaderPrimary->text(), title);
        QList<QPushButton*> shown;
        for (QPushButton* button : alert->findChildren<QPushButton*>())
            if (button->isVisible())
                shown << button;
        std::sort(shown.begin(), shown.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
        QStringList titles;
        for (QPushButton* button : shown)
            titles << button->text();
        QCOMPARE(titles, buttons);
        // The keyboard starts on the button on the right.
        QTRY_VERIFY(shown.last()->hasFocus());
        WINDOW_CHECK(world.window.window, "the alert of " + code);
        if (buttons.first() != QLatin1String("Close"))
            return;

        // Online, with no transmitter port to read: the alert stays and says what to do.
        Posts welcome(Notifications::ShowWelcomeScreen);
        Posts replugs(Notifications::SerialPortsWereConnected);
        g_internet = true;
        alert->buttonReadTransmitterAgain->click();
        world.settle(500);
        QVERIFY(alert && alert->isVisible());
        QVERIFY(g_popupIsOpen);
        const QStringList said = CloudClientFixture::sheetMessages(screen);
        QVERIFY2(said.contains("Place your transmitter in the cradle."), qPrintable(said.join('|')));
        QVERIFY(welcome.objects.isEmpty());
        QVERIFY(replugs.objects.isEmpty());
        for (QDialog* sheet : screen->findChildren<TessalineCustomAlertView*>())
            sheet->done(0);
        world.settle(500);

        // Escape is its Close: back to the Upgrade page, whole, nothing started.
        Posts starts(Notifications::StartFirmwareUpdate);
        QTest::keyClick(alert, Qt::Key_Escape);
        world.settle(500);
        QVERIFY(!alert || !alert->isVisible());
        QVERIFY(!g_popupIsOpen);
        QCOMPARE(welcome.objects.size(), 1);
        auto* upgradePage = qobject_cast<TessalineWelcomeScreen*>(world.pane());
        QVERIFY2(upgradePage, qPrintable(world.pane()->objectName()));
        QVERIFY(upgradePage->isPanelShown(TessalineWelcomeScreen::Panel::welcome));
        QVERIFY(starts.objects.isEmpty());
        WINDOW_CHECK(world.window.window, "Escape on the alert of " + code);
    }

    // The run's bar never goes back: the download shows in the text only, the bar starts at
    // 0 with the run; the spinner turns while the run goes, at its own size.
    void barAndSpinnerFollowTheRun()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        QFile::remove(m_bench->firmwarePath());
        m_bench->cloud->sim().setControl("GET", cloudsim::kFirmwarePath, cloudsim::Control{.bytesPerSecond = 20000});
        Posts starts(Notifications::StartFirmwareUpdate);
        auto* screen = showProgressScreen();
        QList<int> values;
        QStringList texts;
        connect(screen->progressBar, &QProgressBar::valueChanged, screen, [&](int value) { values << value; });
        QVERIFY(runUntil([&] {
            texts << screen->labelUpgradePercentCompleted->text();
            return starts.objects.size() == 1;
        }, 30s));
        QVERIFY2(texts.filter(QStringLiteral("Downloading the firmware file")).size() > 0, qPrintable(texts.join('|')));
        QCOMPARE(screen->progressBar->value(), 0);
        QVERIFY2(values.isEmpty() || values == QList<int>{0}, qPrintable(QString::number(values.size())));
        QVERIFY(screen->progressIndicatorFirmwareUpgrade->isVisible());
        QVERIFY(screen->progressIndicatorFirmwareUpgrade->isSpinning());
        QCOMPARE(screen->progressIndicatorFirmwareUpgrade->size(), screen->progressIndicatorFirmwareUpgrade->sizeHint());
        const int phase = screen->progressIndicatorFirmwareUpgrade->phase();
        QVERIFY(runUntil([&] { return screen->progressIndicatorFirmwareUpgrade->phase() != phase; }, 1s));
    }

    // The cloud leaves the firmware file's request unanswered: the page shows that it is alive
    // (the spinner turns) and, once nothing has come for a while, that it waits for the
    // connection. The file coming, the run starts.
    void aHangingDownloadSaysItWaits()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        QFile::remove(m_bench->firmwarePath());
        auto& sim = m_bench->cloud->sim();
        sim.setControl("GET", cloudsim::kFirmwarePath, cloudsim::Control{.held = true, .times = 1});
        Posts starts(Notifications::StartFirmwareUpdate);
        auto* screen = showProgressScreen();
        QVERIFY(runUntil([&] { return sim.heldCount("GET", cloudsim::kFirmwarePath) == 1; }, 10s));
        const QLabel* text = screen->labelUpgradePercentCompleted;
        QCOMPARE(text->text(), QStringLiteral("Downloading the firmware file..."));
        SpinningIndicator* spinner = screen->progressIndicatorFirmwareUpgrade;
        QVERIFY(spinner->isVisible() && spinner->isSpinning());
        const int phase = spinner->phase();
        QVERIFY(runUntil([&] { return spinner->phase() != phase; }, 1s));
        (void)runUntil([] { return false; }, 13s);
        QCOMPARE(text->text(), QStringLiteral("Downloading the firmware file..."));
        const QString waiting = QStringLiteral("Waiting for the connection to download the firmware file...");
        QVERIFY(runUntil([&] { return text->text() == waiting; }, 4s));
        QVERIFY(spinner->isSpinning());
        QVERIFY(screen->progressBar->value() <= screen->progressBar->minimum());  // the run's bar, not begun
        QCOMPARE(WindowCheck::faultsNow(m_window.get(), QStringLiteral("the download waits")), QStringList());
        saveShot(m_window.get(), QStringLiteral("upgrade-download-waiting"));

        sim.releaseHeld("GET", cloudsim::kFirmwarePath);
        QVERIFY(runUntil([&] { return starts.objects.size() == 1; }, 30s));
        QCOMPARE(text->text(), QStringLiteral("0 % completed. Firmware upgrade is in progress. Please wait...."));
    }

    // The screen goes while the firmware file is still coming: its page lets it go, or its
    // window goes. The download goes with it: the line is closed at the cloud, nothing of the
    // file is left in the application folder, the log says why, and no start or failure of a
    // run follows for a screen that is gone.
    void aScreenThatGoesEndsItsDownload_data()
    {
        QTest::addColumn<bool>("windowGoes");
        QTest::newRow("its page lets it go") << false;
        QTest::newRow("its window goes") << true;
    }

    void aScreenThatGoesEndsItsDownload()
    {
        QFETCH(bool, windowGoes);
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        QFile::remove(m_bench->firmwarePath());
        auto& sim = m_bench->cloud->sim();
        const QByteArray file = cloudsim::offeredFirmwareFile();
        const qint64 arrives = file.size() / 3;
        sim.setControl("GET", cloudsim::kFirmwarePath, cloudsim::Control{.stallAfter = arrives});
        const auto firmwareCopies = [&] {
            return QDir(m_env.appFolder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("2.4.1.hex"));
        };
        Posts starts(Notifications::StartFirmwareUpdate);
        RunRecord run;
        QPointer<TessalineCheckForUpgradesViewController> screen = showProgressScreen();
        const QString downloading = QStringLiteral("Downloading the firmware file: %1 %").arg(arrives * 100 / file.size());
        QVERIFY(runUntil([&] { return screen->labelUpgradePercentCompleted->text() == downloading; }, 10s));

        if (windowGoes) {
            m_window.reset();
        } else {
            screen->hide();
            screen->deleteLater();
        }
        QVERIFY(runUntil([&] { return !screen; }, 1s));
        // Asked to go on, the cloud finds no line left to send the rest on.
        QVERIFY(runUntil([&] { return sim.resumeStalled("GET", cloudsim::kFirmwarePath, 0) == 0; }, 5s));
        QCOMPARE(sim.resumeStalled("GET", cloudsim::kFirmwarePath, file.size()), 0);
        QVERIFY(runUntil([&] { return firmwareCopies().isEmpty() && HttpSession::shared().inFlight() == 0; }, 5s));
        QVERIFY2(firmwareCopies().isEmpty(), qPrintable(firmwareCopies().join(", ")));
        QVERIFY(TestEnvironment::readAll(Logger::logFile()->toLocalFile()).contains("/fw/2.4.1.hex: stopped before its end, its receiver has gone"));
        QVERIFY(starts.objects.isEmpty());
        QCOMPARE(run.failures, 0);
        QCOMPARE(sim.requestCount(cloudsim::kFirmwarePath), 1);
    }

    // The progress line; while the written transmitter is away from its cradle it keeps asking
    // for it back, whatever progress the run reports meanwhile (the write judged as it is away).
    void progressTexts_data()
    {
        QTest::addColumn<QVariant>("object");
        QTest::addColumn<bool>("transmitterAway");
        QTest::addColumn<QString>("label");
        QTest::newRow("integer") << QVariant(10) << false << "10% of upgrade completed. Please wait...";
        QTest::newRow("fraction") << QVariant(45.7) << false << "45% of upgrade completed. Please wait...";
        QTest::newRow("text is no progress") << QVariant(QStringLiteral("50")) << false << "before";
        QTest::newRow("none is no progress") << QVariant() << false << "before";
        QTest::newRow("transmitter away")
            << QVariant(95.0) << true
            << "95% of upgrade completed. Place the transmitter back in its cradle to finish the upgrade...";
    }

    void progressTexts()
    {
        QFETCH(QVariant, object);
        QFETCH(bool, transmitterAway);
        QFETCH(QString, label);
        TessalineCheckForUpgradesViewController screen;
        screen.labelUpgradePercentCompleted->setText(QStringLiteral("before"));
        if (transmitterAway)
            screen.waitForTransmitter(true);
        screen.updateProgress(Notification{Notifications::UpdateFimwareProgress, object});
        QCOMPARE(screen.labelUpgradePercentCompleted->text(), label);
    }

    void firmwareFileNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");  // empty: refused
        QTest::newRow("plain") << "https://files.example/fw/2.4.1.hex" << "2.4.1.hex";
        QTest::newRow("percent-decoded") << "https://files.example/fw/new%20fw.hex" << "new fw.hex";
        QTest::newRow("no name") << "https://files.example/fw/" << "";
        QTest::newRow("dot dot") << "https://files.example/fw/%2E%2E" << "";
        QTest::newRow("encoded slash") << "https://files.example/fw/a%2Fb.hex" << "";
        QTest::newRow("NUL") << "https://files.example/fw/a%00.hex" << "";
        QTest::newRow("option-like") << "https://files.example/fw/-w.hex" << "";
    }

    void firmwareFileNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        const std::optional<QString> got =
            TessalineCheckForUpgradesViewController::firmwareFileName(QUrl(url, QUrl::StrictMode));
        QCOMPARE(got.value_or(QString()), name);
    }

    // Only a whole file with status 200 is the firmware: any other answer starts no run. The run
    // fails with the application's own code for what kept the file: an answer that is not the
    // file (another status, another 2xx too, a body cut short) is the cloud's error; no answer is
    // the connection's; a file that cannot be written names its folder. The menu is back, and an
    // earlier file of that name is left as it was.
    void failedDownloadFailsTheRun_data()
    {
        QTest::addColumn<cloudsim::Control>("control");
        QTest::addColumn<bool>("diskRefuses");  // a folder stands where the file must go
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");  // XXXX: the application folder
        const QString cloudError = QStringLiteral(
            "The new firmware could not be downloaded: the Tessaline cloud service answered with an error. Your "
            "transmitter was not changed. Please try again later.");
        const qint64 half = cloudsim::offeredFirmwareFile().size() / 2;
        QTest::newRow("404") << cloudsim::Control{.status = 404} << false << "7000047" << cloudError;
        QTest::newRow("203 non-authoritative") << cloudsim::Control{.status = 203} << false << "7000047" << cloudError;
        QTest::newRow("206 partial content") << cloudsim::Control{.status = 206} << false << "7000047" << cloudError;
        QTest::newRow("body cut short") << cloudsim::Control{.stallAfter = half, .closeAtStall = true} << false
                                        << "7000047" << cloudError;
        QTest::newRow("connection dropped")
            << cloudsim::Control{.drop = true} << false << "7000023"
            << "The new firmware could not be downloaded: no answer came from the Tessaline cloud service, or the "
               "connection to it stopped. Your transmitter was not changed. Please check your internet connection and "
               "start the upgrade again.";
        QTest::newRow("file cannot be written")
            << cloudsim::Control{} << true << "7000048"
            << "The new firmware could not be saved in the folder XXXX: the disk may be full, or the folder may not be "
               "writable. Your transmitter was not changed. Free some space on the disk (or make the folder "
               "writable), then start the upgrade again.";
    }

    void failedDownloadFailsTheRun()
    {
        QFETCH(cloudsim::Control, control);
        QFETCH(bool, diskRefuses);
        QFETCH(QString, code);
        QFETCH(QString, message);
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start(), qPrintable(m_bench->error));
        auto& sim = m_bench->cloud->sim();
        sim.setControl("GET", cloudsim::kFirmwarePath, control);
        QFile::remove(m_bench->firmwarePath());
        // Root writes through permission bits: what stands in the file's place refuses it. It
        // goes with the test, failed or not: the next tests' benches write the file there.
        const QString inTheWay = m_bench->firmwarePath();
        const auto cleared = qScopeGuard([inTheWay] {
            if (QFileInfo(inTheWay).isDir())
                QDir(inTheWay).removeRecursively();
        });
        if (diskRefuses)
            QVERIFY(QDir().mkpath(m_bench->firmwarePath() + QStringLiteral("/kept")));
        else
            TestEnvironment::writeAll(m_bench->firmwarePath(), "an earlier firmware file");
        Posts menu(Notifications::EnableDisableMenuButtons);
        Posts starts(Notifications::StartFirmwareUpdate);
        RunRecord run;
        auto* screen = showProgressScreen();
        QVERIFY(runUntil([&] { return run.failures == 1; }, 10s));
        QVERIFY(sim.requestCount(cloudsim::kFirmwarePath) >= 1);
        QCOMPARE(run.failureCode, code);
        QVERIFY(starts.objects.isEmpty());
        QVERIFY(!g_upgradeInProgress);
        QCOMPARE(menu.objects.last(), QVariant(true));
        QVERIFY(openAlert(screen));
        QCOMPARE(openAlert(screen)->labelAlertText->text(),
                 message.replace(QStringLiteral("XXXX"), QDir::toNativeSeparators(m_env.appFolder())));
        QCOMPARE(WindowCheck::faultsNow(openAlert(screen), QStringLiteral("the failed alert")), QStringList());
        saveShot(openAlert(screen), QStringLiteral("upgrade-failed-alert-download-") + code);
        if (diskRefuses)
            QVERIFY(QFileInfo(m_bench->firmwarePath() + QStringLiteral("/kept")).isDir());
        else
            QCOMPARE(TestEnvironment::readAll(m_bench->firmwarePath()), QByteArray("an earlier firmware file"));
        QCOMPARE(QDir(m_env.appFolder()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".hex")),
                 diskRefuses ? QStringList() : QStringList{QStringLiteral("2.4.1.hex")});
        (void)runUntil([] { return false; }, 5s);  // the audit has time to arrive
        QCOMPARE(auditsReceived(sim), QStringList{code + QStringLiteral("/4")});
    }

    // A log pass clears the application folder of what is neither a log nor the settings: not
    // of the firmware file while the run uses it. A pass at the run's start and one while the
    // programmer writes leave it, and the run ends with the transmitter upgraded.
    void logPassesDuringTheRunLeaveTheFirmwareFile()
    {
        m_bench = std::make_unique<Bench>(m_env);
        QVERIFY2(m_bench->start("hold: -w\n"), qPrintable(m_bench->error));
        QFile::remove(m_bench->firmwarePath());
        const auto logPass = [] {
            GlobalManager::shared().uploadLogFile(nullptr, {});
            return runUntil([] { return !LogUpload::shared().isRunning(); }, 30s);
        };
        Posts starts(Notifications::StartFirmwareUpdate);
        RunRecord run;
        auto* screen = showProgressScreen();
        QVERIFY(runUntil([&] { return starts.objects.size() == 1; }, 10s));
        QVERIFY(logPass());
        QVERIFY(QFile::exists(m_bench->firmwarePath()));

        const QString calls = m_bench->stateFolder() + QStringLiteral("/calls.txt");
        QVERIFY(runUntil([&] { return TestEnvironment::readAll(calls).contains("start -c port=USB1 -w"); }, 120s));
        QVERIFY(logPass());
        QVERIFY(QFile::exists(m_bench->firmwarePath()));
        TestEnvironment::writeAll(m_bench->stateFolder() + QStringLiteral("/go"), "");
        QVERIFY(runUntil([&] { return run.ended() && screen->viewUpgradeComplete->isVisible(); }, 150s));
        QCOMPARE(run.failures, 0);
        QCOMPARE(screen->labelTitle->text(), QStringLiteral("Upgrade Complete"));
    }
};

QTEST_MAIN(TestUpgradeScreens)
#include "tst_upgrade_screens.moc"

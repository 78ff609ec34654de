// The failure table's rows of the upgrade run (docs/failure-table.md): the progress screen shown in
// its window starts a whole run against the cloud simulator, the transmitter simulator and the
// programmer simulator; each failure is made on its stage's routes as that stage begins, and the
// window is watched to the run's end.

#include "../TUControllers/Upgrade/UpgradeRunFixture.h"
#include "FailureTable.h"

#include "TUAppdelegate/SceneRegistry.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"
#include "TUControllers/Upgrade/TessalineFirmwareUpgradeFailedAlertView.h"
#include "platform/Storyboard.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace FailureTable;
using namespace std::chrono_literals;

namespace {

struct StageRoutes
{
    QList<Route> routes;  // in the order the stage calls them
    // The address its calls go to, unset for "never sent: no address".
    OptString* host = nullptr;
};

// None for a stage this family does not drive.
std::optional<StageRoutes> routesOf(const QString& stage)
{
    if (stage == QLatin1String("run: unlock relay"))
        return StageRoutes{{{"GET", "/api/GetCmdBytesByAddress"},
                            {"POST", "/api/ReadFourByteSerialFlashRegisterResponse", false, true},
                            {"POST", "/api/GetCmdBytesToUnlockTx"}},
                           &hostCgmUploadApiUrl};
    if (stage == QLatin1String("run: hash"))
        return StageRoutes{{{"POST", "/api/OTW/GenerateHash", true},
                            {"POST", "/api/GetHashCmdByte"},
                            {"POST", "/api/VerifyHash", false, true}},
                           &hostApiUrl};
    if (stage == QLatin1String("run: MD5 read"))
        return StageRoutes{{{"POST", "/api/Pel/GetFromPelAppConfig", true}}, &hostApiUrl};
    if (stage == QLatin1String("read-back"))
        return StageRoutes{{{"POST", "/api/values", false, true},
                            {"GET", "/api/GetCmdBytesByAddress"},
                            {"POST", "/api/GetVersionNumber", false, true},
                            {"POST", "/api/GetVersionExtNumber", false, true},
                            {"POST", "/api/ReadSingleByteSerialFlashRegisterResponse", false, true}},
                           &hostCgmUploadApiUrl};
    // The DFU entry and the write make no cloud call.
    if (stage == QLatin1String("run: DFU entry") || stage == QLatin1String("write"))
        return StageRoutes{};
    return std::nullopt;
}

// What the stage's first call is made of, as the cloud sent it earlier, made unusable: the serial
// the identity chain's reading brought (the hash's request), the offer's target version (the
// digest's name), the register's reading (the unlock key).
bool withoutWhatTheCloudSent(const QString& stage, cloudsim::CloudSim& sim)
{
    if (stage == QLatin1String("run: hash")) {
        g_deviceID = QStringLiteral("SN-4711");
        return true;
    }
    if (stage == QLatin1String("run: MD5 read") && OtwFirmwareInfo && !OtwFirmwareInfo->result.isEmpty()) {
        OtwFirmwareInfo->result.first().nextFWVersion.clear();
        return true;
    }
    if (stage == QLatin1String("run: unlock relay")) {
        sim.setControl("POST", "/api/ReadFourByteSerialFlashRegisterResponse",
                       cloudsim::Control{.status = 200, .body = "\"12.5\""});
        return true;
    }
    return false;
}

TessalineFirmwareUpgradeFailedAlertView* openAlert(QWidget* over)
{
    for (auto* alert : over->findChildren<TessalineFirmwareUpgradeFailedAlertView*>())
        if (alert->isVisible())
            return alert;
    return nullptr;
}

} // namespace

class TestFailureTableRun : public QObject
{
    Q_OBJECT
    Page m_page;

private slots:
    void initTestCase()
    {
        m_page = readPage();
        SceneRegistry::registerScenes();
    }
    void cleanup()
    {
        restoreNetwork();
        g_popupIsOpen = false;
        g_upgradeFailedPopUpIsOpen = false;
    }

    void cells_data() { addCellRows(m_page, QStringLiteral("run")); }

    void cells()
    {
        QFETCH(Cell, cell);
        const QString& stage = cell.stage;
        const QString& failure = cell.failure;
        const std::optional<StageRoutes> stageRoutes = routesOf(stage);
        QVERIFY2(stageRoutes, qPrintable(QStringLiteral("no test drives %1").arg(stage)));
        const StageRoutes& routes = *stageRoutes;
        TestEnvironment env;
        UpgradeRunFixture::Bench bench(env);
        // Stopped last: the window, the hooks and the watch go first.
        const std::unique_ptr<UpgradeRunFixture::Bench, void (*)(UpgradeRunFixture::Bench*)> stopper(
            &bench, [](UpgradeRunFixture::Bench* running) { running->stop(); });
        Watch watch(m_page);
        std::unique_ptr<SlowCloud> slow;
        cloudsim::CloudSim* sim = nullptr;
        bool made = false;
        QString unmade;
        const auto makeFailure = [&] {
            if (std::exchange(made, true))
                return;
            if (failure == QLatin1String("never sent: cloud's data unusable")) {
                // The register's reading is the unlock relay's own call, answered: the unlock
                // frame is the call never sent.
                watch.failureOn(*sim, stage == QLatin1String("run: unlock relay") ? routes.routes.mid(2) : routes.routes);
                if (!withoutWhatTheCloudSent(stage, *sim))
                    unmade = QStringLiteral("the stage %1 cannot make \"%2\"").arg(stage, failure);
                return;
            }
            watch.failureOn(*sim, routes.routes);
            if (!FailureTable::makeFailure(cell, *sim, routes.routes, routes.host, &slow))
                unmade = QStringLiteral("the stage %1 cannot make \"%2\"").arg(stage, failure);
        };

        // The moments the run's stages begin, heard before the home screen hears them: each
        // stage's failure is made as its first call is due, not before the run.
        bool writeReleased = false;
        QObject hook;
        const auto at = [&](const QString& name, std::function<bool(const Notification&)> begins) {
            NotificationCenter::defaultCenter().addObserver(&hook, name, [&, begins](const Notification& note) {
                if (sim && begins(note))
                    makeFailure();
            });
        };
        const auto progress = [](const Notification& note) { return note.object.toDouble(); };
        if (stage == QLatin1String("run: unlock relay"))
            at(Notifications::StartFirmwareUpdate, [](const Notification&) { return true; });
        if (stage == QLatin1String("run: hash"))
            at(Notifications::UpdateFimwareProgress,
               [&](const Notification& note) { return progress(note) == 10 && g_cmdName == ReplyRows::kUnlock; });
        if (stage == QLatin1String("run: MD5 read"))
            at(Notifications::UpdateFimwareProgress, [&](const Notification& note) { return progress(note) == 45; });
        if (stage == QLatin1String("run: DFU entry"))
            at(Notifications::UpdateFimwareProgress, [&](const Notification& note) { return progress(note) == 50; });
        // The written transmitter back on its port: the read-back begins.
        if (stage == QLatin1String("read-back"))
            at(Notifications::SerialPortsWereConnected, [&](const Notification&) { return writeReleased; });

        QVERIFY2(bench.start("hold: -w\n"), qPrintable(bench.error));
        sim = &bench.cloud->sim();
        markCatalogue(*sim);
        // The progress screen downloads the firmware file itself.
        QFile::remove(bench.firmwarePath());
        g_hexPath.clear();

        QWidget window;
        window.resize(760, 520);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* screen = qobject_cast<TessalineCheckForUpgradesViewController*>(
            Storyboard::instantiate(QStringLiteral("TessalineCheckForUpgradesViewController"), &window));
        QVERIFY(screen);
        layout->addWidget(screen);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The clock moves on while the run goes; a slow cloud made on the way answers from then on.
        const auto runOn = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
            const qint64 end = Clock::monotonicMilliseconds() + limit.count();
            while (!done() && Clock::monotonicMilliseconds() < end) {
                SlowCloud* playing = slow.get();
                const std::chrono::milliseconds left(end - Clock::monotonicMilliseconds());
                runUntil([&] { return done() || slow.get() != playing; }, left, sim, &watch, playing);
            }
            return done();
        };
        const QString calls = bench.stateFolder() + QStringLiteral("/calls.txt");
        const auto ended = [&] { return openAlert(screen) || screen->viewUpgradeComplete->isVisible(); };
        // The write waits for the test: it begins, and the write's failure is made, then.
        const auto writing = [&] {
            return ended() || TestEnvironment::readAll(calls).contains("start -c port=USB1 -w");
        };
        runOn(writing, 300s);
        if (!ended()) {
            if (stage == QLatin1String("write"))
                makeFailure();
            writeReleased = true;
            TestEnvironment::writeAll(bench.stateFolder() + QStringLiteral("/go"), "");
        }
        // A cloud that hangs after the write keeps the run waiting for it up to the run's own
        // limit (600 s): only the transmitter's time runs its other bounds out.
        runOn(ended, 700s);
        // Whatever comes after the first word is part of what the user is told.
        runOn([] { return false; }, 2s);
        QVERIFY2(unmade.isEmpty(), qPrintable(unmade));
        QVERIFY2(made, "the stage did not begin");
        const bool reached = screen->viewUpgradeComplete->isVisible()
            && screen->labelTitle->text() == QLatin1String("Upgrade Complete");
        const QString why = watch.verdict(cell, reached);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("line %1: ").arg(cell.line) + why));
        // A call of the run that hangs before the write: the page says what the run waits for
        // long before the call's time-out stops it.
        const bool hung = failure == QLatin1String("timed out") || failure == QLatin1String("one hung call");
        if (hung && stage.startsWith(QLatin1String("run: ")))
            QVERIFY2(watch.shows(QStringLiteral("Waiting for the cloud...")), "the page said nothing while the cloud hung");
        // A code is the run's own answer: its alert says it. Before the write, nothing was written.
        static const QRegularExpression kCode(QStringLiteral("^\\d+$"));
        if (kCode.match(cell.message).hasMatch()) {
            const TessalineFirmwareUpgradeFailedAlertView* alert = openAlert(screen);
            QVERIFY2(alert, qPrintable(screen->labelTitle->text()));
            QVERIFY2(alert->labelAlertText->text().startsWith(QLatin1Char('[') + cell.message + QLatin1Char(']')),
                     qPrintable(alert->labelAlertText->text()));
            if (stage.startsWith(QLatin1String("run: ")))
                QVERIFY(!TestEnvironment::readAll(calls).contains(" -w "));
        }
    }
};

QTEST_MAIN(TestFailureTableRun)
#include "tst_failure_table_run.moc"

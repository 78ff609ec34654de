#include "ProcessGone.h"
#include "ProcessTree.h"
#include "RoadFailureSteps.h"

#include "TUHelpers/LogUpload.h"
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"

#include <QtTest>

#include <csignal>

// A TERM, INT or HUP ends the real executable as a close of its window would: at once outside
// an upgrade, with the processes it started ended and its lock and socket gone; during an
// upgrade only once the run has reached its verdict, whatever else comes meanwhile.
using namespace failing;

namespace {

const QString kUploadNeverAnswered = QStringLiteral("POST %1 silent").arg(QLatin1String(LogUpload::kPath));

// The app's log upload under way: its curl, a child of the app's.
pid_t uploadUnderWay(AppUnderTest& app)
{
    for (const pid_t pid : ProcessTree::descendants(pid_t(app.appPid())))
        if (TestEnvironment::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(LogUpload::kPath))
            return pid;
    return 0;
}

// The app has ended by itself, once its time has moved on as far as it needs to.
bool endsInItsTime(AppUnderTest& app, int maxMs)
{
    for (int elapsed = 0; elapsed <= maxMs && app.appRunning(); elapsed += 1000) {
        (void)app.advance(1000);
        QTest::qWait(5);
    }
    return QTest::qWaitFor([&] { return !app.appRunning(); }, 10000);
}

} // namespace

class TestRoadQuitSignal : public QObject
{
    Q_OBJECT

private slots:
    // Signed in, a log upload on its way to a cloud that never answers: the signal ends the app
    // at once, its upload with it, and the next start finds no lock or socket of it.
    void quitsAtOnceOutsideAnUpgrade_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("TERM") << SIGTERM << "TERM";
        QTest::newRow("INT") << SIGINT << "INT";
        QTest::newRow("HUP") << SIGHUP << "HUP";
    }

    void quitsAtOnceOutsideAnUpgrade()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        AppUnderTest app;
        QVERIFY2(app.start(false, {QStringLiteral("--control"), kUploadNeverAnswered}), qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(road::signIn(app));
        pid_t upload = 0;
        QVERIFY2(app.advanceUntil([&] { return (upload = uploadUnderWay(app)) != 0; }, 60000),
                 qPrintable(app.environment().dailyLogs().right(2000)));

        QVERIFY(app.signalApp(signal));
        // Nothing of the app's time needs to pass.
        QVERIFY(QTest::qWaitFor([&] { return !app.appRunning(); }, 30000));
        QCOMPARE(app.appExitCode(), 0);
        QVERIFY2(processIsGone(upload), "the log upload outlived the app");
        QVERIFY2(app.environment().dailyLogs().contains(name + QStringLiteral(" received: the app quits")),
                 qPrintable(app.environment().dailyLogs().right(2000)));
        const SingleInstance next(QLatin1String(Bundle::kIdentifier));
        QVERIFY(!QFileInfo::exists(next.lockPath()));
        QVERIFY(!QFileInfo::exists(next.socketPath()));
    }

    // The programmer tool writing the transmitter when a TERM comes, then an INT: the run goes
    // on to its verdict, read from the transmitter, and only then does the app quit.
    void quitsOnceTheUpgradeHasEnded()
    {
        AppUnderTest app;
        ROAD_STEP(runHeldAtTheWrite(app));
        QVERIFY(app.signalApp(SIGTERM));
        const QString waits = QStringLiteral("TERM received during an upgrade: the app will quit once the upgrade has ended");
        QVERIFY2(app.advanceUntil([&] { return app.environment().dailyLogs().contains(waits); }, 10000),
                 qPrintable(app.environment().dailyLogs().right(2000)));
        QVERIFY(app.signalApp(SIGINT));
        (void)app.advanceUntil([] { return false; }, 10000, 1000, 25);
        QVERIFY(app.appRunning());
        QVERIFY2(!programmerCalls(app).contains("end -c port=USB1 -w"), qPrintable(programmerCalls(app)));

        TestEnvironment::writeAll(app.programmerState() + "/go", "");
        QVERIFY2(runUntil(app, [&] { return app.showsText("Upgrade Complete"); }, 200000),
                 qPrintable(shortTexts(app) + (app.appRunning() ? QString() : " (the app has ended) ")
                            + app.environment().dailyLogs().right(3000)));
        QVERIFY(app.showsText("Your transmitter has been upgraded."));
        QVERIFY(endsInItsTime(app, 30000));
        QCOMPARE(app.appExitCode(), 0);
        const QString log = app.environment().dailyLogs();
        QVERIFY2(log.contains("INT received: the app still quits once the upgrade has ended"), qPrintable(log.right(2000)));
        QVERIFY2(log.contains("The upgrade has ended: the app quits, as it was asked to"), qPrintable(log.right(2000)));
        // What the run's verdict sends went before the app did.
        QCOMPARE(road::mailsSent(app).size(), 1);
    }
};

QTEST_MAIN(TestRoadQuitSignal)
#include "tst_road_quit_signal.moc"

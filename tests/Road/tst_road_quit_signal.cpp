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
// The cloud's frame for a read of one of the transmitter's registers.
const QString kRegisterRead = QStringLiteral("GET /api/GetCmdBytesByAddress");

// The app's log upload under way: its curl, a child of the app's.
pid_t uploadUnderWay(AppUnderTest& app)
{
    for (const pid_t pid : ProcessTree::descendants(pid_t(app.appPid())))
        if (TestEnvironment::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(LogUpload::kPath))
            return pid;
    return 0;
}

// The audit records waiting on disk to be sent (a JSON array of {owner, record} in the
// defaults suite), each as "<ErrorCode>/<PelStateID>".
QSet<QString> auditsOnDisk(AppUnderTest& app)
{
    QSet<QString> audits;
    const QSettings settings(app.settingsFile(), QSettings::IniFormat);
    const QJsonArray pending = QJsonDocument::fromJson(settings.value("pendingAudits").toString().toUtf8()).array();
    for (const QJsonValue& entry : pending)
        audits.insert(auditCodeAndState(entry.toObject().value("record").toString()));
    return audits;
}

// Every audit record the app has made: sent (the cloud's journal) or waiting on disk.
QSet<QString> auditsRecorded(AppUnderTest& app)
{
    QSet<QString> audits = auditsOnDisk(app);
    for (const QString& audit : road::auditsReceived(app))
        audits.insert(audit);
    return audits;
}

// The firmware file, whole or in part (the copy a download writes beside it).
QStringList firmwareFiles(AppUnderTest& app)
{
    return QDir(app.environment().appFolder()).entryList({QStringLiteral("2.4.1.hex*")}, QDir::Files);
}

// The page counts some of the firmware file as come, not all of it.
bool partOfTheFileCame(AppUnderTest& app)
{
    static const QRegularExpression downloading(QStringLiteral("^Downloading the firmware file: ([0-9]+) %$"));
    for (const QString& text : app.visibleTexts())
        if (const QRegularExpressionMatch percent = downloading.match(text); percent.hasMatch())
            return percent.captured(1).toInt() > 0 && percent.captured(1).toInt() < 100;
    return false;
}

// The run goes on to "Upgrade Complete", and the app then quits by itself with 0. The page's
// verdict and the quit can come within one step of the test's (the quit looks every second of
// the app's time), so the verdict is read from what the run told the terminal and the cloud:
// the final page's line, the transmitter's values read back, the e-mail.
void completesThenQuits(AppUnderTest& app)
{
    (void)runUntil(app, [&] { return !app.appRunning(); }, 300000);
    QVERIFY2(QTest::qWaitFor([&] { return !app.appRunning(); }, 10000),
             qPrintable(shortTexts(app) + app.environment().dailyLogs().right(3000)));
    QCOMPARE(app.appExitCode(), 0);
    const QString log = app.environment().dailyLogs();
    QVERIFY2(log.contains("The upgrade has ended: the app quits, as it was asked to"), qPrintable(log.right(3000)));
    QVERIFY(app.appOutput().contains("Progress is complete!"));
    QVERIFY(cloudWasAsked(app, "POST /api/care/PutTransmitterValues"));
    QCOMPARE(road::mailsSent(app).size(), 1);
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

    // An upgrade that has sent the transmitter nothing that changes it (its firmware file still
    // coming down, or its registers still being read) is stopped by the signal, and the app
    // quits at once: no unlock is asked for, no write begins, the part of the file is removed,
    // and what was recorded stays, with nothing that blames the transmitter or the cloud.
    void stopsAnUpgradeBeforeTheTransmitter_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("downloading");
        // The simulator's firmware file is some 2,900 bytes: at 100 a second it takes half a minute.
        QTest::newRow("TERM during the download") << SIGTERM << "TERM" << true;
        QTest::newRow("INT while the registers are read") << SIGINT << "INT" << false;
    }

    void stopsAnUpgradeBeforeTheTransmitter()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QFETCH(bool, downloading);
        AppUnderTest app;
        // The audit records stay on disk, as the cloud never takes them.
        QStringList cloud{QStringLiteral("--control"), QStringLiteral("POST /api/Pel/SetPelAuditHistory silent")};
        if (downloading)
            cloud << QStringLiteral("--control") << QStringLiteral("GET /fw/2.4.1.hex rate:100");
        ROAD_STEP(road::signedInAtUpgradeStart(app, cloud));
        const qsizetype registerReads = app.cloudRequests().count(kRegisterRead);
        // The transmitter takes the run's first register read and never answers it.
        if (!downloading)
            QVERIFY(app.txControl("silent on"));
        QVERIFY(app.clickText(kStart));
        if (downloading) {
            QVERIFY2(runUntil(app, [&] { return partOfTheFileCame(app); }), qPrintable(shortTexts(app)));
        } else {
            QVERIFY2(runUntil(app, [&] { return app.cloudRequests().count(kRegisterRead) > registerReads; }),
                     qPrintable(shortTexts(app)));
            QVERIFY(app.showsText("Upgrading your transmitter"));
        }
        const QSet<QString> recorded = auditsRecorded(app);

        QVERIFY(app.signalApp(signal));
        // Nothing of the app's time needs to pass.
        QVERIFY2(QTest::qWaitFor([&] { return !app.appRunning(); }, 30000),
                 qPrintable(app.environment().dailyLogs().right(2000)));
        QCOMPARE(app.appExitCode(), 0);
        const QString log = app.environment().dailyLogs();
        QVERIFY2(log.contains(name + QStringLiteral(" received during an upgrade, before anything reached the "
                                                    "transmitter: the upgrade is stopped and the app quits")),
                 qPrintable(log.right(2000)));
        QVERIFY2(!log.contains("the app will quit once the upgrade has ended"), qPrintable(log.right(2000)));
        QVERIFY2(!cloudWasAsked(app, "POST /api/GetCmdBytesToUnlockTx"), qPrintable(app.cloudRequests().join('\n')));
        QVERIFY2(!programmerCalls(app).contains(" -w "), qPrintable(programmerCalls(app)));
        if (downloading)
            QVERIFY2(firmwareFiles(app).isEmpty(), qPrintable(firmwareFiles(app).join(' ')));
        // The cloud took none of the records: each is kept for the next start to send, and none
        // was added, as no failure was anyone's.
        QCOMPARE(auditsOnDisk(app), recorded);
        QCOMPARE(auditsRecorded(app), recorded);
        ROAD_STEP(nothingClaimsSuccess(app));
    }

    // The transmitter unlocked when a TERM comes: the run goes on to its verdict, read from the
    // transmitter, and only then does the app quit.
    void quitsAfterAnUpgradeThatReachedTheTransmitter()
    {
        AppUnderTest app;
        // The hash the run asks for next comes a little late, so that the signal finds the run
        // just past the unlock however quick the rest is.
        ROAD_STEP(road::signedInAtUpgradeStart(
            app, {QStringLiteral("--control"), QStringLiteral("POST /api/OTW/GenerateHash delay:2000")}));
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return cloudWasAsked(app, "POST /api/OTW/GenerateHash"); }),
                 qPrintable(shortTexts(app)));
        QVERIFY(app.signalApp(SIGTERM));
        const QString waits = QStringLiteral("TERM received during an upgrade: the app will quit once the upgrade has ended");
        QVERIFY2(app.advanceUntil([&] { return app.environment().dailyLogs().contains(waits); }, 10000),
                 qPrintable(app.environment().dailyLogs().right(2000)));
        ROAD_STEP(completesThenQuits(app));
        QVERIFY(programmerCalls(app).contains(" -w "));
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
        ROAD_STEP(completesThenQuits(app));
        const QString log = app.environment().dailyLogs();
        QVERIFY2(log.contains("INT received: the app still quits once the upgrade has ended"), qPrintable(log.right(2000)));
    }
};

QTEST_MAIN(TestRoadQuitSignal)
#include "tst_road_quit_signal.moc"

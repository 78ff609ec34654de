// The suite's leftover check (tests/leftover-processes), run against processes marked with a
// build folder of this test's own, so that the build's real check never sees them: it names and
// ends what outlived its test and fails, and it leaves alone every process of a test that a
// ctest still runs, as a second ctest on the same build does while the first one's check runs.

#include "ProcessGone.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

struct Report
{
    int exitCode = -1;
    QString text;  // what it wrote to standard error
};

Report check(const QString& build)
{
    QProcess script;
    script.start(QStringLiteral(TU_TESTS_DIR "/leftover-processes"), {build});
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit)
        return {};
    return {script.exitCode(), QString::fromLocal8Bit(script.readAllStandardError())};
}

// A process of `test` in `build`, started outside any ctest, as a program its app started and
// whose parent has gone.
std::unique_ptr<QProcess> startMarked(const QString& build, const QString& test, const QString& seconds)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TU_TEST_BUILD"), build);
    environment.insert(QStringLiteral("TU_TEST_NAME"), test);
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral("/bin/sleep"), {seconds});
    return process;
}

void end(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(10000);
}

} // namespace

class TestLeftoverProcesses : public QObject
{
    Q_OBJECT

private slots:
    // A ctest of the build runs its test "Fake.tst_running", which waits; a process of that test
    // runs outside the ctest, and one of "Fake.tst_gone", whose test has ended.
    void endsOnlyWhatOutlivedItsTest()
    {
        QTemporaryDir build;
        QVERIFY(build.isValid());
        const QString runningPid = build.filePath(QStringLiteral("running.pid"));
        TestEnvironment::writeAll(
            build.filePath(QStringLiteral("CTestTestfile.cmake")),
            QStringLiteral("add_test(Fake.tst_running \"/bin/sh\" \"-c\" \"echo $$ > '%1.part' && mv '%1.part' '%1' "
                           "&& exec sleep 3600\")\n"
                           "set_tests_properties(Fake.tst_running PROPERTIES ENVIRONMENT "
                           "\"TU_TEST_BUILD=%2;TU_TEST_NAME=Fake.tst_running\")\n")
                .arg(runningPid, build.path())
                .toUtf8());
        QProcess ctest;
        ctest.start(QStringLiteral(TU_CTEST), {QStringLiteral("--test-dir"), build.path()});
        const std::unique_ptr<QProcess> strayOfRunning =
            startMarked(build.path(), QStringLiteral("Fake.tst_running"), QStringLiteral("3600"));
        const std::unique_ptr<QProcess> leftover =
            startMarked(build.path(), QStringLiteral("Fake.tst_gone"), QStringLiteral("3601"));
        qint64 running = 0;
        const auto endAll = qScopeGuard([&] {
            if (running > 0)
                ::kill(pid_t(running), SIGKILL);
            for (QProcess* process : {strayOfRunning.get(), leftover.get(), &ctest})
                end(*process);
        });
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(runningPid) || ctest.state() == QProcess::NotRunning; },
                                60000));
        QFile pidFile(runningPid);
        QVERIFY2(pidFile.open(QIODevice::ReadOnly), qPrintable(QString::fromLocal8Bit(ctest.readAll())));
        running = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(running > 0);
        QVERIFY(strayOfRunning->waitForStarted() && leftover->waitForStarted());

        Report report = check(build.path());
        QCOMPARE(report.exitCode, 1);
        QVERIFY2(report.text.contains(QStringLiteral("leftover: pid %1 of Fake.tst_gone: /bin/sleep 3601\n")
                                          .arg(leftover->processId())),
                 qPrintable(report.text));
        QVERIFY2(!report.text.contains(QStringLiteral("Fake.tst_running")), qPrintable(report.text));
        QVERIFY(leftover->waitForFinished(10000));
        QCOMPARE(leftover->exitStatus(), QProcess::CrashExit);
        QVERIFY(!processIsGone(running));
        QCOMPARE(strayOfRunning->state(), QProcess::Running);

        // Once the ctest no longer runs its test, what that test left is found too.
        ::kill(pid_t(running), SIGKILL);
        QVERIFY(ctest.waitForFinished(60000));
        report = check(build.path());
        QCOMPARE(report.exitCode, 1);
        QVERIFY2(report.text.contains(QStringLiteral("leftover: pid %1 of Fake.tst_running: /bin/sleep 3600\n")
                                          .arg(strayOfRunning->processId())),
                 qPrintable(report.text));
        QVERIFY(strayOfRunning->waitForFinished(10000));

        report = check(build.path());
        QCOMPARE(report.exitCode, 0);
        QCOMPARE(report.text, QString());
    }
};

QTEST_GUILESS_MAIN(TestLeftoverProcesses)
#include "tst_leftover_processes.moc"

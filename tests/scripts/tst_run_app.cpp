// `make run`'s script against this build: the app under Xvfb with a cloud simulator of its
// own, and a stop that leaves nothing behind.
#include "TestEnvironment.h"

#include "platform/Bundle.h"
#include "platform/SingleInstance.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>

class RunAppTest : public QObject
{
    Q_OBJECT

private slots:
    void stopsWithEverythingItStarted_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("TERM") << SIGTERM;
        QTest::newRow("INT") << SIGINT;
    }

    void stopsWithEverythingItStarted()
    {
        QFETCH(int, signal);
        TestEnvironment env;
        const QString home = env.root() + QStringLiteral("/run-home");
        const QString temp = env.root() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temp));

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("TMPDIR"), temp);
        environment.insert(QStringLiteral("TESSALINE_RUN_HOME"), home);
        environment.insert(QStringLiteral("TESSALINE_RUN_BUILD"), QStringLiteral(TU_BUNDLE_DIR "/.."));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(TU_SOURCE_DIR "/scripts/run-app"), {});
        // A check that fails half way still stops the script, and through it what it started.
        const auto stopAnyway = qScopeGuard([&run] {
            if (run.state() != QProcess::NotRunning) {
                ::kill(pid_t(run.processId()), SIGTERM);
                run.waitForFinished(30000);
            }
        });
        QByteArray output;
        const auto started = [&] {
            output += run.readAll();
            const QDir logs(home + QStringLiteral("/data/com.tessaline.upgrade"));
            for (const QString& name : logs.entryList({QStringLiteral("Pel_DebugLog_*.txt")}))
                if (TestEnvironment::readAll(logs.filePath(name)).contains("Tessaline Upgrade App Started"))
                    return true;
            return run.state() == QProcess::NotRunning;
        };
        QVERIFY(QTest::qWaitFor(started, 120000));
        QVERIFY2(run.state() == QProcess::Running, output.constData());

        // The app talks to the simulator the script started, wherever that listens.
        const QRegularExpressionMatch served =
            QRegularExpression(QStringLiteral("run-app: the cloud simulator serves (http://127\\.0\\.0\\.1:(\\d+))"))
                .match(QString::fromUtf8(output));
        QVERIFY2(served.hasMatch(), output.constData());
        const QString plist = QString::fromUtf8(TestEnvironment::readAll(home + QStringLiteral("/bundle/Info.plist")));
        QVERIFY2(plist.contains(QStringLiteral("http:#()127.0.0.1:") + served.captured(2)), qPrintable(plist));
        QVERIFY(!plist.contains(QStringLiteral(":8443")));
        QTRY_VERIFY_WITH_TIMEOUT(
            TestEnvironment::readAll(home + QStringLiteral("/cloud-sim.log")).contains("GET /api/public/GetTUAAppConfig"), 60000);

        ::kill(pid_t(run.processId()), signal);
        QVERIFY(run.waitForFinished(60000));
        output += run.readAll();
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QVERIFY2(run.exitCode() == 130, output.constData());
        // xvfb-run's folder and the simulated transmitter's folder are gone ...
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(env.root()).entryList({QStringLiteral("tessaline-serial.*")}, QDir::AllEntries), QStringList());
        // ... as are the simulator and the app: the app's lock is free again.
        QTcpSocket cloud;
        cloud.connectToHost(QHostAddress::LocalHost, quint16(served.captured(2).toUInt()));
        QVERIFY(!cloud.waitForConnected(2000));
        SingleInstance next(QLatin1String(Bundle::kIdentifier));
        QSignalSpy claimed(&next, &SingleInstance::claimed);
        next.start();
        QCOMPARE(claimed.size(), 1);
    }
};

QTEST_MAIN(RunAppTest)
#include "tst_run_app.moc"

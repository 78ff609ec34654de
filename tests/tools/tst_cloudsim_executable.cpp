/*
 * Runs the cloud simulator as a program of its own and checks it from outside, the way a person at
 * a shell would. Each test starts the simulator with --port 0, waits for the first line of its
 * standard output and reads the address it serves from there, then sends requests with curl and
 * checks the replies, the request lines it prints, its journal file and its exit code. The static
 * finish helper is the one wait for a process to end, used both for curl and for the simulator
 * itself. Bad setups must end the program with exit code 2 and a message on standard error.
 */
#include "CloudSimFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestCloudSimExecutable : public QObject
{
    Q_OBJECT

    static bool finish(QProcess& process, int ms)
    {
        // A process that has already ended will not emit finished again, so a spy made now would
        // wait out all of `ms` and report false; checking the state first returns true at once.
        if (process.state() == QProcess::NotRunning)
            return true;
        // QSignalSpy::wait runs the event loop until finished arrives or `ms` pass, and returns
        // false on the time-out, so callers see "did not end in time" as false.
        QSignalSpy finished(&process, &QProcess::finished);
        return finished.wait(ms);
    }

private slots:
    void servesFromTheCommandLine_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }

    void servesFromTheCommandLine()
    {
        QFETCH(bool, tls);
        TestCertificates certs;
        QVERIFY2(certs.ok(), qPrintable(certs.error()));
        QTemporaryDir folder;
        const QString journalPath = folder.filePath(QStringLiteral("journal.jsonl"));
        // Port 0 lets the simulator take a free port; the real one is only known from the line it
        // prints.
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                              cloudsim::CloudSim::defaultDataDir(), QStringLiteral("--journal"), journalPath};
        if (tls)
            arguments += {QStringLiteral("--tls-cert"), certs.serverCertificatePath(), QStringLiteral("--tls-key"),
                          certs.serverKeyPath()};
        QProcess sim;
        QByteArray output;
        // The lambda captures `sim` and `output` by reference; both live until the test function
        // returns, and the process is ended before that.
        connect(&sim, &QProcess::readyReadStandardOutput, this, [&] { output += sim.readAllStandardOutput(); });
        sim.start(QStringLiteral(CLOUD_SIM_EXE), arguments);
        QTRY_VERIFY_WITH_TIMEOUT(output.contains('\n'), 10000);
        const QRegularExpressionMatch serving =
            QRegularExpression(QStringLiteral("^cloud-sim: serving (https?://127\\.0\\.0\\.1:\\d+) from ")).match(QString::fromUtf8(output));
        QVERIFY2(serving.hasMatch(), output.constData());
        QCOMPARE(serving.captured(1).startsWith(QLatin1String("https:")), tls);

        // --fail makes curl exit non-zero on an HTTP error status, so an exit code of 0 means the
        // route answered; --max-time 20 keeps a hung server inside the 30-second wait below.
        QStringList curlArguments{QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("--max-time"),
                                  QStringLiteral("20"), QStringLiteral("--data"), QStringLiteral("{}"),
                                  serving.captured(1) + QStringLiteral("/api/Pel/SetPelAuditHistory?user=someone")};
        if (tls)
            curlArguments += {QStringLiteral("--cacert"), certs.caPath()};
        QProcess curl;
        curl.start(QStringLiteral("curl"), curlArguments);
        QVERIFY(finish(curl, 30000));
        QCOMPARE(curl.exitCode(), 0);
        // The match is on compact JSON text, so a reply written with a space after the colon would
        // not pass.
        QVERIFY(curl.readAllStandardOutput().contains("\"Status\":1"));
        // Each request is named on standard output, by path only.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("cloud-sim: POST /api/Pel/SetPelAuditHistory\n"), 10000);
        // The query string carries a user value; the request line printed by the simulator must
        // not contain it.
        QVERIFY(!output.contains("someone"));

        // The journal holds the audit record's body, and nothing of a sign-in.
        curlArguments.replace(curlArguments.indexOf(QStringLiteral("--fail")), QStringLiteral("--show-error"));
        // The same argument list is reused for a second request: the body becomes a password
        // sign-in form and the URL the token endpoint. This call's exit code is not compared; only
        // that the request reached the simulator matters.
        curlArguments.replace(curlArguments.indexOf(QStringLiteral("{}")),
                              QStringLiteral("grant_type=password&username=a%40b.example&password=Journal-secret-1"));
        curlArguments.replace(curlArguments.indexOf(serving.captured(1) + QStringLiteral("/api/Pel/SetPelAuditHistory?user=someone")),
                              serving.captured(1) + QStringLiteral("/connect/token"));
        curl.start(QStringLiteral("curl"), curlArguments);
        QVERIFY(finish(curl, 30000));
        // Waiting for the token request to be printed gives the simulator time to have written
        // anything it would journal before the file is read.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("cloud-sim: POST /connect/token\n"), 10000);
        QFile journal(journalPath);
        QVERIFY(journal.open(QIODevice::ReadOnly));
        // The journal holds exactly one line, the audit POST with its "{}" body, so the sign-in
        // with its password left no entry.
        QCOMPARE(journal.readAll(), QByteArray(R"({"body":"{}","method":"POST","path":"/api/Pel/SetPelAuditHistory"})" "\n"));

        sim.terminate();
        QVERIFY(finish(sim, 10000));
    }

    // Run as a program, the simulator names its own address for the licence agreement and
    // serves the document there, so the app never looks up a name off the machine.
    void servesTheLicenceAtItsOwnAddress()
    {
        QProcess sim;
        QByteArray output;
        connect(&sim, &QProcess::readyReadStandardOutput, this, [&] { output += sim.readAllStandardOutput(); });
        sim.start(QStringLiteral(CLOUD_SIM_EXE), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                                                  cloudsim::CloudSim::defaultDataDir()});
        QTRY_VERIFY_WITH_TIMEOUT(output.contains('\n'), 10000);
        const QString base = QRegularExpression(QStringLiteral("^cloud-sim: serving (http://127\\.0\\.0\\.1:\\d+) from "))
                                 .match(QString::fromUtf8(output))
                                 .captured(1);
        QVERIFY2(!base.isEmpty(), output.constData());
        // Runs curl with the fixed options plus `arguments` and returns its standard output, or an
        // empty array when curl fails or does not end within 30 seconds.
        const auto get = [](const QStringList& arguments) {
            QProcess curl;
            curl.start(QStringLiteral("curl"), QStringList{QStringLiteral("--silent"), QStringLiteral("--fail"),
                                                           QStringLiteral("--max-time"), QStringLiteral("20")}
                                                   + arguments);
            return finish(curl, 30000) && curl.exitCode() == 0 ? curl.readAllStandardOutput() : QByteArray();
        };
        // The lookup answers with a JSON array of Name/Value objects; the loop keeps the Value of
        // the last item named MacEulaPath, and the path stays empty when there is none, which
        // fails the comparison below.
        const QByteArray lookup = get({QStringLiteral("--request"), QStringLiteral("POST"),
                                       base + QStringLiteral("/api/Pel/GetEULAFromPelAppConfig?env=sim")});
        const QJsonArray items = QJsonDocument::fromJson(lookup).array();
        QString path;
        for (const QJsonValue& item : items)
            if (item[QStringLiteral("Name")].toString() == u"MacEulaPath")
                path = item[QStringLiteral("Value")].toString();
        QCOMPARE(path, base + QStringLiteral("/legal/eula-v7.html"));
        QVERIFY(get({path}).contains("<h2>Tessaline Upgrade End User License Agreement</h2>"));
        sim.terminate();
        QVERIFY(finish(sim, 10000));
    }

    void refusesBadSetups_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("routesJson");  // written to the --data folder
        // A valid routes.json, so in every row but the last only the arguments are at fault.
        const QByteArray good = R"({"routes": []})";
        QTest::newRow("port not a number") << QStringList{QStringLiteral("--port"), QStringLiteral("http")} << good;
        QTest::newRow("port out of range") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")} << good;
        QTest::newRow("certificate without key") << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("c.pem")} << good;
        QTest::newRow("unreadable certificate") << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("none.pem"),
                                                               QStringLiteral("--tls-key"), QStringLiteral("none.key")}
                                                << good;
        QTest::newRow("unwritable journal") << QStringList{QStringLiteral("--journal"), QStringLiteral("/nonexistent/journal")}
                                            << good;
        QTest::newRow("control not understood")
            << QStringList{QStringLiteral("--control"), QStringLiteral("POST /connect/token slowly")} << good;
        QTest::newRow("delay without its time")
            << QStringList{QStringLiteral("--control"), QStringLiteral("POST /connect/token delay:soon")} << good;
        QTest::newRow("token lifetime not a number or text")
            << QStringList{QStringLiteral("--token-lifetime"), QStringLiteral("soon")} << good;
        QTest::newRow("broken routes.json") << QStringList() << QByteArray("{\"routes\": [{\"method\": ");
    }

    void refusesBadSetups()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, routesJson);
        QTemporaryDir data;
        QFile routes(data.filePath(QStringLiteral("routes.json")));
        QVERIFY(routes.open(QIODevice::WriteOnly));
        routes.write(routesJson);
        routes.close();

        QProcess sim;
        // The row's arguments come first and --data is added after them, pointing at the folder
        // written above.
        sim.start(QStringLiteral(CLOUD_SIM_EXE), arguments + QStringList{QStringLiteral("--data"), data.path()});
        // A simulator that accepts a bad setup keeps serving; it is killed so the QProcess is not
        // destroyed while running, and the test then fails on `ended`.
        const bool ended = finish(sim, 10000);
        if (!ended) {
            sim.kill();
            finish(sim, 10000);
        }
        QVERIFY(ended);
        // Exit code 2 is the refusal, with standard error starting with the program's "cloud-sim:
        // " prefix.
        QCOMPARE(sim.exitCode(), 2);
        QVERIFY(sim.readAllStandardError().startsWith("cloud-sim: "));
    }
};

QTEST_GUILESS_MAIN(TestCloudSimExecutable)
#include "tst_cloudsim_executable.moc"

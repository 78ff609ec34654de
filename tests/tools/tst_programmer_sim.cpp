// The programmer simulator as the app meets it: a program whose answers and exit status
// follow its state folder.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Answer
{
    int exitCode = -1;
    QString out;
    QString err;
};

Answer runSim(const QString& folder, const QStringList& arguments)
{
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PROGRAMMER_SIM_STATE"), folder);
    sim.setProcessEnvironment(env);
    sim.start(QStringLiteral(PROGRAMMER_SIM_EXE), arguments);
    if (!sim.waitForFinished(20000)) {
        sim.kill();
        sim.waitForFinished();
        return {};
    }
    return {sim.exitCode(), QString::fromUtf8(sim.readAllStandardOutput()), QString::fromUtf8(sim.readAllStandardError())};
}

} // namespace

class TestProgrammerSim : public QObject
{
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");

        QTest::newRow("default version") << QByteArray() << QStringList{"-version"} << 0
                                         << "STM32CubeProgrammer version: 2.14.0 \n";
        QTest::newRow("chosen version") << QByteArray("version: 2.16.0\n") << QStringList{"-version"} << 0
                                        << "STM32CubeProgrammer version: 2.16.0 \n";
        QTest::newRow("no device") << QByteArray() << QStringList{"-c", "port=USB1"} << 1
                                   << "Error: No STM32 target found!\n";
        QTest::newRow("one device") << QByteArray("dfu-devices: 1\n") << QStringList{"-c", "port=USB1"} << 0
                                    << "Product ID  : DFU in FS Mode\n";
        QTest::newRow("second port, one device") << QByteArray("dfu-devices: 1\n") << QStringList{"-c", "port=USB2"}
                                                 << 1 << "Error: No STM32 target found!\n";
        QTest::newRow("listing") << QByteArray("dfu-devices: 2\n") << QStringList{"-l", "usb"} << 0
                                 << "Total number of available STM32 device in DFU mode: 2\n";
        QTest::newRow("empty listing") << QByteArray() << QStringList{"-l", "usb"} << 0 << "Error: No DFU detected\n";
        QTest::newRow("told to fail") << QByteArray("fail: exit1\nversion: 2.14.0\n") << QStringList{"-version"} << 1
                                      << "Error: simulated failure\n";
        QTest::newRow("unknown option") << QByteArray() << QStringList{"--erase", "all"} << 1
                                        << "Error: unknown option --erase\n";
    }

    void answers()
    {
        QFETCH(QByteArray, state);
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("state")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(state);
        file.close();

        const Answer answer = runSim(dir.path(), arguments);
        QTEST(answer.exitCode, "exitCode");
        QFETCH(QString, line);
        QVERIFY2(answer.out.contains(line), qPrintable(answer.out));
        QVERIFY2(answer.err.isEmpty(), qPrintable(answer.err));
        QFile calls(dir.filePath(QStringLiteral("calls.txt")));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QString call = arguments.join(u' ');
        QCOMPARE(QString::fromUtf8(calls.readAll()), QStringLiteral("start %1\nend %1\n").arg(call));
    }

    // A typo in the state is reported and changes nothing.
    void badStateLinesAreReportedAndIgnored()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("state")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# a comment\nversoin: 9.9.9\ndfu-devices: many\nfail: sometimes\nversion: two words\n");
        file.close();
        const Answer answer = runSim(dir.path(), {QStringLiteral("-version")});
        QCOMPARE(answer.exitCode, 0);
        QCOMPARE(answer.out, QStringLiteral("STM32CubeProgrammer version: 2.14.0 \n"));
        for (const char* expected : {"state line 2: unknown key \"versoin\"", "state line 3: dfu-devices takes 0 to 9",
                                     "state line 4: fail takes no, exit1 or hang", "state line 5: a version is one word"})
            QVERIFY2(answer.err.contains(QLatin1String(expected)), qPrintable(answer.err));
    }
};

QTEST_GUILESS_MAIN(TestProgrammerSim)
#include "tst_programmer_sim.moc"

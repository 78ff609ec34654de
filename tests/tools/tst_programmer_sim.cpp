// The programmer simulator as the app meets it: a program whose answers and exit status
// follow its state folder.

#include "TestEnvironment.h"
#include "TxProtocol.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Answer
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the simulator once with PROGRAMMER_SIM_STATE pointing at the folder, so it reads its state
// file there and writes its call log there. It waits up to 20 s. On timeout it kills the process
// and waits again, so the QProcess is not destroyed while it still runs, and it returns a default
// Answer: exit code -1 and empty output.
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
    // A program ended by a signal: minus the signal's number.
    const int status = sim.exitStatus() == QProcess::CrashExit ? -sim.exitCode() : sim.exitCode();
    // Both streams are read only after the process has finished and are decoded as UTF-8.
    return {status, QString::fromUtf8(sim.readAllStandardOutput()), QString::fromUtf8(sim.readAllStandardError())};
}

} // namespace

class TestProgrammerSim : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the state file's content, the arguments, the expected exit status and one
    // line that must appear somewhere in standard output. An empty state leaves the simulator on
    // its defaults.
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
        // Without a dfu-devices line there is no device, so a connect fails with exit status 1.
        QTest::newRow("no device") << QByteArray() << QStringList{"-c", "port=USB1"} << 1
                                   << "Error: No STM32 target found!\n";
        QTest::newRow("one device") << QByteArray("dfu-devices: 1\n") << QStringList{"-c", "port=USB1"} << 0
                                    << "Product ID  : DFU in FS Mode\n";
        // One device answers only on USB1, so the same state fails on USB2.
        QTest::newRow("second port, one device") << QByteArray("dfu-devices: 1\n") << QStringList{"-c", "port=USB2"}
                                                 << 1 << "Error: No STM32 target found!\n";
        QTest::newRow("listing") << QByteArray("dfu-devices: 2\n") << QStringList{"-l", "usb"} << 0
                                 << "Total number of available STM32 device in DFU mode: 2\n";
        // A listing with no device still exits 0; only the printed line tells the app that nothing
        // was found.
        QTest::newRow("empty listing") << QByteArray() << QStringList{"-l", "usb"} << 0 << "Error: No DFU detected\n";
        // The listing key makes the count line say zero although two devices are configured.
        QTest::newRow("listing that counts none") << QByteArray("dfu-devices: 2\nlisting: count-zero\n")
                                                  << QStringList{"-l", "usb"} << 0
                                                  << "Total number of available STM32 device in DFU mode: 0\n";
        // The fail key wins over the version key in the same state: the version request fails with
        // exit status 1.
        QTest::newRow("told to fail") << QByteArray("fail: exit1\nversion: 2.14.0\n") << QStringList{"-version"} << 1
                                      << "Error: simulated failure\n";
        QTest::newRow("unknown option") << QByteArray() << QStringList{"--erase", "all"} << 1
                                        << "Error: unknown option --erase\n";
    }

    // The state file is written for every row, even with empty content, so each run finds a file
    // to read.
    void answers()
    {
        QFETCH(QByteArray, state);
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        TestEnvironment::writeAll(dir.filePath(QStringLiteral("state")), state);

        const Answer answer = runSim(dir.path(), arguments);
        QTEST(answer.exitCode, "exitCode");
        QFETCH(QString, line);
        // The check looks for the line as a substring, so other lines may surround it; the whole
        // output is shown on failure.
        QVERIFY2(answer.out.contains(line), qPrintable(answer.out));
        // A valid state must produce no warnings on standard error.
        QVERIFY2(answer.err.isEmpty(), qPrintable(answer.err));
        QFile calls(dir.filePath(QStringLiteral("calls.txt")));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QString call = arguments.join(u' ');
        // The simulator logs a start and an end line with the joined arguments. For {"-c",
        // "port=USB1"} the file must read exactly "start -c port=USB1\nend -c port=USB1\n". This
        // proves a single run that reached its end, failing rows included.
        QCOMPARE(QString::fromUtf8(calls.readAll()), QStringLiteral("start %1\nend %1\n").arg(call));
    }

    // A write to a transmitter in DFU mode: what the tool prints, in order, how it ends, and
    // what the transmitter is told through its control pipe. The lies look like a good write and leave
    // the transmitter on the firmware it had.
    void writes_data()
    {
        // listFirst runs a USB listing before the write, and its output is placed ahead of the
        // write's output. told is what the simulator must send through the transmitter's control
        // pipe.
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("listFirst");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("told");

        // The lines of a good write, which the lying rows also print.
        const QStringList good{"100%", "File download complete", "Start operation achieved successfully"};
        // An empty state writes: the firmware named by the file, 2.4.1, is set with result 0 and
        // the transmitter is plugged in again.
        QTest::newRow("written") << QByteArray() << false << 0 << good
                                 << QByteArray("set firmware 2.4.1\nset result 0\nplug\n");
        // The output reads like a good write, but the transmitter is only plugged back in, still
        // on its old firmware.
        QTest::newRow("exits 0 without writing") << QByteArray("write: no-write\n") << false << 0 << good
                                                 << QByteArray("plug\n");
        // An error line between the good lines, wrapped in terminal colour escapes, while the exit
        // status stays 0.
        QTest::newRow("colour-escaped error")
            << QByteArray("write: colour-error\n") << false << 0
            << QStringList{"100%", "File download complete", "\x1b[31mError: Data mismatch found at address 0x08000000\x1b[0m",
                           "Start operation achieved successfully"}
            << QByteArray("plug\n");
        // The listing runs first and the write then finds no target. Even so, the transmitter is
        // plugged back in.
        QTest::newRow("no target after the listing") << QByteArray("write: no-target\n") << true << 1
                                                     << QStringList{"Error: No STM32 target found!"} << QByteArray("plug\n");
        // A start that fails after a complete download: the transmitter starts all the same.
        const QStringList complete{"100%", "File download complete", "Error: Start operation failed at address 0x08000000"};
        QTest::newRow("start fails after the write") << QByteArray("write: start-fails\n") << false << 1 << complete
                                                     << QByteArray("set firmware 2.4.1\nset result 0\nplug\n");
        QTest::newRow("start fails, nothing written") << QByteArray("write: start-fails-no-write\n") << false << 1
                                                      << complete << QByteArray("plug\n");
        // Progress goes on past an error line to a complete download, which exits 1 yet still sets
        // the firmware.
        QTest::newRow("error in the middle, carried on past")
            << QByteArray("write: error-mid-download\n") << false << 1
            << QStringList{" 50%", "Error: Data mismatch found at address 0x08040000", "100%", "File download complete"}
            << QByteArray("set firmware 2.4.1\nset result 0\nplug\n");
        // A tool that dies of a segmentation fault: after its complete download the transmitter
        // is written and starts; in the middle of it nothing is written.
        QTest::newRow("crashes after the complete download")
            << QByteArray("write: crash\n") << false << -SIGSEGV << QStringList{"100%", "File download complete"}
            << QByteArray("set firmware 2.4.1\nset result 0\nplug\n");
        // A crash before the download completes leaves the pipe empty: not even a plug is sent.
        QTest::newRow("crashes in the middle of the download") << QByteArray("write: crash-mid-download\n") << false
                                                               << -SIGSEGV << QStringList{" 40%"} << QByteArray();
    }

    void writes()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, listFirst);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        TestEnvironment::writeAll(dir.filePath(QStringLiteral("state")), state);
        // The transmitter in DFU mode: the marker names its control pipe, read here.
        const QString pipe = dir.filePath(QStringLiteral("control"));
        // The FIFO is created before anything writes the marker, and only the owner may use it.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Opening the read end non-blocking returns at once even with no writer yet. Keeping it
        // open lets the simulator open the write end later.
        const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        // The marker file's content is the pipe's path.
        TestEnvironment::writeAll(dir.filePath(QStringLiteral("dfu-transmitter")), pipe.toUtf8());
        const QString firmware = dir.filePath(QStringLiteral("2.4.1.hex"));
        // The file name carries the version, 2.4.1, that the told lines expect.
        TestEnvironment::writeAll(firmware, txproto::firmwareHexFile(txproto::Version{2, 4, 1}));

        QString out;
        if (listFirst)
            out += runSim(dir.path(), {QStringLiteral("-l"), QStringLiteral("usb")}).out;
        const Answer answer = runSim(dir.path(), {QStringLiteral("-c"), QStringLiteral("port=USB1"), QStringLiteral("-w"),
                                                  firmware, QStringLiteral("-g")});
        QTEST(answer.exitCode, "exitCode");
        out += answer.out;
        // The lines in the order given.
        const QStringList printed = out.split(u'\n');
        qsizetype at = 0;
        for (const QString& line : lines) {
            // Each expected line must equal a whole printed line and is searched from the index of
            // the previous match, so the lines must come in the given order.
            at = printed.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" not in order in:\n") + out));
        }
        QByteArray told(256, '\0');
        // A single non-blocking read collects everything the finished simulator left in the pipe,
        // up to 256 bytes. If nothing was written, read returns 0 or -1.
        const ssize_t got = ::read(reader, told.data(), size_t(told.size()));
        ::close(reader);
        // A result of 0 or -1 becomes an empty array, as the mid-download crash row expects.
        told.truncate(got > 0 ? got : 0);
        QTEST(told, "told");
    }

    // A stepped write prints its next progress line only when the test lays down a step, and
    // ends as a good write once every line is out.
    void aSteppedWriteMovesOnlyOnEachStep()
    {
        QTemporaryDir dir;
        // The stepped pace makes the simulator wait for a step file before each progress line
        // after the first.
        TestEnvironment::writeAll(dir.filePath(QStringLiteral("state")), "dfu-devices: 1\npace: stepped\n");
        const QString firmware = dir.filePath(QStringLiteral("2.4.1.hex"));
        TestEnvironment::writeAll(firmware, txproto::firmwareHexFile(txproto::Version{2, 4, 1}));
        QProcess sim;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PROGRAMMER_SIM_STATE"), dir.path());
        sim.setProcessEnvironment(env);
        // There is no -g here, so a finished download ends the run.
        sim.start(QStringLiteral(PROGRAMMER_SIM_EXE),
                  {QStringLiteral("-c"), QStringLiteral("port=USB1"), QStringLiteral("-w"), firmware});
        QByteArray out;
        // Collects whatever standard output has arrived so far and checks it for a whole line.
        const auto printed = [&](const QByteArray& line) {
            out += sim.readAllStandardOutput();
            return out.split('\n').contains(line);
        };
        QTRY_VERIFY_WITH_TIMEOUT(printed("  0%"), 10000);
        // 300 ms with no step file must not bring the next line.
        QTest::qWait(300);
        QVERIFY2(!printed(" 10%"), out.constData());
        const QString step = dir.filePath(QStringLiteral("step"));
        // Each step file brings exactly one more progress line, and the simulator deletes the file
        // once it has used it.
        for (const QByteArray line : {" 10%", " 20%"}) {
            TestEnvironment::writeAll(step, "");
            QTRY_VERIFY_WITH_TIMEOUT(printed(line), 10000);
            QVERIFY(!QFile::exists(step));
        }
        QVERIFY(!printed(" 30%"));
        // After two steps, eight more lines remain from 30% to 100%. Each loop waits until its
        // step has been used before laying down the next.
        for (int n = 3; n <= 10; ++n) {
            TestEnvironment::writeAll(step, "");
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(step), 10000);
        }
        // With the last line out, the process exits on its own, normally and with status 0.
        QTRY_COMPARE_WITH_TIMEOUT(sim.state(), QProcess::NotRunning, 10000);
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY2(printed("File download complete"), out.constData());
    }

    // A typo in the state is reported and changes nothing.
    void badStateLinesAreReportedAndIgnored()
    {
        QTemporaryDir dir;
        TestEnvironment::writeAll(dir.filePath(QStringLiteral("state")),
                                  "# a comment\nversoin: 9.9.9\ndfu-devices: many\nfail: sometimes\nversion: two words\n");
        const Answer answer = runSim(dir.path(), {QStringLiteral("-version")});
        QCOMPARE(answer.exitCode, 0);
        // The bad lines leave the defaults in force: version 2.14.0 and exit status 0.
        QCOMPARE(answer.out, QStringLiteral("STM32CubeProgrammer version: 2.14.0 \n"));
        for (const char* expected : {"state line 2: unknown key \"versoin\"", "state line 3: dfu-devices takes 0 to 9",
                                     "state line 4: fail takes no, exit1 or hang", "state line 5: a version is one word"})
            QVERIFY2(answer.err.contains(QLatin1String(expected)), qPrintable(answer.err));
    }
};

// A QCoreApplication gives QProcess and the QTRY macros the event loop they need.
QTEST_GUILESS_MAIN(TestProgrammerSim)
#include "tst_programmer_sim.moc"

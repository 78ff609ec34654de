/*
 * Tests a transmitter simulator that offers a pseudo-terminal behind a usbmodem-named link,
 * answers binary frames on it, and takes text control lines to inject faults, flood, unplug,
 * reboot or change its registers. Most tests build a TxSimFixture, check ok(), open a PortProbe on
 * the link, write a frame and wait for the exact bytes to arrive, using the simulator's signals to
 * see replies, unplugs and plug-ins. txsim::runControlLine returns an empty string when it accepts
 * a line and a message when it refuses one. One test drives TxPseudoTerminal directly to check its
 * count of bytes the host has not read. The last test starts the standalone executable, talks to
 * it through its control FIFO and stops it with SIGTERM.
 */
#include "TxControl.h"
#include "TxPseudoTerminal.h"
#include "TxSimFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray bytes(const char* hex)
{
    // QByteArray::fromHex skips characters that are not hex digits, so the spaces in the literals
    // are ignored.
    return QByteArray::fromHex(hex);
}

// These fixed frames are reused across tests; the first test checks them against the protocol
// code.
const QByteArray identityFrame = bytes("55 01 00 01 8D EB");
const QByteArray identityReply = bytes("55 00 0D 01 00 00 12 67 54 58 34 37 31 31 00 00 11 39");

// Takes its argument by value and complements every byte. This is what the garbage fault is
// expected to send.
QByteArray inverted(QByteArray reply)
{
    for (char& byte : reply)
        byte = char(~quint8(byte));
    return reply;
}

// A hang-up reads as an I/O error (ResourceError) or as the end of the file (ReadError),
// depending on whether the read meets the closing master or the hung-up terminal.
bool hungUp(const PortProbe& port)
{
    return port.error == QSerialPort::ResourceError || port.error == QSerialPort::ReadError;
}

} // namespace

class TestTxSim : public QObject
{
    Q_OBJECT

private slots:
    void theFixedFramesCarryTheirChecks()
    {
        // Ties the hand-written frame literals below to txproto's builder, so a change in one
        // shows here.
        QCOMPARE(txproto::systemFrame(txproto::SystemCommand::TransmitterInfo), identityFrame);
        QCOMPARE(txproto::systemFrame(txproto::SystemCommand::DfuEntry), bytes("55 01 00 3A B5 6C"));
    }

    void thePortIsALinkToAPseudoTerminal()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        const QFileInfo link(tx->linkPath());
        // The link sits in the fixture's serial folder and points at the slave side, which must be
        // a Unix98 pseudo-terminal.
        QCOMPARE(link.absolutePath(), QDir(tx.serialDir()).absolutePath());
        QVERIFY(link.fileName().startsWith(QLatin1String("usbmodem")));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), tx->slavePath());
        QVERIFY(tx->slavePath().startsWith(QLatin1String("/dev/pts/")));
    }

    void answersEachFrame_data()
    {
        // Each row pairs a frame with the complete reply; QTRY_COMPARE needs the received bytes to
        // match exactly, extra bytes included.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("transmitter information") << identityFrame << identityReply;
        QTest::newRow("DFU entry") << bytes("55 01 00 3A B5 6C") << bytes("55 00 00 FF FF");
        QTest::newRow("main version") << bytes("55 10 00 00 00 0A 04 DB BB") << bytes("55 00 04 00 00 00 02 82 A4");
        QTest::newRow("extended version") << bytes("55 10 00 00 00 A2 04 0C 2F") << bytes("55 00 04 01 03 09 00 BC 11");
        QTest::newRow("upgrade result") << bytes("55 10 00 00 04 88 01 44 4A") << bytes("55 00 01 00 F0 E1");
        QTest::newRow("model number")
            << bytes("55 11 08 00 F0 00 04 CF F0") << bytes("55 00 08 08 00 F0 00 00 00 01 2D A6 78");
        QTest::newRow("firmware version")
            << bytes("55 11 08 00 F0 04 04 0B 3C") << bytes("55 00 08 08 00 F0 04 00 02 03 09 44 9D");
        // The identity frame with its last byte raised by one, so its check no longer matches.
        QTest::newRow("bad check") << bytes("55 01 00 01 8D EC") << bytes("55 01 00 FF FF");
        QTest::newRow("unknown command") << bytes("55 7F") << bytes("55 02 00 FF FF");
        QTest::newRow("unknown address") << bytes("55 10 00 00 12 34 04 42 B0") << bytes("55 03 00 FF FF");
        QTest::newRow("count not the register's width") << bytes("55 10 00 00 00 0A 02 1D DB") << bytes("55 04 00 FF FF");
        // The bytes before the frame are passed over, and only the identity reply comes back.
        QTest::newRow("noise before the frame") << bytes("00 FF 13") + identityFrame << identityReply;
    }

    void answersEachFrame()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, reply);
        // Each row gets its own fixture, so no reply from an earlier row reaches this port.
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));
        QVERIFY(port.write(frame));
        QTRY_COMPARE(port.received, reply);
    }

    void gathersAFrameWrittenInPieces()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        QSignalSpy frames(&tx.sim(), &txsim::TxSim::frameReceived);
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));
        tx->setFrameGap(60000);  // the pause below must not count as a line gap
        QVERIFY(port.write(identityFrame.left(2)));
        QTest::qWait(20);  // let the simulator read the first piece on its own
        // No frame is reported after the first two bytes alone.
        QCOMPARE(frames.size(), 0);
        QVERIFY(port.write(identityFrame.mid(2)));
        QTRY_COMPARE(port.received, identityReply);
        // The two pieces make exactly one frame, not two.
        QCOMPARE(frames.size(), 1);
    }

    // Each fault shows on the port; once it is lifted the next answer is whole, so nothing
    // of the faulty answer comes late.
    void faultsShowOnThePort_data()
    {
        // Each row gives the control line that turns the fault on, the line that lifts it, and the
        // identity answer as the fault alters it.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("lift");
        QTest::addColumn<QByteArray>("firstAnswer");
        QTest::newRow("silent") << "silent on" << "silent off" << QByteArray();
        QTest::newRow("garbage") << "garbage on" << "garbage off" << inverted(identityReply);
        QByteArray badCheck = identityReply;
        // Flips bits in the last byte by XOR with 0x5A, which spoils the reply's check.
        badCheck.back() = char(badCheck.back() ^ 0x5A);
        QTest::newRow("bad check") << "badcheck on" << "badcheck off" << badCheck;
        // The short fault sends only the first n bytes; with 0 it sends nothing.
        QTest::newRow("short") << "short 4" << "short off" << identityReply.left(4);
        QTest::newRow("short, nothing") << "short 0" << "short off" << QByteArray();
        // The slow fault keeps the bytes intact but sends them spaced apart.
        QTest::newRow("slow") << "slow 2" << "slow 0" << identityReply;
    }

    void faultsShowOnThePort()
    {
        QFETCH(QString, fault);
        QFETCH(QString, lift);
        QFETCH(QByteArray, firstAnswer);
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        QSignalSpy replied(&tx.sim(), &txsim::TxSim::replied);
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));

        QCOMPARE(txsim::runControlLine(tx.sim(), fault), QString());
        QVERIFY(port.write(identityFrame));
        QTRY_COMPARE(replied.size(), 1);
        // The replied signal's first argument holds the bytes the simulator put on the line for
        // this answer.
        QCOMPARE(replied.at(0).at(0).toByteArray(), firstAnswer);
        QTRY_COMPARE(port.received, firstAnswer);
        // Counts the port's deliveries before the fault is lifted, so only the faulty answer's
        // deliveries are counted.
        const int deliveries = port.deliveries;

        QCOMPARE(txsim::runControlLine(tx.sim(), lift), QString());
        QVERIFY(port.write(identityFrame));
        // Exactly the faulty answer followed by one whole reply. Any leftover of the first answer
        // arriving late would break the match.
        QTRY_COMPARE(port.received, firstAnswer + identityReply);
        if (fault.startsWith(QLatin1String("slow")))
            QVERIFY2(deliveries > 1, "a slow answer comes byte by byte, not in one delivery");
    }

    // A babbling transmitter: bytes counting up without end and without a gap, as fast as the
    // host reads; its answers still come, and once it is told to stop an answer ends the stream.
    void floodsUntilToldToStop()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));
        QCOMPARE(txsim::runControlLine(tx.sim(), QStringLiteral("flood on")), QString());
        // Shift binds tighter than comparison, so this waits for more than 1,048,576 bytes.
        QTRY_VERIFY_WITH_TIMEOUT(port.received.size() > 1 << 20, 20000);
        const QByteArray stream = port.received.left(1 << 20);
        // Each byte must be one more than the one before it, wrapping through quint8: 0xFF must be
        // followed by 0x00.
        for (qsizetype i = 1; i < stream.size(); ++i)
            QVERIFY2(quint8(stream[i]) == quint8(stream[i - 1] + 1), qPrintable(QStringLiteral("gap at byte %1").arg(i)));

        QCOMPARE(txsim::runControlLine(tx.sim(), QStringLiteral("flood off")), QString());
        // The flood has stopped by the time the control line returns.
        QVERIFY(!tx->isFlooding());
        QVERIFY(port.write(identityFrame));
        // Flood bytes may still come first, so only the end of the stream is checked.
        QTRY_VERIFY_WITH_TIMEOUT(port.received.endsWith(identityReply), 20000);
    }

    void unplugsInTheMiddleOfAnAnswer()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        QSignalSpy unplugged(&tx.sim(), &txsim::TxSim::unplugged);
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));
        // Slows the reply byte by byte, so the cut after five bytes falls in the middle of it.
        tx->setByteDelay(2);
        tx->unplugDuringNextReply(5);
        QVERIFY(port.write(identityFrame));
        QTRY_COMPARE(unplugged.size(), 1);
        QTRY_VERIFY(hungUp(port));
        // The host gets exactly the bytes sent before the unplug.
        QCOMPARE(port.received, identityReply.left(5));
        // Both checks are needed: exists() follows the link, so a link left dangling would pass
        // the first check but not the second.
        QVERIFY(!QFileInfo::exists(tx->linkPath()));
        QVERIFY(!QFileInfo(tx->linkPath()).isSymLink());
    }

    // What the port's reader has not taken yet counts from the moment it is written, bytes the
    // kernel is still handing over between the two ends included: the unplug after a cut reply
    // waits for them. The hand-over is seldom done at once, so a few hundred writes show a miss.
    void countsTheHostsUnreadBytesFromTheirWrite()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TxPseudoTerminal terminal;
        QString error;
        QVERIFY2(terminal.open(dir.filePath(QStringLiteral("usbmodemU1")), &error), qPrintable(error));
        // The test takes the host's part by opening the slave side itself, non-blocking and
        // without making it a controlling terminal.
        const int host = ::open(QFile::encodeName(terminal.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(host >= 0);
        char taken[64];
        for (int i = 0; i < 300; ++i) {
            QVERIFY(terminal.write(identityReply));
            // Right after the write the whole reply counts as unread, even before the kernel has
            // handed it to the slave side.
            QCOMPARE(terminal.unreadByHost(), int(identityReply.size()));
            // Drains until read returns 0, or -1 once nothing is left.
            while (::read(host, taken, sizeof taken) > 0) {
            }
            QCOMPARE(terminal.unreadByHost(), 0);
        }
        ::close(host);
    }

    void rebootsUnderTheSameName()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        QSignalSpy unplugged(&tx.sim(), &txsim::TxSim::unplugged);
        QSignalSpy pluggedIn(&tx.sim(), &txsim::TxSim::pluggedIn);
        PortProbe before;
        QVERIFY2(before.open(tx->linkPath()), qPrintable(before.errorText()));

        // The unplug happens inside the control line, before runControlLine returns; the plug-in
        // after the delay comes later.
        QCOMPARE(txsim::runControlLine(tx.sim(), QStringLiteral("reboot 30")), QString());
        QCOMPARE(unplugged.size(), 1);
        QVERIFY(!QFileInfo(tx->linkPath()).isSymLink());
        QTRY_VERIFY(hungUp(before));
        before.close();  // QSerialPort holds its lock on the name until it is closed
        QTRY_COMPARE(pluggedIn.size(), 1);
        // The plug-in signal carries the link's path, the same name as before the reboot.
        QCOMPARE(pluggedIn.at(0).at(0).toString(), tx->linkPath());

        PortProbe after;
        QVERIFY2(after.open(tx->linkPath()), qPrintable(after.errorText()));
        QVERIFY(after.write(identityFrame));
        QTRY_COMPARE(after.received, identityReply);
    }

    // After the DFU entry is answered the transmitter leaves the bus; whoever flashes it
    // sets the new firmware and plugs it in again.
    void leavesForDfuAndComesBackWithNewFirmware()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        QSignalSpy dfu(&tx.sim(), &txsim::TxSim::enteredDfu);
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));
        QVERIFY(port.write(bytes("55 01 00 3A B5 6C")));
        QTRY_COMPARE(dfu.size(), 1);
        // The DFU entry is answered in full before the transmitter leaves, and it is already
        // unplugged when the signal arrives.
        QCOMPARE(port.received, bytes("55 00 00 FF FF"));
        QVERIFY(!tx->isPluggedIn());
        QTRY_VERIFY(hungUp(port));
        port.close();

        QCOMPARE(txsim::runControlLine(tx.sim(), QStringLiteral("set firmware 3.0.1")), QString());
        QCOMPARE(txsim::runControlLine(tx.sim(), QStringLiteral("plug")), QString());
        PortProbe again;
        QVERIFY2(again.open(tx->linkPath()), qPrintable(again.errorText()));
        QVERIFY(again.write(bytes("55 10 00 00 00 0A 04 DB BB")));
        // The same main version request now gets a reply that differs from the answersEachFrame
        // row, because the firmware was changed while unplugged.
        QTRY_COMPARE(again.received, bytes("55 00 04 00 00 00 03 A3 B4"));
    }

    void refusesBadControlLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("unknown") << "explode";
        QTest::newRow("switch without on/off") << "silent maybe";
        QTest::newRow("flood without on/off") << "flood 1";
        QTest::newRow("negative delay") << "slow -5";
        QTest::newRow("reboot without time") << "reboot";
        QTest::newRow("unknown value") << "set colour red";
        QTest::newRow("serial not a number") << "set serial 47x1";
        QTest::newRow("firmware not dotted") << "set firmware 2.3";
        QTest::newRow("firmware part too big") << "set firmware 2.256.0";
        QTest::newRow("name too long") << "set name TX47110000";
        QTest::newRow("result out of range") << "set result 256";
    }

    void refusesBadControlLines()
    {
        QFETCH(QString, line);
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        // Takes a snapshot before the bad line, so that each register can be checked afterwards.
        const txsim::TxRegisters before = tx->registers();
        // A non-empty message means the line was refused.
        QVERIFY(!txsim::runControlLine(tx.sim(), line).isEmpty());
        QCOMPARE(tx->registers().serialNumber, before.serialNumber);
        // Firmware versions are compared through their dotted text.
        QCOMPARE(tx->registers().firmware.dotted(), before.firmware.dotted());
        QCOMPARE(tx->registers().name, before.name);
        QCOMPARE(tx->registers().upgradeResult, before.upgradeResult);
    }

    void theExecutableTakesControlLines()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess sim;
        QByteArray output;
        // Gathers standard output as it arrives, since the test waits for lines that appear at
        // different times.
        connect(&sim, &QProcess::readyReadStandardOutput, this, [&] { output += sim.readAllStandardOutput(); });
        sim.start(QStringLiteral(TX_SIM_EXE), {QStringLiteral("--serial-dir"), dir.path(), QStringLiteral("--serial"),
                                                QStringLiteral("4712"), QStringLiteral("--name"), QStringLiteral("usbmodemA1")});
        const QString link = dir.filePath(QStringLiteral("usbmodemA1"));
        // The startup line names the link, so the port is opened only once it exists.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("tx-sim: plugged in at " + link.toUtf8()), 10000);

        PortProbe port;
        QVERIFY2(port.open(link), qPrintable(port.errorText()));
        QVERIFY(port.write(identityFrame));
        // The expected reply differs from identityReply, the reply the fixture's transmitter gives
        // to the same frame.
        QTRY_COMPARE(port.received, bytes("55 00 0D 01 00 00 12 68 54 58 34 37 31 31 00 00 45 A1"));
        port.close();

        // The executable keeps its control FIFO in the serial folder.
        const QByteArray control = QFile::encodeName(dir.filePath(QStringLiteral("tx-sim.control")));
        // A non-blocking write-only open of a FIFO fails when no process has it open for reading.
        // Success shows the executable is already reading its control FIFO.
        const int pipe = ::open(control.constData(), O_WRONLY | O_NONBLOCK);
        QVERIFY(pipe >= 0);
        // Two lines in one write. The good one is carried out and the bad one is refused, and each
        // is reported on standard output.
        const QByteArray lines = "unplug\nbogus line\n";
        QCOMPARE(::write(pipe, lines.constData(), size_t(lines.size())), ssize_t(lines.size()));
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("tx-sim: cannot bogus line: unknown command"), 10000);
        QVERIFY(output.contains("tx-sim: did unplug\n"));
        QVERIFY(!QFileInfo(link).isSymLink());
        // Plugging in again brings the link back.
        QCOMPARE(::write(pipe, "plug\n", 5), ssize_t(5));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
        ::close(pipe);

        ::kill(pid_t(sim.processId()), SIGTERM);
        QVERIFY(sim.waitForFinished(10000));
        // On SIGTERM the executable exits normally with status 0, removing both the link and the
        // control FIFO.
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(control)));
    }
};

QTEST_GUILESS_MAIN(TestTxSim)
#include "tst_txsim.moc"

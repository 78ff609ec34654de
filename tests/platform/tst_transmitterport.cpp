// The transmitter port on a real pseudo-terminal, and the in-process stand-in the other
// tests use, held to the same behaviour.

#include "FakeTransmitterPort.h"
#include "platform/SerialTransmitterPort.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace {

// Unique on the machine: the serial library locks a port by its name.
QString linkName()
{
    // Both FakeLine and a linked PtyLine carry this name, so portName() and each error description
    // can be checked against it whichever kind of line a row uses.
    return QStringLiteral("tty.usbmodem%1").arg(QCoreApplication::applicationPid());
}

// The other end of the line: what the transmitter sees.
class Line
{
public:
    virtual ~Line() = default;
    virtual TransmitterPort* port() = 0;
    virtual void send(const QByteArray& bytes) = 0;
    // Everything the app wrote so far.
    virtual QByteArray received() = 0;
    virtual void unplug() = 0;
};

// A pseudo-terminal: the app opens the slave, the test holds the master.
class PtyLine : public Line
{
public:
    // If any pseudo-terminal step fails, m_port stays null, ready() answers false and makeLine
    // returns null, which fails the row at its QVERIFY(line) instead of crashing.
    explicit PtyLine(const QString& linkFolder = {})
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        QString location = QString::fromLocal8Bit(::ptsname(m_master));
        if (!linkFolder.isEmpty()) {
            const QString link = linkFolder + u'/' + linkName();
            // The port is given the link's path, so its portName() is linkName() rather than a
            // /dev/pts name; callers remove a stale link first, since QFile::link does not replace
            // an existing one.
            QFile::link(location, link);
            location = link;
        }
        m_port = std::make_unique<SerialTransmitterPort>(location);
    }
    // The port goes first, so the serial device is closed while its other end still exists.
    ~PtyLine() override
    {
        m_port.reset();
        if (m_master >= 0)
            ::close(m_master);
    }
    bool ready() const { return m_port != nullptr; }
    TransmitterPort* port() override { return m_port.get(); }
    void send(const QByteArray& bytes) override { QCOMPARE(::write(m_master, bytes.constData(), bytes.size()), bytes.size()); }
    // Reads until read returns 0 or -1 (nothing waiting, or the slave gone) and keeps what came in
    // m_received, so repeated polls see the growing total: 6 frame bytes, then 256, give 262.
    QByteArray received() override
    {
        char buffer[512];
        ssize_t n;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
            m_received.append(buffer, n);
        return m_received;
    }
    // Closing the master hangs up the slave the port holds; -1 keeps the destructor from closing
    // it a second time and makes later reads fail at once.
    void unplug() override
    {
        ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    std::unique_ptr<SerialTransmitterPort> m_port;
    QByteArray m_received;
};

class FakeLine : public Line
{
public:
    FakeTransmitterPort fake{linkName()};
    TransmitterPort* port() override { return &fake; }
    void send(const QByteArray& bytes) override { fake.push(bytes); }
    // The fake's recorded writes joined into one array, comparable with what PtyLine accumulates.
    QByteArray received() override { return fake.written.join(); }
    void unplug() override { fake.unplug(); }
};

// The values 0 to 255 in ascending order; char(value) keeps each byte, also above 127.
QByteArray everyByteValue()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

} // namespace

class TestTransmitterPort : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // A fake needs no setup; a pseudo-terminal can fail, and then null comes back.
    std::unique_ptr<Line> makeLine(const QString& kind)
    {
        if (kind == QStringLiteral("fake"))
            return std::make_unique<FakeLine>();
        // Through a link, the way the simulator offers its pseudo-terminal.
        QFile::remove(m_dir.filePath(linkName()));
        auto pty = std::make_unique<PtyLine>(m_dir.path());
        if (!pty->ready())
            return nullptr;
        return pty;
    }

    // Shared by the data functions: each test using it runs once on a real pseudo-terminal and
    // once on the fake, with the same checks.
    static void lines()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("serial device on a pseudo-terminal") << QStringLiteral("pty");
        QTest::newRow("in-process stand-in") << QStringLiteral("fake");
    }

private slots:
    void bytesCrossUnchangedBothWays_data() { lines(); }
    void bytesCrossUnchangedBothWays()
    {
        QFETCH(QString, kind);
        auto line = makeLine(kind);
        QVERIFY(line);
        TransmitterPort* port = line->port();
        QCOMPARE(port->portName(), linkName());
        QByteArray arrived;
        connect(port, &TransmitterPort::bytesReceived, port, [&](const QByteArray& bytes) { arrived += bytes; });
        // A write before open() must be refused, not buffered.
        QVERIFY(!port->write("early"));
        QVERIFY(port->open());
        QVERIFY(port->isOpen());

        // A frame, then every byte value: no line discipline may translate, echo or eat any.
        QVERIFY(port->write(QByteArray::fromHex("550100018DEB")));
        QVERIFY(port->write(everyByteValue()));
        const QByteArray expected = QByteArray::fromHex("550100018DEB") + everyByteValue();
        // The pseudo-terminal may deliver in pieces, so the whole 262 bytes are waited for, up to
        // 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(line->received(), expected, 10000);

        line->send(everyByteValue());
        line->send(QByteArray::fromHex("AA0102"));
        // The other way: 256 + 3 = 259 bytes, however many bytesReceived emissions carry them,
        // appended in the order they arrive.
        QTRY_COMPARE_WITH_TIMEOUT(arrived, everyByteValue() + QByteArray::fromHex("AA0102"), 10000);

        port->close();
        QVERIFY(!port->isOpen());
        QVERIFY(!port->write("late"));
        // The refused late write leaves a reason behind.
        QVERIFY(!port->errorString().isEmpty());
    }

    void unplugReportsLostOnceAndCloses_data() { lines(); }
    void unplugReportsLostOnceAndCloses()
    {
        QFETCH(QString, kind);
        auto line = makeLine(kind);
        QVERIFY(line);
        TransmitterPort* port = line->port();
        QList<TransmitterPort::Error> errors;
        // Each emission is kept, so the count shows whether Lost came more than once.
        connect(port, &TransmitterPort::errorOccurred, port,
                [&](TransmitterPort::Error error, const QString& description) {
            errors << error;
            QVERIFY(description.contains(linkName()));
        });
        QVERIFY(port->open());
        line->unplug();
        // Waits until the port has noticed the hang-up and reported it.
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
        QCOMPARE(errors.first(), TransmitterPort::Error::Lost);
        QVERIFY(!port->isOpen());
        // The dead line keeps quiet afterwards instead of reporting again and again.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(errors.size(), 1);
        QVERIFY(!port->write("after"));
    }

    // Kind is kept as an int in the data column and compared as an int.
    void openFailures_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("kind");
        using Kind = TransmitterPort::OpenFailure::Kind;
        QTest::newRow("no such device") << m_dir.filePath(QStringLiteral("ttyACM97")) << int(Kind::Missing);
        QTest::newRow("a plain file") << m_dir.filePath(QStringLiteral("plain.txt")) << int(Kind::Other);
        QTest::newRow("a folder") << m_dir.path() << int(Kind::Other);
    }

    void openFailures()
    {
        QFETCH(QString, location);
        QFETCH(int, kind);
        // Created for every row, so the "a plain file" row meets an existing regular file; the
        // other rows ignore it.
        QFile plain(m_dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        SerialTransmitterPort port(location);
        QList<TransmitterPort::Error> errors;
        connect(&port, &TransmitterPort::errorOccurred, &port,
                [&](TransmitterPort::Error error, const QString&) { errors << error; });
        QVERIFY(!port.open());
        QVERIFY(!port.isOpen());
        QCOMPARE(errors, QList<TransmitterPort::Error>{TransmitterPort::Error::OpenFailed});
        QVERIFY2(port.errorString().contains(location), qPrintable(port.errorString()));
        QVERIFY(!port.write("x"));
        // Missing only for a path with nothing there; an existing file or folder that is no serial
        // device gives Other.
        QCOMPARE(int(port.openFailure().kind), kind);
    }

    // A port that another program holds open is told apart from one the user may not open,
    // and the holder is named: here this test's own process, through the serial library's lock.
    void aHeldPortNamesItsHolder()
    {
        QFile::remove(m_dir.filePath(linkName()));
        PtyLine line(m_dir.path());
        QVERIFY(line.ready());
        QVERIFY(line.port()->open());
        // The same link path as the open port; the serial library's lock refuses the second open
        // as Busy and names this process as the holder.
        SerialTransmitterPort second(m_dir.filePath(linkName()));
        QVERIFY(!second.open());
        const TransmitterPort::OpenFailure failure = second.openFailure();
        QCOMPARE(failure.kind, TransmitterPort::OpenFailure::Kind::Busy);
        QVERIFY(failure.device.startsWith(QLatin1String("/dev/pts/")));
        QVERIFY2(failure.holder.endsWith(QStringLiteral("(pid %1)").arg(QCoreApplication::applicationPid())),
                 qPrintable(failure.holder));
    }

    // A device this user may not read and write. Root may open anything, so this needs a user.
    void aForbiddenPortSaysSo()
    {
        // Root passes permission checks, so the expected refusal could not happen.
        if (::geteuid() == 0)
            QSKIP("root may open every device");
        QFile::remove(m_dir.filePath(linkName()));
        PtyLine line(m_dir.path());
        QVERIFY(line.ready());
        // The link resolved to the /dev/pts device: permissions are taken from the device itself,
        // and the failure reports that device and its group.
        const QString device = QFileInfo(m_dir.filePath(linkName())).canonicalFilePath();
        // No permission bits at all, for owner, group or others.
        QVERIFY(QFile::setPermissions(device, {}));
        SerialTransmitterPort port(m_dir.filePath(linkName()));
        QVERIFY(!port.open());
        QCOMPARE(port.openFailure().kind, TransmitterPort::OpenFailure::Kind::NoPermission);
        QCOMPARE(port.openFailure().device, device);
        QCOMPARE(port.openFailure().group, QFileInfo(device).group());
    }

    void theFakeRecordsOpensAndRefusals()
    {
        // A second open() while open counts no new open; refuseOpen() makes the next open() fail
        // once more with one errorOccurred, and errorString() as "<port name>: <reason>".
        FakeTransmitterPort fake(QStringLiteral("ttyACM0"));
        QVERIFY(fake.open());
        QVERIFY(fake.open());
        QCOMPARE(fake.openCount, 1);
        QVERIFY(fake.dataTerminalReady);
        fake.close();
        fake.refuseOpen(QStringLiteral("busy"));
        QSignalSpy errors(&fake, &TransmitterPort::errorOccurred);
        QVERIFY(!fake.open());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(fake.errorString(), QStringLiteral("ttyACM0: busy"));
    }
};

QTEST_GUILESS_MAIN(TestTransmitterPort)
#include "tst_transmitterport.moc"

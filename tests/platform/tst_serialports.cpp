/*
 * Tests how serial ports are found, filtered and watched. TransmitterPortFilter is built from an
 * optional setting text and decides whether a port's name and USB id mark it as a transmitter.
 * SerialPortList lists the system's ports followed by the links in a folder named by an
 * environment variable. SerialPortMonitor looks again as the app clock advances and posts
 * connected and disconnected notifications through NotificationCenter, which PortNews records.
 * Each test runs on manual time and gets the saved folder variable back in cleanup, so a qputenv
 * in one test does not reach the next.
 */
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialPortList.h"
#include "platform/SerialPortMonitor.h"
#include "platform/SerialPortNotifications.h"
#include "platform/TransmitterPortFilter.h"

#include "TxSimFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

// Keeps the list's order, so a comparison against it checks the order as well as the names.
QStringList names(const SerialPortEntries& ports)
{
    QStringList out;
    for (const auto& port : ports)
        out << port.name;
    return out;
}

// Every port notification posted while it lives, in order: "+name" for a port that came,
// "-name" for one that went.
struct PortNews : QObject
{
    QStringList events;
    QList<Notification> notes;
    // Observes both notifications for as long as the object lives; the sign is captured by value,
    // so each observer keeps its own "+" or "-".
    PortNews()
    {
        auto& center = NotificationCenter::defaultCenter();
        for (const auto& [name, sign] : {std::pair{SerialPortNotifications::portsConnected, QStringLiteral("+")},
                                         std::pair{SerialPortNotifications::portsDisconnected, QStringLiteral("-")}}) {
            center.addObserver(this, name, [this, sign](const Notification& note) {
                // The whole note is kept even when it carries no ports, so a post without ports
                // adds a note but no event.
                notes << note;
                // One note can carry several ports, and each port gives one event in the note's
                // order.
                for (const auto& port : SerialPortMonitor::portsIn(note))
                    events << sign + port.name;
            });
        }
    }
};

// Holds a pseudo-terminal index, so that the next one a simulator opens gets another.
struct HeldTerminal
{
    // posix_openpt gives -1 on failure; the destructor then has nothing to close, and the test
    // checks fd before relying on it.
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
    ~HeldTerminal()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class TestSerialPorts : public QObject
{
    Q_OBJECT
private slots:
    // Manual time lets Clock::advance alone decide when the monitor looks, so the timing checks
    // below are exact.
    void init()
    {
        Clock::useManualTime();
        m_savedDir = qgetenv(SerialPortList::kSerialDirVariable);
    }
    // Puts back the folder variable saved in init, undoing any qputenv made by the test.
    void cleanup()
    {
        Clock::useRealTime();
        qputenv(SerialPortList::kSerialDirVariable, m_savedDir);
    }

    void transmitterPredicate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("vendor"); // -1: the system does not know it
        QTest::addColumn<int>("product");
        QTest::addColumn<QVariant>("setting"); // invalid: not set
        QTest::addColumn<bool>("expected");

        // An invalid QVariant becomes std::nullopt in the test, meaning the setting was never
        // made, which is not the same as an empty string.
        const QVariant unset;
        QTest::newRow("usbmodem link") << "usbmodem4711" << -1 << -1 << unset << true;
        QTest::newRow("usbmodem inside a name") << "tty.usbmodem14101" << -1 << -1 << unset << true;
        QTest::newRow("usbmodem is case-sensitive") << "USBMODEM1" << -1 << -1 << QVariant("any") << false;
        // A usbmodem name is accepted on its name alone, even when its id differs from the
        // narrowed id.
        QTest::newRow("usbmodem needs no id, even narrowed") << "usbmodem1" << 0x1234 << 0x5678 << QVariant("0483:5740") << true;
        QTest::newRow("acm with the default id") << "ttyACM0" << 0x0483 << 0x5740 << unset << true;
        // With no setting, narrowing uses the default id, so ttyACM0 with 2341:0043 is refused
        // while 0483:5740 in the row above is accepted.
        QTest::newRow("acm of another maker, default") << "ttyACM0" << 0x2341 << 0x0043 << unset << false;
        QTest::newRow("acm without an id, default") << "ttyACM3" << -1 << -1 << unset << false;
        // An empty setting and "any" in any letter case both turn narrowing off, so any
        // well-formed ttyACM name passes, even without an id.
        QTest::newRow("acm, narrowing off by empty") << "ttyACM1" << 0x2341 << 0x0043 << QVariant("") << true;
        QTest::newRow("acm, narrowing off by any") << "ttyACM12" << -1 << -1 << QVariant("ANY") << true;
        QTest::newRow("acm, narrowed to its id") << "ttyACM0" << 0x1209 << 0xabcd << QVariant("1209:ABCD") << true;
        QTest::newRow("acm, product differs") << "ttyACM0" << 0x1209 << 0xabce << QVariant("1209:abcd") << false;
        QTest::newRow("acm, only vendor known") << "ttyACM0" << 0x1209 << -1 << QVariant("1209:abcd") << false;
        // "2341" has no product part, so it cannot be read and the default id is used: 2341:0043
        // is refused, while the next row's transmitter id is accepted despite its malformed
        // setting.
        QTest::newRow("acm, unreadable setting narrows to default")
            << "ttyACM0" << 0x2341 << 0x0043 << QVariant("2341") << false;
        QTest::newRow("acm, unreadable setting, transmitter id")
            << "ttyACM0" << 0x0483 << 0x5740 << QVariant("0483:57400") << true;
        // ttyACM needs at least one trailing digit and nothing after the digits.
        QTest::newRow("acm prefix alone") << "ttyACM" << -1 << -1 << QVariant("any") << false;
        QTest::newRow("acm with a tail") << "ttyACM0x" << -1 << -1 << QVariant("any") << false;
        QTest::newRow("usb serial adapter") << "ttyUSB0" << 0x0483 << 0x5740 << QVariant("any") << false;
        QTest::newRow("built-in line") << "ttyS0" << -1 << -1 << QVariant("any") << false;
    }
    void transmitterPredicate()
    {
        QFETCH(QString, name);
        QFETCH(int, vendor);
        QFETCH(int, product);
        QFETCH(QVariant, setting);
        QFETCH(bool, expected);

        // Vendor and product stay std::nullopt for rows given as -1, matching a port whose id the
        // system does not report.
        SerialPortEntry port{name, "/dev/" + name, std::nullopt, std::nullopt, "key"};
        if (vendor >= 0)
            port.vendorId = quint16(vendor);
        if (product >= 0)
            port.productId = quint16(product);
        QString problem;
        const auto filter = TransmitterPortFilter::fromSetting(
            setting.isValid() ? std::optional<QString>(setting.toString()) : std::nullopt, &problem);
        QCOMPARE(filter.matches(port), expected);
        // ttyS0 never matches in these rows, so placing it first checks that matchesAny looks
        // beyond the first entry and gives the port's own result.
        QCOMPARE(filter.matchesAny({SerialPortEntry{"ttyS0", "/dev/ttyS0", {}, {}, "k"}, port}), expected);
    }

    void usbIdSetting_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QString>("usbId"); // empty: no narrowing
        QTest::addColumn<bool>("problem");
        QTest::newRow("not set") << QVariant() << "0483:5740" << false;
        QTest::newRow("lower case") << QVariant("abcd:00ef") << "abcd:00ef" << false;
        QTest::newRow("spaces around") << QVariant(" 1209:0001 ") << "1209:0001" << false;
        QTest::newRow("off") << QVariant("any") << "" << false;
        // Each half must have exactly four hex digits with a colon between them, so "483:5740" is
        // reported as a problem and the default id stays in force.
        QTest::newRow("short") << QVariant("483:5740") << "0483:5740" << true;
        QTest::newRow("not hex") << QVariant("04g3:5740") << "0483:5740" << true;
        QTest::newRow("sign") << QVariant("+483:5740") << "0483:5740" << true;
        QTest::newRow("other separator") << QVariant("0483-5740") << "0483:5740" << true;
        // Together with the size check below, this makes sure an overlong setting does not produce
        // an overlong message.
        QTest::newRow("long text") << QVariant(QString(500, 'x')) << "0483:5740" << true;
    }
    void usbIdSetting()
    {
        QFETCH(QVariant, setting);
        QFETCH(QString, usbId);
        QFETCH(bool, problem);
        QString why;
        const auto filter = TransmitterPortFilter::fromSetting(
            setting.isValid() ? std::optional<QString>(setting.toString()) : std::nullopt, &why);
        QCOMPARE(filter.usbId().has_value(), !usbId.isEmpty());
        if (!usbId.isEmpty())
            QCOMPARE(filter.usbId(), TransmitterPortFilter::parseUsbId(usbId));
        QCOMPARE(!why.isEmpty(), problem);
        QVERIFY(why.size() < 200);
    }

    // Only links to character devices are ports, named after the link, in name order
    // whatever order they were made in.
    void linksInTheSerialFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
        // /dev/null and /dev/zero are character devices, so these three links are the only entries
        // expected back.
        QVERIFY(QFile::link("/dev/null", at("usbmodem9")));
        QVERIFY(QFile::link("/dev/zero", at("ttyACM7")));
        QVERIFY(QFile::link("/dev/null", at("usbmodem10")));
        // Every usbmodem name below is something other than a link to a character device: a
        // dangling link, a link to a plain file, a FIFO and a folder, and linksIn must skip each
        // one.
        QVERIFY(QFile::link(at("gone"), at("usbmodemDangling")));
        QFile plain(at("usbmodemPlainFile"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QFile::link(at("usbmodemPlainFile"), at("usbmodemLinkToFile")));
        QCOMPARE(::mkfifo(QFile::encodeName(at("usbmodemFifo")).constData(), 0600), 0);
        QVERIFY(QDir(dir.path()).mkdir("usbmodemFolder"));

        const SerialPortEntries links = SerialPortList::linksIn(dir.path());
        // Created in the order 9, 7, 10, but listed by plain string order, which puts usbmodem10
        // before usbmodem9.
        QCOMPARE(names(links), QStringList({"ttyACM7", "usbmodem10", "usbmodem9"}));
        // The location is the link's own path, not the /dev node it points to.
        QCOMPARE(links.first().location, at("ttyACM7"));
        QVERIFY(!links.first().vendorId);

        // The whole list: the system's ports first, the folder's after them, the same on
        // every look.
        qputenv(SerialPortList::kSerialDirVariable, QFile::encodeName(dir.path()));
        const SerialPortEntries all = SerialPortList::available();
        // The folder's links come last, so the tail of the whole list equals linksIn's result.
        QCOMPARE(all.mid(all.size() - 3), links);
        QCOMPARE(SerialPortList::available(), all);

        qputenv(SerialPortList::kSerialDirVariable, QFile::encodeName(dir.filePath("missing")));
        // A folder that does not exist adds nothing and reports no error, leaving only the
        // system's ports.
        QCOMPARE(SerialPortList::available(), SerialPortList::systemPorts());
    }

    // A node that comes is seen on the next look while the folder's time is new, and while
    // it may still be shared by a change within the same tick; once the time is settled and
    // unchanged the folder is not listed again.
    void deviceNodesAreListedAgainOnlyAfterAChange_data()
    {
        QTest::addColumn<int>("ageSeconds");  // of the folder's time when the second node comes
        QTest::addColumn<bool>("timeKept");   // the second node leaves the folder's time as it was
        QTest::addColumn<bool>("seen");
        // With the folder time 60 s old, the row with timeKept true resets that time after the
        // second node is added. The stamp then sees no change and ttyACM1 is not listed; with age
        // 0 the time falls within the current tick, so it is listed again.
        QTest::newRow("the time moves on") << 60 << false << true;
        QTest::newRow("settled time, unchanged: not listed") << 60 << true << false;
        QTest::newRow("time within the tick, unchanged") << 0 << true << true;
    }

    void deviceNodesAreListedAgainOnlyAfterAChange()
    {
        QFETCH(int, ageSeconds);
        QFETCH(bool, timeKept);
        QFETCH(bool, seen);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray folder = QFile::encodeName(dir.path());
        // Creates an empty regular file; QFile closes it when the lambda returns.
        const auto add = [&](const char* name) {
            QFile node(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(node.open(QIODevice::WriteOnly));
        };
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Sets both access and modification time to whole seconds, ageSeconds in the past.
        const timespec times[2] = {{now.tv_sec - ageSeconds, 0}, {now.tv_sec - ageSeconds, 0}};
        add("ttyACM0");
        // Set after the first node is added, because adding the node moves the folder's time.
        QCOMPARE(::utimensat(AT_FDCWD, folder.constData(), times, 0), 0);

        DeviceNodeStamp stamp;
        const QString first = stamp.of(dir.path());
        QVERIFY2(first.contains(QLatin1String("ttyACM0=")), qPrintable(first));
        // A second look with nothing changed gives the same stamp.
        QCOMPARE(stamp.of(dir.path()), first);
        add("ttyACM1");
        if (timeKept)
            QCOMPARE(::utimensat(AT_FDCWD, folder.constData(), times, 0), 0);
        QCOMPARE(stamp.of(dir.path()).contains(QLatin1String("ttyACM1=")), seen);
    }

    void plugAndUnplugAreSeenOnTheNextLook()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        qputenv(SerialPortList::kSerialDirVariable, QFile::encodeName(tx.serialDir()));
        // The port's name is the link's file name, as listed from the serial folder.
        const QString port = QFileInfo(tx->linkPath()).fileName();

        SerialPortMonitor monitor;
        PortNews news;
        monitor.start();
        // start() lists the ports at once, so the first link is known before any time passes.
        QVERIFY(monitor.ports().contains(SerialPortList::linksIn(tx.serialDir()).value(0)));

        Clock::advance(5s);
        QCOMPARE(news.events, QStringList()); // a transmitter there from the start is no news

        tx->unplug();
        // The monitor looks once a full second of app time has passed: at 999 ms nothing has been
        // seen, and one more millisecond brings the departure.
        Clock::advance(999ms);
        QCOMPARE(news.events, QStringList());
        Clock::advance(1ms);
        QCOMPARE(news.events, QStringList({"-" + port}));
        // A default-built filter with the default id counts this departure as concerning the
        // transmitter.
        QVERIFY(SerialPortMonitor::concernsTransmitter(news.notes.last(), TransmitterPortFilter()));
        QVERIFY(SerialPortList::linksIn(tx.serialDir()).isEmpty());

        Clock::advance(3s);
        // Once the port is gone, later looks post nothing more.
        QCOMPARE(news.events.size(), 1);

        QVERIFY(tx->plugIn());
        Clock::advance(1s);
        QCOMPARE(news.events, QStringList({"-" + port, "+" + port}));
        QCOMPARE(news.notes.last().name, SerialPortNotifications::portsConnected);
        // A connected note carries the port with its link path as the location.
        QCOMPARE(SerialPortMonitor::portsIn(news.notes.last()).value(0).location, tx->linkPath());

        // Unplugged and plugged in again between two looks: a new device, gone and come.
        news.events.clear();
        tx->unplug();
        // Holding one pseudo-terminal means the next plug-in gets a different one under the same
        // link name, so the monitor has to report a departure and an arrival rather than nothing.
        HeldTerminal held;
        QVERIFY(held.fd >= 0);
        QVERIFY(tx->plugIn());
        Clock::advance(1s);
        QCOMPARE(news.events, QStringList({"-" + port, "+" + port}));

        // Stopped, it looks no more.
        monitor.stop();
        tx->unplug();
        Clock::advance(3s);
        // After stop(), the unplug posts nothing, so the two events from the re-plug are all there
        // is.
        QCOMPARE(news.events.size(), 2);
    }

    // Every port's coming and going is posted; only a transmitter's concerns the link.
    void otherPortsArePostedButConcernNoTransmitter()
    {
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        qputenv(SerialPortList::kSerialDirVariable, QFile::encodeName(tx.serialDir()));
        SerialPortMonitor monitor;
        PortNews news;
        monitor.start();

        // ttyUSB ports never count as transmitters, even when the setting is "any", so this link
        // is a port that is not a transmitter.
        const QString mouse = QDir(tx.serialDir()).filePath("ttyUSB0");
        QVERIFY(QFile::link("/dev/null", mouse));
        Clock::advance(1s);
        QCOMPARE(news.events, QStringList({"+ttyUSB0"}));
        const TransmitterPortFilter filter;
        QVERIFY(!SerialPortMonitor::concernsTransmitter(news.notes.last(), filter));

        // A post without ports (the link's own restart) concerns it.
        NotificationCenter::defaultCenter().post(SerialPortNotifications::portsConnected);
        QVERIFY(SerialPortMonitor::concernsTransmitter(news.notes.last(), filter));

        // Both ports go before the same look, so they arrive in one disconnected note: that makes
        // three notes in all, and the two events follow the note's order.
        QVERIFY(QFile::remove(mouse));
        tx->unplug();
        Clock::advance(1s);
        QCOMPARE(news.notes.size(), 3);
        QCOMPARE(news.events.mid(1), QStringList({"-ttyUSB0", "-" + QFileInfo(tx->linkPath()).fileName()}));
        // Concerns the transmitter because one of the note's ports passes the filter, even though
        // the other does not.
        QVERIFY(SerialPortMonitor::concernsTransmitter(news.notes.last(), filter));
    }

    // The packaged udev rule must open the port of the transmitter the app looks for by
    // default, and keep ModemManager off it.
    void udevRuleFollowsTheDefaultId()
    {
        QFile rules(QStringLiteral(TU_SOURCE_DIR "/packaging/linux/70-tessaline-transmitter.rules"));
        QVERIFY(rules.open(QIODevice::ReadOnly | QIODevice::Text));
        // kDefaultUsbId is "vendor:product", and its halves fill the attribute match below, so the
        // rule and the code cannot drift apart.
        const QStringList id = QString::fromLatin1(TransmitterPortFilter::kDefaultUsbId).split(':');
        const QString match = QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\"").arg(id[0], id[1]);
        bool port = false, dfu = false;
        // Comment lines are skipped. A later matching line overwrites the result, so the last tty
        // rule for the id decides the outcome, and it must both grant uaccess and set the
        // ModemManager ignore flag.
        for (const QString& line : QString::fromUtf8(rules.readAll()).split('\n')) {
            if (line.startsWith('#'))
                continue;
            if (line.startsWith(QLatin1String("SUBSYSTEM==\"tty\"")) && line.contains(match))
                port = line.contains(QLatin1String("TAG+=\"uaccess\"")) && line.contains(QLatin1String("ENV{ID_MM_DEVICE_IGNORE}=\"1\""));
            // This rule is matched against fixed ids written into the test, not against the
            // default id.
            if (line.contains(QLatin1String("ATTR{idVendor}==\"0483\", ATTR{idProduct}==\"df11\"")))
                dfu = line.contains(QLatin1String("TAG+=\"uaccess\""));
        }
        QVERIFY(port);
        QVERIFY(dfu);
    }

    void sharedMonitorIsOne()
    {
        // shared() returns the same object each time.
        QCOMPARE(&SerialPortMonitor::shared(), &SerialPortMonitor::shared());
        // The shared monitor does not watch until something starts it.
        QVERIFY(!SerialPortMonitor::shared().isWatching());
    }

private:
    // The folder variable's value before the test, restored in cleanup.
    QByteArray m_savedDir;
};

QTEST_MAIN(TestSerialPorts)
#include "tst_serialports.moc"

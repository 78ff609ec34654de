#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "platform/Crc16.h"

#include <QtTest>

// The slice each awaited command takes from a gathered reply, and the replies it refuses.

namespace {

QList<int> range(int first, int last)
{
    QList<int> bytes;
    for (int i = first; i <= last; ++i)
        bytes.append(i);
    return bytes;
}

// A reply as the transmitter frames it: three leading bytes, the payload, and the CRC-16 of the
// payload, low byte first.
QList<int> framed(const QList<int>& payload)
{
    QByteArray bytes;
    for (const int value : payload)
        bytes.append(char(value));
    const quint16 check = crc16CcittFalse(bytes);
    return QList<int>{0x55, 0x00, int(payload.size())} + payload + QList<int>{check & 0xFF, check >> 8};
}

// The same reply with one bit of its payload flipped on the line.
QList<int> garbled(QList<int> reply)
{
    reply[3] ^= 0x10;
    return reply;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QList<int>>)

class TestReplyRows : public QObject
{
    Q_OBJECT

private slots:
    void slices_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("reply");
        QTest::addColumn<std::optional<QList<int>>>("handed");
        using namespace ReplyRows;
        const std::optional<QList<int>> dropped;
        const QList<int> payload15 = range(100, 114);
        QTest::newRow("info: the last 13 of 15") << kTransmitterInfo << framed(payload15) << std::optional(payload15.mid(2));
        QTest::newRow("info: all of 5") << kTransmitterInfo << framed(range(1, 5)) << std::optional(range(1, 5));
        QTest::newRow("info: an earlier reply in front")
            << kTransmitterInfo << framed(range(50, 62)) + framed(range(1, 13)) << std::optional(range(1, 13));
        QTest::newRow("info: empty payload") << kTransmitterInfo << framed({}) << dropped;
        QTest::newRow("info: bad check") << kTransmitterInfo << garbled(framed(range(1, 13))) << dropped;
        const QList<int> version = framed({0, 0, 0, 2});
        QTest::newRow("000A: payload and check") << kMainVersion << version << std::optional(version.mid(3));
        QTest::newRow("000A: bad check") << kMainVersion << garbled(version) << dropped;
        QTest::newRow("000A: 4 bytes") << kMainVersion << version.mid(0, 4) << dropped;
        QTest::newRow("00A2: payload and check") << kExtVersion << framed({1, 3, 9, 0}) << std::optional(framed({1, 3, 9, 0}).mid(3));
        QTest::newRow("00A2: bad check") << kExtVersion << garbled(framed({1, 3, 9, 0})) << dropped;
        QTest::newRow("apfv: 3 bytes") << kAlgorithmParameterFormatVersion << QList<int>{0x55, 0, 0} << dropped;
        QTest::newRow("hash") << kHashVerification << framed({0xAB, 0xCD}) << std::optional(QList<int>{0xAB, 0xCD});
        QTest::newRow("hash: bad check") << kHashVerification << garbled(framed({0xAB, 0xCD})) << dropped;
        const QList<int> flash = framed({8, 0, 0xF0, 0, 0, 0, 1, 0x2D});
        QTest::newRow("model number") << kModelNumber << flash << std::optional(flash.mid(3, 8));
        QTest::newRow("model number: bytes in front") << kModelNumber << QList<int>{7, 7} + flash << std::optional(flash.mid(3, 8));
        QTest::newRow("model number: bad check") << kModelNumber << garbled(flash) << dropped;
        QTest::newRow("firmware version: error status") << kFirmwareVersion << framed({}) << std::optional(QList<int>{0x55, 0, 0});
        QTest::newRow("0488") << kUpgradeResult << framed({0}) << std::optional(QList<int>{0});
        QTest::newRow("0488: bad check") << kUpgradeResult << garbled(framed({0})) << dropped;
        QTest::newRow("0488: empty payload") << kUpgradeResult << framed({}) << dropped;
        QTest::newRow("unlock") << kUnlock << framed({1}) << std::optional(QList<int>());
        QTest::newRow("unlock: bad check") << kUnlock << garbled(framed({1})) << dropped;
        QTest::newRow("DFU entry") << kGoToDfuMode << framed({}) << std::optional(QList<int>());
        QTest::newRow("DFU entry: bad check") << kGoToDfuMode << QList<int>{0x55, 0, 0, 0xFF, 0xFE} << dropped;
        QTest::newRow("DFU entry: 4 bytes") << kGoToDfuMode << QList<int>{0x55, 0, 0, 0xFF} << dropped;
    }

    // The slice each awaited command takes from a whole reply; a reply whose check bytes are
    // not the CRC of its payload, or too short to carry them, gives nothing.
    void slices()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, reply);
        QTEST(ReplyRows::handedBytes(command, reply), "handed");
        QFETCH(std::optional<QList<int>>, handed);
        QCOMPARE(ReplyRows::whyNotHanded(command, reply).isEmpty(), handed.has_value());
    }

    void quietTimes()
    {
        QCOMPARE(ReplyRows::quietSeconds(ReplyRows::kMainVersion), 1.0);
        QCOMPARE(ReplyRows::quietSeconds(ReplyRows::kHashVerification), 2.0);
        QCOMPARE(ReplyRows::quietSeconds(ReplyRows::kExtVersion), 0.1);
        QVERIFY(ReplyRows::isKnown(ReplyRows::kUpgradeResult));
        QVERIFY(!ReplyRows::isKnown(QString()));
        QVERIFY(!ReplyRows::isKnown(QStringLiteral("000a")));
    }
};

QTEST_GUILESS_MAIN(TestReplyRows)
#include "tst_reply_rows.moc"

/*
 * Tests ReplyRows::take, which gets a command name, the reply buffer and how many of its bytes
 * arrived after the frame. It returns the two byte lists the command hands on, or an empty
 * optional while its reply is not complete yet. rows_data builds framed and garbled replies with
 * the helpers above, and rows checks each one. quietTimes checks each command's quiet time and
 * which names isKnown accepts.
 */
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "platform/Crc16.h"

#include <QtTest>

// What each awaited command takes from the reply buffer, what it leaves there, and the
// buffers that do not yet hold its reply.

namespace {

// Both ends are included, so range(100, 114) gives 15 values; it gives an empty list when first is
// greater than last.
QList<int> range(int first, int last)
{
    QList<int> bytes;
    for (int i = first; i <= last; ++i)
        bytes.append(i);
    return bytes;
}

// A reply as the simulated transmitter frames it: three leading bytes, the payload, and the
// CRC-16 of the payload, low byte first.
QList<int> framed(const QList<int>& payload)
{
    QByteArray bytes;
    for (const int value : payload)
        bytes.append(char(value));
    // The CRC covers only the payload, not the three leading bytes.
    const quint16 check = crc16CcittFalse(bytes);
    // For example, framed({0, 0, 0, 2}) is 0x55, 0x00, 4, the four payload bytes and the two check
    // bytes, so 9 bytes in all.
    return QList<int>{0x55, 0x00, int(payload.size())} + payload + QList<int>{check & 0xFF, check >> 8};
}

// The same reply with its check bytes garbled on the line.
QList<int> garbledCheck(QList<int> reply)
{
    // Both check bytes are flipped, so the garbled reply differs from the framed one in its low
    // and its high check byte.
    reply.last() ^= 0x5A;
    reply[reply.size() - 2] ^= 0x01;
    return reply;
}

using ReplyRows::Taken;

} // namespace

// Declaring the metatype lets the optional be a data column that QTEST can compare.
Q_DECLARE_METATYPE(std::optional<ReplyRows::Taken>)

class TestReplyRows : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("buffer");
        QTest::addColumn<int>("ownBytes");  // of the buffer's bytes, how many came after the frame
        QTest::addColumn<std::optional<Taken>>("taken");
        using namespace ReplyRows;
        // A default optional holds no value, which is what take must return while a reply is still
        // incomplete.
        const std::optional<Taken> waits;
        const QList<int> none;

        // The cases the upgrade's steps are built on.
        QTest::newRow("DFU entry: the hash step's two bytes and a 1-byte answer")
            << kGoToDfuMode << QList<int>{0xAB, 0xCD, 0x00} << 1 << std::optional(Taken{none, {0xAB, 0xCD, 0x00}});
        // A 5-byte unlock answer followed by a 4-byte hash answer; 0x12 and 0x34 sit at positions
        // 5 and 6.
        const QList<int> unlockAndHash = QList<int>{0x55, 0, 0, 0xFF, 0xFF} + QList<int>{0x12, 0x34, 0x9A, 0xBC};
        QTest::newRow("hash: 5-byte unlock answer and 4-byte hash answer gives positions 5 and 6")
            << kHashVerification << unlockAndHash << 4 << std::optional(Taken{{0x12, 0x34}, {0x12, 0x34}});
        QTest::newRow("model number: a 3-byte answer gives position 0")
            << kModelNumber << QList<int>{0x2D, 0x11, 0x22} << 3 << std::optional(Taken{{0x2D}, none});

        // Positions as the rows give them.
        const QList<int> payload15 = range(100, 114);
        // The 20-byte frame is 3 + 15 + 2 bytes; payload15.mid(2) is 102 to 114, which are buffer
        // positions 5 to 17.
        QTest::newRow("info: the last 13 before the last two") << kTransmitterInfo << framed(payload15) << 20
                                                               << std::optional(Taken{payload15.mid(2), none});
        QTest::newRow("info: 3 bytes hand on nothing") << kTransmitterInfo << QList<int>{0x55, 0, 0} << 3
                                                       << std::optional(Taken{none, none});
        const QList<int> version = framed({0, 0, 0, 2});
        // version.mid(3) is the four payload bytes followed by the two check bytes.
        QTest::newRow("000A: the check bytes stay in") << kMainVersion << version << 9
                                                       << std::optional(Taken{version.mid(3), none});
        QTest::newRow("00A2: from position 3 to the end") << kExtVersion << framed({1, 3, 9, 0}) << 9
                                                          << std::optional(Taken{framed({1, 3, 9, 0}).mid(3), none});
        const QList<int> flash = framed({8, 0, 0xF0, 0, 0, 0, 1, 0x2D});
        // flash is 3 + 8 + 2 = 13 bytes, and mid(3, 8) is exactly its payload.
        QTest::newRow("model number: 8 bytes before the last two") << kModelNumber << flash << 13
                                                                   << std::optional(Taken{flash.mid(3, 8), none});
        QTest::newRow("firmware version: 12 bytes give positions 2 to 9")
            << kFirmwareVersion << range(0, 11) << 12 << std::optional(Taken{range(2, 9), none});
        QTest::newRow("firmware version: 5 bytes give positions 0 to 2")
            << kFirmwareVersion << range(0, 4) << 5 << std::optional(Taken{range(0, 2), none});
        QTest::newRow("unlock: stays whole") << kUnlock << framed({1}) << 6 << std::optional(Taken{none, framed({1})});
        QTest::newRow("hash: 3 bytes give positions 0 and 1") << kHashVerification << QList<int>{7, 8, 9} << 3
                                                              << std::optional(Taken{{7, 8}, {7, 8}});
        // framed({0}) is 0x55, 0, 1, 0 and the two check bytes, so the one byte between header and
        // check is 0.
        QTest::newRow("0488: the byte between") << kUpgradeResult << framed({0}) << 6 << std::optional(Taken{{0}, none});

        // No check byte is verified: the cloud judges what it is handed.
        QTest::newRow("info: garbled check") << kTransmitterInfo << garbledCheck(framed(range(1, 13))) << 18
                                             << std::optional(Taken{range(1, 13), none});
        QTest::newRow("000A: garbled check") << kMainVersion << garbledCheck(version) << 9
                                             << std::optional(Taken{garbledCheck(version).mid(3), none});
        QTest::newRow("model number: garbled check") << kModelNumber << garbledCheck(flash) << 13
                                                     << std::optional(Taken{flash.mid(3, 8), none});
        // The check bytes 0xFF, 0xFF do not match the CRC, yet the payload byte is still taken.
        QTest::newRow("0488: check of nothing") << kUpgradeResult << QList<int>{0x55, 0, 1, 0, 0xFF, 0xFF} << 6
                                                << std::optional(Taken{{0}, none});

        // Not yet a reply.
        QTest::newRow("2 bytes") << kTransmitterInfo << QList<int>{0x55, 0} << 2 << waits;
        // Bytes are in the buffer, but with none counted after the frame the command keeps
        // waiting.
        QTest::newRow("DFU entry: nothing since the frame") << kGoToDfuMode << QList<int>{1, 2, 3} << 0 << waits;
        QTest::newRow("unlock: nothing since the frame") << kUnlock << framed({}) << 0 << waits;
        QTest::newRow("hash: only the unlock answer") << kHashVerification << framed({1}) << 0 << waits;
        // The first 7 bytes already hold positions 5 and 6, yet with only 2 bytes since the frame
        // the command still waits.
        QTest::newRow("hash: its two bytes not in yet") << kHashVerification << unlockAndHash.mid(0, 7) << 2 << waits;
        // framed({}) is only the three leading bytes and the two check bytes.
        QTest::newRow("0488: no byte between") << kUpgradeResult << framed({}) << 5 << waits;
        // The lowercase name is not a known command, so take returns nothing.
        QTest::newRow("unknown command") << QStringLiteral("000a") << framed({1}) << 6 << waits;
    }

    void rows()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, buffer);
        QFETCH(int, ownBytes);
        QTEST(ReplyRows::take(command, buffer, ownBytes), "taken");
    }

    void quietTimes()
    {
        QCOMPARE(ReplyRows::quietSeconds(ReplyRows::kMainVersion), 1.0);
        QCOMPARE(ReplyRows::quietSeconds(ReplyRows::kHashVerification), 2.0);
        QCOMPARE(ReplyRows::quietSeconds(ReplyRows::kExtVersion), 0.1);
        QCOMPARE(ReplyRows::quietSeconds(ReplyRows::kGoToDfuMode), 0.1);
        QVERIFY(ReplyRows::isKnown(ReplyRows::kUpgradeResult));
        QVERIFY(!ReplyRows::isKnown(QString()));
        QVERIFY(!ReplyRows::isKnown(QStringLiteral("000a")));
    }
};

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestReplyRows)
#include "tst_reply_rows.moc"

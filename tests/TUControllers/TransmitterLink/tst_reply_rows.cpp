#include "TUControllers/TransmitterLink/ReplyRows.h"

#include <QtTest>

// The slice each awaited command takes from a gathered reply, and the replies too short for it.

namespace {

QList<int> counting(int n)
{
    QList<int> bytes;
    for (int i = 0; i < n; ++i)
        bytes.append(i);
    return bytes;
}

QList<int> range(int first, int last)
{
    QList<int> bytes;
    for (int i = first; i <= last; ++i)
        bytes.append(i);
    return bytes;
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
        QTest::newRow("info 20") << kTransmitterInfo << counting(20) << std::optional(range(5, 17));
        QTest::newRow("info 10") << kTransmitterInfo << counting(10) << std::optional(range(3, 7));
        QTest::newRow("info 6") << kTransmitterInfo << counting(6) << std::optional(range(3, 3));
        QTest::newRow("info 5 short") << kTransmitterInfo << counting(5) << dropped;
        QTest::newRow("000A 9") << kMainVersion << counting(9) << std::optional(range(3, 8));
        QTest::newRow("000A 3 short") << kMainVersion << counting(3) << dropped;
        QTest::newRow("00A2 9") << kExtVersion << counting(9) << std::optional(range(3, 8));
        QTest::newRow("00A2 4") << kExtVersion << counting(4) << std::optional(range(3, 3));
        QTest::newRow("apfv 3 short") << kAlgorithmParameterFormatVersion << counting(3) << dropped;
        QTest::newRow("hash 4 of 8") << kHashVerification << counting(8) << std::optional(range(4, 5));
        QTest::newRow("hash 3") << kHashVerification << counting(3) << std::optional(range(0, 1));
        QTest::newRow("model 15") << kModelNumber << counting(15) << std::optional(range(5, 12));
        QTest::newRow("model 5") << kModelNumber << counting(5) << std::optional(range(0, 2));
        QTest::newRow("firmware 3") << kFirmwareVersion << counting(3) << std::optional(range(0, 0));
        QTest::newRow("0488 7") << kUpgradeResult << counting(7) << std::optional(range(3, 4));
        QTest::newRow("0488 5 short") << kUpgradeResult << counting(5) << dropped;
        QTest::newRow("unlock") << kUnlock << counting(3) << std::optional(QList<int>());
        QTest::newRow("dfu") << kGoToDfuMode << counting(4) << std::optional(QList<int>());
        QTest::newRow("any 2") << kUnlock << counting(2) << dropped;
    }

    void slices()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, reply);
        QTEST(ReplyRows::handedBytes(command, reply), "handed");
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

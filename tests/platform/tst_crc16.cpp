/*
 * Checks crc16CcittFalse against the standard check string and an empty input, and that
 * dfuCommands holds exactly one frame with fixed bytes.
 */
#include "TUAppdelegate/Globals.h"
#include "platform/Crc16.h"

#include <QtTest>

class TestCrc16 : public QObject
{
    Q_OBJECT
private slots:
    void checkValue()
    {
        QCOMPARE(crc16CcittFalse("123456789"), quint16(0x29B1));
        QCOMPARE(crc16CcittFalse(""), quint16(0xFFFF));
    }

    void dfuEntryFrame()
    {
        QCOMPARE(dfuCommands.size(), 1);
        QCOMPARE(dfuCommands.first(), QByteArray::fromHex("5501003ab56c"));
    }
};

QTEST_GUILESS_MAIN(TestCrc16)
#include "tst_crc16.moc"

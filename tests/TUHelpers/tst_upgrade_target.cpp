#include "TUAppdelegate/Globals.h"
#include "TUHelpers/UpgradeTarget.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::optional<QString>)

// The one judgement of whether the transmitter read last is what a run set out to make of it,
// which the run's end and the progress screen's final view both take: the serial the run set
// out with and the version it set out to bring, each known and equal to what was read.
class TestUpgradeTarget : public QObject
{
    Q_OBJECT

private slots:
    void judgement_data()
    {
        QTest::addColumn<OptString>("serialAtStart");
        QTest::addColumn<OptString>("target");
        QTest::addColumn<OptString>("serialRead");
        QTest::addColumn<OptString>("versionRead");
        QTest::addColumn<bool>("reached");
        const OptString none;
        const OptString empty = QString();
        const OptString serial = QStringLiteral("4711");
        const OptString target = QStringLiteral("2.4.1");
        QTest::newRow("the transmitter on the target") << serial << target << serial << target << true;
        QTest::newRow("on its old firmware") << serial << target << serial << OptString(QStringLiteral("2.3.9")) << false;
        QTest::newRow("another transmitter") << serial << target << OptString(QStringLiteral("4712")) << target << false;
        QTest::newRow("nothing read") << serial << target << none << none << false;
        // A run that does not know what it set out to do has reached nothing, whatever is read.
        QTest::newRow("no serial at the start, none read") << none << target << none << target << false;
        QTest::newRow("no target, no version read") << serial << none << serial << none << false;
        QTest::newRow("empty serial, read empty") << empty << target << empty << target << false;
        QTest::newRow("empty target, read empty") << serial << empty << serial << empty << false;
    }

    void judgement()
    {
        QFETCH(OptString, serialAtStart);
        QFETCH(OptString, target);
        QFETCH(OptString, serialRead);
        QFETCH(OptString, versionRead);
        QFETCH(bool, reached);
        originalTxNo = serialAtStart;
        targetFirmwareVersion = target;
        g_deviceIDFromTx = serialRead;
        g_fullVersionFromTx = versionRead;
        QCOMPARE(UpgradeTarget::reachedByTransmitterRead(), reached);
    }
};

QTEST_MAIN(TestUpgradeTarget)
#include "tst_upgrade_target.moc"

#include "RoadSteps.h"

#include <QtTest>

// The whole road through the real executable against transmitters that answer in the shorter
// forms a transmitter may use: each is identified, unlocked, flashed and read back, and the
// user sees "Upgrade Complete".

class TestRoadReplyForms : public QObject
{
    Q_OBJECT

private slots:
    void upgradeCompletes_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::newRow("DFU entry answered with one byte") << QByteArray("dfu-1");
        QTest::newRow("unlock of 5 bytes, hash answer of 4") << QByteArray("hash-4");
        QTest::newRow("flash registers answered with 3 bytes") << QByteArray("register-3");
        QTest::newRow("check bytes that are the CRC of nothing") << QByteArray("check-of-nothing");
    }

    void upgradeCompletes()
    {
        QFETCH(QByteArray, form);
        AppUnderTest app;
        QVERIFY2(app.start(false, {QStringLiteral("--upgrade-case"), QStringLiteral("quiz-passed")}), qPrintable(app.error()));
        QVERIFY(app.txControl("form " + form));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(road::signIn(app));
        ROAD_STEP(road::openUpgradeStart(app));
        QVERIFY(app.clickText("Start Transmitter Upgrade"));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Upgrade Complete"); }, 900000, 200, 25),
                 qPrintable(road::shortTexts(app) + "\n" + app.appOutput().right(3000)));
        QVERIFY(app.advanceUntil([&] { return app.showsText("2.4.1") && !app.showsText("2.3.9"); }, 60000));
        QVERIFY(app.cloudRequests().contains("POST /api/ReadSingleByteSerialFlashRegisterResponse"));
    }
};

QTEST_MAIN(TestRoadReplyForms)
#include "tst_road_reply_forms.moc"

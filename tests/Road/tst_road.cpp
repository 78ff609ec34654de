#include "AppUnderTest.h"

#include <QtTest>

// The whole road through the real executable, with the simulators as real processes and
// the app's time moved by the test.
class TestRoad : public QObject
{
    Q_OBJECT

private slots:
    void appComesUpAgainstTheSimulators()
    {
        AppUnderTest app;
        QVERIFY2(app.start(), qPrintable(app.error()));
        QVERIFY(app.advanceUntil([&] { return app.cloudRequests().size() >= 2; }, 5000));
        QVERIFY(app.visibleTexts().contains(QStringLiteral("Version 1.0.0")));
        QVERIFY(app.grab(app.environment().root() + "/first.png"));
        QVERIFY(QImage(app.environment().root() + "/first.png").width() > 100);

        // A process killed outright comes back on the same home folder.
        QVERIFY2(app.restartApp(), qPrintable(app.error()));
        QVERIFY(app.advanceUntil([&] { return app.visibleTexts().contains(QStringLiteral("Version 1.0.0")); }, 5000));
    }
};

QTEST_MAIN(TestRoad)
#include "tst_road.moc"

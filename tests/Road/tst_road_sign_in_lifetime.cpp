#include "RoadFailureSteps.h"

#include <QtTest>

// A token service that grants its sign-ins five minutes, as many do, stating it as text, met by
// the real executable. A start finds the sign-in over once those minutes have passed: it starts
// nothing, and leaves the Upgrade page and the sidebar as they were. Signed in again, as the
// sheet asks, the run starts, on whatever is left of the new sign-in.
using namespace failing;

namespace {

const QString kSignInOver = QStringLiteral(
    "Your sign-in to the Tessaline cloud service has expired, so the upgrade was not started and your transmitter "
    "was not changed. Please log out, sign in again and start the upgrade. (M-7000040)");

} // namespace

class TestRoadSignInLifetime : public QObject
{
    Q_OBJECT

private slots:
    void aShortSignInStillUpgrades()
    {
        AppUnderTest app;
        ROAD_STEP(road::signedInAtUpgradeStart(app, {QStringLiteral("--token-lifetime"), QStringLiteral("\"300\"")}));
        QVERIFY(app.showsText("2.3.9"));
        (void)app.advanceUntil([] { return false; }, 300000, 1000);
        QVERIFY(app.showsText(kStart));

        QStringList looks;
        QVERIFY(app.clickText(kStart));
        QVERIFY2(app.advanceUntil([&] {
            looks << shortTexts(app);
            return app.showsText(kSignInOver);
        }, 10000), qPrintable(shortTexts(app)));
        // The sheet stands over the Upgrade page; the sidebar still shows the transmitter's version.
        QVERIFY(app.showsText("Check for Upgrades"));
        QVERIFY(app.showsText("2.3.9"));
        for (const QString& look : std::as_const(looks))
            for (const char* word : {"upgrading...", "Upgrade Failed", "Upgrading your transmitter"})
                QVERIFY2(!look.contains(QLatin1String(word)), qPrintable(look));
        ROAD_STEP(road::windowCheck(app, QStringLiteral("a start on a sign-in that is over")));
        QVERIFY(!cloudWasAsked(app, "GET /fw/2.4.1.hex"));
        QVERIFY(app.clickText("Close"));
        QVERIFY(app.advance(500));
        QVERIFY(!app.showsText(kSignInOver));

        // As the sheet says: log out, sign in again, start.
        QVERIFY(app.click("buttonLogout"));
        QVERIFY(app.advanceUntil([&] { return app.state("firstButton").value("text").toString() == "Log out"; }, 5000));
        QVERIFY(app.click("firstButton"));
        ROAD_STEP(road::signIn(app));
        ROAD_STEP(road::openUpgradeStart(app));
        QVERIFY(app.clickText(kStart));
        QVERIFY2(runUntil(app, [&] { return cloudWasAsked(app, "POST /api/GetCmdBytesToUnlockTx"); }),
                 qPrintable(shortTexts(app)));
        QVERIFY(!app.showsText(kSignInOver));
        QCOMPARE(app.cloudRequests().count("GET /fw/2.4.1.hex"), 1);
    }
};

QTEST_MAIN(TestRoadSignInLifetime)
#include "tst_road_sign_in_lifetime.moc"

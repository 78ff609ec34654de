#include "RoadFailureSteps.h"

#include <QtTest>

// A sign-in that fails, met by the real executable against a cloud that is gone, silent or
// failing: the user is always told, and keeps what was typed.
using namespace failing;

class TestRoadSignInFailures : public QObject
{
    Q_OBJECT

private slots:
    // A sign-in that gets no token and no refusal says so: the cloud gone, the token service
    // silent past the sign-in's limit, answering 500, or forbidding the account. The form shows the sign-in under way,
    // then the message, and comes back usable with what was typed; nobody is signed in. Once
    // the cloud answers again the same form, untouched, signs in.
    void signInFailsAloud_data()
    {
        QTest::addColumn<QStringList>("cloudOptions");
        QTest::addColumn<bool>("cloudDown");
        QTest::addColumn<QString>("message");
        const QString unreachable = QStringLiteral(
            "We could not reach the Tessaline cloud service. Please check your internet connection and try again. "
            "(M-5000012)");
        QTest::newRow("cloud down") << QStringList() << true << unreachable;
        QTest::newRow("no answer within the limit")
            << QStringList{QStringLiteral("--control"), QStringLiteral("POST /connect/token silent")} << false
            << unreachable;
        // The cloud's own error, and a refusal of the account, are said by the party, never as
        // a bare status.
        QTest::newRow("server error")
            << QStringList{QStringLiteral("--control"), QStringLiteral("POST /connect/token 500")} << false
            << QStringLiteral("The Tessaline cloud service answered with an error and could not complete the request. "
                              "Please try again later. (M-7000029)");
        QTest::newRow("the account forbidden")
            << QStringList{QStringLiteral("--control"), QStringLiteral("POST /connect/token 403")} << false
            << QStringLiteral("The Tessaline cloud service refused this account, so you could not be signed in. "
                              "Please contact Customer Care. (M-7000051)");
    }

    void signInFailsAloud()
    {
        QFETCH(QStringList, cloudOptions);
        QFETCH(bool, cloudDown);
        QFETCH(QString, message);
        AppUnderTest app;
        QVERIFY2(app.start(false, cloudOptions), qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        QVERIFY(app.advanceUntil([&] { return visible(app, "btSignIn"); }, 60000));
        if (cloudDown)
            app.stopCloud();

        ROAD_STEP(road::sendSignIn(app));
        QVERIFY(app.showsText(QStringLiteral("Signing in\u2026")));
        QVERIFY(!app.state("btSignIn").value("enabled").toBool());
        QVERIFY2(app.advanceUntil([&] { return app.showsText(message); }, 70000, 500), qPrintable(shortTexts(app)));
        ROAD_STEP(road::windowCheck(app, "sign-in failed"));
        QVERIFY(app.clickText("Close"));
        QVERIFY(app.advance(100));
        QVERIFY(!app.showsText(message));
        QVERIFY(!app.showsText(QStringLiteral("Signing in\u2026")));
        const QJsonObject signInButton = app.state("btSignIn");
        QVERIFY(signInButton.value("visible").toBool() && signInButton.value("enabled").toBool());
        QCOMPARE(app.state("tfEmailNew").value("text").toString(), road::kEmail);
        QCOMPARE(app.state("tfPasswordSecure").value("text").toString(), road::kPassword);
        QVERIFY(!transmitterShown(app));
        QVERIFY(!app.appOutput().contains(road::kPassword.toUtf8()));
        if (!cloudDown)
            return;

        QVERIFY(!cloudWasAsked(app, "POST /connect/token"));
        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        QVERIFY(app.click("btSignIn"));
        QVERIFY2(app.advanceUntil([&] { return transmitterShown(app); }, 120000), qPrintable(shortTexts(app)));
        QCOMPARE(app.cloudRequests().count("POST /connect/token"), 1);
    }
};

QTEST_MAIN(TestRoadSignInFailures)
#include "tst_road_sign_in_failures.moc"

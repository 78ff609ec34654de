#include "RoadSteps.h"

#include <QtTest>

#include <algorithm>

// Signing in and out, over and over, in one session of the real executable: whatever a sign-in
// builds (the home screen and what it draws, the session's records, its requests) goes with its
// sign-out, so the memory the app holds stays flat once the first sign-ins have filled what is
// filled once (fonts, styles, the images of the window).
namespace {

// The first sign-ins fill what the app fills once; the memory is looked at after each of those
// that follow.
constexpr int kWarmUpCycles = 4;
constexpr int kMeasuredCycles = 8;
// A look may catch what is only passing through (a connection's read buffer, a log line on
// its way): the least of three looks in a row is the memory a state keeps. The first three
// looks are compared with the last three, kMeasuredCycles - kLooksCompared cycles apart.
constexpr int kLooksCompared = 3;
// What a cycle may seem to keep: the least of three looks still moves by a few KiB. A home
// screen's pictures left behind were some 40 KiB a cycle.
constexpr qint64 kBytesPerCycleAllowed = 12 * 1024;

// The app quiet at the sign-in form: nothing in flight, nothing running, so that two looks at
// its memory see the same state.
void quietAtSignInForm(AppUnderTest& app)
{
    QVERIFY2(app.advanceUntil(
                 [&] {
                     const QJsonObject moved = app.request({{"op", "advance"}, {"ms", 0}});
                     return road::visible(app, "btSignIn") && app.state("btSignIn").value("enabled").toBool()
                            && moved.value("requests").toInt(-1) == 0 && moved.value("processes").toInt(-1) == 0;
                 },
                 60000),
             qPrintable(road::shortTexts(app)));
}

// One sign-in to the identified transmitter and the home screen's "Log out", answered.
void signInAndOut(AppUnderTest& app)
{
    ROAD_STEP(road::signIn(app));
    QVERIFY(app.click("buttonLogout"));
    QVERIFY(app.advanceUntil([&] { return app.state("firstButton").value("text").toString() == "Log out"; }, 5000));
    QVERIFY(app.click("firstButton"));
    ROAD_STEP(quietAtSignInForm(app));
}

qint64 heapInUse(AppUnderTest& app)
{
    const QJsonObject answer = app.request({{"op", "heapInUse"}});
    return AppUnderTest::ok(answer) ? answer.value("bytes").toInteger(-1) : -1;
}

} // namespace

class TestRoadSignInCycles : public QObject
{
    Q_OBJECT

private slots:
    // Twelve sign-ins, each with the home screen drawn and "Log out" answered: over the last
    // eight the app's heap at the sign-in form stays where it was.
    void signOutGivesBackWhatTheSignInTook()
    {
        AppUnderTest app;
        QVERIFY2(app.start(), qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        for (int cycle = 0; cycle < kWarmUpCycles; ++cycle)
            ROAD_STEP(signInAndOut(app));
        QList<qint64> looks;
        for (int cycle = 0; cycle < kMeasuredCycles; ++cycle) {
            ROAD_STEP(signInAndOut(app));
            looks << heapInUse(app);
            QVERIFY(looks.last() > 0);
        }
        const qint64 first = *std::min_element(looks.cbegin(), looks.cbegin() + kLooksCompared);
        const qint64 last = *std::min_element(looks.cend() - kLooksCompared, looks.cend());
        QStringList held;  // each look over the first, for the failure's message
        for (qint64 bytes : looks)
            held << QString::number(bytes - looks.first());
        QVERIFY2(last - first <= (kMeasuredCycles - kLooksCompared) * kBytesPerCycleAllowed,
                 qPrintable(QStringLiteral("bytes held after each cycle, over the first: ") + held.join(u' ')));
    }
};

QTEST_MAIN(TestRoadSignInCycles)
#include "tst_road_sign_in_cycles.moc"

#pragma once
// The steps the road's fault tests share: a run driven in small steps of the app's time, the
// failed run's alert over a run that claims nothing, and the way back to the upgrade page.
#include "RoadSteps.h"

#include <QtTest>

namespace failing {
using road::shortTexts;
using road::snap;
using road::transmitterShown;
using road::visible;

inline const QString kStart = QStringLiteral("Start Transmitter Upgrade");
inline const QString kFailedRun = QStringLiteral(
    "The firmware upgrade did not complete. Please keep the transmitter in the cradle and try again. (M-5000055)");
// A write that ended before its download was complete: the transmitter may wait in DFU mode.
inline const QString kWriteNotComplete = QStringLiteral(
    "The programmer tool did not complete the write of the new firmware, and your transmitter may still be in DFU "
    "mode: unplug it, plug it in again, wait until it is connected, then start the upgrade again. (M-7000035)");
inline const QString kCloudUnreachable = QStringLiteral(
    "We could not reach the Tessaline cloud service. Please check your internet connection and try again. (M-5000012)");
// A run the cloud stopped answering before the write: nothing was written.
inline const QString kCloudUnreachableBeforeTheWrite = QStringLiteral(
    "No answer came from the Tessaline cloud service, so the upgrade was stopped before anything was written to your "
    "transmitter. Please check your internet connection and try again later. (M-7000052)");
inline const QString kMail = QStringLiteral("POST /api/pel/SendPelEmail");

// A run moves in the app's time while the transmitter, the cloud and the programmer answer in
// real time: small steps with a little real time between them.
inline bool runUntil(AppUnderTest& app, const std::function<bool()>& done, int maxMs = 300000)
{
    return app.advanceUntil(done, maxMs, 200, 25);
}

inline bool cloudWasAsked(AppUnderTest& app, const QString& request)
{
    return app.cloudRequests().contains(request);
}

inline QString programmerCalls(AppUnderTest& app)
{
    return QString::fromUtf8(TestEnvironment::readAll(app.programmerState() + "/calls.txt"));
}

inline bool auditsWaiting(AppUnderTest& app)
{
    return TestEnvironment::readAll(app.settingsFile()).contains("pendingAudits=");
}

// No screen, no e-mail and no new version stored in the cloud speak of an upgrade that did not
// happen.
inline void nothingClaimsSuccess(AppUnderTest& app)
{
    QVERIFY(!app.showsText("Upgrade Complete"));
    QVERIFY(!app.showsText("Your transmitter has been upgraded."));
    QVERIFY(!cloudWasAsked(app, kMail));
    QVERIFY(!cloudWasAsked(app, "POST /api/care/PutTransmitterValues"));
    QVERIFY(road::mailsSent(app).isEmpty());
}

// A run started and gone as far as the transmitter's unlock, after the firmware came down.
inline void runToTheUnlock(AppUnderTest& app, const QStringList& cloudOptions = {})
{
    ROAD_STEP(road::signedInAtUpgradeStart(app, cloudOptions));
    QVERIFY(app.clickText(kStart));
    QVERIFY2(runUntil(app, [&] { return cloudWasAsked(app, "POST /api/GetCmdBytesToUnlockTx"); }),
             qPrintable(shortTexts(app)));
}

// A run started and held as the programmer begins its write (programmer-sim's "hold: -w"
// until the test lays down its "go" file).
inline void runHeldAtTheWrite(AppUnderTest& app)
{
    ROAD_STEP(road::signedInAtUpgradeStart(app));
    app.setProgrammerState("hold: -w\n");
    QVERIFY(app.clickText(kStart));
    QVERIFY2(runUntil(app, [&] { return programmerCalls(app).contains("start -c port=USB1 -w"); }),
             qPrintable(shortTexts(app)));
}

// The failed run's alert, over a run that claims nothing. The failure may wait for the run's
// watchdog, minutes of app time in which nothing needs real time: large steps.
inline void runFailed(AppUnderTest& app, const QString& message = kFailedRun, int maxMs = 200000)
{
    QVERIFY2(app.advanceUntil([&] { return app.showsText(message); }, maxMs, 1000, 5), qPrintable(shortTexts(app)));
    QVERIFY(app.showsText("Firmware Upgrade Failed"));
    ROAD_STEP(nothingClaimsSuccess(app));
}

// The failed run's alert is closed by the user only: a minute of the app's time later, with
// whatever the app does meanwhile, it is still there, whole.
inline void alertStaysAMinute(AppUnderTest& app, const QString& message = kFailedRun)
{
    (void)app.advanceUntil([] { return false; }, 60000, 1000, 25);
    QVERIFY2(app.showsText(message), qPrintable(shortTexts(app)));
    QVERIFY(app.showsText("Firmware Upgrade Failed"));
    QVERIFY(visible(app, QStringLiteral("buttonTryAgain")));
}

// Past the failed run's alert (its Cancel, or its Try Again once the user can), the Upgrade
// page whole again, then its start button.
inline void startAgain(AppUnderTest& app, const QString& button = QStringLiteral("buttonCancelUpgrade"))
{
    QVERIFY(app.click(button));
    QVERIFY2(app.advanceUntil([&] { return app.showsText("Check for Upgrades"); }, 30000), qPrintable(shortTexts(app)));
    QVERIFY(!app.showsText("Firmware Upgrade Failed"));
    ROAD_STEP(road::windowCheck(app, button + " on the failed alert"));
    ROAD_STEP(road::openUpgradeStart(app));
}

// The transmitter back in its cradle shows as it is, and the user can start again.
inline void plugBackAndStartAgain(AppUnderTest& app)
{
    QVERIFY(app.txControl("plug"));
    QVERIFY2(runUntil(app, [&] { return transmitterShown(app) && app.showsText("2.3.9"); }, 60000),
             qPrintable(shortTexts(app)));
    ROAD_STEP(startAgain(app));
}

} // namespace failing

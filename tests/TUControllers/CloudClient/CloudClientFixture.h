#pragma once

// Shared set-up of the cloud client tests: the simulator as the cloud, the host settings
// pointing at it, the simulator's signed-in user, and ways to wait for the replies.

#include "CloudSimFixture.h"
#include "TestEnvironment.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUHelpers/LogUpload.h"
#include "TUModels/TessalineModels.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>

namespace CloudClientFixture {

// The simulator's account (tools/cloud-sim/data).
inline const QString kEmail = QStringLiteral("patient+tx@example.com");
inline const QString kPassword = QStringLiteral("Tessa line&1=%");
inline const QString kToken = QStringLiteral("sim-access-token-8f3c2a9e41b7");
inline const QString kUserId = QStringLiteral("c0ffee00-0000-4000-8000-000000000001");

// Every host setting at the simulator, its user signed in, the catalogue at its fallback
// entry, the machine online.
inline void pointAt(cloudsim::CloudSim& sim)
{
    hostApiUrl = sim.baseUrl();
    hostAuthenticationUrl = sim.baseUrl();
    hostCgmUploadApiUrl = sim.baseUrl();
    hostWebUrl = sim.baseUrl();
    ENV = QStringLiteral("sim");
    g_accessToken = kToken;
    g_loggedInUser = kEmail;
    g_internet = true;
    TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};
}

// The user's record as the simulator holds it.
inline StructUserFirmwareInfo simUser()
{
    StructUserFirmwareInfo user;
    user.id = kUserId;
    user.transmitterID = 4711;
    user.transmitterVersionNo = QStringLiteral("2.3.9");
    user.appVersion = QStringLiteral("3.2.0");
    return user;
}

// The simulator's upgrade offer: firmware 12 (2.3.9) to 2.4.1.
inline StructOtwFirmwareInfoResult simOffer()
{
    StructOtwFirmwareInfo firmware;
    firmware.firmwareID = 12;
    firmware.firmwareVersionNo = QStringLiteral("2.3.9");
    firmware.nextFWVersion = QStringLiteral("2.4.1");
    return StructOtwFirmwareInfoResult{{firmware}, 0, true};
}

// The token service's pause before a sign-in runs on the app clock: the sign-in tests stop the
// clock in init() and step over the pause here instead of waiting for it.
inline void passSignInPause()
{
    Clock::advance(std::chrono::milliseconds(1000));
}

// Runs the event loop until no cloud request is under way and what the replies queued has run.
inline bool settle(int timeoutMs = 10000)
{
    // Idle means no request in flight and no log upload running, twice in a row with the
    // posted events between: an upload's completion may send the next request.
    const auto idle = [] { return HttpSession::shared().inFlight() == 0 && !LogUpload::shared().isRunning(); };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (!QTest::qWaitFor(idle, int(timeoutMs - clock.elapsed())))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (idle())
            return true;
    }
    return false;
}

inline QByteArray logText()
{
    const std::optional<QUrl> file = Logger::logFile();
    return file ? TestEnvironment::readAll(file->toLocalFile()) : QByteArray();
}

// Error lines ("| ERROR: ") that name this function.
inline int errorLines(const QByteArray& log, const QByteArray& signature)
{
    int count = 0;
    for (const QByteArray& line : log.split('\n'))
        if (line.contains("| function: " + signature + " |") && line.contains(" | ERROR: "))
            ++count;
    return count;
}

// The messages of the sheets open over `screen`, oldest first.
inline QStringList sheetMessages(const QWidget* screen)
{
    QStringList messages;
    for (const TessalineCustomAlertView* sheet : screen->findChildren<TessalineCustomAlertView*>())
        if (sheet->dataInfo && sheet->dataInfo->message)
            messages << *sheet->dataInfo->message;
    return messages;
}

} // namespace CloudClientFixture

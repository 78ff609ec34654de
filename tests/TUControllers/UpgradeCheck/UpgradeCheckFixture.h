#pragma once

// The upgrade page's world for one test: the cloud simulator as the cloud (signed in), a
// catalogue whose texts name their codes, the programmer simulator where the tool's setting
// points, and the transmitter identity globals as the home screen leaves them.

#include "../CloudClient/CloudClientFixture.h"
#include "SimUpgradeCheck.h"

#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/ProgrammerTool.h"

#include <QDir>
#include <QFile>

namespace UpgradeCheckFixture {

using namespace CloudClientFixture;

// The routes of the upgrade offer and of what its check asks for.
inline const QByteArray kOfferPath = "/api/OTW/GetOTWFirmwareInfoV2";
inline const QByteArray kQuizPath = "/api/quiz/GetFirmwareQuiz";
inline const QByteArray kNotesPath = "/api/OTW/getfirmwarereviewchangesdetails";

// What the page says when a start was judged for an offer that has been read again since.
inline const QString kOfferChanged = QStringLiteral(
    "The upgrade information for your transmitter has changed since you reviewed it, so the upgrade was not started. "
    "It is being checked again: review the changes before you start.");
// What the page says when a read of its check failed: what could not be read, the message of
// the party that failed it (by its code) and, where the same check may succeed, the way to try
// again.
inline const QString kOfferNotRead = QStringLiteral(
    "The upgrade information for your transmitter could not be read, so it is not known yet whether an upgrade is "
    "available.");
inline const QString kQuizNotLoaded =
    QStringLiteral("The training quiz for this upgrade could not be loaded, so the upgrade cannot start yet.");
inline const QString kTryAgain = QStringLiteral("Select Check for Upgrades to try again.");
inline QString checkFailed(const QString& what, const QString& code, bool tryAgain = true)
{
    const QString words = TessalineAlerts::catalogueMessage(code)->messagerDescriptionUserFriendly;
    return what + QStringLiteral("\n\n") + words + (tryAgain ? QStringLiteral("\n\n") + kTryAgain : QString());
}
// The offer read again after a failed read: the cloud answered with an error.
inline QString offerNotLoaded()
{
    return checkFailed(kOfferNotRead, QStringLiteral("7000029"));
}

// How long a test waits for a real programmer process (a loaded machine starts them slowly).
constexpr int kProcessWaitMs = 30000;

inline const QStringList kCodes = {"5000010", "5000012", "5000018", "5000022", "5000023", "5000025", "5000028", "5000030",
                                   "5000031", "5000064", "7000017", "6000000", "6000003", "5000032"};

// Each text says its code, with the placeholders the real ones carry.
inline void useCatalogue()
{
    TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};
    for (const QString& code : kCodes) {
        StructTuaMessage entry;
        entry.messageCode = code;
        entry.messagerDescriptionUserFriendly = QStringLiteral("text %1 XXXX|YYYY").arg(code);
        entry.messageDescription = QStringLiteral("developer %1").arg(code);
        TuaMessage.append(entry);
    }
}

// The programmer simulator installed under `root`, playing the tool as `state` says.
inline QString installProgrammer(const QString& root, const QByteArray& state)
{
    const QString folder = root + QStringLiteral("/programmer");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/bin"));
    QDir().mkpath(folder + QStringLiteral("/lib"));
    const QString path = folder + QStringLiteral("/bin/STM32_Programmer_CLI");
    QFile::link(QStringLiteral(PROGRAMMER_SIM_EXE), path);
    TestEnvironment::writeAll(folder + QStringLiteral("/state"), state);
    qputenv("PROGRAMMER_SIM_STATE", folder.toUtf8());
    defaults.set(path, QString::fromLatin1(ProgrammerTool::kPathSetting));
    return folder;
}

inline QStringList programmerCalls(const QString& folder)
{
    QStringList starts;
    for (const QString& line : QString::fromUtf8(TestEnvironment::readAll(folder + QStringLiteral("/calls.txt")))
                                   .split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("start ")))
            starts << line.mid(6);
    return starts;
}

// A transmitter on USB, connected and identified, matching the cloud's record.
inline void identifiedTransmitter()
{
    g_TxIsPhysicallyConnectedToUsb = true;
    g_TxIsActive = true;
    g_txReadingWaitsFor = TxReadingWait::none;
    g_deviceIDFromTx = QStringLiteral("4711");
    g_deviceIDFromCloud = QStringLiteral("4711");
    g_deviceID = QStringLiteral("4711");
    g_fullVersionFromTx = QStringLiteral("2.3.9");
    g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
    g_upgradeInProgress = false;
    g_TxRebootStartedManually = false;
    g_dfuExitCommandSentSecondsAgo = 0;
    g_dfuExitCommandSentStartTime = 0;
    g_MacStmVersionFromCloud = QStringLiteral("2.14.0");
}

// The simulator started, its user signed in with a firmware record, the catalogue above and
// an identified transmitter on USB. Check ok() on the result.
inline std::unique_ptr<CloudSimFixture> signedInWorld()
{
    auto sim = std::make_unique<CloudSimFixture>();
    if (!sim->ok())
        return sim;
    pointAt(sim->sim());
    useCatalogue();
    identifiedTransmitter();
    UserFirmwareInfo = simUser();
    UserFirmwareInfo->firmwareID = QStringLiteral("12");
    return sim;
}

// The offer of a case, fetched from the simulator into OtwFirmwareInfo.
inline bool fetchOffer(cloudsim::CloudSim& sim, cloudsim::UpgradeCase which)
{
    cloudsim::serveUpgradeCase(sim, which);
    OtwFirmwareInfo.reset();
    CloudSession::shared().CallApiGetOtwFirmwareInformation(false);
    return settle() && OtwFirmwareInfo.has_value();
}

} // namespace UpgradeCheckFixture

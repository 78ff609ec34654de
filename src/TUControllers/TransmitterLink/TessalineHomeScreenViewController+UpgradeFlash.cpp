#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/AppTimer.h"

#include <QRegularExpression>

// DFU entry and the write of the firmware file with the programmer tool: the transmitter gets
// time to come up as a DFU device, the tool's USB listing must name exactly that one device,
// and the write counts only when the tool says so in every way it can.

namespace {

using std::chrono::seconds;

constexpr seconds kPauseBeforeWrite{13};
constexpr seconds kPauseAfterWrite{5};
constexpr seconds kListingTimeout{30};
constexpr int kDefaultWriteTimeoutSeconds = 300;

const QString kWriteComplete = QStringLiteral("File download complete");

int writeTimeoutSeconds()
{
    bool ok = false;
    const int value = defaults.object(QString::fromLatin1(TessalineHomeScreenViewController::kProgrammerWriteTimeoutSetting))
                          .toInt(&ok);
    return ok && value > 0 ? value : kDefaultWriteTimeoutSeconds;
}

} // namespace

QStringList TessalineHomeScreenViewController::flashArguments(const QString& hexPath)
{
    // The path is one argument of its own: no shell ever reads it.
    return {QStringLiteral("-c"), QStringLiteral("port=USB1"), QStringLiteral("-w"), hexPath, QStringLiteral("-g")};
}

int TessalineHomeScreenViewController::dfuDeviceCount(const QString& listing)
{
    static const QRegularExpression kCount(QStringLiteral("Total number of available STM32 device in DFU mode:\\s*(\\d+)"));
    const QRegularExpressionMatch match = kCount.match(listing);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

bool TessalineHomeScreenViewController::flashSucceeded(const ProcessResult& result)
{
    if (!result.succeeded())
        return false;
    const QString output = ProcessResult::decodeUtf8(result.standardOutput);
    bool complete = false;
    for (QString line : output.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("Error:")))
            return false;
        complete = complete || line.contains(kWriteComplete);
    }
    return complete && output.contains(QLatin1String("100%"));
}

void TessalineHomeScreenViewController::GoToDfuMode()
{
    TU_TRACE("GoToDfuMode()");
    dfuCommandsIndex = 0;
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    g_dfuInProgress = true;
    const QByteArray frame = dfuCommands.value(dfuCommandsIndex++);
    g_cmdName = ReplyRows::kGoToDfuMode;
    writeRunFrame(frame);
}

void TessalineHomeScreenViewController::upgradeFirmware()
{
    TU_TRACE("upgradeFirmware()");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const quint64 run = m_upgradeRun;
    // The transmitter needs the time to leave the serial bus and come up as a DFU device.
    AppTimer::singleShot(kPauseBeforeWrite, this, [this, run] {
        if (!isCurrentRun(run, "the pause before writing"))
            return;
        ProgrammerTool::run({QStringLiteral("-l"), QStringLiteral("usb")}, kListingTimeout,
                            ProcessRequest::Channels::Merged, this, [this, run](const ProcessResult& listing) {
                                if (!isCurrentRun(run, "the DFU device listing"))
                                    return;
                                const int devices = dfuDeviceCount(listing.outputText());
                                if (devices > 1) {
                                    Logger::log(QStringLiteral("Firmware upgrade: the programmer lists %1 DFU devices; "
                                                               "the firmware is written to none of them")
                                                    .arg(devices));
                                    judgeFlashing(run, ProcessResult{});
                                    return;
                                }
                                writeFirmware(run);
                            });
    });
}

void TessalineHomeScreenViewController::writeFirmware(quint64 run)
{
    StandardOutput::printLine(QStringLiteral("========  STARTED WRITING FIRMWARE DATA ==========="));
    const QStringList arguments = flashArguments(g_hexPath);
    Logger::log(QStringLiteral("TX_LOG_COMMAND: ") + ProgrammerTool::path() + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    ProgrammerTool::run(arguments, seconds(writeTimeoutSeconds()), ProcessRequest::Channels::Merged, this,
                        [](const QString& line) { StandardOutput::printLine(line); },
                        [this, run](const ProcessResult& result) {
                            Logger::log(QStringLiteral("Firmware upgrade: the programmer's write ended: ") + result.describe());
                            AppTimer::singleShot(kPauseAfterWrite, this, [this, run, result] { judgeFlashing(run, result); });
                        });
}

void TessalineHomeScreenViewController::judgeFlashing(quint64 run, const ProcessResult& result)
{
    if (!isCurrentRun(run, "the firmware write"))
        return;
    if (g_firmwareOutputInLogFile.value_or(QString()) == QLatin1String("true"))
        Logger::log(QStringLiteral("TX_LOG_OUTPUT: ")
                    + Logger::takeFirstAndLastLines(result.outputText(), g_txLogoutputMsgLineCount.value_or(10)));
    if (flashSucceeded(result)) {
        g_upgradeFirmwareDone = true;
        if (GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
            Notifications::postUpdateFimwareProgress(95.0);
        return;
    }
    StandardOutput::printLine(QStringLiteral("There was an error in upgrading Transmitter Firmware. Please try again."));
    // A write that failed on another transmitter than the user's is left to the run's watchdog.
    if (g_deviceIDFromTx != g_deviceIDFromCloud)
        return;
    checkTxConnectionAndUpdateStatus();
    failUpgradeRun(std::nullopt);
}

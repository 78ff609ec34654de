#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUHelpers/FileInUse.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/AppTimer.h"
#include "platform/Clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <utility>

// DFU entry and the write of the firmware file with the programmer tool: the transmitter gets
// time to come up as a DFU device, the tool's USB listing must name exactly that one device,
// and the write goes on to the read-back only when the tool's download completed before it
// reported any error. Neither the tool's word nor the way it ended decides the upgrade: after
// a complete download the transmitter, read back, does, whatever the tool said or did after it
// (an error, an exit status, a crash, a kill at its silence bound or its time-out). The
// tool's output is read line by line as it comes: whatever it prints, the run keeps a few
// flags, the excerpt for the log and a bounded copy on standard output. A write, once started,
// runs to its end: neither the network nor the run's limits end it (it needs neither the cloud
// nor the serial line), only a tool that has printed nothing for the silence bound is ended
// as hung.

namespace {

using std::chrono::seconds;

constexpr seconds kPauseBeforeWrite{13};
constexpr seconds kPauseAfterWrite{5};
constexpr seconds kListingTimeout{30};
// Every process run has a bound; a write's real bound is its silence, and no write that keeps
// printing comes near this one.
constexpr std::chrono::hours kWriteRunBound{24};
constexpr int kDefaultLoggedLines = 10;
// The write's copy on standard output: an honest write prints a few hundred lines, a few
// dozen KiB even with its progress redrawn; this keeps all of one with room to spare, and a
// flood costs the user's journal no more.
constexpr qsizetype kEchoedBytes = 256 * 1024;

int settingSeconds(const char* key, int fallback)
{
    bool ok = false;
    const int value = defaults.object(QString::fromLatin1(key)).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

seconds silenceBound()
{
    using Screen = TessalineHomeScreenViewController;
    return seconds(settingSeconds(Screen::kProgrammerSilenceSetting, Screen::kDefaultProgrammerSilenceSeconds));
}

// What the write's lines said, kept while they stream.
struct WriteOutput
{
    ProgrammerReading reading = TessalineHomeScreenViewController::writeReading();
    LineExcerpt excerpt{g_txLogoutputMsgLineCount.value_or(kDefaultLoggedLines)};
    StandardOutput::BoundedCopy echo{QStringLiteral("the programmer's output"), kEchoedBytes};
};

} // namespace

QStringList TessalineHomeScreenViewController::flashArguments(const QString& hexPath)
{
    // The path is one argument of its own: no shell ever reads it.
    return {QStringLiteral("-c"), QStringLiteral("port=USB1"), QStringLiteral("-w"), hexPath, QStringLiteral("-g")};
}

ProgrammerReading TessalineHomeScreenViewController::writeReading()
{
    return ProgrammerReading({QStringLiteral("File download complete"), QStringLiteral("100%")});
}

std::optional<int> TessalineHomeScreenViewController::dfuDeviceCount(const QString& line)
{
    static const QRegularExpression kCount(QStringLiteral("Total number of available STM32 device in DFU mode:\\s*(\\d{1,3})$"));
    const QRegularExpressionMatch match = kCount.match(line);
    return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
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
    // A frame that never went out sends no transmitter into DFU mode: its port leaving is an
    // unplug, not the way into DFU mode.
    if (!writeRunFrame(frame))
        g_dfuInProgress = false;
}

void TessalineHomeScreenViewController::upgradeFirmware()
{
    TU_TRACE("upgradeFirmware()");
    // The transmitter has answered the DFU frame and waits in DFU mode for its firmware: left
    // there unwritten it is no use to its wearer, and the write needs no network.
    m_protectedSince = Clock::secondsSince1970();
    Logger::log(QStringLiteral("Firmware upgrade: the transmitter is going into DFU mode; from here the run goes on to "
                               "the write whatever the network does"));
    const quint64 run = m_upgradeRun;
    // The transmitter needs the time to leave the serial bus and come up as a DFU device.
    AppTimer::singleShot(kPauseBeforeWrite, this, [this, run] {
        if (!isCurrentRun(run, "the pause before writing"))
            return;
        auto devices = std::make_shared<std::optional<int>>();
        m_programmerRun = ProgrammerTool::run(
            {QStringLiteral("-l"), QStringLiteral("usb")}, kListingTimeout, ProcessRequest::Channels::Merged, this,
            [devices](const QString& line) {
                if (const std::optional<int> count = dfuDeviceCount(line))
                    *devices = count;
            },
            [this, run, devices](const ProgrammerRun& listing) {
                if (!isCurrentRun(run, "the DFU device listing"))
                    return;
                // Without a count nobody knows which device USB1 is: nothing is written.
                if (!listing.exited() || !*devices) {
                    Logger::log(QStringLiteral("Firmware upgrade: the programmer's USB listing gives no count of DFU "
                                               "devices (%1); the firmware is not written")
                                    .arg(listing.describe()));
                    writeFailed(kNotWrittenInDfuCode);
                    return;
                }
                // USB1 must be the transmitter the run sent into DFU mode: with none listed the
                // write has no target, with several it might reach another device.
                if (**devices == 0) {
                    Logger::log(QStringLiteral("Firmware upgrade: the programmer lists no device in DFU mode; "
                                               "the firmware is not written"));
                    writeFailed(kNotWrittenInDfuCode);
                    return;
                }
                if (**devices > 1) {
                    Logger::log(QStringLiteral("Firmware upgrade: the programmer lists %1 DFU devices; "
                                               "the firmware is written to none of them")
                                    .arg(**devices));
                    writeFailed(kNotWrittenInDfuCode);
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
    const seconds silence = silenceBound();
    Logger::log(QStringLiteral("TX_LOG_COMMAND: ") + ProgrammerTool::path() + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    Logger::log(QStringLiteral("Firmware upgrade: the write runs to its end; %1 s without a line from the programmer "
                               "end it as hung")
                    .arg(silence.count()));
    if (!m_writeSilence) {
        m_writeSilence = new AppTimer(this);
        m_writeSilence->setSingleShot(true);
        connect(m_writeSilence, &AppTimer::timeout, this, &TessalineHomeScreenViewController::programmerFellSilent);
    }
    m_writeRunning = true;
    m_writeHung = false;
    m_writeSilence->start(silence);
    auto output = std::make_shared<WriteOutput>();
    m_programmerRun = ProgrammerTool::run(
        arguments, kWriteRunBound, ProcessRequest::Channels::Merged, this,
        [this, run, output, silence](const QString& line) {
            m_writeSilence->start(silence);
            output->echo.printLine(line);
            output->reading.take(line);
            output->excerpt.add(line);
            // From here the transmitter holds the new firmware, however the tool goes on. It is off
            // its port, in DFU mode: it comes back as its new firmware starts, or is asked for.
            if (run == m_upgradeRun && output->reading.completeBeforeAnyError()
                && !std::exchange(m_downloadComplete, true))
                awaitWrittenTransmitter();
        },
        // Held for as long as the tool may read it, whether or not the run is still there.
        [this, run, output, firmwareFile = FileInUse(g_hexPath)](const ProgrammerRun& result) {
            m_writeSilence->stop();
            m_writeRunning = false;
            output->echo.finish();
            Logger::log(QStringLiteral("Firmware upgrade: the programmer's write ended: ") + result.describe());
            const bool hung = m_writeHung;
            // What the tool printed up to its end stands however it ended: an error before the
            // download completed is a failed write; after it, a crash or a kill undoes nothing
            // written, and the transmitter, read back, decides.
            const bool written = output->reading.completeBeforeAnyError();
            if (written && (hung || !output->reading.succeeded(result)))
                Logger::log(QStringLiteral("Firmware upgrade: the programmer %1 after its complete download (%2%3); "
                                           "the transmitter, read back, decides")
                                .arg(hung ? QStringLiteral("was ended as hung")
                                          : result.exited() ? QStringLiteral("reported an error")
                                                            : QStringLiteral("did not end by itself"),
                                     result.describe(),
                                     output->reading.sawErrorLine()
                                         ? QStringLiteral(", ") + output->reading.firstErrorLine()
                                         : QString()));
            AppTimer::singleShot(kPauseAfterWrite, this, [this, run, written, hung, output] {
                writeEnded();
                judgeFlashing(run, written, hung, output->excerpt.text());
            });
        });
}

void TessalineHomeScreenViewController::programmerFellSilent()
{
    Logger::log(QStringLiteral("Firmware upgrade: the programmer printed nothing for %1 s; it is ended as hung")
                    .arg(silenceBound().count()));
    m_writeHung = true;
    endProgrammerRun();
}

void TessalineHomeScreenViewController::writeEnded()
{
    if (!m_protectedSince)
        return;
    const qint64 now = Clock::secondsSince1970();
    const qint64 took = now - *std::exchange(m_protectedSince, std::nullopt);
    // The run's limits stood still from the DFU answer: after a slow write the transmitter
    // still has the time to come back and be read that it has after a quick one.
    if (g_upgradeStartTime.value_or(0) != 0)
        g_upgradeStartTime = *g_upgradeStartTime + took;
    m_runLimitAt += took;
    if (m_upgradeRunActive && m_runLimit)
        m_runLimit->start(seconds(std::max<qint64>(1, m_runLimitAt - now)));
}

void TessalineHomeScreenViewController::judgeFlashing(quint64 run, bool written, bool hung, const QString& loggedOutput)
{
    if (!isCurrentRun(run, "the firmware write"))
        return;
    if (g_firmwareOutputInLogFile.value_or(QString()) == QLatin1String("true"))
        Logger::log(QStringLiteral("TX_LOG_OUTPUT: ") + loggedOutput);
    if (!written && hung) {
        // Whoever's transmitter it was, it may now sit in DFU mode: the user is told what to do.
        checkTxConnectionAndUpdateStatus();
        failUpgradeRun(QString::fromLatin1(kProgrammerHungCode));
        return;
    }
    if (!written) {
        writeFailed(kWriteNotCompleteCode);
        return;
    }
    g_upgradeFirmwareDone = true;
    m_runWritten = true;
    if (GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        Notifications::postUpdateFimwareProgress(95.0);
}

void TessalineHomeScreenViewController::writeFailed(const char* code)
{
    StandardOutput::printLine(QStringLiteral("There was an error in upgrading Transmitter Firmware. Please try again."));
    // Every failure here comes after the DFU answer: not written, or written only in part, the
    // transmitter waits in DFU mode, and only being plugged in again brings it back. The code
    // says so and what to do. The run's limits go on from here.
    writeEnded();
    // A write that failed on another transmitter than the user's is left to the run's watchdog.
    if (g_deviceIDFromTx != g_deviceIDFromCloud)
        return;
    checkTxConnectionAndUpdateStatus();
    failUpgradeRun(QString::fromLatin1(code));
}

void TessalineHomeScreenViewController::endProgrammerRun()
{
    ProgrammerTool::cancel(std::exchange(m_programmerRun, 0));
}

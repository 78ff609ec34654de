#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/TransmitterPorts.h"
#include "TUHelpers/UpgradeAttempt.h"
#include "TUHelpers/UpgradeRunLimits.h"
#include "TUModels/CallResult.h"
#include "platform/AppTimer.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <QRegularExpression>

// The start of a firmware upgrade run, the bookkeeping that keeps one run apart from the next,
// the dispatch of the run's transmitter replies, and the unlock: model number, firmware
// version, key, unlock frame.

namespace {

using std::chrono::seconds;

// Between a read of the transmitter that got no answer after its write and the next one.
constexpr seconds kReadBackRetryPause{10};

bool isUpgradeCommand(const QString& command)
{
    for (const QString* name : {&ReplyRows::kModelNumber, &ReplyRows::kFirmwareVersion, &ReplyRows::kUnlock,
                                &ReplyRows::kHashVerification, &ReplyRows::kUpgradeResult, &ReplyRows::kGoToDfuMode})
        if (command == *name)
            return true;
    return false;
}

std::optional<qint64> wholeNumber(const OptString& text)
{
    static const QRegularExpression kDecimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!text || !kDecimal.match(*text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

quint64 s_upgradeRunsStarted = 0;

} // namespace

quint64 TessalineHomeScreenViewController::upgradeRunsStarted()
{
    return s_upgradeRunsStarted;
}

void TessalineHomeScreenViewController::registerUpgradeObservers()
{
    Notifications::observe(this, Notifications::StartFirmwareUpdate, [this](const Notification&) { unlockTx(); });
    // Whoever reports the end of a run (a step, a watchdog, the disconnect handler), the run is
    // over for every step still in flight.
    for (const QString* name : {&Notifications::firmwareUpgradeFailed, &Notifications::internetDisconnectedDuringUpgrade})
        Notifications::observe(this, *name, [this](const Notification&) {
            endUpgradeRun();
            // The offer read before a run is not taken on trust after it: read once more per run.
            if (m_offerReadAfterRun != m_upgradeRun) {
                m_offerReadAfterRun = m_upgradeRun;
                Notifications::postCallApiGetOtwFirmwareInformation(false);
            }
        });
}

void TessalineHomeScreenViewController::removeUpgradeObservers()
{
    for (const QString* name : {&Notifications::StartFirmwareUpdate, &Notifications::firmwareUpgradeFailed,
                                &Notifications::internetDisconnectedDuringUpgrade})
        NotificationCenter::defaultCenter().removeObserver(this, *name);
    endUpgradeRun();
}

bool TessalineHomeScreenViewController::isCurrentRun(quint64 run, const char* step) const
{
    // A run whose end is reported but not yet delivered (g_upgradeStartTime already 0) is over too,
    // and so is one stopped before it reached the transmitter.
    if (run == m_upgradeRun && m_upgradeRunActive && g_upgradeStartTime.value_or(0) != 0 && !UpgradeAttempt::stopped())
        return true;
    Logger::log(QStringLiteral("Firmware upgrade: %1 answered for a run that has ended; it is dropped")
                    .arg(QString::fromLatin1(step)));
    return false;
}

void TessalineHomeScreenViewController::endUpgradeRun()
{
    m_upgradeRunActive = false;
    m_writtenAway = false;
    if (m_awayRequest)
        m_awayRequest->stop();
    m_firmwareFile.release();
    // A reading of the transmitter still under way shows it as it is; the result register
    // belongs to the run, which is over.
    g_upgradeFirmwareDone = false;
    if (m_runLimit)
        m_runLimit->stop();
    // A write cut off in the middle leaves the transmitter half written in DFU mode: it runs to
    // its end (or its silence) whatever ended the run, and its outcome is then dropped.
    if (!writeIsRunning()) {
        endProgrammerRun();
        m_protectedSince.reset();
    }
}

void TessalineHomeScreenViewController::failUpgradeRun(const std::optional<QString>& code)
{
    logMessage(code.value_or(QStringLiteral("5000055")));
    endUpgradeRun();
    g_upgradeStartTime = 0;
    MainQueue::async(this, [code] {
        Notifications::postFirmwareUpgradeFailed(code);
        g_upgradeStartTime = 0;
    });
}

void TessalineHomeScreenViewController::stopOnCloudFailure(const CallError& error, const char* step, Carried carried)
{
    const QString what = QStringLiteral("Firmware upgrade: %1 failed: %2").arg(QString::fromLatin1(step), error.text());
    // From the DFU answer on, the transmitter is written and read back whatever the cloud does.
    if (writeIsProtected() || m_runWritten) {
        readBackFailed(what);
        return;
    }
    // Nothing has been written, and the run cannot go on without this step's answer: no use
    // waiting for its time limit to say so. The words name the party the call's evidence points at.
    Logger::log(what + QStringLiteral("; the run stops, nothing was written"));
    failUpgradeRun(codeBeforeTheWrite(error, carried));
}

QString TessalineHomeScreenViewController::codeBeforeTheWrite(const CallError& error, Carried carried)
{
    using Codes = AppConstants::CloudFailure;
    // Never sent, by its reason: the configuration's address or secret, the sign-in's token, or
    // what the cloud sent before (a register reading, the offer, the user's record).
    if (error.wasNotSent()) {
        switch (error.unsent) {
        case Unsent::NoAddress: return QString::fromLatin1(Codes::notConfigured);
        case Unsent::NoSecret: return QString::fromLatin1(Codes::secretNotConfigured);
        case Unsent::NoSignIn: return QString::fromLatin1(Codes::notSignedInBeforeTheWrite);
        case Unsent::CloudDataUnusable: return QString::fromLatin1(Codes::cloudDataUnusableBeforeTheWrite);
        }
    }
    switch (error.party(carried)) {
    case FailedParty::Network:
        return QString::fromLatin1(Codes::offlineBeforeTheWrite);
    case FailedParty::CloudUnreached:
        // A connection refused or dropped while the network went away is the network's.
        return QString::fromLatin1(g_internet ? Codes::unreachableBeforeTheWrite : Codes::offlineBeforeTheWrite);
    case FailedParty::Cloud:
        return QString::fromLatin1(Codes::answeredWithErrorBeforeTheWrite);
    case FailedParty::Refused:
        return QString::fromLatin1(Codes::requestRefusedBeforeTheWrite);
    case FailedParty::SignIn:
        // A refused token refuses every later call of the run as well: the user signs in again
        // before starting anew.
        return QString::fromLatin1(Codes::signInExpiredBeforeTheWrite);
    case FailedParty::Account:
        return QString::fromLatin1(Codes::accountRefused);
    case FailedParty::Transmitter:
        // The cloud refused what the transmitter answered: it is not ready to be upgraded, and
        // set in its cradle again it answers afresh.
        return QStringLiteral("5000028");
    case FailedParty::Configuration:
        break;
    }
    return QString::fromLatin1(Codes::notConfigured);
}

bool TessalineHomeScreenViewController::writeRunFrame(const QByteArray& frame)
{
    // The register reads leave the transmitter as it is; from the first other frame on, the
    // run is let run to its verdict, and none goes once the attempt was stopped.
    const bool readsOnly = g_cmdName == ReplyRows::kModelNumber || g_cmdName == ReplyRows::kFirmwareVersion;
    if (!readsOnly && !UpgradeAttempt::reachTransmitter()) {
        Logger::log(QStringLiteral("Firmware upgrade: the %1 frame was not sent: the upgrade was stopped").arg(g_cmdName));
        return false;
    }
    m_replyStart = byteArray.size();
    if (sendToPort(frame))
        return true;
    // No answer can come to a frame that never went out: the transmitter is gone, and the user
    // hears it now rather than at the run's limit.
    checkTxConnectionAndUpdateStatus();
    failUpgradeRun(QStringLiteral("5000028"));
    return false;
}

void TessalineHomeScreenViewController::reopenPort()
{
    // A port closed since the transmitter was read (an error on the line) would take no frame.
    if (!m_port || m_port->isOpen())
        return;
    if (m_port->open())
        Logger::log(QStringLiteral("Transmitter port %1 was opened again").arg(m_port->portName()));
    else
        Logger::log(QStringLiteral("Transmitter port %1 could not be opened again: %2")
                        .arg(m_port->portName(), m_port->errorString()));
}

void TessalineHomeScreenViewController::unlockTx()
{
    TU_TRACE("unlockTx()");
    if (m_upgradeRunActive || ProgrammerTool::isBusy()) {
        Logger::log(QStringLiteral("A start of the firmware upgrade was ignored: a run or a programmer process is going"));
        return;
    }
    // Only the progress screen arms a run, once its firmware file is in place.
    if (!g_upgradeInProgress || g_upgradeStartTime.value_or(0) == 0 || UpgradeAttempt::stopped()) {
        Logger::log(QStringLiteral("A start of the firmware upgrade was ignored: no run was armed"));
        return;
    }
    scheduleTimer();
    ++m_upgradeRun;
    ++s_upgradeRunsStarted;
    m_upgradeRunActive = true;
    m_firmwareFile = FileInUse(g_hexPath);
    // Only this run's write may open the way to its result register; a values push of an
    // earlier reading of the transmitter is no part of the run either.
    g_upgradeFirmwareDone = false;
    m_runWritten = false;
    m_downloadComplete = false;
    m_readBackTrouble = ReadBackTrouble::none;
    g_TmTxSyncStarted = false;
    // Bytes of an earlier exchange must not become the front of this run's first reply.
    byteArray.clear();
    m_replyStart = 0;
    // A run the 180-second watchdog does not end (the transmitter was unplugged before the start)
    // still ends at this limit.
    const int limit = int(UpgradeRunLimits::runLimit().count());
    if (!m_runLimit) {
        m_runLimit = new AppTimer(this);
        m_runLimit->setSingleShot(true);
        connect(m_runLimit, &AppTimer::timeout, this, &TessalineHomeScreenViewController::runLimitReached);
    }
    m_runLimitAt = Clock::secondsSince1970() + limit;
    m_runLimit->start(seconds(limit));
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    GetCmdBytesByAddresAndSendToTx(ReplyRows::kModelNumber);
}

void TessalineHomeScreenViewController::runLimitReached()
{
    if (!m_upgradeRunActive)
        return;
    // The write's end starts the limit again with what the run had left at the DFU answer.
    if (writeIsProtected()) {
        Logger::log(QStringLiteral("Firmware upgrade: the run's time limit came while the transmitter waits for or "
                                   "takes its firmware; the write goes on to its end"));
        return;
    }
    Logger::log(QStringLiteral("Firmware upgrade: the run reached its time limit"));
    checkTxConnectionAndUpdateStatus();
    failUpgradeRun(runLimitCode());
}

std::optional<QString> TessalineHomeScreenViewController::runLimitCode() const
{
    if (!m_runWritten)
        return std::nullopt;
    return writtenNotConfirmedCode();
}

QString TessalineHomeScreenViewController::writtenNotConfirmedCode() const
{
    using Codes = AppConstants::WrittenNotConfirmed;
    // Without a port the transmitter cannot be read, whatever the cloud would have answered.
    if (TransmitterPorts::present().isEmpty())
        return QString::fromLatin1(Codes::transmitterAway);
    if (!g_internet)
        return QString::fromLatin1(Codes::noNetwork);
    if (cloudCallWaitedLong())
        return QString::fromLatin1(Codes::cloudUnanswered);
    // What the read-back waits for now, whatever failed before it.
    if (replyOverdue())
        return QString::fromLatin1(Codes::transmitterUnreadable);
    switch (m_readBackTrouble) {
    case ReadBackTrouble::network:
        return QString::fromLatin1(Codes::noNetwork);
    case ReadBackTrouble::cloudUnanswered:
        return QString::fromLatin1(Codes::cloudUnanswered);
    case ReadBackTrouble::cloudError:
        return QString::fromLatin1(Codes::cloudError);
    case ReadBackTrouble::signIn:
        return QString::fromLatin1(Codes::signInExpired);
    case ReadBackTrouble::transmitter:
        return QString::fromLatin1(Codes::transmitterUnreadable);
    case ReadBackTrouble::refused:
    case ReadBackTrouble::none:
        break;
    }
    // In its cradle, with the network up, and the read-back's calls answered (or refused, which
    // shows no one at fault) and its replies come: nothing shows who kept it from ending, and the
    // words name no one.
    return QString::fromLatin1(Codes::unconfirmed);
}

void TessalineHomeScreenViewController::readBackCallEnded(const CallError* failure, Carried carried,
                                                          const QString& step)
{
    if (!m_upgradeRunActive || !(writeIsProtected() || m_runWritten))
        return;
    // Another step answered says nothing of the one that failed: the cloud may answer one
    // call and fail the next every time.
    if (!failure) {
        if (step == m_readBackTroubleStep)
            m_readBackTrouble = ReadBackTrouble::none;
        return;
    }
    // Never sent: it shows nothing of this call's answer, and clears nothing either.
    if (failure->wasNotSent())
        return;
    const FailedParty who = failure->party(carried);
    m_readBackTroubleStep = step;
    switch (who) {
    case FailedParty::Network:
        m_readBackTrouble = ReadBackTrouble::network;
        break;
    case FailedParty::CloudUnreached:
        m_readBackTrouble = ReadBackTrouble::cloudUnanswered;
        break;
    case FailedParty::Cloud:
    case FailedParty::Account:
        m_readBackTrouble = ReadBackTrouble::cloudError;
        break;
    case FailedParty::Refused:
        m_readBackTrouble = ReadBackTrouble::refused;
        break;
    case FailedParty::SignIn:
        m_readBackTrouble = ReadBackTrouble::signIn;
        break;
    case FailedParty::Transmitter:
        m_readBackTrouble = ReadBackTrouble::transmitter;
        break;
    case FailedParty::Configuration:
        break;
    }
}

void TessalineHomeScreenViewController::readBackFailed(const QString& why)
{
    Logger::log(why + QStringLiteral("; the transmitter is read again once the connection answers"));
    // While the programmer has yet to write, the page goes on showing the write's progress.
    if (m_runWritten)
        Notifications::post(Notifications::upgradeWaitsForConnection);
    if (std::exchange(m_readBackRetryPending, true))
        return;
    const quint64 run = m_upgradeRun;
    AppTimer::singleShot(kReadBackRetryPause, this, [this, run] {
        m_readBackRetryPending = false;
        if (!isCurrentRun(run, "the pause before reading the transmitter again"))
            return;
        if (!g_internet || writeIsRunning()) {
            readBackFailed(QStringLiteral("Firmware upgrade: the transmitter cannot be read again yet"));
            return;
        }
        // Only this run's confirmed write opens the way to its result register.
        if (m_runWritten)
            g_upgradeFirmwareDone = true;
        getTransmitterInfo();
    });
}

void TessalineHomeScreenViewController::GetCmdBytesByAddresAndSendToTx(const QString& strAddress)
{
    TU_TRACE("GetCmdBytesByAddresAndSendToTx(strAddress:)");
    const quint64 run = m_upgradeRun;
    CloudSession::shared().GetCmdByteByAddress(strAddress, 4, this,
                                               [this, run, strAddress](const CallResult<QByteArray>& frame) {
                                                   if (!isCurrentRun(run, "the register relay"))
                                                       return;
                                                   if (!frame) {
                                                       stopOnCloudFailure(frame.error(), "the register relay");
                                                       return;
                                                   }
                                                   g_cmdName = strAddress;
                                                   reopenPort();
                                                   writeRunFrame(frame.value());
                                               });
}

bool TessalineHomeScreenViewController::dispatchUpgradeReply()
{
    const QString command = g_cmdName;
    if (!isUpgradeCommand(command))
        return false;
    if (!m_upgradeRunActive) {
        Logger::log(QStringLiteral("The reply to %1 came when no upgrade run was going; it is dropped").arg(command));
        byteArray.clear();
        g_cmdName.clear();
        return true;
    }
    if (command == ReplyRows::kModelNumber || command == ReplyRows::kFirmwareVersion || command == ReplyRows::kUnlock)
        Notifications::postUpdateFimwareProgress(10);
    if (Clock::monotonicSeconds() - lastdatareceivedon <= ReplyRows::quietSeconds(command))
        return true;
    // The result register's frame goes out through the identity chain's relay after the buffer
    // was emptied; every other frame of the run notes where its answer begins.
    const qsizetype replyStart = command == ReplyRows::kUpgradeResult ? 0 : std::min(m_replyStart, byteArray.size());
    const std::optional<ReplyRows::Taken> reply = ReplyRows::take(command, byteArray, byteArray.size() - replyStart);
    if (!reply)
        return true;
    byteArray = reply->remaining;
    if (command == ReplyRows::kGoToDfuMode && dfuCommandsIndex < dfuCommands.size()) {
        // A further entry frame: its answer is awaited under the same name.
        writeRunFrame(dfuCommands.at(dfuCommandsIndex++));
        return true;
    }
    g_cmdName.clear();
    if (command == ReplyRows::kModelNumber || command == ReplyRows::kFirmwareVersion) {
        readFlashRegisterAnswer(command, reply->handed);
    } else if (command == ReplyRows::kUnlock) {
        CallApiGetTxHash();
    } else if (command == ReplyRows::kHashVerification) {
        Notifications::postUpdateFimwareProgress(40.0);
        callApiVerifyHash(reply->handed);
    } else if (command == ReplyRows::kUpgradeResult) {
        callApiVerifyUpgradeResult(reply->handed);
    } else {
        dfuCommandsIndex = 0;
        Notifications::postUpdateFimwareProgress(60.0);
        upgradeFirmware();
    }
    return true;
}

void TessalineHomeScreenViewController::readFlashRegisterAnswer(const QString& strAddress, const QList<int>& bytes)
{
    const quint64 run = m_upgradeRun;
    CloudSession::shared().ReadFourByteSerialFlashRegisterResponse(
        strAddress, bytes, this, [this, run, strAddress](const CallResult<QString>& value) {
            if (!isCurrentRun(run, "the register reading"))
                return;
            if (!value) {
                // The request posts the transmitter's own answer for the cloud to read.
                stopOnCloudFailure(value.error(), "the register reading", Carried::TransmitterBytes);
                return;
            }
            if (strAddress == ReplyRows::kModelNumber) {
                g_modelNumber = value.value();
                GetCmdBytesByAddresAndSendToTx(ReplyRows::kFirmwareVersion);
                return;
            }
            g_firmwareVersion = value.value();
            const std::optional<qint64> key = getKey();
            if (!key) {
                // The serial, the model number and the version are the cloud's readings: what it
                // sent cannot be used, and every try would make the same key. Said now, as the
                // cloud's, before anything is written; not at the watchdog's end as no one's.
                stopOnCloudFailure(CallError::notSent(Unsent::CloudDataUnusable,
                                                      QStringLiteral("the unlock key cannot be made: the serial, "
                                                                     "model number or firmware version the cloud "
                                                                     "read is not a whole number")),
                                   "the unlock key");
                return;
            }
            getCmdByteToUnlockTxAndSendToTx(QString::number(*key));
        });
}

std::optional<qint64> TessalineHomeScreenViewController::getKey()
{
    TU_TRACE("getKey()");
    if (g_deviceIDFromTx.value_or(QString()).isEmpty())
        return 0;
    const std::optional<qint64> serial = wholeNumber(g_deviceIDFromTx);
    const std::optional<qint64> model = wholeNumber(g_modelNumber);
    const std::optional<qint64> firmware = wholeNumber(g_firmwareVersion);
    if (!serial || !model || !firmware)
        return std::nullopt;
    return *serial ^ *model ^ *firmware;
}

void TessalineHomeScreenViewController::getCmdByteToUnlockTxAndSendToTx(const QString& key)
{
    TU_TRACE("getCmdByteToUnlockTxAndSendToTx(key:)");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const quint64 run = m_upgradeRun;
    CloudSession::shared().GetCmdBytesToUnlockTx(key, this, [this, run](const CallResult<QByteArray>& frame) {
        if (!isCurrentRun(run, "the unlock frame"))
            return;
        if (!frame) {
            stopOnCloudFailure(frame.error(), "the unlock frame");
            return;
        }
        g_cmdName = ReplyRows::kUnlock;
        writeRunFrame(frame.value());
    });
}

#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReadingRetry.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "platform/AppTimer.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>

namespace {
using std::chrono::milliseconds;
using std::chrono::seconds;

// The transmitter needs a moment between a reply and the next question.
constexpr seconds kPauseBeforeRequest{1};
constexpr seconds kPauseBeforeMainVersionRequest{2};
constexpr seconds kPauseBeforeFrame{1};
// Between the two success audits of a values push, and before the record is reloaded.
constexpr int kPauseBetweenAuditsMs = 2000;

QString unquoted(QString text)
{
    return text.remove(QLatin1Char('"'));
}

QStringList identityFields(const QString& answer)
{
    return unquoted(answer).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The identity answer when it holds the serial and the name; a 2xx that holds fewer cannot be
// read, as a body that does not decode cannot: the cloud's failure, not the transmitter's.
CallResult<QString> readableIdentity(const CallResult<QString>& answer)
{
    if (!answer)
        return answer;
    const qsizetype fields = identityFields(answer.value()).size();
    if (fields >= 2)
        return answer;
    return CallError{CallErrorKind::Undecodable, QStringLiteral("the identity answer has %1 fields").arg(fields), 200};
}
} // namespace

bool TessalineHomeScreenViewController::isCurrentChain(quint64 chain, const char* step) const
{
    if (chain == m_identityChain)
        return true;
    Logger::log(QStringLiteral("Transmitter identity: %1 answered for a reading that was overtaken (the "
                               "transmitter was asked again or unplugged since); it is dropped")
                    .arg(QString::fromLatin1(step)));
    return false;
}

void TessalineHomeScreenViewController::chainCallFailed(const CallError& error, const char* step, Carried carried)
{
    // The reading ends here, so its version read can never end: left armed, the read's
    // watchdog would re-plug a transmitter nothing is waiting for, spend one of the sign-in's
    // retries on it and, once they are gone, give up on a later reading that is merely slow.
    g_zeroZeroAStartTime = 0;
    // Outside a run the chain just ends here (the connecting watchdog tells the user); a run
    // that needs the transmitter read again cannot end well without the cloud, and says so now
    // rather than at its time limit.
    if (m_upgradeRunActive && g_upgradeStartTime.value_or(0) != 0)
        stopOnCloudFailure(error, step);
    else
        Logger::log(QStringLiteral("Transmitter identity: %1 failed: %2").arg(QString::fromLatin1(step), error.text()));
    readingFailed(QString::fromLatin1(step) + QStringLiteral(" failed: ") + error.text(),
                  TransmitterReadingWait::forFailure(error, carried));
}

void TessalineHomeScreenViewController::GetCmdByteByAddressAndSendToTx(const QString& strAddress, int numberOfBytes,
                                                                       const QString& commandName)
{
    TU_TRACE("GetCmdByteByAddressAndSendToTx(strAddress:numberOfBytes:commandName:)");
    const quint64 chain = m_identityChain;
    CloudSession::shared().GetCmdByteByAddress(
        strAddress, numberOfBytes, m_readingCalls, [this, chain, commandName](const CallResult<QByteArray>& frame) {
            readingCallEnded(frame ? nullptr : &frame.error());
            readBackCallEnded(frame ? nullptr : &frame.error(), Carried::AppBytes, QStringLiteral("the relay of ") + commandName);
            if (!isCurrentChain(chain, "the command relay"))
                return;
            // Without a frame nothing goes to the transmitter and no reply is awaited.
            if (!frame) {
                // The relay's request holds only the app's own bytes: a refusal is not the
                // transmitter's doing.
                chainCallFailed(frame.error(), "the identity chain's command relay", Carried::AppBytes);
                return;
            }
            g_cmdName = commandName;
            AppTimer::singleShot(kPauseBeforeFrame, this, [this, chain, commandName, bytes = frame.value()] {
                if (!isCurrentChain(chain, "the pause before a frame"))
                    return;
                // The run's result register is read only after its confirmed write: a
                // transmitter that cannot take the frame has left since, and is read again
                // when it comes back.
                if (!sendToPort(bytes) && commandName == ReplyRows::kUpgradeResult && m_upgradeRunActive) {
                    checkTxConnectionAndUpdateStatus();
                    writtenTransmitterLeft(QStringLiteral("the result register's frame could not be written"));
                }
            });
        });
}

void TessalineHomeScreenViewController::getMyFirmwareVersion()
{
    TU_TRACE("getMyFirmwareVersion()");
    const quint64 chain = m_identityChain;
    AppTimer::singleShot(kPauseBeforeRequest, this, [this, chain] {
        if (!isCurrentChain(chain, "the pause before the version read"))
            return;
        // Armed as the relay is asked, not after: a relay that fails at once disarms it again.
        g_zeroZeroAStartTime = Clock::secondsSince1970();
        m_versionReadArmedAt = g_zeroZeroAStartTime;
        m_versionReadCloudFromMs = m_cloudWaits->waited().count();
        GetCmdByteByAddressAndSendToTx(ReplyRows::kMainVersion, 4, ReplyRows::kMainVersion);
    });
}

void TessalineHomeScreenViewController::restartIdentification(const QString& why)
{
    if (m_identityRestarts >= kIdentityRestartsAllowed) {
        Logger::log(QStringLiteral("The transmitter was not identified (%1); asked %2 times")
                        .arg(why)
                        .arg(m_identityRestarts + 1));
        Notifications::postStopTransmitterConnectingButton(true);
        // A run reports its own failure; outside one the user is told once per arrival.
        if (!g_upgradeInProgress)
            showNotReadyOnce();
        Notifications::post(Notifications::TransmitterConnectionFailed);
        readingFailed(why, TxReadingWait::transmitter);
        return;
    }
    ++m_identityRestarts;
    Logger::log(QStringLiteral("The transmitter is asked again for its identity: ") + why);
    // Every screen, this one included, takes it as an unplug and a plug-in: the identity read so
    // far is forgotten (a run in progress fails), then the transmitter is asked again.
    Notifications::postReplug();
}

template <class Ask, class Take>
void TessalineHomeScreenViewController::chainStep(std::chrono::milliseconds pause, const char* request, Ask ask,
                                                  Take take)
{
    const quint64 chain = m_identityChain;
    AppTimer::singleShot(pause, this, [this, chain, request, ask, take] {
        if (!isCurrentChain(chain, request))
            return;
        ask([this, chain, request, take](const CallResult<QString>& answer) {
            readingCallEnded(answer ? nullptr : &answer.error());
            // Every request of the chain's steps posts the transmitter's reply bytes.
            readBackCallEnded(answer ? nullptr : &answer.error(), Carried::TransmitterBytes, QString::fromLatin1(request));
            if (!isCurrentChain(chain, request))
                return;
            if (!answer) {
                // Each step posts the transmitter's own reply bytes for the cloud to read.
                chainCallFailed(answer.error(), request, Carried::TransmitterBytes);
                return;
            }
            take(answer.value());
        });
    });
}

void TessalineHomeScreenViewController::callApiGetTransmitterInfo(const QList<int>& foo)
{
    TU_TRACE("callApiGetTransmitterInfo(foo:)");
    chainStep(
        kPauseBeforeRequest, "the identity request",
        [this, foo](auto done) {
            CloudSession::shared().callApiGetTransmitterInfo(
                foo, m_readingCalls, [done](const CallResult<QString>& answer) { done(readableIdentity(answer)); });
        },
        [this](const QString& answer) {
            const QStringList fields = identityFields(answer);
            g_deviceID = fields.at(0);
            g_deviceName = fields.at(1);
            getMyFirmwareVersion();
        });
}

void TessalineHomeScreenViewController::callApiGetGetVersionNumber(const QList<int>& versionBytes)
{
    TU_TRACE("callApiGetGetVersionNumber(versionBytes:)");
    chainStep(
        kPauseBeforeMainVersionRequest, "the main version request",
        [this, versionBytes](auto done) { CloudSession::shared().callApiGetGetVersionNumber(versionBytes, m_readingCalls, done); },
        [this](const QString& answer) {
            g_mainVersion = unquoted(answer);
            GetCmdByteByAddressAndSendToTx(ReplyRows::kExtVersion, 4, ReplyRows::kExtVersion);
        });
}

void TessalineHomeScreenViewController::callApiGetGetVersionExtNumber(const QList<int>& versionExtBytes)
{
    TU_TRACE("callApiGetGetVersionExtNumber(versionExtBytes:)");
    chainStep(
        kPauseBeforeRequest, "the full version request",
        [this, versionExtBytes](auto done) {
            if (!g_mainVersion) {
                Logger::log(QStringLiteral("The full version cannot be asked for: the main version is not known"));
                return;
            }
            CloudSession::shared().callApiGetGetVersionExtNumber(*g_mainVersion, versionExtBytes, m_readingCalls, done);
        },
        [this](const QString& answer) {
            // A register the transmitter has not loaded yet: ask again as if re-plugged. After
            // this run's confirmed write it is a transmitter still starting its new firmware:
            // the reading ends, and the run's re-asks read it again.
            if (answer.contains(QStringLiteral("\\u0")) && m_upgradeRunActive && m_runWritten) {
                Logger::log(QStringLiteral("Firmware upgrade: the written transmitter has not loaded its versions yet; "
                                           "it is read again later"));
                return;
            }
            if (answer.contains(QStringLiteral("\\u0"))) {
                restartIdentification(QStringLiteral("the full version is not loaded yet"));
                return;
            }
            g_fullVersion = unquoted(answer);
            g_deviceIDFromTx = g_deviceID;
            g_previousFullVersionFromTx = g_fullVersionFromTx;
            g_fullVersionFromTx = g_fullVersion;
            g_fullVersionFromTxForAudit = g_fullVersion;
            g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = true;
            m_transmitterRead = true;
            m_identityRestarts = 0;
            m_readingRetry->reset();
            g_txReadingWaitsFor = TxReadingWait::none;
            finishVersionChain();
        });
}

void TessalineHomeScreenViewController::callApiGetAlgorithmParameterFormatVersionNumber(const QList<int>& versionBytes)
{
    TU_TRACE("callApiGetAlgorithmParameterFormatVersionNumber(versionBytes:)");
    chainStep(
        kPauseBeforeRequest, "the parameter format request",
        [this, versionBytes](auto done) {
            CloudSession::shared().callApiGetAlgorithmParameterFormatVersionNumber(versionBytes, m_readingCalls, done);
        },
        [](const QString& answer) {
            g_algorithmParameterFormatVersion = unquoted(answer);
            // The sensor id would be asked next, but no step reads its answer: a frame sent for
            // it would leave its reply in the buffer, in front of the next command's.
            Logger::log(QStringLiteral("Transmitter identity: the sensor id is not asked for; nothing reads it"));
        });
}

void TessalineHomeScreenViewController::finishVersionChain()
{
    const bool isUsersTransmitter = g_deviceIDFromTx && g_deviceIDFromCloud && *g_deviceIDFromTx == *g_deviceIDFromCloud;
    g_TmTxSyncStarted = isUsersTransmitter && UserFirmwareInfo
        && UserFirmwareInfo->transmitterVersionNo != g_fullVersion.value_or(QString()) && !g_upgradeInProgress;
    if (g_TmTxSyncStarted)
        putTransmitterValues(g_deviceIDFromTx.value_or(QString()), g_fullVersionFromTx.value_or(QString()));
    if (g_upgradeInProgress && !g_previousFullVersionFromTx.value_or(QString()).isEmpty()) {
        // The result register speaks of this run's write only once the programmer confirmed
        // it: a transmitter back before that (out of DFU mode on its own) holds an older result.
        if (g_upgradeFirmwareDone) {
            g_upgradeFirmwareDone = false;
            GetCmdByteByAddressAndSendToTx(ReplyRows::kUpgradeResult, 1, ReplyRows::kUpgradeResult);
        } else {
            Logger::log(QStringLiteral("Firmware upgrade: the transmitter is back before its write was confirmed; "
                                       "its result register is not read"));
        }
    }
    // An offer read for another version is no offer for this one; a values push reads it
    // again itself.
    if (m_versionLastRead && m_versionLastRead != g_fullVersion && !g_TmTxSyncStarted)
        Notifications::postCallApiGetOtwFirmwareInformation(false);
    m_versionLastRead = g_fullVersion;
    MainQueue::async(this, [] {
        NotificationCenter::defaultCenter().post(Notifications::SetTranmitterSWandAppVersions, true);
        if (!g_TmTxSyncStarted)
            Notifications::postStopTransmitterConnectingButton(true);
    });
}

void TessalineHomeScreenViewController::putTransmitterValues(const QString& txNo, const QString& txVersionNo)
{
    TU_TRACE("putTransmitterValues(txNo:txVersionNo:)");
    // An empty text is no reading of the transmitter: the user's record keeps what it holds,
    // and no sync is under way.
    if (txNo.trimmed().isEmpty() || txVersionNo.trimmed().isEmpty()) {
        Logger::log(QStringLiteral("The transmitter's values were not sent to the cloud: its %1 is empty")
                        .arg(txNo.trimmed().isEmpty() ? QStringLiteral("serial") : QStringLiteral("firmware version")));
        g_TmTxSyncStarted = false;
        return;
    }
    // The answer is handled even after a sign-out while it was on its way: its audits are
    // about the transmitter and user the push was for, not the signed-out state.
    const QPointer<TessalineHomeScreenViewController> screen(this);
    const auto subject = GlobalManager::currentAuditSubject();
    const quint64 runsBefore = upgradeRunsStarted();
    CloudSession::shared().putTransmitterValues(
        txNo, txVersionNo, nullptr, [screen, subject, runsBefore](const CallResult<>& pushed) {
            // No answer (offline, transport): the sync stops here; the connecting watchdog ends
            // the connecting state the sync left on.
            if (!pushed && !pushed.error().replyArrived())
                return;
            transmitterValuesAnswered(screen, pushed.ok(), subject, runsBefore);
        });
}

void TessalineHomeScreenViewController::transmitterValuesAnswered(
    const QPointer<TessalineHomeScreenViewController>& screen, bool stored,
    const std::optional<GlobalManager::AuditSubject>& subject, quint64 runsBefore)
{
    // The audits record a stored value only; the screens settle either way.
    const auto audit = [subject](const QString& code, qint64 pelStateId) {
        if (subject)
            GlobalManager::shared().sendAudit(code, pelStateId, *subject);
        else
            GlobalManager::shared().sendAudit(code, pelStateId);
        logMessage(code);
    };
    if (stored)
        audit(QStringLiteral("5000054"), 1);
    MainQueue::asyncAfter(kPauseBetweenAuditsMs, QCoreApplication::instance(), [screen, stored, audit, runsBefore] {
        if (stored) {
            audit(QStringLiteral("5000056"), 5);
            g_upgradeFirmwareTryCount = 0;
        }
        MainQueue::asyncAfter(kPauseBetweenAuditsMs, QCoreApplication::instance(), [screen, runsBefore] {
            // A run that started while the push was on its way is none of the push's business:
            // ending it here would leave its write without its result read. The run reads the
            // record and the offer again at its own end.
            if (upgradeRunsStarted() != runsBefore) {
                Logger::log(QStringLiteral("The transmitter's values were stored while an upgrade run had started; "
                                           "the run is left as it is"));
                return;
            }
            if (screen && screen == active())
                screen->CallApiGetUserFirmwareInformation(false);
            if (g_TmTxSyncStarted)
                Notifications::postCallApiGetOtwFirmwareInformation(true);
            g_upgradeInProgress = false;
        });
    });
}

void TessalineHomeScreenViewController::CallApiGetUserFirmwareInformation(bool changeUi)
{
    CloudSession::shared().CallApiGetUserFirmwareInformation(
        m_recordCalls, [changeUi](const CallResult<std::optional<StructUserFirmwareInfo>>& record) {
            // A failure is logged by the session; the record and its globals stay as they were.
            if (!record)
                return;
            if (!record.value()) {
                Logger::log(QStringLiteral("The cloud holds no firmware record for the user; the one read before is kept"));
                return;
            }
            Notifications::postCallApiGetOtwFirmwareInformation(changeUi);
            Notifications::post(Notifications::CallApiGetAuditHistory);
        });
}

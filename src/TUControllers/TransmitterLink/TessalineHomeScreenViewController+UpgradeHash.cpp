/*
 * Runs the hash handshake and the firmware-file digest check of an upgrade run as a chain of
 * asynchronous steps, each started from the previous step's callback: the cloud's hash, its frame
 * written to the transmitter, the transmitter's answer posted back for a verdict, then the file's
 * MD5 compared with the cloud's configured digest before GoToDfuMode. Every step records
 * m_upgradeRun when it starts and drops its answer if isCurrentRun says that run has ended. Cloud
 * failures go to stopOnCloudFailure, and the progress notifications climb through 20, 30, 45 and
 * 50.
 */
#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Prerequisites/Md5Verification.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"

// The hash handshake (the cloud's hash, its frame, the transmitter's answer and the cloud's
// verdict) and the MD5 check of the firmware file against the digest configured for the
// target version.

void TessalineHomeScreenViewController::CallApiGetTxHash()
{
    TU_TRACE("CallApiGetTxHash()");
    // With no internet the step returns without failing the run or posting progress.
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    // The callback compares this number with m_upgradeRun on delivery, so an answer meant for an
    // ended or replaced run is not acted on.
    const quint64 run = m_upgradeRun;
    CloudSession::shared().CallApiGetTxHash(
        g_fullVersion.value_or(QString()), g_deviceID.value_or(QString()), this,
        [this, run](const CallResult<QByteArray>& hash) {
            if (!isCurrentRun(run, "the hash"))
                return;
            if (!hash) {
                stopOnCloudFailure(hash.error(), "the hash");
                return;
            }
            Notifications::postUpdateFimwareProgress(20.0);
            callApiGetHashCommandByte(hash.value());
        });
}

void TessalineHomeScreenViewController::callApiGetHashCommandByte(const QByteArray& hash)
{
    TU_TRACE("callApiGetHashCommandByte(result:)");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const quint64 run = m_upgradeRun;
    CloudSession::shared().callApiGetHashCommandByte(hash, this, [this, run](const CallResult<QByteArray>& frame) {
        if (!isCurrentRun(run, "the hash frame"))
            return;
        if (!frame) {
            stopOnCloudFailure(frame.error(), "the hash frame");
            return;
        }
        Notifications::postUpdateFimwareProgress(30.0);
        // The name must be set before the write so the reply is matched as the hash answer; it
        // also makes writeRunFrame refuse the frame once the attempt was stopped, since this is
        // not a register read.
        g_cmdName = ReplyRows::kHashVerification;
        writeRunFrame(frame.value());
    });
}

void TessalineHomeScreenViewController::callApiVerifyHash(const QList<int>& responseBytes)
{
    TU_TRACE("callApiVerifyHash(responseBytes:)");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const quint64 run = m_upgradeRun;
    CloudSession::shared().callApiVerifyHash_Post(responseBytes, this, [this, run](const CallResult<QString>& verdict) {
        if (!isCurrentRun(run, "the hash verification"))
            return;
        if (!verdict) {
            // The request posts the transmitter's answer to the hash frame.
            stopOnCloudFailure(verdict.error(), "the hash verification", Carried::TransmitterBytes);
            return;
        }
        // Only the exact strings "true" and "false" count as verdicts, so an answer such as "True"
        // or "1" takes the unreadable branch.
        if (verdict.value() == QLatin1String("true")) {
            Notifications::postUpdateFimwareProgress(45.0);
            checkMd5();
        } else if (verdict.value() == QLatin1String("false")) {
            // The cloud did answer here, so the run fails with its own code rather than through
            // stopOnCloudFailure.
            failUpgradeRun(QStringLiteral("5000011"));
        } else {
            // An answer that is no verdict is one that cannot be read.
            const CallError unreadable{CallErrorKind::Undecodable,
                                       QStringLiteral("the verdict is neither true nor false"), 200};
            stopOnCloudFailure(unreadable, "the hash verification");
        }
    });
}

void TessalineHomeScreenViewController::checkMd5()
{
    TU_TRACE("checkMd5()");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const quint64 run = m_upgradeRun;
    // Hashed in pieces on a worker: the file is never read whole, and the window stays live.
    Md5Verification::verify(g_hexPath, QString(), this, [this, run](const Md5Verification::Result& file) {
        if (!isCurrentRun(run, "the firmware file's digest"))
            return;
        // An empty digest is the only sign of a failed read, and file.error supplies the reason
        // for the log.
        if (file.digest.isEmpty()) {
            Logger::log(QStringLiteral("Firmware upgrade: the firmware file cannot be read: ") + file.error);
            // The transmitter's status is refreshed before the failure is reported.
            checkTxConnectionAndUpdateStatus();
            failUpgradeRun(QStringLiteral("5000013"));
            return;
        }
        callApiVerifyMd5(file.digest);
    });
}

void TessalineHomeScreenViewController::callApiVerifyMd5(const QString& md5string)
{
    TU_TRACE("callApiVerifyMd5(md5string:)");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const quint64 run = m_upgradeRun;
    // With no offer, or an empty result list, the cloud is asked for the digest of an empty
    // version.
    const QString target = OtwFirmwareInfo && !OtwFirmwareInfo->result.isEmpty()
        ? OtwFirmwareInfo->result.first().nextFWVersion
        : QString();
    CloudSession::shared().firmwareDigest(target, this,
                                          [this, run, md5string](const CallResult<std::optional<QString>>& expected) {
                                              if (!isCurrentRun(run, "the configured digest"))
                                                  return;
                                              if (!expected) {
                                                  stopOnCloudFailure(expected.error(), "the configured digest");
                                                  return;
                                              }
                                              // expected.value() is an optional, so a version with
                                              // no configured digest never equals md5string and
                                              // fails like a mismatch. The comparison is exact, so
                                              // the hex digits' case must match too.
                                              if (expected.value() == md5string) {
                                                  Notifications::postUpdateFimwareProgress(50);
                                                  GoToDfuMode();
                                                  return;
                                              }
                                              checkTxConnectionAndUpdateStatus();
                                              // A mismatch uses the same code, 5000013, as an
                                              // unreadable file.
                                              failUpgradeRun(QStringLiteral("5000013"));
                                          });
}

#include "TUHelpers/GlobalManager.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/AuditDelivery.h"
#include "TUHelpers/AuditRecord.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/QuizRecords.h"
#include "platform/Clock.h"

#include <QRegularExpression>

namespace {

QString withoutJ(QString code)
{
    return code.remove(QLatin1Char('J'));
}

// The cloud's firmware id as a whole number. Not being one is the cloud's fault, not the
// event's: the record still goes out, with 0 as for every other code.
qint64 previousFirmwareNumber(const QString& firmwareID)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = false;
    const qint64 number = decimal.match(firmwareID).hasMatch() ? firmwareID.toLongLong(&ok) : 0;
    if (!ok)
        Logger::log(QStringLiteral("Audit record: firmware id \"%1\" is not a whole number, PreviousFirmwareNO 0")
                        .arg(firmwareID));
    return ok ? number : 0;
}

} // namespace

void GlobalManager::sendAudit(const QString& code, qint64 pelStateId, bool processPending)
{
    if (processPending) {
        replayPendingAudits();
        return;
    }
    // One-digit codes are upgrade results; the catalogue knows them as "500000" + digit.
    const QString fullCode = code.size() == 1 ? QStringLiteral("500000") + code : code;
    // A code the catalogue lacks keeps its own number in the record and the fallback text as
    // its description, so the event is still on record.
    callApiAudit(pelStateId, withoutJ(fullCode), getTuaMessageDescription(fullCode), 1, 1);
}

void GlobalManager::callApiAudit(qint64 pelStateId, const QString& errorCode, const QString& description,
                                 qint64 upgradeStatus, qint64 quizStatus, const QString& incorrectChoiceSelectionJson,
                                 bool processPending)
{
    // The record carries "1" for both, whatever the caller says.
    Q_UNUSED(upgradeStatus);
    Q_UNUSED(quizStatus);
    if (processPending) {
        replayPendingAudits();
        return;
    }

    QString missing;
    const std::optional<AuditSubject> subject = currentAuditSubject(&missing);
    // Without the transmitter and the user's firmware record there is nothing to attribute
    // the event to; the cloud would reject such a record.
    if (!subject) {
        Logger::log(QStringLiteral("Audit record %1 not made: %2").arg(withoutJ(errorCode), missing));
        return;
    }
    deliverAudit(*subject, pelStateId, errorCode, description, incorrectChoiceSelectionJson);
}

std::optional<GlobalManager::AuditSubject> GlobalManager::currentAuditSubject(QString* missing)
{
    const auto lacking = [missing](const char* what) {
        if (missing)
            *missing = QLatin1String(what);
        return std::nullopt;
    };
    if (!g_deviceID)
        return lacking("no transmitter serial yet");
    if (!g_fullVersionFromTxForAudit)
        return lacking("no transmitter firmware version yet");
    if (!UserFirmwareInfo || UserFirmwareInfo->firmwareID.isEmpty())
        return lacking("no user firmware record");
    // The record goes out under its owner's sign-in only, whoever is signed in by then.
    return AuditSubject{*g_deviceID,
                        *g_fullVersionFromTxForAudit,
                        UserFirmwareInfo->id,
                        UserFirmwareInfo->firmwareID,
                        Quizzes.isEmpty() ? -1 : Quizzes.first().QuizID,
                        AuditDelivery::signedInUser()};
}

void GlobalManager::sendAudit(const QString& code, qint64 pelStateId, const AuditSubject& subject)
{
    const QString fullCode = code.size() == 1 ? QStringLiteral("500000") + code : code;
    deliverAudit(subject, pelStateId, fullCode, getTuaMessageDescription(fullCode), QString());
}

void GlobalManager::deliverAudit(const AuditSubject& subject, qint64 pelStateId, const QString& errorCode,
                                 const QString& description, const QString& incorrectChoiceSelectionJson)
{
    AuditRecordValues values;
    values.time = Clock::now();
    values.pelStateId = pelStateId;
    values.errorCode = withoutJ(errorCode);
    values.failureDescription =
        errorCode.startsWith(QLatin1String("500000")) ? QStringLiteral("Firmware Upgrade Failed") : description;
    values.incorrectChoiceSelectionJson = incorrectChoiceSelectionJson;
    values.appVersion = g_currentAppVersion;
    values.transmitterId = subject.transmitterId;
    values.quizId = subject.quizId;
    values.firmwareId = subject.firmwareId;
    values.userId = subject.userId;
    values.firmwareNo = subject.firmwareNo;
    values.previousFirmwareNo = values.errorCode == u"5000054" ? previousFirmwareNumber(subject.firmwareNo) : 0;
    AuditDelivery::shared().deliver(AuditRecord::text(values), subject.owner);
}

void GlobalManager::replayPendingAudits()
{
    AuditDelivery::shared().replay();
}

QStringList GlobalManager::pendingAudits() const
{
    return AuditDelivery::shared().pending();
}

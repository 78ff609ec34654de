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

    AuditRecordValues values;
    values.time = Clock::now();
    values.pelStateId = pelStateId;
    values.errorCode = withoutJ(errorCode);
    values.failureDescription =
        errorCode.startsWith(QLatin1String("500000")) ? QStringLiteral("Firmware Upgrade Failed") : description;
    values.incorrectChoiceSelectionJson = incorrectChoiceSelectionJson;
    values.appVersion = g_currentAppVersion;

    // Without the transmitter and the user's firmware record there is nothing to attribute
    // the event to; the cloud would reject such a record.
    const auto skip = [&](const char* missing) {
        Logger::log(QStringLiteral("Audit record %1 not made: %2").arg(values.errorCode, QLatin1String(missing)));
    };
    if (!g_deviceID)
        return skip("no transmitter serial yet");
    if (!g_fullVersionFromTxForAudit)
        return skip("no transmitter firmware version yet");
    if (!UserFirmwareInfo || UserFirmwareInfo->firmwareID.isEmpty())
        return skip("no user firmware record");

    values.transmitterId = *g_deviceID;
    values.quizId = Quizzes.isEmpty() ? -1 : Quizzes.first().QuizID;
    values.firmwareId = *g_fullVersionFromTxForAudit;
    values.userId = UserFirmwareInfo->id;
    values.firmwareNo = UserFirmwareInfo->firmwareID;
    values.previousFirmwareNo =
        values.errorCode == u"5000054" ? previousFirmwareNumber(UserFirmwareInfo->firmwareID) : 0;
    AuditDelivery::shared().deliver(AuditRecord::text(values));
}

void GlobalManager::replayPendingAudits()
{
    AuditDelivery::shared().replay();
}

QStringList GlobalManager::pendingAudits() const
{
    return AuditDelivery::shared().pending();
}

#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/HttpEncoding.h"

void TessalineLoginViewController::CallApiGetAuditHistory()
{
    TU_TRACE("CallApiGetAuditHistory()");
    const auto site = TU_CLOUD_SITE("CallApiGetAuditHistory()");
    // The history is the user's: without the user's record there is no one to ask about.
    if (!UserFirmwareInfo) {
        CloudRequest::logError(site, QStringLiteral("no user firmware information"));
        return;
    }
    const QByteArray body = QByteArrayLiteral("{\r\n    \"userid\":\"")
        + HttpEncoding::jsonEscaped(UserFirmwareInfo->id).toUtf8() + QByteArrayLiteral("\"}");
    CloudRequest::start(site,
                        CloudRequest::authorized("POST", QStringLiteral("/api/pel/GetPelAuditHistory"), CloudRequest::kJson,
                                                 body),
                        nullptr, [site](const HttpReply& reply) {
                            StandardOutput::printLine(QStringLiteral("Audit History refreshed!!"));
                            // Readers find the new rows the next time they look; several reloads
                            // may overlap and the last reply to decode wins.
                            if (auto failure = JsonCoding::decodeInto(reply.body, AuditHistory))
                                CloudRequest::logError(site, failure->description());
                        });
}

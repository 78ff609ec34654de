#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/HttpEncoding.h"

void TessalineLoginViewController::CallApiGetAuditHistory()
{
    TU_TRACE("CallApiGetAuditHistory()");
    // The history is the user's: without the user's record there is no one to ask about.
    if (!UserFirmwareInfo) {
        TU_TRACE_ERROR("CallApiGetAuditHistory()", QStringLiteral("no user firmware information"));
        return;
    }
    QString why;
    std::optional<HttpRequest> request = CloudRequest::make(
        {.method = "POST",
         .host = &hostApiUrl,
         .path = QStringLiteral("/api/pel/GetPelAuditHistory"),
         .headers = {{"Content-Type", CloudRequest::kJson}, {"Authorization", CloudRequest::kBearer}},
         .body = QByteArrayLiteral("{\r\n    \"userid\":\"") + HttpEncoding::jsonEscaped(UserFirmwareInfo->id).toUtf8()
             + QByteArrayLiteral("\"}")},
        &why);
    if (!request) {
        TU_TRACE_ERROR("CallApiGetAuditHistory()", why);
        return;
    }
    CloudRequest::send(std::move(*request), nullptr, [](const HttpReply& reply) {
        if (!reply.arrived()) {
            CloudRequest::transportFailed(reply);
            return;
        }
        CloudRequest::print(QStringLiteral("Audit History refreshed!!"));
        // Readers find the new rows the next time they look; several reloads may overlap
        // and the last reply to decode wins.
        if (auto failure = JsonCoding::decodeInto(reply.body, AuditHistory))
            TU_TRACE_ERROR("CallApiGetAuditHistory()", failure->description());
    });
}

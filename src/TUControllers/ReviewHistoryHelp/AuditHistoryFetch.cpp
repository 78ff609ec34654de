/*
 * Fetches the signed-in user's audit history by posting their ID to the cloud and decoding the
 * reply into the global AuditHistory. The completion runs only after a successful decode. A
 * missing firmware record, a failed request or a reply that does not decode is logged, and the
 * completion is not run.
 */
#include "TUControllers/ReviewHistoryHelp/AuditHistoryFetch.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/HttpEncoding.h"

namespace AuditHistoryFetch {

void start(QObject* context, std::function<void()> replaced)
{
    const auto site = TU_CLOUD_SITE("CallApiGetAuditHistory()");
    if (!UserFirmwareInfo) {
        CloudRequest::logError(site, QStringLiteral("no user firmware information"));
        return;
    }
    const QByteArray body = QByteArrayLiteral("{\r\n    \"userid\":\"")
        + HttpEncoding::jsonEscaped(UserFirmwareInfo->id).toUtf8() + QByteArrayLiteral("\"}");
    CloudRequest::start(site,
                        CloudRequest::authorized("POST", QStringLiteral("/api/pel/GetPelAuditHistory"),
                                                 CloudRequest::kJson, body),
                        context, [site, replaced = std::move(replaced)](const CallResult<HttpReply>& result) {
                            if (auto error = CloudRequest::failureOf(result)) {
                                CloudRequest::report(site, *error);
                                return;
                            }
                            const HttpReply& reply = result.value();
                            // decodeInto reports a failure instead of a result, and on failure the
                            // completion is skipped.
                            if (auto failure = JsonCoding::decodeInto(reply.body, AuditHistory)) {
                                CloudRequest::logError(site, failure->description());
                                return;
                            }
                            // An empty std::function is never called.
                            if (replaced)
                                replaced();
                        });
}

} // namespace AuditHistoryFetch

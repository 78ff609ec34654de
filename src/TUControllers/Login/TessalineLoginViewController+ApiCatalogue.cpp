#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUModels/StructTuaMessage.h"

void TessalineLoginViewController::CallApiGetTuaMessageFromCloud()
{
    TU_TRACE("CallApiGetTuaMessageFromCloud()");
    QString why;
    // The platform code and language are fixed; the cloud expects exactly these 42 bytes.
    std::optional<HttpRequest> request =
        CloudRequest::make({.method = "POST",
                            .host = &hostApiUrl,
                            .path = QStringLiteral("/api/OTW/GetTUAMessage"),
                            .headers = {{"Content-Type", CloudRequest::kJson}},
                            .body = "{\r\n\"AppPlatform\":1,\r\n\"Language\":\"en-us\"\r\n}"},
                           &why);
    if (!request) {
        TU_TRACE_ERROR("CallApiGetTuaMessageFromCloud()", why);
        return;
    }
    // Not bound to this controller: the catalogue serves the whole process.
    CloudRequest::send(std::move(*request), nullptr, [](const HttpReply& reply) {
        if (!reply.arrived()) {
            CloudRequest::transportFailed(reply);
            return;
        }
        if (auto failure = handleTuaMessageReply(reply.body))
            TU_TRACE_ERROR("CallApiGetTuaMessageFromCloud()", failure->description());
    });
}

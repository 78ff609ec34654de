#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUModels/StructTuaMessage.h"

void TessalineLoginViewController::CallApiGetTuaMessageFromCloud()
{
    TU_TRACE("CallApiGetTuaMessageFromCloud()");
    const auto site = TU_CLOUD_SITE("CallApiGetTuaMessageFromCloud()");
    // The platform code and language are fixed; the cloud expects exactly these 42 bytes.
    // Not bound to this controller: the catalogue serves the whole process.
    CloudRequest::start(site,
                        {.method = "POST",
                         .host = &hostApiUrl,
                         .path = QStringLiteral("/api/OTW/GetTUAMessage"),
                         .headers = {{"Content-Type", CloudRequest::kJson}},
                         .body = "{\r\n\"AppPlatform\":1,\r\n\"Language\":\"en-us\"\r\n}"},
                        nullptr, [site](const HttpReply& reply) {
                            if (auto failure = handleTuaMessageReply(reply.body))
                                CloudRequest::logError(site, failure->description());
                        });
}

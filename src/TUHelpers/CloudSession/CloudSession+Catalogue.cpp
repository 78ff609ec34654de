/*
 * Asks the public API for the TUA message with a fixed body and no token, hands a 2xx body to
 * handleTuaMessageReply(), and completes once, either with the first error found or with success.
 */
#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/StructTuaMessage.h"

void CloudSession::CallApiGetTuaMessageFromCloud(Completion<> completion)
{
    TU_TRACE("CallApiGetTuaMessageFromCloud()");
    const auto site = TU_CLOUD_SITE("CallApiGetTuaMessageFromCloud()");
    // The call carries no bearer marker, so start() does not bind it to a sign-in and its reply is
    // never dropped for a sign-out.
    const auto done = bound(nullptr, std::move(completion), "CallApiGetTuaMessageFromCloud()");
    // The platform code and language are fixed; the cloud expects exactly these 42 bytes.
    CloudRequest::start(site,
                        {.method = "POST",
                         .host = &hostApiUrl,
                         .path = QStringLiteral("/api/OTW/GetTUAMessage"),
                         .headers = {{"Content-Type", CloudRequest::kJson}},
                         .body = "{\r\n\"AppPlatform\":1,\r\n\"Language\":\"en-us\"\r\n}"},
                        this, [site, done](const CallResult<HttpReply>& result) {
                            // A reply that did not arrive, or one that is not 2xx, is an error
                            // here, and its body is then never read.
                            std::optional<CallError> error = CloudRequest::failureOf(result);
                            if (!error) {
                                if (auto failure = handleTuaMessageReply(result.value().body))
                                    error = CallError{CallErrorKind::Undecodable, failure->description()};
                            }
                            // failed() reports the error and completes with it, so done runs only
                            // once for each reply, either here or below.
                            if (CloudRequest::failed(site, error, done))
                                return;
                            done(std::monostate{});
                        });
}

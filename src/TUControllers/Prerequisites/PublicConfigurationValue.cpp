/*
 * Fetches one configuration value by name from the cloud. Whether the request fails to build, the
 * reply fails to decode or a value arrives, the completion gets exactly one Result: a value, or an
 * error prefixed with the key's name.
 */
#include "TUControllers/Prerequisites/PublicConfigurationValue.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "platform/MainQueue.h"

namespace PublicConfigurationValue {

void fetch(const QString& keyName, QObject* context, std::function<void(const Result&)> completion)
{
    const CloudRequest::Call call{.host = &hostApiUrl,
                                  .path = QStringLiteral("/api/public/GetTUAAppConfig"),
                                  .query = CloudRequest::query({{"Name", keyName}})};
    QString why;
    std::optional<HttpRequest> request = CloudRequest::make(call, &why);
    // Even a request that cannot be built answers through the main queue, never inside fetch
    // itself, so callers see the same order of events either way.
    if (!request) {
        MainQueue::async(context, [keyName, why, completion] { completion({std::nullopt, keyName + QStringLiteral(": ") + why}); });
        return;
    }
    CloudRequest::send(std::move(*request), context, [keyName, completion](const CallResult<HttpReply>& result) {
        // The same strict reading as the login window's lookup of these values.
        const CallResult<QString> value = CloudRequest::decoded<QString>(result);
        // A reply that is not a decodable string is an error, never an empty value.
        if (!value) {
            completion({std::nullopt, keyName + QStringLiteral(": ") + value.error().text()});
            return;
        }
        completion({value.value(), {}});
    });
}

} // namespace PublicConfigurationValue

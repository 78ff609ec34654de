#include "TUControllers/Prerequisites/PublicConfigurationValue.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "platform/MainQueue.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace PublicConfigurationValue {

std::optional<QString> parseValue(const QByteArray& body)
{
    // A bare string is wrapped in an array, since QJsonDocument reads only arrays and objects;
    // a body that is more than one value then yields more than one element and is refused.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1
        || !document.array().first().isString())
        return std::nullopt;
    return document.array().first().toString();
}

void fetch(const QString& keyName, QObject* context, std::function<void(const Result&)> completion)
{
    const CloudRequest::Call call{.host = &hostApiUrl,
                                  .path = QStringLiteral("/api/public/GetTUAAppConfig"),
                                  .query = CloudRequest::query({{"Name", keyName}})};
    QString why;
    std::optional<HttpRequest> request = CloudRequest::make(call, &why);
    if (!request) {
        MainQueue::async(context, [keyName, why, completion] { completion({std::nullopt, keyName + QStringLiteral(": ") + why}); });
        return;
    }
    CloudRequest::send(std::move(*request), context, [keyName, completion](const CallResult<HttpReply>& result) {
        if (auto error = CloudRequest::failureOf(result)) {
            completion({std::nullopt, keyName + QStringLiteral(": ") + error->text()});
            return;
        }
        const std::optional<QString> value = parseValue(result.value().body);
        if (!value) {
            completion({std::nullopt, keyName + QStringLiteral(": the reply is not one text value")});
            return;
        }
        completion({value, {}});
    });
}

} // namespace PublicConfigurationValue

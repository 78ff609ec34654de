#include "TUControllers/Prerequisites/PublicConfigurationValue.h"

#include "TUAppdelegate/Globals.h"
#include "platform/HttpSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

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
    HttpRequest request;
    QUrl url(hostApiUrl.value_or(QString()) + QStringLiteral("/api/public/GetTUAAppConfig"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("Name"), QString::fromLatin1(QUrl::toPercentEncoding(keyName)));
    url.setQuery(query);
    request.url = url;
    HttpSession::shared().send(request, context, [keyName, completion](const HttpReply& reply) {
        if (!reply.arrived()) {
            completion({std::nullopt, keyName + QStringLiteral(": ") + httpErrorKindName(reply.error)});
            return;
        }
        if (!reply.isSuccess()) {
            completion({std::nullopt, keyName + QStringLiteral(": HTTP status %1").arg(reply.status)});
            return;
        }
        const std::optional<QString> value = parseValue(reply.body);
        if (!value) {
            completion({std::nullopt, keyName + QStringLiteral(": the reply is not one text value")});
            return;
        }
        completion({value, {}});
    });
}

} // namespace PublicConfigurationValue

#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// One value of the cloud's public configuration ("/api/public/GetTUAAppConfig?Name=<key>"),
// fetched over the shared HttpSession for the installers here. The value is the reply's one
// JSON string, read by the strict coding layer; an error status, a transport failure or any
// other body is a failure with a description (never taken as the value). The completion runs
// once, later, on the GUI thread, unless the context has gone.
namespace PublicConfigurationValue {

struct Result
{
    std::optional<QString> value;
    QString error;  // when there is no value
};

void fetch(const QString& keyName, QObject* context, std::function<void(const Result&)> completion);

} // namespace PublicConfigurationValue

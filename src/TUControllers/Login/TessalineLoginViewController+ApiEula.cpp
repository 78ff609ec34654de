#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUHelpers/GlobalManager.h"
#include "platform/HttpEncoding.h"

void TessalineLoginViewController::callApiGetForgotPasswordLink(const QString& env)
{
    TU_TRACE("callApiGetForgotPasswordLink(env:)");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    QString why;
    std::optional<HttpRequest> request =
        CloudRequest::make({.host = &hostApiUrl,
                            .path = QStringLiteral("/api/Public/GetForgotPasswordLink"),
                            .query = CloudRequest::query({{"env", env}}),
                            .headers = {{"Content-Type", CloudRequest::kJson}}},
                           &why);
    if (!request) {
        TU_TRACE_ERROR("callApiGetForgotPasswordLink(env:)", why);
        return;
    }
    CloudRequest::send(std::move(*request), nullptr, [](const HttpReply& reply) {
        if (!reply.arrived()) {
            CloudRequest::transportFailed(reply);
            return;
        }
        if (auto failure = JsonCoding::decodeInto(reply.body, AppConfig)) {
            TU_TRACE_ERROR("callApiGetForgotPasswordLink(env:)", failure->description());
            return;
        }
        // The service sends the link as its only item; whatever the names, the last item decides.
        for (const StructAppConfig& item : std::as_const(AppConfig))
            g_forgotPasswordLink = item.Value.value_or(QString());
    });
}

void TessalineLoginViewController::callApiGetEulaPathAndVersion(const QString& env)
{
    TU_TRACE("callApiGetEulaPathAndVersion(env:)");
    QString why;
    std::optional<HttpRequest> request =
        CloudRequest::make({.method = "POST",
                            .host = &hostApiUrl,
                            .path = QStringLiteral("/api/Pel/GetEULAFromPelAppConfig"),
                            .query = CloudRequest::query({{"env", env}}),
                            .headers = {{"Content-Type", CloudRequest::kJson}}},
                           &why);
    if (!request) {
        TU_TRACE_ERROR("callApiGetEulaPathAndVersion(env:)", why);
        return;
    }
    // Addresses go to the log without their query.
    Logger::log(Logger::traceLine(__FILE__, QStringLiteral("callApiGetEulaPathAndVersion(env:)"), __LINE__)
                + QStringLiteral(" | bookmark1: ") + HttpEncoding::loggableUrl(request->url));
    QPointer<TessalineLoginViewController> controller(this);
    CloudRequest::send(std::move(*request), nullptr, [controller](const HttpReply& reply) {
        const QString trace = Logger::traceLine(__FILE__, QStringLiteral("callApiGetEulaPathAndVersion(env:)"), __LINE__);
        if (!reply.arrived()) {
            Logger::log(trace + QStringLiteral(" | bookmark3: ") + reply.errorText);
            CloudRequest::transportFailed(reply);
            return;
        }
        // The EULA's location and version are public; the reply goes to the log as it came.
        Logger::log(trace + QStringLiteral(" | bookmark2: ") + QString::fromUtf8(reply.body));
        if (auto failure = JsonCoding::decodeInto(reply.body, AppConfig)) {
            TU_TRACE_ERROR("callApiGetEulaPathAndVersion(env:)", failure->description());
            return;
        }
        // Later items overwrite earlier ones; an item without a value names nothing.
        for (const StructAppConfig& item : std::as_const(AppConfig)) {
            if (!item.Name || !item.Value)
                continue;
            if (item.Name->contains(QLatin1String("EulaPath")))
                eulaPathFromCloud = item.Value;
            if (item.Name->contains(QLatin1String("EulaVer")))
                eulaVersionFromcloud = item.Value;
        }
        if (controller)
            controller->checkEula();
    });
}

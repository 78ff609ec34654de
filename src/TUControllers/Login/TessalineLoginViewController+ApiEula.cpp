/*
 * Fetches two public settings from the cloud for the environment named by env: the forgot-password
 * link and the EULA's location and version. Neither request is signed in; both send env as a query
 * value to hostApiUrl. Both replies decode into the shared AppConfig list, which each reply
 * replaces, and are then read into globals. The EULA request also logs its address, its reply and
 * any lost connection under one trace prefix, then asks the controller, if it still exists, to
 * check the EULA.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUHelpers/GlobalManager.h"
#include "platform/HttpEncoding.h"

void TessalineLoginViewController::callApiGetForgotPasswordLink(const QString& env)
{
    TU_TRACE("callApiGetForgotPasswordLink(env:)");
    // When the connection check fails, nothing is sent and g_forgotPasswordLink keeps its earlier
    // value.
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const auto site = TU_CLOUD_SITE("callApiGetForgotPasswordLink(env:)");
    // Only this handler changes g_forgotPasswordLink; a reply that does not decode leaves the old
    // link.
    const auto onReply = [site](const HttpReply& reply) {
        if (auto failure = JsonCoding::decodeInto(reply.body, AppConfig)) {
            CloudRequest::logError(site, failure->description());
            return;
        }
        // The service sends the link as its only item; whatever the names, the last item decides.
        for (const StructAppConfig& item : std::as_const(AppConfig))
            g_forgotPasswordLink = item.Value.value_or(QString());
    };
    CloudRequest::start(site,
                        {.host = &hostApiUrl,
                         .path = QStringLiteral("/api/Public/GetForgotPasswordLink"),
                         .query = CloudRequest::query({{"env", env}}),
                         .headers = {{"Content-Type", CloudRequest::kJson}}},
                        nullptr, onReply);
}

void TessalineLoginViewController::callApiGetEulaPathAndVersion(const QString& env)
{
    TU_TRACE("callApiGetEulaPathAndVersion(env:)");
    const auto site = TU_CLOUD_SITE("callApiGetEulaPathAndVersion(env:)");
    // Built once so the three bookmark lines of one call share the same prefix and can be matched
    // in the log.
    const QString trace = Logger::traceLine(site.file, site.signature, site.line);
    const CloudRequest::Call call{.method = "POST",
                                  .host = &hostApiUrl,
                                  .path = QStringLiteral("/api/Pel/GetEULAFromPelAppConfig"),
                                  .query = CloudRequest::query({{"env", env}}),
                                  .headers = {{"Content-Type", CloudRequest::kJson}}};
    // Addresses go to the log without their query.
    if (call.host && *call.host)
        Logger::log(trace + QStringLiteral(" | bookmark1: ") + HttpEncoding::loggableUrl(QUrl(**call.host + call.path)));
    // The reply may arrive after the window is gone; the guard turns into null so checkEula is
    // skipped while the globals are still set.
    QPointer<TessalineLoginViewController> controller(this);
    const auto onReply = [site, trace, controller](const HttpReply& reply) {
        // The EULA's location and version are public; the reply goes to the log as it came.
        Logger::log(trace + QStringLiteral(" | bookmark2: ") + QString::fromUtf8(reply.body));
        if (auto failure = JsonCoding::decodeInto(reply.body, AppConfig)) {
            CloudRequest::logError(site, failure->description());
            return;
        }
        // Later items overwrite earlier ones; an item without a value names nothing.
        for (const StructAppConfig& item : std::as_const(AppConfig)) {
            // A skipped item keeps what earlier items set: for EulaPath="a" then EulaPath with no
            // value, eulaPathFromCloud stays "a".
            if (!item.Name || !item.Value)
                continue;
            // Substring tests, each checked on its own: a name that contains both keys sets both
            // values from one item.
            if (item.Name->contains(QLatin1String("EulaPath")))
                eulaPathFromCloud = item.Value;
            if (item.Name->contains(QLatin1String("EulaVer")))
                eulaVersionFromcloud = item.Value;
        }
        if (controller)
            controller->checkEula();
    };
    const auto onFailure = [trace](const HttpReply& reply) {
        Logger::log(trace + QStringLiteral(" | bookmark3: ") + reply.errorText);
        // Logs under this call's own trace first, then hands the failure to the shared report.
        CloudRequest::transportFailed(reply);
    };
    CloudRequest::start(site, call, nullptr, onReply, onFailure);
}

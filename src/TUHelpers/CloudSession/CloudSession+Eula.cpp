/*
 * Fetches two public settings from the cloud, the forgotten-password link and the EULA's location
 * and version, and copies them into shared state. Each method wraps its completion with bound,
 * sends a request to hostApiUrl with an env query through CloudRequest::start, decodes the reply
 * into the shared AppConfig list and then picks values out of it. Both calls decode into the same
 * AppConfig, so the list holds whichever reply was stored last. Only the link call checks
 * connectivity first, and only the EULA call writes its address and reply to the log.
 */
#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/HttpEncoding.h"

void CloudSession::callApiGetForgotPasswordLink(const QString& env, Completion<> completion)
{
    TU_TRACE("callApiGetForgotPasswordLink(env:)");
    const auto done = bound(nullptr, std::move(completion), "callApiGetForgotPasswordLink(env:)");
    // When the machine is offline nothing is sent: the completion gets an Offline error at once
    // and the stored link is left as it was.
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls()) {
        done(CallError{CallErrorKind::Offline, QStringLiteral("the machine is offline")});
        return;
    }
    const auto site = TU_CLOUD_SITE("callApiGetForgotPasswordLink(env:)");
    CloudRequest::start(site,
                        {.host = &hostApiUrl,
                         .path = QStringLiteral("/api/Public/GetForgotPasswordLink"),
                         .query = CloudRequest::query({{"env", env}}),
                         .headers = {{"Content-Type", CloudRequest::kJson}}},
                        this, [site, done](const CallResult<HttpReply>& result) {
                            // No check on result comes before this, so a failed request and an
                            // undecodable reply both reach the completion through stored.
                            const CallResult<> stored = CloudRequest::decodedInto(result, AppConfig);
                            if (!stored) {
                                CloudRequest::report(site, stored.error());
                                done(stored);
                                return;
                            }
                            // The service sends the link as its only item; whatever the names,
                            // the last item decides.
                            for (const StructAppConfig& item : std::as_const(AppConfig))
                                g_forgotPasswordLink = item.Value.value_or(QString());
                            // With items [a, b] the link ends as b's Value, an item without a
                            // Value sets it empty, and an empty list leaves the earlier link in
                            // place.
                            done(stored);
                        });
}

void CloudSession::callApiGetEulaPathAndVersion(const QString& env, QObject* context, Completion<> completion)
{
    TU_TRACE("callApiGetEulaPathAndVersion(env:)");
    const auto site = TU_CLOUD_SITE("callApiGetEulaPathAndVersion(env:)");
    const auto done = bound(context, std::move(completion), "callApiGetEulaPathAndVersion(env:)");
    // The three bookmark log lines share this prefix, so the request, its reply and its failure
    // can be matched in the log.
    const QString trace = Logger::traceLine(site.file, site.signature, site.line);
    const CloudRequest::Call call{.method = "POST",
                                  .host = &hostApiUrl,
                                  .path = QStringLiteral("/api/Pel/GetEULAFromPelAppConfig"),
                                  .query = CloudRequest::query({{"env", env}}),
                                  .headers = {{"Content-Type", CloudRequest::kJson}}};
    // Addresses go to the log without their query.
    if (call.host && *call.host)
        Logger::log(trace + QStringLiteral(" | bookmark1: ") + HttpEncoding::loggableUrl(QUrl(**call.host + call.path)));
    CloudRequest::start(site, call, this, [site, trace, done](const CallResult<HttpReply>& result) {
        if (!result) {
            Logger::log(trace + QStringLiteral(" | bookmark3: ") + result.error().description);
            CloudRequest::report(site, result.error());
            done(result.error());
            return;
        }
        // The EULA's location and version are public; the reply goes to the log as it came.
        Logger::log(trace + QStringLiteral(" | bookmark2: ") + QString::fromUtf8(result.value().body));
        // The transport failure was handled above, so only the reply itself is decoded here.
        const CallResult<> stored = CloudRequest::decodedInto(result.value(), AppConfig);
        if (!stored) {
            CloudRequest::report(site, stored.error());
            done(stored);
            return;
        }
        // Later items overwrite earlier ones; an item without a value names nothing.
        for (const StructAppConfig& item : std::as_const(AppConfig)) {
            if (!item.Name || !item.Value)
                continue;
            // Names are matched by substring: with items {EulaPath, p1} and {EulaVersion, 2}, the
            // path becomes p1 and the version becomes 2, since EulaVersion contains EulaVer.
            if (item.Name->contains(QLatin1String("EulaPath")))
                eulaPathFromCloud = item.Value;
            if (item.Name->contains(QLatin1String("EulaVer")))
                eulaVersionFromcloud = item.Value;
        }
        done(stored);
    });
}

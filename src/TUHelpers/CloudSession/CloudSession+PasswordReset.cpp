#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/HttpEncoding.h"

void CloudSession::callApiSendResetPasswordEmail(const QString& email, QObject* context,
                                                 Completion<StructPasswordResetEmailSuccess> completion)
{
    TU_TRACE("callApiSendResetPasswordEmail(email:)");
    const auto done = bound(context, std::move(completion), "callApiSendResetPasswordEmail(email:)");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls()) {
        done(CallError{CallErrorKind::Offline, QStringLiteral("the machine is offline")});
        return;
    }
    const auto site = TU_CLOUD_SITE("callApiSendResetPasswordEmail(email:)");
    if (!hostWebUrl) {
        done(CloudRequest::notSent(site, Unsent::NoAddress, QStringLiteral("the cloud's web address is not configured")));
        return;
    }
    // Line feeds alone, members in this order: the account service reads it so.
    const QByteArray body = QByteArrayLiteral("{\n    \"Email\": \"") + HttpEncoding::jsonEscaped(email).toUtf8()
        + QByteArrayLiteral("\",\n    \"ClientId\": \"pvx_2fa\",\n    \"webBaseURL\": \"")
        + HttpEncoding::jsonEscaped(*hostWebUrl).toUtf8() + QByteArrayLiteral("\"\n}");
    CloudRequest::start(site,
                        {.method = "POST",
                         .host = &hostApiUrl,
                         .path = QStringLiteral("/api/Account/ForgotPassword"),
                         .headers = {{"Content-Type", CloudRequest::kJson}},
                         .body = body},
                        this, [site, done](const CallResult<HttpReply>& result) {
                            // Decoded as the record itself: a null body is no confirmation. A 400
                            // (an address the service does not know) is an answer the screen
                            // words itself, so it is not logged as a fault.
                            const CallResult<StructPasswordResetEmailSuccess> confirmation =
                                CloudRequest::decoded<StructPasswordResetEmailSuccess>(result);
                            if (!confirmation && confirmation.error().kind != CallErrorKind::HttpStatus)
                                CloudRequest::report(site, confirmation.error());
                            done(confirmation);
                        });
}

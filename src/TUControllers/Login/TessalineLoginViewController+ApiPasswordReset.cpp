#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUControllers/WindowShell/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/HttpEncoding.h"

#include <QLineEdit>

void TessalineLoginViewController::callApiSendResetPasswordEmail(const QString& email)
{
    TU_TRACE("callApiSendResetPasswordEmail(email:)");
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    const auto site = TU_CLOUD_SITE("callApiSendResetPasswordEmail(email:)");
    if (!hostWebUrl) {
        CloudRequest::logError(site, QStringLiteral("the cloud's web address is not configured"));
        return;
    }
    // Line feeds alone, members in this order: the account service reads it so.
    const QByteArray body = QByteArrayLiteral("{\n    \"Email\": \"") + HttpEncoding::jsonEscaped(email).toUtf8()
        + QByteArrayLiteral("\",\n    \"ClientId\": \"pvx_2fa\",\n    \"webBaseURL\": \"")
        + HttpEncoding::jsonEscaped(*hostWebUrl).toUtf8() + QByteArrayLiteral("\"\n}");
    const auto onReply = [this, site](const HttpReply& reply) {
        // The confirmation carries the reset token: it is kept in memory and never printed.
        if (reply.isSuccess()) {
            // Decoded as the record itself: a null body is no confirmation.
            auto decoded = JsonCoding::decode<StructPasswordResetEmailSuccess>(reply.body);
            if (auto failure = JsonCoding::store(std::move(decoded), passwordResetEmailSuccess)) {
                CloudRequest::logError(site, failure->description());
                return;
            }
            if (tfSendPasswordResetEmail)
                tfSendPasswordResetEmail->clear();
            const QString& confirmation = AppConstants::Alerts::descriptions::resetPasswordEmail;
            addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt, confirmation, true);
            Logger::log(confirmation);
        } else if (reply.status == 400) {
            // The address is not registered; whatever the body says, the catalogue words it.
            TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000070"));
        } else {
            StandardOutput::printLine(QStringLiteral("Status code %1").arg(reply.status));
        }
    };
    // The reply speaks to the user of this window; without the window it is dropped.
    CloudRequest::start(site,
                        {.method = "POST",
                         .host = &hostApiUrl,
                         .path = QStringLiteral("/api/Account/ForgotPassword"),
                         .headers = {{"Content-Type", CloudRequest::kJson}},
                         .body = body},
                        this, onReply);
}

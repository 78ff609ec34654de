#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUModels/JsonCoding.h"

// The login window's verification operations. Nothing calls them: the upgrade runs its own.
// Their completions learn of a lost connection only when the machine is offline.

namespace {

const QString kInternetError = QStringLiteral("INTERNET_ERROR");

void reportTransportFailure(const HttpReply& reply, const std::function<void(QString)>& completion)
{
    CloudRequest::print(reply.errorText);
    if (reply.error == HttpErrorKind::Offline)
        completion(kInternetError);
}

} // namespace

void TessalineLoginViewController::callApiVerifyUpgradeResult_Post(const QList<qint64>& foo,
                                                                   std::function<void(QString)> completion)
{
    TU_TRACE("callApiVerifyUpgradeResult_Post(foo:completion:)");
    QString why;
    std::optional<HttpRequest> request =
        CloudRequest::make({.method = "POST",
                            .host = &hostCgmUploadApiUrl,
                            .path = QStringLiteral("/api/ReadSingleByteSerialFlashRegisterResponse"),
                            .headers = {{"Content-Type", CloudRequest::kJson}},
                            .body = JsonCoding::encode(foo)},
                           &why);
    if (!request) {
        TU_TRACE_ERROR("callApiVerifyUpgradeResult_Post(foo:completion:)", why);
        return;
    }
    CloudRequest::send(std::move(*request), nullptr, [completion](const HttpReply& reply) {
        if (!reply.arrived()) {
            reportTransportFailure(reply, completion);
            return;
        }
        // The register's reading comes as one JSON string; its text is the answer.
        const std::optional<QString> text = CloudRequest::utf8Text(reply.body);
        if (!text) {
            TU_TRACE_ERROR("callApiVerifyUpgradeResult_Post(foo:completion:)", QStringLiteral("the reply is not UTF-8 text"));
            return;
        }
        completion(QString(*text).remove(QLatin1Char('"')));
    });
}

void TessalineLoginViewController::CallApiVerifyMd5_Post(const QString& md5string,
                                                        std::function<void(QString)> completion)
{
    Q_UNUSED(md5string);  // the digest is named after the firmware version; the caller compares
    TU_TRACE("CallApiVerifyMd5_Post(md5string:completion:)");
    if (g_fullVersion.value_or(QString()).isEmpty()) {
        TU_TRACE_ERROR("CallApiVerifyMd5_Post(md5string:completion:)", QStringLiteral("the firmware version is not known"));
        return;
    }
    QString why;
    std::optional<HttpRequest> request = CloudRequest::make(
        {.method = "POST",
         .host = &hostApiUrl,
         .path = QStringLiteral("/api/Pel/GetFromPelAppConfig"),
         .headers = {{"Content-Type", CloudRequest::kJson}, {"Authorization", CloudRequest::kBearer}},
         .body = CloudRequest::namedConfigurationBody(*g_fullVersion + QStringLiteral("_MD5_HEX"))},
        &why);
    if (!request) {
        TU_TRACE_ERROR("CallApiVerifyMd5_Post(md5string:completion:)", why);
        return;
    }
    CloudRequest::send(std::move(*request), nullptr, [completion](const HttpReply& reply) {
        if (!reply.arrived()) {
            reportTransportFailure(reply, completion);
            return;
        }
        if (auto failure = JsonCoding::decodeInto(reply.body, AppConfig)) {
            TU_TRACE_ERROR("CallApiVerifyMd5_Post(md5string:completion:)", failure->description());
            return;
        }
        // No digest is no match: a first item without a value counts as none.
        const bool hasDigest = !AppConfig.isEmpty() && AppConfig.first().Value;
        completion(hasDigest ? *AppConfig.first().Value : QStringLiteral("MD5ERROR"));
    });
}

#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/JsonCoding.h"

// The login window's verification operations. Nothing calls them: the upgrade runs its own.
// Their completions learn of a lost connection only when the machine is offline.

namespace {

CloudRequest::ReplyHandler reportTransportFailure(std::function<void(QString)> completion)
{
    return [completion = std::move(completion)](const HttpReply& reply) {
        StandardOutput::printLine(reply.errorText);
        if (reply.error == HttpErrorKind::Offline)
            completion(QStringLiteral("INTERNET_ERROR"));
    };
}

} // namespace

void TessalineLoginViewController::callApiVerifyUpgradeResult_Post(const QList<qint64>& foo,
                                                                   std::function<void(QString)> completion)
{
    TU_TRACE("callApiVerifyUpgradeResult_Post(foo:completion:)");
    const auto site = TU_CLOUD_SITE("callApiVerifyUpgradeResult_Post(foo:completion:)");
    const auto onReply = [site, completion](const HttpReply& reply) {
        // The register's reading comes as one JSON string; its text is the answer.
        const std::optional<QString> text = CloudRequest::utf8Text(reply.body);
        if (!text) {
            CloudRequest::logError(site, QStringLiteral("the reply is not UTF-8 text"));
            return;
        }
        completion(QString(*text).remove(QLatin1Char('"')));
    };
    CloudRequest::start(site,
                        {.method = "POST",
                         .host = &hostCgmUploadApiUrl,
                         .path = QStringLiteral("/api/ReadSingleByteSerialFlashRegisterResponse"),
                         .headers = {{"Content-Type", CloudRequest::kJson}},
                         .body = JsonCoding::encode(foo)},
                        nullptr, onReply, reportTransportFailure(completion));
}

void TessalineLoginViewController::CallApiVerifyMd5_Post(const QString& md5string,
                                                        std::function<void(QString)> completion)
{
    Q_UNUSED(md5string);  // the digest is named after the firmware version; the caller compares
    TU_TRACE("CallApiVerifyMd5_Post(md5string:completion:)");
    const auto site = TU_CLOUD_SITE("CallApiVerifyMd5_Post(md5string:completion:)");
    if (g_fullVersion.value_or(QString()).isEmpty()) {
        CloudRequest::logError(site, QStringLiteral("the firmware version is not known"));
        return;
    }
    const auto onReply = [site, completion](const HttpReply& reply) {
        if (auto failure = JsonCoding::decodeInto(reply.body, AppConfig)) {
            CloudRequest::logError(site, failure->description());
            return;
        }
        // No digest is no match: a first item without a value counts as none.
        const bool hasDigest = !AppConfig.isEmpty() && AppConfig.first().Value;
        completion(hasDigest ? *AppConfig.first().Value : QStringLiteral("MD5ERROR"));
    };
    CloudRequest::start(site, CloudRequest::namedConfiguration(*g_fullVersion + QStringLiteral("_MD5_HEX")), nullptr,
                        onReply, reportTransportFailure(completion));
}

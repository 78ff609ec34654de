/*
 * Reads a single-byte flash register through the upload API and looks up the firmware digest for
 * the current full version. The register call posts its numbers as JSON and returns the reply text
 * without quotes. The digest call passes its work to firmwareDigest.
 */
#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/Logger/TessalineLogger.h"

void CloudSession::callApiVerifyUpgradeResult_Post(const QList<qint64>& foo, QObject* context,
                                                   Completion<QString> completion)
{
    TU_TRACE("callApiVerifyUpgradeResult_Post(foo:completion:)");
    const auto site = TU_CLOUD_SITE("callApiVerifyUpgradeResult_Post(foo:completion:)");
    const auto done = bound(context, std::move(completion), "callApiVerifyUpgradeResult_Post(foo:completion:)");
    // The list is already qint64, so it is encoded as a JSON array without any widening.
    CloudRequest::start(site,
                        {.method = "POST",
                         .host = &hostCgmUploadApiUrl,
                         .path = QStringLiteral("/api/ReadSingleByteSerialFlashRegisterResponse"),
                         .headers = {{"Content-Type", CloudRequest::kJson}},
                         .body = JsonCoding::encode(foo)},
                        this, [site, done](const CallResult<HttpReply>& result) {
                            // The register's reading comes as one JSON string in a 2xx; its text
                            // is the answer. An error page is no reading.
                            std::optional<CallError> error =
                                CloudRequest::failureOf(result);
                            std::optional<QString> text;
                            // text is filled only when no error was found, so it is set exactly
                            // when error stays empty.
                            if (!error) {
                                text = CloudRequest::utf8Text(result.value().body);
                                if (!text)
                                    error = CallError{CallErrorKind::Undecodable,
                                                      QStringLiteral("the reply is not UTF-8 text"), result.value().status};
                            }
                            if (CloudRequest::failed(site, error, done))
                                return;
                            // text is read only when failed lets the call go on, which relies on
                            // failed stopping the call whenever error is set.
                            done(text->remove(QLatin1Char('"')));
                        });
}

void CloudSession::CallApiVerifyMd5_Post(QObject* context, Completion<std::optional<QString>> completion)
{
    TU_TRACE("CallApiVerifyMd5_Post(md5string:completion:)");
    // An unset g_fullVersion becomes an empty string, which firmwareDigest refuses without sending
    // anything.
    firmwareDigest(g_fullVersion.value_or(QString()), context, std::move(completion));
}

#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUHelpers/Helper.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/FirmwareReviewChangeRecords.h"
#include "platform/NotificationCenter.h"

#include <QTextBrowser>

namespace {

// Puts a public configuration value into the global of its name; a name the app does not
// use stores nothing. Names are compared exactly: the two programmer-tool names differ in case.
void storePublicConfiguration(const QString& keyName, QString value)
{
    if (keyName == u"ArmJavaDownloadUrl" || keyName == u"IntelJavaDownloadUrl")
        g_javaDownloadUrl = value;
    else if (keyName == u"STMCubeInstallAnywhereUrl")
        g_stmDownloadUrl = value;
    else if (keyName == u"ArmJavaDownloadMd5" || keyName == u"IntelJavaDownloadMd5")
        g_javaDownloadMd5 = value;
    else if (keyName == u"StmCubeInstallAnywhereMd5")
        g_stmDownloadMd5 = value;
    else if (keyName == u"ArmJavaVolumePath" || keyName == u"IntelJavaVolumePath")
        g_javaVolumePath = value.replace(QStringLiteral("[space]"), QStringLiteral(" "));
    else if (keyName == u"MacNewVersionDownloadUrl")
        g_newVersionDownloadUrl = value;
    else if (keyName == u"MacNewVersionDownloadMd5")
        g_newVersionDownloadMd5 = value;
    else if (keyName == u"MacStmVersion")
        g_MacStmVersionFromCloud = value;
    else if (keyName == u"MacValidStmVersions")
        g_MacValidStmVersionsFromCloud = value;
}

} // namespace

void TessalineLoginViewController::callApiGetPelAppVersion()
{
    TU_TRACE("callApiGetPelAppVersion()");
    QString why;
    std::optional<HttpRequest> request = CloudRequest::make(
        {.method = "POST",
         .host = &hostApiUrl,
         .path = QStringLiteral("/api/Pel/GetFromPelAppConfig"),
         .headers = {{"Content-Type", CloudRequest::kJson}, {"Authorization", CloudRequest::kBearer}},
         .body = CloudRequest::namedConfigurationBody(QStringLiteral("PelAppVersion"))},
        &why);
    if (!request) {
        TU_TRACE_ERROR("callApiGetPelAppVersion()", why);
        return;
    }
    QPointer<TessalineLoginViewController> controller(this);
    CloudRequest::send(std::move(*request), nullptr, [controller](const HttpReply& reply) {
        if (!reply.arrived()) {
            CloudRequest::transportFailed(reply);
            return;
        }
        if (auto failure = JsonCoding::decodeInto(reply.body, PelAppVersion)) {
            TU_TRACE_ERROR("callApiGetPelAppVersion()", failure->description());
            return;
        }
        // The last item whose name contains the key wins. An item without a value names
        // no version and leaves the one found so far.
        for (const StructPelAppVersion& item : std::as_const(PelAppVersion)) {
            if (item.Name && item.Name->contains(QLatin1String("PelAppVersion")) && item.Value)
                currentAppVersionFromCloud = item.Value;
        }
        if (controller)
            controller->checkAppVersion();
    });
}

void TessalineLoginViewController::callPublicApiPelAppCong(const QString& keyName, const QString& notificationName)
{
    TU_TRACE("callPublicApiPelAppCong(keyName:notificationName:)");
    QString why;
    std::optional<HttpRequest> request =
        CloudRequest::make({.host = &hostApiUrl,
                            .path = QStringLiteral("/api/public/GetTUAAppConfig"),
                            .query = CloudRequest::query({{"Name", keyName}})},
                           &why);
    if (!request) {
        TU_TRACE_ERROR("callPublicApiPelAppCong(keyName:notificationName:)", why);
        return;
    }
    CloudRequest::send(std::move(*request), nullptr, [keyName, notificationName](const HttpReply& reply) {
        if (!reply.arrived()) {
            CloudRequest::print(reply.errorText);
            return;
        }
        // These values become a version to require, a download address and its digest: an
        // error page must never become one, nor be announced as one.
        const std::optional<QString> text = CloudRequest::utf8Text(reply.body);
        if (!reply.isSuccess() || !text) {
            TU_TRACE_ERROR("callPublicApiPelAppCong(keyName:notificationName:)",
                           text ? QStringLiteral("%1: HTTP status %2").arg(keyName).arg(reply.status)
                                : QStringLiteral("%1: the reply is not UTF-8 text").arg(keyName));
            return;
        }
        // The value comes as one JSON string literal; it is read as text without its quotes.
        QString value = *text;
        value.remove(QLatin1Char('"'));
        storePublicConfiguration(keyName, value);
        if (!notificationName.isEmpty())
            NotificationCenter::defaultCenter().post(notificationName);
    });
}

void TessalineLoginViewController::callApiGetReviewChangesPath1()
{
    TU_TRACE("callApiGetReviewChangesPath1()");
    // The release notes are named after the firmware the upgrade offer lists first.
    if (!OtwFirmwareInfo || OtwFirmwareInfo->result.isEmpty()) {
        TU_TRACE_ERROR("callApiGetReviewChangesPath1()", QStringLiteral("no firmware in the upgrade offer"));
        return;
    }
    const QString name =
        Helper::modifyFirmwareVersionName(OtwFirmwareInfo->result.first().firmwareVersionNo) + QStringLiteral("_Release_Notes");
    QString why;
    std::optional<HttpRequest> request = CloudRequest::make(
        {.method = "POST",
         .host = &hostApiUrl,
         .path = QStringLiteral("/api/Pel/GetFromPelAppConfig"),
         .headers = {{"Content-Type", CloudRequest::kJson}, {"Authorization", CloudRequest::kBearer}},
         .body = CloudRequest::namedConfigurationBody(name)},
        &why);
    if (!request) {
        TU_TRACE_ERROR("callApiGetReviewChangesPath1()", why);
        return;
    }
    QPointer<TessalineLoginViewController> controller(this);
    CloudRequest::send(std::move(*request), nullptr, [controller](const HttpReply& reply) {
        if (!reply.arrived()) {
            CloudRequest::transportFailed(reply);
            return;
        }
        if (auto failure = JsonCoding::decodeInto(reply.body, ReviewChanges)) {
            TU_TRACE_ERROR("callApiGetReviewChangesPath1()", failure->description());
            return;
        }
        // The view gets its navigation and zoom; nothing is loaded into it here.
        if (controller && controller->reviewChanges1WebView) {
            controller->reviewChanges1WebView->setProperty("allowsBackForwardNavigationGestures", true);
            controller->reviewChanges1WebView->setProperty("allowsMagnification", true);
        }
    });
}

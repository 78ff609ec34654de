#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/StandardOutput.h"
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
    const auto site = TU_CLOUD_SITE("callApiGetPelAppVersion()");
    QPointer<TessalineLoginViewController> controller(this);
    const auto onReply = [site, controller](const HttpReply& reply) {
        if (auto failure = JsonCoding::decodeInto(reply.body, PelAppVersion)) {
            CloudRequest::logError(site, failure->description());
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
    };
    CloudRequest::start(site, CloudRequest::namedConfiguration(QStringLiteral("PelAppVersion")), nullptr, onReply);
}

void TessalineLoginViewController::callPublicApiPelAppCong(const QString& keyName, const QString& notificationName)
{
    TU_TRACE("callPublicApiPelAppCong(keyName:notificationName:)");
    const auto site = TU_CLOUD_SITE("callPublicApiPelAppCong(keyName:notificationName:)");
    const auto onReply = [site, keyName, notificationName](const HttpReply& reply) {
        // These values become a version to require, a download address and its digest: an
        // error page must never become one, nor be announced as one.
        const std::optional<QString> text = CloudRequest::utf8Text(reply.body);
        if (!reply.isSuccess() || !text) {
            CloudRequest::logError(site, text ? QStringLiteral("%1: HTTP status %2").arg(keyName).arg(reply.status)
                                              : QStringLiteral("%1: the reply is not UTF-8 text").arg(keyName));
            return;
        }
        // The value comes as one JSON string literal; it is read as text without its quotes.
        storePublicConfiguration(keyName, QString(*text).remove(QLatin1Char('"')));
        if (!notificationName.isEmpty())
            NotificationCenter::defaultCenter().post(notificationName);
    };
    // A lost reply is only reported: the start-up goes on waiting, the installation stops.
    CloudRequest::start(site,
                        {.host = &hostApiUrl,
                         .path = QStringLiteral("/api/public/GetTUAAppConfig"),
                         .query = CloudRequest::query({{"Name", keyName}})},
                        nullptr, onReply, [](const HttpReply& reply) { StandardOutput::printLine(reply.errorText); });
}

void TessalineLoginViewController::callApiGetReviewChangesPath1()
{
    TU_TRACE("callApiGetReviewChangesPath1()");
    const auto site = TU_CLOUD_SITE("callApiGetReviewChangesPath1()");
    // The release notes are named after the firmware the upgrade offer lists first.
    if (!OtwFirmwareInfo || OtwFirmwareInfo->result.isEmpty()) {
        CloudRequest::logError(site, QStringLiteral("no firmware in the upgrade offer"));
        return;
    }
    const QString name = Helper::modifyFirmwareVersionName(OtwFirmwareInfo->result.first().firmwareVersionNo)
        + QStringLiteral("_Release_Notes");
    QPointer<TessalineLoginViewController> controller(this);
    const auto onReply = [site, controller](const HttpReply& reply) {
        if (auto failure = JsonCoding::decodeInto(reply.body, ReviewChanges)) {
            CloudRequest::logError(site, failure->description());
            return;
        }
        // The view gets its navigation and zoom; nothing is loaded into it here.
        if (controller && controller->reviewChanges1WebView) {
            controller->reviewChanges1WebView->setProperty("allowsBackForwardNavigationGestures", true);
            controller->reviewChanges1WebView->setProperty("allowsMagnification", true);
        }
    };
    CloudRequest::start(site, CloudRequest::namedConfiguration(name), nullptr, onReply);
}

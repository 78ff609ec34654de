#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/Helper.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/FirmwareReviewChangeRecords.h"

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

void CloudSession::callApiGetPelAppVersion(QObject* context, Completion<> completion)
{
    TU_TRACE("callApiGetPelAppVersion()");
    const auto site = TU_CLOUD_SITE("callApiGetPelAppVersion()");
    const auto done = bound(context, std::move(completion), "callApiGetPelAppVersion()");
    CloudRequest::start(site, CloudRequest::namedConfiguration(QStringLiteral("PelAppVersion")), this,
                        [site, done](const CallResult<HttpReply>& result) {
                            const CallResult<> stored = CloudRequest::decodedInto(result, PelAppVersion);
                            if (!stored) {
                                CloudRequest::report(site, stored.error());
                                done(stored);
                                return;
                            }
                            // The last item whose name contains the key wins. An item without a
                            // value names no version and leaves the one found so far.
                            for (const StructPelAppVersion& item : std::as_const(PelAppVersion)) {
                                if (item.Name && item.Name->contains(QLatin1String("PelAppVersion")) && item.Value)
                                    currentAppVersionFromCloud = item.Value;
                            }
                            done(stored);
                        });
}

void CloudSession::callPublicApiPelAppCong(const QString& keyName, const QString& notificationName,
                                           Completion<> completion)
{
    TU_TRACE("callPublicApiPelAppCong(keyName:notificationName:)");
    const auto site = TU_CLOUD_SITE("callPublicApiPelAppCong(keyName:notificationName:)");
    const auto done = bound(nullptr, std::move(completion), "callPublicApiPelAppCong(keyName:notificationName:)");
    const auto onReply = [site, keyName, notificationName, done](const CallResult<HttpReply>& result) {
        if (!result) {
            // A lost reply is only reported: the start-up goes on waiting, the installation stops.
            StandardOutput::printLine(result.error().description);
            done(result.error());
            return;
        }
        // These values become a version to require, a download address and its digest: an
        // error page, or any body that is not exactly one JSON string, must never become one,
        // nor be announced as one. The string is read by the coding layer's grammar, escapes
        // resolved, like every other reply.
        CallResult<QString> value = CloudRequest::decoded<QString>(result.value());
        if (!value) {
            CallError error = value.error();
            error.description = keyName + QStringLiteral(": ") + error.description;
            CloudRequest::report(site, error);
            done(error);
            return;
        }
        storePublicConfiguration(keyName, value.value());
        if (!notificationName.isEmpty())
            Notifications::post(notificationName);
        done(std::monostate{});
    };
    CloudRequest::start(site,
                        {.host = &hostApiUrl,
                         .path = QStringLiteral("/api/public/GetTUAAppConfig"),
                         .query = CloudRequest::query({{"Name", keyName}})},
                        this, onReply);
}

void CloudSession::callApiGetReviewChangesPath1(QObject* context, Completion<> completion)
{
    TU_TRACE("callApiGetReviewChangesPath1()");
    const auto site = TU_CLOUD_SITE("callApiGetReviewChangesPath1()");
    const auto done = bound(context, std::move(completion), "callApiGetReviewChangesPath1()");
    // The release notes are named after the firmware the upgrade offer lists first.
    if (!OtwFirmwareInfo || OtwFirmwareInfo->result.isEmpty()) {
        done(CloudRequest::notSent(site, Unsent::CloudDataUnusable, QStringLiteral("no firmware in the upgrade offer")));
        return;
    }
    const QString name = Helper::modifyFirmwareVersionName(OtwFirmwareInfo->result.first().firmwareVersionNo)
        + QStringLiteral("_Release_Notes");
    CloudRequest::start(site, CloudRequest::namedConfiguration(name), this,
                        [site, done](const CallResult<HttpReply>& result) {
                            const CallResult<> stored = CloudRequest::decodedInto(result, ReviewChanges);
                            if (!stored)
                                CloudRequest::report(site, stored.error());
                            done(stored);
                        });
}

#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUControllers/WindowShell/TessalineAlerts.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/NotificationCenter.h"

#include <QLabel>

void TessalineLoginViewController::CallApiGetUserFirmwareInformation(bool changeUi)
{
    TU_TRACE("CallApiGetUserFirmwareInformation(changeUi:)");
    const auto site = TU_CLOUD_SITE("CallApiGetUserFirmwareInformation(changeUi:)");
    // The reply refreshes the user's record even when this controller has gone; only the
    // steps that belong to the window need it.
    QPointer<TessalineLoginViewController> controller(this);
    const auto onReply = [site, controller, changeUi](const HttpReply& reply) {
        // "null": the cloud holds no record for this user (written with blanks around it,
        // it means the same). The record stays as it was and the chain ends.
        const auto decoded = JsonCoding::decode<std::optional<StructUserFirmwareInfo>>(reply.body);
        if (decoded && !decoded.value()) {
            if (controller)
                TessalineAlerts::showCatalogueMessage(controller, QStringLiteral("5000039"));
            return;
        }
        if (!decoded) {
            CloudRequest::logError(site, decoded.error().description());
            return;
        }
        UserFirmwareInfo = decoded.value();
        g_deviceIDFromCloud = QString::number(UserFirmwareInfo->transmitterID);
        g_fullVersionFromCloudCurrent = UserFirmwareInfo->transmitterVersionNo;
        g_fullVersionApp = UserFirmwareInfo->appVersion;
        if (!controller)
            return;
        if (controller->lbTessalineMobileAppSoftwareVerValue)
            controller->lbTessalineMobileAppSoftwareVerValue->setText(g_fullVersionApp.value_or(QString()));
        controller->CallApiGetOtwFirmwareInformation(changeUi);
        controller->CallApiGetAuditHistory();
    };
    CloudRequest::start(
        site, CloudRequest::authorized("GET", QStringLiteral("/api/OTW/GetUserFirmwareInformation"), CloudRequest::kForm),
        nullptr, onReply);
}

void TessalineLoginViewController::CallApiGetOtwFirmwareInformation(bool changeUi)
{
    TU_TRACE("CallApiGetOtwFirmwareInformation(changeUi:)");
    const auto site = TU_CLOUD_SITE("CallApiGetOtwFirmwareInformation(changeUi:)");
    // Both query values come from the user's record; without one there is nothing to ask.
    if (!UserFirmwareInfo) {
        CloudRequest::logError(site, QStringLiteral("no user firmware information"));
        return;
    }
    const QByteArray query = CloudRequest::query({{"TransmitterSNo", QString::number(UserFirmwareInfo->transmitterID)},
                                                  {"TransmitterFirmwareVersion", UserFirmwareInfo->transmitterVersionNo}});
    QPointer<TessalineLoginViewController> controller(this);
    const auto onReply = [site, controller, changeUi](const HttpReply& reply) {
        g_upgradeUnavailableReason.clear();
        if (auto failure = handleOtwFirmwareInfoReply(reply.body))
            CloudRequest::logError(site, failure->description());
        else if (g_TmTxSyncStarted)
            NotificationCenter::defaultCenter().post(QStringLiteral("ShowWelcomeScreen"));
        // After a sign-in the window moves on even when the offer could not be read: the
        // upgrade check screen then finds no upgrade on offer.
        if (changeUi && controller)
            controller->UiAfterLogIn();
    };
    CloudRequest::start(
        site,
        CloudRequest::authorized("GET", QStringLiteral("/api/OTW/GetOTWFirmwareInfoV2"), CloudRequest::kForm, {}, query),
        nullptr, onReply);
}

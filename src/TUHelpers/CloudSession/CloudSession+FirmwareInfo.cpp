#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/AuditDelivery.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/HttpEncoding.h"

namespace {

// The sign-in whose activity history AuditHistory holds.
CloudRequest::SignIn& historyReadUnder()
{
    static CloudRequest::SignIn signIn;
    return signIn;
}

} // namespace

void CloudSession::CallApiGetUserFirmwareInformation(QObject* context,
                                                     Completion<std::optional<StructUserFirmwareInfo>> completion)
{
    TU_TRACE("CallApiGetUserFirmwareInformation(changeUi:)");
    const auto site = TU_CLOUD_SITE("CallApiGetUserFirmwareInformation(changeUi:)");
    const auto done = bound(context, std::move(completion), "CallApiGetUserFirmwareInformation(changeUi:)");
    const QString askedFor = AuditDelivery::signedInUser();
    CloudRequest::start(
        site, CloudRequest::authorized("GET", QStringLiteral("/api/OTW/GetUserFirmwareInformation"), CloudRequest::kForm),
        this, [site, done, askedFor](const CallResult<HttpReply>& result) {
            // "null": the cloud holds no record for this user. The record stays as it was.
            const CallResult<std::optional<StructUserFirmwareInfo>> record =
                CloudRequest::decoded<std::optional<StructUserFirmwareInfo>>(result);
            if (!record) {
                CloudRequest::report(site, record.error());
                done(record);
                return;
            }
            if (record.value()) {
                UserFirmwareInfo = record.value();
                g_deviceIDFromCloud = QString::number(UserFirmwareInfo->transmitterID);
                g_fullVersionFromCloudCurrent = UserFirmwareInfo->transmitterVersionNo;
                g_fullVersionApp = UserFirmwareInfo->appVersion;
                // Read under this user's sign-in, the record names whose audit records
                // without an owner are.
                if (!askedFor.isEmpty() && askedFor == AuditDelivery::signedInUser())
                    AuditDelivery::shared().claimFor(UserFirmwareInfo->id, askedFor);
            }
            done(record);
        });
}

std::optional<CallError> CloudSession::s_offerReadFailure;

const std::optional<CallError>& CloudSession::offerReadFailure()
{
    return s_offerReadFailure;
}

bool CloudSession::isLastOfferRead(const std::optional<StructOtwFirmwareInfoResult>& offer)
{
    return offer && !s_offerReadFailure && OtwFirmwareInfo == offer;
}

void CloudSession::CallApiGetOtwFirmwareInformation(bool changeUi, QObject* context, Completion<> completion)
{
    TU_TRACE("CallApiGetOtwFirmwareInformation(changeUi:)");
    const auto site = TU_CLOUD_SITE("CallApiGetOtwFirmwareInformation(changeUi:)");
    const auto done = bound(context, std::move(completion), "CallApiGetOtwFirmwareInformation(changeUi:)");
    // Both query values come from the user's record; without one there is nothing to ask.
    if (!UserFirmwareInfo) {
        // The record is the cloud's answer at sign-in: it did not bring one that can be used.
        s_offerReadFailure =
            CloudRequest::notSent(site, Unsent::CloudDataUnusable, QStringLiteral("no user firmware information"));
        done(*s_offerReadFailure);
        return;
    }
    const QByteArray query =
        CloudRequest::query({{"TransmitterSNo", QString::number(UserFirmwareInfo->transmitterID)},
                             {"TransmitterFirmwareVersion", UserFirmwareInfo->transmitterVersionNo}});
    CloudRequest::start(
        site,
        CloudRequest::authorized("GET", QStringLiteral("/api/OTW/GetOTWFirmwareInfoV2"), CloudRequest::kForm, {}, query),
        this, [site, done, changeUi](const CallResult<HttpReply>& result) {
            std::optional<CallError> error;
            if (!result) {
                error = result.error();
            } else {
                // A new offer brings its own reason when there is no upgrade.
                g_upgradeUnavailableReason.clear();
                error = CloudRequest::statusError(result.value());
                if (!error) {
                    if (auto failure = handleOtwFirmwareInfoReply(result.value().body))
                        error = CallError{CallErrorKind::Undecodable, failure->description()};
                }
            }
            // An offer kept from an earlier read is not the answer to this one.
            s_offerReadFailure = error;
            // Only a read that asks for the pages to change rebuilds the Upgrade page: a page
            // that reads the offer itself (its check) goes on with the answer, and a sync flag
            // left by a values push that got no answer must not replace the panel it builds.
            if (error)
                CloudRequest::report(site, *error);
            else if (changeUi && g_TmTxSyncStarted)
                Notifications::post(Notifications::ShowWelcomeScreen);
            done(error ? CallResult<>(*error) : CallResult<>(std::monostate{}));
        });
}

void CloudSession::CallApiGetAuditHistory(Completion<> completion)
{
    TU_TRACE("CallApiGetAuditHistory()");
    const auto site = TU_CLOUD_SITE("CallApiGetAuditHistory()");
    const auto done = bound(nullptr, std::move(completion), "CallApiGetAuditHistory()");
    // The history is the user's: without the user's record there is no one to ask about.
    if (!UserFirmwareInfo) {
        done(CloudRequest::notSent(site, Unsent::CloudDataUnusable, QStringLiteral("no user firmware information")));
        return;
    }
    const QByteArray body = QByteArrayLiteral("{\r\n    \"userid\":\"")
        + HttpEncoding::jsonEscaped(UserFirmwareInfo->id).toUtf8() + QByteArrayLiteral("\"}");
    CloudRequest::start(
        site, CloudRequest::authorized("POST", QStringLiteral("/api/pel/GetPelAuditHistory"), CloudRequest::kJson, body),
        this, [this, site, done, askedUnder = CloudRequest::SignIn::current()](const CallResult<HttpReply>& result) {
            if (result)
                StandardOutput::printLine(QStringLiteral("Audit History refreshed!!"));
            // Readers find the new rows the next time they look; several reloads may overlap
            // and the last reply to decode wins.
            const CallResult<> stored = CloudRequest::decodedInto(result, AuditHistory);
            if (stored) {
                historyReadUnder() = askedUnder;
                emit auditHistoryStored();
            } else {
                CloudRequest::report(site, stored.error());
                // A failed read keeps this user's earlier rows, never an earlier sign-in's.
                if (historyReadUnder() != askedUnder)
                    AuditHistory.clear();
            }
            done(stored);
        });
}

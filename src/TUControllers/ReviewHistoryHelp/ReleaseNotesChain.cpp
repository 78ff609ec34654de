#include "TUControllers/ReviewHistoryHelp/ReleaseNotesChain.h"

#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/MainQueue.h"

#include <QPointer>

#include <memory>

namespace ReleaseNotesChain {

namespace {

quint64 s_latestChain = 0;

struct Chain
{
    quint64 id = 0;
    QPointer<QObject> context;
    std::function<void(Result)> done;
    QString current;
    QString target;

    void finish(Result result) const
    {
        if (id != s_latestChain && result != Result::noOffer)
            result = Result::overtaken;
        if (done)
            done(result);
    }
};

CloudRequest::Call get(const QString& path, const QString& current, const char* targetKey, const QString& target)
{
    return CloudRequest::authorized("GET", path, CloudRequest::kForm, {},
                                    CloudRequest::query({{"currentfirmwareId", current},
                                                         {targetKey, target},
                                                         {"languagecode", QStringLiteral("en-us")}}));
}

// Decodes a 2xx reply into `into`; otherwise logs why and returns false.
template <class T>
bool decoded(const CloudRequest::Site& site, const HttpReply& reply, T& into)
{
    if (!reply.isSuccess()) {
        CloudRequest::logError(site, QStringLiteral("HTTP status %1").arg(reply.status));
        return false;
    }
    if (auto failure = JsonCoding::decodeInto(reply.body, into)) {
        CloudRequest::logError(site, failure->description());
        return false;
    }
    return true;
}

// The reply of a chain's request, or none when the request failed (logged).
const HttpReply* answerOf(const CloudRequest::Site& site, const CallResult<HttpReply>& result)
{
    if (auto error = CloudRequest::failureOf(result)) {
        CloudRequest::report(site, *error);
        return nullptr;
    }
    return &result.value();
}

void requestComparison(const std::shared_ptr<Chain>& chain)
{
    TU_TRACE("callApiGetFirmwareComponentComparison()");
    const auto site = TU_CLOUD_SITE("callApiGetFirmwareComponentComparison()");
    const bool sent = CloudRequest::start(
        site,
        get(QStringLiteral("/api/OTW/GetFirmwareComponentComparison"), chain->current, "targetfirmwareId",
            chain->target),
        chain->context,
        [chain, site](const CallResult<HttpReply>& result) {
            // The release notes are in ReviewChanges already: a comparison that failed leaves
            // them there, alone.
            const HttpReply* reply = answerOf(site, result);
            FirmwareComponentMessage comparison;
            if (!reply || !decoded(site, *reply, comparison)) {
                chain->finish(Result::notesOnly);
                return;
            }
            if (chain->id != s_latestChain) {
                chain->finish(Result::overtaken);
                return;
            }
            for (const StructFirmwareComponentMessage& group : comparison.firmwareComponentMessages)
                ReviewChanges.append(reviewChangeFromComponentGroup(group));
            chain->finish(Result::published);
        });
    if (!sent)
        chain->finish(Result::notesOnly);
}

} // namespace

bool hasOffer()
{
    return UserFirmwareInfo && OtwFirmwareInfo && !OtwFirmwareInfo->result.isEmpty();
}

void start(QObject* context, std::function<void(Result)> done, Comparison comparison)
{
    TU_TRACE("callApiGetReviewChangesPath1()");
    const auto site = TU_CLOUD_SITE("callApiGetReviewChangesPath1()");
    auto chain = std::make_shared<Chain>();
    chain->context = context;
    chain->done = std::move(done);
    if (!hasOffer()) {
        CloudRequest::logError(site, QStringLiteral("no firmware in the upgrade offer"));
        MainQueue::async(context, [chain] { chain->finish(Result::noOffer); });
        return;
    }
    chain->id = ++s_latestChain;
    chain->current = UserFirmwareInfo->firmwareID;
    chain->target = QString::number(OtwFirmwareInfo->result.first().nextFWVersionID);
    const bool sent = CloudRequest::start(
        site,
        get(QStringLiteral("/api/OTW/getfirmwarereviewchangesdetails"), chain->current, "targetfirmwareid",
            chain->target),
        context,
        [chain, site, comparison](const CallResult<HttpReply>& result) {
            const HttpReply* reply = answerOf(site, result);
            QList<StructFirmwareReviewChange> notes;
            if (!reply || !decoded(site, *reply, notes)) {
                const std::optional<CallError> error = CloudRequest::failureOf(result);
                chain->finish(error && error->signInRefused() ? Result::signInRefused : Result::failed);
                return;
            }
            if (chain->id != s_latestChain) {
                chain->finish(Result::overtaken);
                return;
            }
            // The notes of this step replace whatever an earlier chain left, comparison
            // sections included, so nothing of another step is shown or mailed with them.
            ReviewChanges = std::move(notes);
            if (ReviewChanges.isEmpty() && comparison == Comparison::afterNotes) {
                chain->finish(Result::noNotes);
                return;
            }
            requestComparison(chain);
        });
    if (!sent)
        MainQueue::async(context, [chain] { chain->finish(Result::failed); });
}

} // namespace ReleaseNotesChain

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
    QList<StructFirmwareReviewChange> notes;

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

// Decodes a 2xx reply of a chain that is still the latest into `into`; otherwise logs why
// (a failure) and finishes the chain.
template <class T>
bool decoded(const std::shared_ptr<Chain>& chain, const CloudRequest::Site& site, const HttpReply& reply, T& into)
{
    if (!reply.isSuccess()) {
        CloudRequest::logError(site, QStringLiteral("HTTP status %1").arg(reply.status));
        chain->finish(Result::failed);
        return false;
    }
    if (auto failure = JsonCoding::decodeInto(reply.body, into)) {
        CloudRequest::logError(site, failure->description());
        chain->finish(Result::failed);
        return false;
    }
    if (chain->id != s_latestChain) {
        chain->finish(Result::overtaken);
        return false;
    }
    return true;
}

// The reply of a chain's request, or the chain finished as failed when there is none to read.
const HttpReply* answerOf(const std::shared_ptr<Chain>& chain, const CloudRequest::Site& site,
                          const CallResult<HttpReply>& result)
{
    if (auto error = CloudRequest::failureOf(result)) {
        CloudRequest::report(site, *error);
        chain->finish(Result::failed);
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
            const HttpReply* reply = answerOf(chain, site, result);
            FirmwareComponentMessage comparison;
            if (!reply || !decoded(chain, site, *reply, comparison))
                return;
            QList<StructFirmwareReviewChange> sections = chain->notes;
            for (const StructFirmwareComponentMessage& group : comparison.firmwareComponentMessages)
                sections.append(reviewChangeFromComponentGroup(group));
            ReviewChanges = std::move(sections);
            chain->finish(Result::published);
        });
    if (!sent)
        chain->finish(Result::failed);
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
            const HttpReply* reply = answerOf(chain, site, result);
            if (!reply || !decoded(chain, site, *reply, chain->notes))
                return;
            if (chain->notes.isEmpty() && comparison == Comparison::afterNotes) {
                ReviewChanges.clear();
                chain->finish(Result::noNotes);
                return;
            }
            requestComparison(chain);
        });
    if (!sent)
        MainQueue::async(context, [chain] { chain->finish(Result::failed); });
}

} // namespace ReleaseNotesChain

#include "TUControllers/ReviewHistoryHelp/ReleaseNotesChain.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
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

// The reply's body when it is a 2xx answer; otherwise logs why and finishes the chain.
bool usable(const std::shared_ptr<Chain>& chain, const CloudRequest::Site& site, const HttpReply& reply)
{
    if (reply.isSuccess())
        return true;
    CloudRequest::logError(site, QStringLiteral("HTTP status %1").arg(reply.status));
    chain->finish(Result::failed);
    return false;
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
        [chain, site](const HttpReply& reply) {
            if (!usable(chain, site, reply))
                return;
            FirmwareComponentMessage comparison;
            if (auto failure = JsonCoding::decodeInto(reply.body, comparison)) {
                CloudRequest::logError(site, failure->description());
                chain->finish(Result::failed);
                return;
            }
            if (chain->id != s_latestChain) {
                chain->finish(Result::overtaken);
                return;
            }
            QList<StructFirmwareReviewChange> sections = chain->notes;
            for (const StructFirmwareComponentMessage& group : comparison.firmwareComponentMessages)
                sections.append(reviewChangeFromComponentGroup(group));
            ReviewChanges = std::move(sections);
            chain->finish(Result::published);
        },
        [chain](const HttpReply& reply) {
            CloudRequest::transportFailed(reply);
            chain->finish(Result::failed);
        });
    if (!sent)
        chain->finish(Result::failed);
}

} // namespace

bool hasOffer()
{
    return UserFirmwareInfo && OtwFirmwareInfo && !OtwFirmwareInfo->result.isEmpty();
}

void start(QObject* context, std::function<void(Result)> done)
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
        [chain, site](const HttpReply& reply) {
            if (!usable(chain, site, reply))
                return;
            if (auto failure = JsonCoding::decodeInto(reply.body, chain->notes)) {
                CloudRequest::logError(site, failure->description());
                chain->finish(Result::failed);
                return;
            }
            if (chain->id != s_latestChain) {
                chain->finish(Result::overtaken);
                return;
            }
            if (chain->notes.isEmpty()) {
                ReviewChanges.clear();
                chain->finish(Result::noNotes);
                return;
            }
            requestComparison(chain);
        },
        [chain](const HttpReply& reply) {
            CloudRequest::transportFailed(reply);
            chain->finish(Result::failed);
        });
    if (!sent)
        MainQueue::async(context, [chain] { chain->finish(Result::failed); });
}

} // namespace ReleaseNotesChain

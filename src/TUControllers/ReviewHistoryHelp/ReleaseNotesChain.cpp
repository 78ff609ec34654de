/*
 * Runs the two cloud requests that fill ReviewChanges: first the release notes between the user's
 * current firmware and the offered target, then the component comparison, whose groups are
 * appended after the notes. Each start() makes a shared Chain that both reply handlers hold. The
 * Chain carries the firmware ids and the done callback, and takes its number from s_latestChain,
 * so a reply arriving after a newer start reports overtaken and writes nothing. finish() is the
 * only exit, and it rewrites a stale chain's result before calling done.
 */
#include "TUControllers/ReviewHistoryHelp/ReleaseNotesChain.h"

#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/MainQueue.h"

#include <QPointer>

#include <memory>

namespace ReleaseNotesChain {

namespace {

// Number of the most recent chain that sent requests. It stays 0 until one does, and a chain
// refused for no offer keeps id 0.
quint64 s_latestChain = 0;

struct Chain
{
    quint64 id = 0;
    QPointer<QObject> context;
    std::function<void(const Outcome&)> done;
    QString current;
    QString target;

    void finish(Result result, std::optional<CallError> error = std::nullopt) const
    {
        // A no-offer chain sent nothing, so it keeps noOffer; any other stale chain reports
        // overtaken and drops its error, since that failure no longer describes what is shown.
        // Example: chain 1 fails after chain 2 has started, so its done gets overtaken with no
        // error.
        if (id != s_latestChain && result != Result::noOffer) {
            result = Result::overtaken;
            error.reset();
        }
        if (done)
            done(Outcome{result, std::move(error)});
    }
};

CloudRequest::Call get(const QString& path, const QString& current, const char* targetKey, const QString& target)
{
    // Both requests are authorized GETs carrying the current firmware id, the target under the
    // caller's key (spelled with different case by the two endpoints) and the en-us language code.
    return CloudRequest::authorized("GET", path, CloudRequest::kForm, {},
                                    CloudRequest::query({{"currentfirmwareId", current},
                                                         {targetKey, target},
                                                         {"languagecode", QStringLiteral("en-us")}}));
}

void requestComparison(const std::shared_ptr<Chain>& chain)
{
    TU_TRACE("callApiGetFirmwareComponentComparison()");
    const auto site = TU_CLOUD_SITE("callApiGetFirmwareComponentComparison()");
    // A request that cannot be sent hands its handler the reason at once.
    CloudRequest::start(
        site,
        get(QStringLiteral("/api/OTW/GetFirmwareComponentComparison"), chain->current, "targetfirmwareId",
            chain->target),
        chain->context,
        [chain, site](const CallResult<HttpReply>& result) {
            // The release notes are in ReviewChanges already: a comparison that failed leaves
            // them there, alone.
            FirmwareComponentMessage comparison;
            // A send or decode failure ends as notesOnly without passing the error on, because the
            // notes already in ReviewChanges remain the result.
            if (const CallResult<> read = CloudRequest::decodedInto(result, comparison); !read) {
                CloudRequest::report(site, read.error());
                chain->finish(Result::notesOnly);
                return;
            }
            // This is checked after decoding and before appending, so this chain's sections are
            // never added behind a newer chain's notes.
            if (chain->id != s_latestChain) {
                chain->finish(Result::overtaken);
                return;
            }
            for (const StructFirmwareComponentMessage& group : comparison.firmwareComponentMessages)
                ReviewChanges.append(reviewChangeFromComponentGroup(group));
            chain->finish(Result::published);
        });
}

} // namespace

bool hasOffer()
{
    // Both records must exist and the result list must be non-empty, because start() reads the
    // first entry's nextFWVersionID.
    return UserFirmwareInfo && OtwFirmwareInfo && !OtwFirmwareInfo->result.isEmpty();
}

void start(QObject* context, std::function<void(const Outcome&)> done, Comparison comparison)
{
    TU_TRACE("callApiGetReviewChangesPath1()");
    const auto site = TU_CLOUD_SITE("callApiGetReviewChangesPath1()");
    auto chain = std::make_shared<Chain>();
    chain->context = context;
    chain->done = std::move(done);
    // Finishes through the main queue rather than at once, so done never runs inside the start()
    // call.
    if (!hasOffer()) {
        CloudRequest::logError(site, QStringLiteral("no firmware in the upgrade offer"));
        MainQueue::async(context, [chain] { chain->finish(Result::noOffer); });
        return;
    }
    // The id is taken only once requests will go out, so a no-offer call never overtakes a running
    // chain.
    chain->id = ++s_latestChain;
    chain->current = UserFirmwareInfo->firmwareID;
    // Only the first offered version is asked about, its numeric id turned into text.
    chain->target = QString::number(OtwFirmwareInfo->result.first().nextFWVersionID);
    // A request that cannot be sent hands its handler the reason at once.
    CloudRequest::start(
        site,
        get(QStringLiteral("/api/OTW/getfirmwarereviewchangesdetails"), chain->current, "targetfirmwareid",
            chain->target),
        context,
        [chain, site, comparison](const CallResult<HttpReply>& result) {
            QList<StructFirmwareReviewChange> notes;
            if (const CallResult<> read = CloudRequest::decodedInto(result, notes); !read) {
                CloudRequest::report(site, read.error());
                // Here the error is passed on, since ReviewChanges has not been touched.
                chain->finish(Result::failed, read.error());
                return;
            }
            if (chain->id != s_latestChain) {
                chain->finish(Result::overtaken);
                return;
            }
            // The notes of this step replace whatever an earlier chain left, comparison
            // sections included, so nothing of another step is shown or mailed with them.
            ReviewChanges = std::move(notes);
            // With Comparison::always an empty notes list still leads to the comparison; with
            // afterNotes the chain ends as noNotes, leaving the list empty.
            if (ReviewChanges.isEmpty() && comparison == Comparison::afterNotes) {
                chain->finish(Result::noNotes);
                return;
            }
            requestComparison(chain);
        });
}

} // namespace ReleaseNotesChain

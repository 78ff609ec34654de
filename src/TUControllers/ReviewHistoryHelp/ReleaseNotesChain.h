#pragma once

// The release notes of the pending upgrade and the firmware component comparison, fetched
// one after the other: the notes replace ReviewChanges when they arrive, and one section per
// comparison group is appended behind them when the comparison arrives. A comparison that
// fails leaves the notes alone in the list. A chain that a newer one has overtaken writes
// nothing more, so no section ever appears twice.

#include "TUModels/CallResult.h"
#include "TUModels/FirmwareReviewChangeRecords.h"

#include <QObject>

#include <functional>
#include <optional>

namespace ReleaseNotesChain {

enum class Result {
    published,  // ReviewChanges holds the notes and the comparison
    notesOnly,  // the comparison failed: ReviewChanges holds the notes alone
    noOffer,    // no user record or no firmware in the upgrade offer: nothing was sent
    noNotes,    // the release notes were an empty list and the comparison was not to be asked for
    failed,     // the notes' request failed or did not decode: ReviewChanges is unchanged
    overtaken,  // a newer chain started meanwhile: what is in ReviewChanges is the newer one's
};

// How a chain ended, and for a chain that failed, why: the party is said as every page says it.
struct Outcome
{
    Result result = Result::failed;
    std::optional<CallError> error;
};

// When the comparison is asked for: after release notes only (the review-changes page), or
// whenever the notes decode, an empty list too (the upgrade page's panel).
enum class Comparison { afterNotes, always };

// True when an upgrade offer names a target firmware and the user's firmware is known.
bool hasOffer();

// Starts a chain and returns at once. `done` runs once on the GUI thread with the outcome
// unless `context` is gone first (the chain then stops where it is).
void start(QObject* context, std::function<void(const Outcome&)> done, Comparison comparison = Comparison::afterNotes);

} // namespace ReleaseNotesChain

#pragma once

// The release notes of the pending upgrade and the firmware component comparison, fetched
// one after the other and published together: ReviewChanges is replaced once, by the notes
// followed by one section per comparison group, when both replies have arrived. A chain that
// a newer one has overtaken publishes nothing, so no section ever appears twice.

#include "TUModels/FirmwareReviewChangeRecords.h"

#include <QObject>

#include <functional>

namespace ReleaseNotesChain {

enum class Result {
    published,  // ReviewChanges holds the notes and the comparison
    noOffer,    // no user record or no firmware in the upgrade offer: nothing was sent
    noNotes,    // the release notes were an empty list and the comparison was not to be asked for
    failed,     // a request failed or a reply did not decode: ReviewChanges is unchanged
    overtaken,  // a newer chain started meanwhile: this one publishes nothing
};

// When the comparison is asked for: after release notes only (the review-changes page), or
// whenever the notes decode, an empty list too (the upgrade page's panel).
enum class Comparison { afterNotes, always };

// True when an upgrade offer names a target firmware and the user's firmware is known.
bool hasOffer();

// Starts a chain and returns at once. `done` runs once on the GUI thread with the outcome
// unless `context` is gone first (the chain then stops where it is).
void start(QObject* context, std::function<void(Result)> done, Comparison comparison = Comparison::afterNotes);

} // namespace ReleaseNotesChain

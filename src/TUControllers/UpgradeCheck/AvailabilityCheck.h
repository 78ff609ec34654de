#pragma once

// One availability decision of the upgrade page while it waits on the cloud: the offer read
// again when the last read brought none, then, for the offer it judges, the release notes and
// the quiz state; the upgrade is offered only once both are in. It is the context of its
// requests, so a check that is ended (a newer check, the page gone) takes what they still
// bring with it: their replies store nothing and show nothing.

#include "TUControllers/ReviewHistoryHelp/ReleaseNotesChain.h"
#include "TUModels/FirmwareInformationRecords.h"

#include <QObject>
#include <QString>

#include <optional>

struct AvailabilityCheck : QObject
{
    using QObject::QObject;

    // The offer judged, as it was when its release notes and quiz were asked for: an offer
    // read again meanwhile is not the one they speak of.
    StructOtwFirmwareInfoResult offer;
    std::optional<ReleaseNotesChain::Outcome> notes;
    bool quizJudged = false;
    // The start button's title for the quiz state.
    QString title;
};

#pragma once

// One availability decision of the upgrade page while it waits on the cloud: the upgrade is
// offered only once both the release notes and the quiz state are in. It is the context of
// both requests, so a check that is ended (a newer check, the page gone) takes what they
// still bring with it: their replies store nothing and show nothing.

#include "TUControllers/ReviewHistoryHelp/ReleaseNotesChain.h"

#include <QObject>
#include <QString>

#include <optional>

struct AvailabilityCheck : QObject
{
    using QObject::QObject;

    std::optional<ReleaseNotesChain::Result> notes;
    bool quizJudged = false;
    // The start button's title for the quiz state.
    QString title;
};

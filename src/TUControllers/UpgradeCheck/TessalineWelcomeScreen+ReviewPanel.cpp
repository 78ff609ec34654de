#include "TUControllers/UpgradeCheck/TessalineWelcomeScreen.h"

#include "TUControllers/ReviewHistoryHelp/ReleaseNotesChain.h"
#include "TUControllers/ReviewHistoryHelp/ReleaseNotesDocument.h"
#include "TUControllers/UpgradeCheck/AvailabilityCheck.h"
#include "TUModels/FirmwareInformationRecords.h"

#include <QLabel>
#include <QScrollBar>

void TessalineWelcomeScreen::addHeadingRows(const StructOtwFirmwareInfoResult& offer)
{
    // The document speaks of one offer: what it holds of another goes first.
    if (m_documentOffer && *m_documentOffer != offer) {
        reviewChangesScrollView->clear();
        m_headingsAdded = false;
        m_notesDrawn = false;
    }
    m_documentOffer = offer;
    if (m_headingsAdded)
        return;
    m_headingsAdded = true;
    using Style = ReleaseNotesDocument::Style;
    reviewChangesScrollView->addLine(QStringLiteral("Upgrade Available!"), Style::blue);
    reviewChangesScrollView->addLine(QStringLiteral("Review the list of changes to your system below."),
                                     Style::black);
    // Without a target firmware the line would name none; it is left out.
    if (!offer.result.isEmpty())
        reviewChangesScrollView->addLine(QStringLiteral("Upgrade to ") + offer.result.first().nextFWVersion,
                                         Style::firmwareVersion);
}

void TessalineWelcomeScreen::callApiGetReviewChangesPath1()
{
    // The notes belong to the check that waits for them: once it has ended they are dropped.
    AvailabilityCheck* check = m_availabilityCheck;
    if (!check)
        return;
    ReleaseNotesChain::start(
        check, [this, check](const ReleaseNotesChain::Outcome& notes) { releaseNotesArrived(check, notes); },
        ReleaseNotesChain::Comparison::always);
}

void TessalineWelcomeScreen::drawReleaseNotes(const StructOtwFirmwareInfoResult& offer,
                                              const ReleaseNotesChain::Outcome& notes)
{
    using Result = ReleaseNotesChain::Result;
    const Result result = notes.result;
    // The screen may have appeared before the offer arrived: the headings come first anyway.
    addHeadingRows(offer);
    // The document is drawn once per offer; a second check of the same offer only reveals it again.
    if (m_notesDrawn)
        return;
    const bool notesIn = result == Result::published || result == Result::notesOnly;
    if (!notesIn && result != Result::noNotes) {
        // A later check on this screen may still bring them; the notice says why none show,
        // as the review changes page says it.
        const QString text = notes.error ? ReleaseNotesDocument::notLoadedText(*notes.error)
                                         : ReleaseNotesDocument::kNotLoadedText;
        if (m_notLoadedLine)
            m_notLoadedLine->setText(text);
        else
            m_notLoadedLine = reviewChangesScrollView->addLine(text, ReleaseNotesDocument::Style::bullet);
        return;
    }
    delete m_notLoadedLine;
    m_notesDrawn = true;
    reviewChangesScrollView->addSections(notesIn ? ReviewChanges : QList<StructFirmwareReviewChange>{},
                                         ReleaseNotesDocument::Style::bullet, result == Result::notesOnly);
    reviewChangesScrollView->verticalScrollBar()->setValue(0);
}

QStringList TessalineWelcomeScreen::documentLines() const
{
    return reviewChangesScrollView->lines();
}

/*
 * Shows the firmware upgrade's review-of-changes page: a heading, the target version and the
 * release-note sections, or a no-upgrade message. Each TabSwitchedLoadReviewChanges notification
 * runs loadReviewChanges, which clears the document, decides from the firmware offer whether there
 * is anything to review, and starts ReleaseNotesChain. The chain's outcome comes back through
 * chainEnded, which draws the sections, replaces the page with the no-upgrade text or appends an
 * error line. m_document serves as both the scroll view shown on the page and the document the
 * lines go into.
 */
#include "TUControllers/ReviewHistoryHelp/TessalineReviewChangesViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/ReviewHistoryHelp/PageActions.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The left-menu row of this page. While that row is selected and the offer says no upgrade is
// available, only the no-upgrade text is shown.
constexpr int kReviewChangesRow = 1;

} // namespace

TessalineReviewChangesViewController::TessalineReviewChangesViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewChangesViewController"));
    // The document is also the page's scroll view, so lines added to it appear directly inside
    // upgradeView.
    m_document = new ReleaseNotesDocument(this);
    reviewChangesScrollView = m_document;
    documentView = m_document->documentView();
    okButton = new QPushButton(QStringLiteral("OK"), this);
    TessalineExtensions::styleMainButton(okButton);
    connect(okButton, &QPushButton::clicked, this, &TessalineReviewChangesViewController::okBtnFromReviewChangesClicked);

    upgradeView = new QWidget(this);
    upgradeView->setObjectName(QStringLiteral("upgradeView"));
    auto* upgradeLayout = new QVBoxLayout(upgradeView);
    upgradeLayout->setContentsMargins(0, 0, 0, 0);
    upgradeLayout->addWidget(reviewChangesScrollView);
    // Both panels are created hidden, and nothing in this file shows them.
    for (QPointer<QWidget>* panel : {&viewNoReviewChanges, &viewReviewChanges}) {
        *panel = new QWidget(this);
        (*panel)->hide();
    }
    viewNoReviewChanges->setObjectName(QStringLiteral("viewNoReviewChanges"));
    viewReviewChanges->setObjectName(QStringLiteral("viewReviewChanges"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(upgradeView, 1);
    layout->addWidget(okButton, 0, Qt::AlignRight);

    PageActions::observeSerialPort(this);
    // Each notification reloads the page from scratch, so switching to the tab several times
    // redraws it instead of adding more lines.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("TabSwitchedLoadReviewChanges"),
                                                    [this](const Notification&) { loadReviewChanges(); });
}

QString TessalineReviewChangesViewController::noUpgradeText()
{
    const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("6000005"));
    // A missing catalogue entry gives empty text. The CCCC marker in the entry is replaced by its
    // own code.
    QString text = entry ? entry->messagerDescriptionUserFriendly : QString();
    text.replace(QStringLiteral("CCCC"), QStringLiteral("6000005"));
    // Each sentence break starts a new line. For example, "No upgrade. Check later" becomes "No
    // upgrade. \nCheck later".
    text.replace(QStringLiteral(". "), QStringLiteral(". \n"));
    // A comma ends a line too, and becomes a full stop.
    text.replace(QStringLiteral(", "), QStringLiteral(". \n"));
    return text;
}

QStringList TessalineReviewChangesViewController::lines() const
{
    return m_document->lines();
}

void TessalineReviewChangesViewController::loadReviewChanges()
{
    // A second notification draws the page afresh instead of over the first drawing.
    m_document->clear();
    const bool offerSaysNo = OtwFirmwareInfo && !OtwFirmwareInfo->isUpgradeAvailable;
    // The no-upgrade text is shown when this row is selected and the offer says no, or when the
    // chain reports no offer at all, whichever row is selected.
    if ((selectedRowFromLeftMenu == kReviewChangesRow && offerSaysNo) || !ReleaseNotesChain::hasOffer()) {
        addLine(noUpgradeText(), Style::blueSmall);
        return;
    }
    if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("7000006")))
        Logger::log(entry->messageDescription);
    // Queued, and the title is set only if the page is still in a window when the call runs.
    MainQueue::async(this, [this] {
        if (window() && TessalineAlerts::isInWindow(this))
            window()->setWindowTitle(QStringLiteral("Tessaline Upgrade"));
    });
    addLine(QStringLiteral("Review Changes"), Style::blue);
    addLine(QStringLiteral("Review the list of changes to your system below."), Style::black);
    // Uses the next firmware version of the first entry in the offer's result list.
    addLine(QStringLiteral("Upgrade to ") + OtwFirmwareInfo->result.first().nextFWVersion, Style::firmwareVersion);
    ReleaseNotesChain::start(this, [this](const ReleaseNotesChain::Outcome& outcome) { chainEnded(outcome); });
}

void TessalineReviewChangesViewController::chainEnded(const ReleaseNotesChain::Outcome& outcome)
{
    // The heading lines are already on the page, and each outcome except noOffer and overtaken
    // adds to them.
    switch (outcome.result) {
    case ReleaseNotesChain::Result::published:
    case ReleaseNotesChain::Result::noNotes:  // the list arrived, with nothing in it
        drawReviewChanges();
        return;
    case ReleaseNotesChain::Result::notesOnly:
        // true makes addSections note that the comparison is missing, while still drawing the
        // notes.
        drawReviewChanges(true);
        return;
    case ReleaseNotesChain::Result::noOffer:
        // Removes the heading added earlier, so only the no-upgrade text remains.
        m_document->clear();
        addLine(noUpgradeText(), Style::blueSmall);
        return;
    case ReleaseNotesChain::Result::failed:
        // Appends one bullet line under the heading: the error's text when there is one, otherwise
        // the fixed kNotLoadedText.
        addLine(outcome.error ? ReleaseNotesDocument::notLoadedText(*outcome.error) : kNotLoadedText, Style::bullet);
        return;
    case ReleaseNotesChain::Result::overtaken:
        // The newer chain publishes; this page draws what it leaves when its own chain ends.
        return;
    }
}

void TessalineReviewChangesViewController::drawReviewChanges(bool comparisonMissing)
{
    addtransition(upgradeView, PushTransition::Direction::fromRight);
    // The sections are drawn after upgradeView is shown.
    m_document->addSections(ReviewChanges, Style::detail, comparisonMissing);
}

void TessalineReviewChangesViewController::addtransition(QWidget* transitionView, PushTransition::Direction direction)
{
    // A null view is skipped. Otherwise the view is shown before the push transition runs.
    if (!transitionView)
        return;
    transitionView->show();
    PushTransition::push(transitionView, direction);
}

void TessalineReviewChangesViewController::okBtnFromReviewChangesClicked()
{
    PageActions::okClicked(this);
}

#pragma once

// The review changes page: what the pending upgrade changes (the release notes and the
// component comparison), or the catalogue's no-upgrade text. Laid out by content, so any
// number of sections and any length of line can be scrolled to its end.

#include "TUControllers/ReviewHistoryHelp/ReleaseNotesChain.h"
#include "TUControllers/ReviewHistoryHelp/ReleaseNotesDocument.h"
#include "TUExtensions/PushTransition.h"

#include <QPointer>
#include <QWidget>

class QPushButton;
class QScrollArea;

class TessalineReviewChangesViewController : public QWidget
{
    Q_OBJECT
public:
    explicit TessalineReviewChangesViewController(QWidget* parent = nullptr);

    // Holds the scroll view; slides in from the right when the sections are drawn.
    QPointer<QWidget> upgradeView;
    QPointer<QScrollArea> reviewChangesScrollView;
    QPointer<QWidget> documentView;
    QPointer<QPushButton> okButton;
    // Panels of the page that nothing shows: built hidden, read by nothing.
    QPointer<QWidget> viewNoReviewChanges;
    QPointer<QWidget> viewReviewChanges;

    // "TabSwitchedLoadReviewChanges": draws the headings and starts the chain, or shows the
    // no-upgrade text.
    void loadReviewChanges();
    // The sections of ReviewChanges; `comparisonMissing` when they are the release notes alone.
    void drawReviewChanges(bool comparisonMissing = false);
    void okBtnFromReviewChangesClicked();
    // Shows `transitionView` and slides it in on the app clock.
    void addtransition(QWidget* transitionView, PushTransition::Direction direction);

    // The catalogue's text of 6000005 with its three rewriting passes.
    static QString noUpgradeText();
    static inline const QString& kBullet = ReleaseNotesDocument::kBullet;
    static inline const QString& kNotLoadedText = ReleaseNotesDocument::kNotLoadedText;

    // The texts shown, top to bottom (tests, screenshots).
    QStringList lines() const;

private:
    using Style = ReleaseNotesDocument::Style;
    void addLine(const QString& text, Style style) { m_document->addLine(text, style); }
    void chainEnded(const ReleaseNotesChain::Outcome& outcome);
    ReleaseNotesDocument* m_document = nullptr;
};

#pragma once

// The review changes page: what the pending upgrade changes (the release notes and the
// component comparison), or the catalogue's no-upgrade text. Laid out by content, so any
// number of sections and any length of line can be scrolled to its end.

#include "TUControllers/ReviewHistoryHelp/ReleaseNotesChain.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

class TessalineReviewChangesViewController : public QWidget
{
    Q_OBJECT
public:
    explicit TessalineReviewChangesViewController(QWidget* parent = nullptr);

    QPointer<QScrollArea> reviewChangesScrollView;
    QPointer<QWidget> documentView;
    QPointer<QPushButton> okButton;

    // "TabSwitchedLoadReviewChanges": draws the headings and starts the chain, or shows the
    // no-upgrade text.
    void loadReviewChanges();
    void drawReviewChanges();
    void okBtnFromReviewChangesClicked();

    // The catalogue's text of 6000005 with its three rewriting passes.
    static QString noUpgradeText();
    static inline const QString kBullet = QStringLiteral("     \u2022 ");
    static const QString kNotLoadedText;

    // The texts shown, top to bottom (tests, screenshots).
    QStringList lines() const;

private:
    enum class Style { blue, blueSmall, black, firmwareVersion, bullet, bulletHeader };
    QLabel* addLine(const QString& text, Style style);
    void clearDocument();
    void chainEnded(ReleaseNotesChain::Result result);
    QVBoxLayout* m_lines = nullptr;
};

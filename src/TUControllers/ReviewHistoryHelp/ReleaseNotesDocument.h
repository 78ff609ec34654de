#pragma once

// The release notes as a scrollable document: one label per line, laid out by content, so
// any number of sections and any length of line can be scrolled to its end. The review
// changes page and the upgrade panel of the upgrade check screen draw the same document.

#include "TUModels/CallResult.h"
#include "TUModels/FirmwareReviewChangeRecords.h"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

class ReleaseNotesDocument : public QScrollArea
{
    Q_OBJECT
public:
    // `bullet` is the detail lines' size in black (closing sentences, notes); `detail` the
    // same in the palette's red (each section's detail lines).
    enum class Style { blue, blueSmall, black, firmwareVersion, bullet, detail, bulletHeader };

    explicit ReleaseNotesDocument(QWidget* parent = nullptr);

    // The widget that holds the lines.
    QWidget* documentView() const { return widget(); }

    // A line of plain text (outside text is never read as markup).
    QLabel* addLine(const QString& text, Style style);
    void addSpacing(int points);
    void clear();
    // Each section's header and its detail lines (red on the review changes page, black on
    // the upgrade panel), then the two closing sentences. No section at all says that no
    // change is listed; `comparisonMissing` says that the sections are the release notes
    // alone, so that no one takes them for the whole list.
    void addSections(const QList<StructFirmwareReviewChange>& sections, Style detailStyle = Style::detail,
                     bool comparisonMissing = false);

    // The texts shown, top to bottom (tests, screenshots).
    QStringList lines() const;
    int lineCount() const;

    // The line of notes that could not be loaded begins so; the message of the party that
    // failed them follows (notLoadedText).
    static inline const QString kNotLoadedText = QStringLiteral("The list of changes could not be loaded.");
    static QString notLoadedText(const CallError& error);
    static inline const QString kNoChangesText = QStringLiteral("No changes are listed for this upgrade.");
    static inline const QString kComparisonNotLoadedText =
        QStringLiteral("The comparison of the firmware components could not be loaded. Please try again later.");
    static inline const QString kBullet = QStringLiteral("     \u2022 ");
    // The maker's web site of the closing sentence: the bundle key PRODUCTWEBSITE.
    static QString productSite();

private:
    QVBoxLayout* m_lines = nullptr;
};

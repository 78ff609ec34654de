#include "TUControllers/ReviewHistoryHelp/ReleaseNotesDocument.h"

#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "platform/Bundle.h"

#include <QLabel>
#include <QVBoxLayout>

ReleaseNotesDocument::ReleaseNotesDocument(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Tab stops on it to scroll it with the keys.
    setAccessibleName(QStringLiteral("List of changes"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* document = new QWidget;
    document->setObjectName(QStringLiteral("documentView"));
    m_lines = new QVBoxLayout(document);
    m_lines->setAlignment(Qt::AlignTop);
    m_lines->setSpacing(6);
    setWidget(document);
    // The document lies on the surface of the page that holds it.
    viewport()->setAutoFillBackground(false);
    document->setAutoFillBackground(false);
}

QString ReleaseNotesDocument::productSite()
{
    const QString configured = Bundle::main().object(QStringLiteral("PRODUCTWEBSITE")).toString();
    return configured.isEmpty() ? QStringLiteral("www.tessaline.example") : configured;
}

QString ReleaseNotesDocument::notLoadedText(const CallError& error)
{
    // Said as every page says the party that failed, and with what it tells the user to do.
    const QString code = AppConstants::CloudFailure::codeFor(error);
    const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code);
    return entry ? kNotLoadedText + QLatin1Char(' ') + entry->messagerDescriptionUserFriendly : kNotLoadedText;
}

QLabel* ReleaseNotesDocument::addLine(const QString& text, Style style)
{
    auto* label = new QLabel(text, documentView());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    const std::optional<QColor> blue = ShellPalette::named(QStringLiteral("blue"));
    QColor colour = Qt::black;
    switch (style) {
    case Style::blue:
        font.setPointSize(36);
        colour = blue.value_or(Qt::blue);
        break;
    case Style::blueSmall:
    case Style::firmwareVersion:
        font.setPointSize(22);
        colour = blue.value_or(Qt::blue);
        break;
    case Style::black:
        font.setPointSize(22);
        break;
    case Style::bullet:
        font.setPointSize(14);
        break;
    case Style::detail:
        font.setPointSize(14);
        colour = ShellPalette::named(QStringLiteral("red")).value_or(Qt::red);
        break;
    case Style::bulletHeader:
        font.setPointSize(16);
        colour = blue.value_or(Qt::blue);
        break;
    }
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    m_lines->addWidget(label);
    return label;
}

void ReleaseNotesDocument::addSpacing(int points)
{
    m_lines->addSpacing(points);
}

void ReleaseNotesDocument::clear()
{
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void ReleaseNotesDocument::addSections(const QList<StructFirmwareReviewChange>& sections, Style detailStyle,
                                      bool comparisonMissing)
{
    // A line added to a shown document is shown on its own a moment later, and each showing
    // lays out every line of the document again: long notes would hold the GUI thread for a
    // time that grows with the square of their lines. Added while the document is hidden,
    // they are laid out together when it shows again.
    QWidget* document = documentView();
    const bool shown = !document->isHidden();
    document->hide();
    for (const StructFirmwareReviewChange& section : sections) {
        addLine(section.headerText, Style::bulletHeader);
        for (const FirmwareReviewChangeDetail& detail : section.firmwareReviewChangeDetails)
            addLine(kBullet + detail.detailText, detailStyle);
        addSpacing(10);
    }
    if (sections.isEmpty() && !comparisonMissing)
        addLine(kNoChangesText, Style::bullet);
    if (comparisonMissing)
        addLine(kComparisonNotLoadedText, Style::bullet);
    addLine(QStringLiteral("Please refer to the Tessaline User Guide for details regarding any impact to device "
                           "performance."),
            Style::bullet);
    addLine(QStringLiteral("For more information on Tessaline, please visit ") + productSite() + u'.', Style::bullet);
    if (shown)
        document->show();
}

QStringList ReleaseNotesDocument::lines() const
{
    QStringList out;
    for (int i = 0; i < m_lines->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_lines->itemAt(i)->widget()))
            out << label->text();
    return out;
}

int ReleaseNotesDocument::lineCount() const
{
    return int(lines().size());
}

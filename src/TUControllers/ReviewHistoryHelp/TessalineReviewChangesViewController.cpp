#include "TUControllers/ReviewHistoryHelp/TessalineReviewChangesViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/ReviewHistoryHelp/PageActions.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kReviewChangesRow = 1;

QString productSite()
{
    const QString configured = Bundle::main().object(QStringLiteral("PRODUCTWEBSITE")).toString();
    return configured.isEmpty() ? QStringLiteral("www.tessaline.example") : configured;
}

} // namespace

const QString TessalineReviewChangesViewController::kNotLoadedText =
    QStringLiteral("The list of changes could not be loaded. Please try again later.");

TessalineReviewChangesViewController::TessalineReviewChangesViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reviewChangesViewController"));
    reviewChangesScrollView = new QScrollArea(this);
    reviewChangesScrollView->setWidgetResizable(true);
    reviewChangesScrollView->setFrameShape(QFrame::NoFrame);
    documentView = new QWidget;
    m_lines = new QVBoxLayout(documentView);
    m_lines->setAlignment(Qt::AlignTop);
    m_lines->setSpacing(6);
    reviewChangesScrollView->setWidget(documentView);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    connect(okButton, &QPushButton::clicked, this, &TessalineReviewChangesViewController::okBtnFromReviewChangesClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(reviewChangesScrollView, 1);
    layout->addWidget(okButton, 0, Qt::AlignRight);

    PageActions::observeSerialPort(this);
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("TabSwitchedLoadReviewChanges"),
                                                    [this](const Notification&) { loadReviewChanges(); });
}

QString TessalineReviewChangesViewController::noUpgradeText()
{
    const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("6000005"));
    QString text = entry ? entry->messagerDescriptionUserFriendly : QString();
    text.replace(QStringLiteral("CCCC"), QStringLiteral("6000005"));
    text.replace(QStringLiteral(". "), QStringLiteral(". \n"));
    // A comma ends a line too, and becomes a full stop.
    text.replace(QStringLiteral(", "), QStringLiteral(". \n"));
    return text;
}

QLabel* TessalineReviewChangesViewController::addLine(const QString& text, Style style)
{
    auto* label = new QLabel(text, documentView);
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

void TessalineReviewChangesViewController::clearDocument()
{
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QStringList TessalineReviewChangesViewController::lines() const
{
    QStringList out;
    for (int i = 0; i < m_lines->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_lines->itemAt(i)->widget()))
            out << label->text();
    return out;
}

void TessalineReviewChangesViewController::loadReviewChanges()
{
    // A second notification draws the page afresh instead of over the first drawing.
    clearDocument();
    const bool offerSaysNo = OtwFirmwareInfo && !OtwFirmwareInfo->isUpgradeAvailable;
    if ((selectedRowFromLeftMenu == kReviewChangesRow && offerSaysNo) || !ReleaseNotesChain::hasOffer()) {
        addLine(noUpgradeText(), Style::blueSmall);
        return;
    }
    if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("7000006")))
        Logger::log(entry->messageDescription);
    MainQueue::async(this, [this] {
        if (window() && TessalineAlerts::isInWindow(this))
            window()->setWindowTitle(QStringLiteral("Tessaline Upgrade"));
    });
    addLine(QStringLiteral("Review Changes"), Style::blue);
    addLine(QStringLiteral("Review the list of changes to your system below."), Style::black);
    addLine(QStringLiteral("Upgrade to ") + OtwFirmwareInfo->result.first().nextFWVersion, Style::firmwareVersion);
    ReleaseNotesChain::start(this, [this](ReleaseNotesChain::Result result) { chainEnded(result); });
}

void TessalineReviewChangesViewController::chainEnded(ReleaseNotesChain::Result result)
{
    switch (result) {
    case ReleaseNotesChain::Result::published:
        drawReviewChanges();
        return;
    case ReleaseNotesChain::Result::noOffer:
        clearDocument();
        addLine(noUpgradeText(), Style::blueSmall);
        return;
    case ReleaseNotesChain::Result::noNotes:
    case ReleaseNotesChain::Result::failed:
        addLine(kNotLoadedText, Style::bullet);
        return;
    case ReleaseNotesChain::Result::overtaken:
        // The newer chain publishes; this page draws what it leaves when its own chain ends.
        return;
    }
}

void TessalineReviewChangesViewController::drawReviewChanges()
{
    for (const StructFirmwareReviewChange& section : ReviewChanges) {
        addLine(section.headerText, Style::bulletHeader);
        for (const FirmwareReviewChangeDetail& detail : section.firmwareReviewChangeDetails)
            addLine(kBullet + detail.detailText, Style::bullet);
        m_lines->addSpacing(10);
    }
    addLine(QStringLiteral("Please refer to the Tessaline User Guide for details regarding any impact to device "
                           "performance."),
            Style::bullet);
    addLine(QStringLiteral("For more information on Tessaline, please visit ") + productSite() + u'.', Style::bullet);
}

void TessalineReviewChangesViewController::okBtnFromReviewChangesClicked()
{
    PageActions::okClicked(this);
}

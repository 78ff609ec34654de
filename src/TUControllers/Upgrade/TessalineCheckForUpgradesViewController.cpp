/*
 * Builds the upgrade screen's two pages in a stacked layout. The first, the run page, holds a
 * heading, advice, the spinner, a progress bar and a status label. The second, the end page, holds
 * a title, a subtitle and an OK button. The constructor builds both once. The run's handlers then
 * write progress into the bar and label and switch to the end page through showFinalView; OK may
 * add a further page to the same stack. firmwareFileName turns a firmware address into the plain
 * file name the download may write, or rejects it.
 */
#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Upgrade/SpinningIndicator.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/Logger/TessalineLogger.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

// The screen's views and the start of a run: the checks, the firmware download and the start
// signal.

namespace {

// Plain-text format keeps catalogue and cloud messages from being read as rich text. Every label
// made here is centred and word-wrapped.
QLabel* plainLabel(QWidget* parent, qreal pointSize, QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setFont(ShellPalette::font(pointSize, weight));
    return label;
}

} // namespace

TessalineCheckForUpgradesViewController::TessalineCheckForUpgradesViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TessalineCheckForUpgradesViewController"));
    buildView();
}

void TessalineCheckForUpgradesViewController::buildView()
{
    TessalineExtensions::setBackgroundColor(this, ShellPalette::windowBackground());
    // One page at a time: the run, its end, or the Upgrade page that OK brings.
    m_pages = new QStackedLayout(this);

    viewUpgradeInProgress = new QWidget(this);
    viewUpgradeInProgress->setObjectName(QStringLiteral("viewUpgradeInProgress"));
    auto* running = new QVBoxLayout(viewUpgradeInProgress);
    running->setContentsMargins(60, 40, 60, 40);
    running->setSpacing(16);
    auto* heading = plainLabel(viewUpgradeInProgress, 16.0, QFont::DemiBold);
    heading->setText(QStringLiteral("Upgrading your transmitter"));
    auto* advice = plainLabel(viewUpgradeInProgress, 10.5);
    advice->setText(QStringLiteral("Keep the transmitter in its cradle and this window open until the upgrade has ended."));
    progressIndicatorFirmwareUpgrade = new SpinningIndicator(viewUpgradeInProgress);
    progressBar = new QProgressBar(viewUpgradeInProgress);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setRange(0, 1000);  // tenths of a percent: the run reports fractions
    progressBar->setTextVisible(false);
    progressBar->setFixedHeight(14);
    labelUpgradePercentCompleted = plainLabel(viewUpgradeInProgress, 10.5);
    labelUpgradePercentCompleted->setObjectName(QStringLiteral("labelUpgradePercentCompleted"));
    labelUpgradePercentCompleted->setText(QStringLiteral("Preparing the firmware upgrade..."));
    running->addStretch(1);
    running->addWidget(heading);
    running->addWidget(advice);
    // The spinner keeps its own room, so it never moves the bar when it starts or stops.
    auto* spinnerRow = new QWidget(viewUpgradeInProgress);
    // The row is exactly as tall as the spinner's size hint, 36 px, whether or not the spinner is
    // visible.
    spinnerRow->setFixedHeight(progressIndicatorFirmwareUpgrade->sizeHint().height());
    auto* spinnerLayout = new QHBoxLayout(spinnerRow);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(progressIndicatorFirmwareUpgrade, 0, Qt::AlignCenter);
    progressIndicatorFirmwareUpgrade->setParent(spinnerRow);
    running->addWidget(spinnerRow);
    running->addWidget(progressBar);
    running->addWidget(labelUpgradePercentCompleted);
    running->addStretch(2);

    // The end page is shown by showFinalView, which fills labelTitle and labelSubtitle before
    // switching to it.
    viewUpgradeComplete = new QWidget(this);
    viewUpgradeComplete->setObjectName(QStringLiteral("viewUpgradeComplete"));
    auto* complete = new QVBoxLayout(viewUpgradeComplete);
    complete->setContentsMargins(60, 40, 60, 40);
    complete->setSpacing(16);
    labelTitle = plainLabel(viewUpgradeComplete, 18.0, QFont::DemiBold);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    labelSubtitle = plainLabel(viewUpgradeComplete, 11.0);
    labelSubtitle->setObjectName(QStringLiteral("labelSubtitle"));
    buttonOkUgradeComplete = new QPushButton(QStringLiteral("OK"), viewUpgradeComplete);
    buttonOkUgradeComplete->setObjectName(QStringLiteral("buttonOkUgradeComplete"));
    buttonOkUgradeComplete->setMinimumWidth(140);
    // The page's one answer: Return presses it.
    buttonOkUgradeComplete->setDefault(true);
    TessalineExtensions::styleMainButton(buttonOkUgradeComplete);
    complete->addStretch(1);
    complete->addWidget(labelTitle);
    complete->addWidget(labelSubtitle);
    complete->addWidget(buttonOkUgradeComplete, 0, Qt::AlignHCenter);
    complete->addStretch(2);

    // The run page is added first, so the stack shows it until a handler switches pages.
    m_pages->addWidget(viewUpgradeInProgress);
    m_pages->addWidget(viewUpgradeComplete);
    // OK leads to buttonOkUpgardeCompleteClicked, which puts the welcome screen on this same stack
    // and refreshes the user's firmware record.
    connect(buttonOkUgradeComplete, &QPushButton::clicked, this,
            &TessalineCheckForUpgradesViewController::buttonOkUpgardeCompleteClicked);
}

std::optional<QString> TessalineCheckForUpgradesViewController::firmwareFileName(const QUrl& url)
{
    // The path stays percent-encoded until it is split, so an encoded slash stays inside the last
    // segment. For example, "…/a%2Fb.hex" gives "a%2Fb.hex", which decodes to "a/b.hex" and is
    // rejected below.
    const QString path = url.path(QUrl::FullyEncoded);
    const QString encoded = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
    // A path ending in "/" yields an empty name and is rejected. So are "." or "..", a name
    // holding a slash or NUL, and a name starting with "-". The caller also checks that the name
    // matches the destination's file name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)) || name.startsWith(QLatin1Char('-')))
        return std::nullopt;
    // A plain name such as "fw.hex" from "…/files/fw.hex" comes back decoded.
    return name;
}

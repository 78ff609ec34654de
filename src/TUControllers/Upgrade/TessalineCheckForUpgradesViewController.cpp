#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/Logger/TessalineLogger.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

// The screen's views and the start of a run: the checks, the firmware download and the start
// signal.

namespace {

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
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);

    viewUpgradeInProgress = new QWidget(this);
    auto* running = new QVBoxLayout(viewUpgradeInProgress);
    running->setContentsMargins(60, 40, 60, 40);
    running->setSpacing(16);
    auto* heading = plainLabel(viewUpgradeInProgress, 16.0, QFont::DemiBold);
    heading->setText(QStringLiteral("Upgrading your transmitter"));
    auto* advice = plainLabel(viewUpgradeInProgress, 10.5);
    advice->setText(QStringLiteral("Keep the transmitter in its cradle and this window open until the upgrade has ended."));
    progressIndicatorFirmwareUpgrade = new QProgressBar(viewUpgradeInProgress);
    progressIndicatorFirmwareUpgrade->setRange(0, 1);
    progressIndicatorFirmwareUpgrade->setTextVisible(false);
    progressIndicatorFirmwareUpgrade->setFixedHeight(4);
    progressBar = new QProgressBar(viewUpgradeInProgress);
    progressBar->setRange(0, 1000);  // tenths of a percent: the run reports fractions
    progressBar->setTextVisible(false);
    progressBar->setFixedHeight(14);
    labelUpgradePercentCompleted = plainLabel(viewUpgradeInProgress, 10.5);
    labelUpgradePercentCompleted->setText(QStringLiteral("Preparing the firmware upgrade..."));
    running->addStretch(1);
    for (QWidget* widget : std::initializer_list<QWidget*>{heading, advice, progressIndicatorFirmwareUpgrade, progressBar,
                                                           labelUpgradePercentCompleted})
        running->addWidget(widget);
    running->addStretch(2);

    viewUpgradeComplete = new QWidget(this);
    auto* complete = new QVBoxLayout(viewUpgradeComplete);
    complete->setContentsMargins(60, 40, 60, 40);
    complete->setSpacing(16);
    labelTitle = plainLabel(viewUpgradeComplete, 18.0, QFont::DemiBold);
    labelSubtitle = plainLabel(viewUpgradeComplete, 11.0);
    buttonOkUgradeComplete = new QPushButton(QStringLiteral("OK"), viewUpgradeComplete);
    buttonOkUgradeComplete->setObjectName(QStringLiteral("buttonOkUgradeComplete"));
    buttonOkUgradeComplete->setFixedWidth(140);
    buttonOkUgradeComplete->setStyleSheet(QStringLiteral("QPushButton { padding: 7px 20px; color: white; }"));
    complete->addStretch(1);
    complete->addWidget(labelTitle);
    complete->addWidget(labelSubtitle);
    complete->addWidget(buttonOkUgradeComplete, 0, Qt::AlignHCenter);
    complete->addStretch(2);
    viewUpgradeComplete->hide();

    stack->addWidget(viewUpgradeInProgress);
    stack->addWidget(viewUpgradeComplete);
    connect(buttonOkUgradeComplete, &QPushButton::clicked, this,
            &TessalineCheckForUpgradesViewController::buttonOkUpgardeCompleteClicked);
}

std::optional<QString> TessalineCheckForUpgradesViewController::firmwareFileName(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    const QString encoded = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = QUrl::fromPercentEncoding(encoded.toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)) || name.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return name;
}

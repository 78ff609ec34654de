#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Upgrade/SpinningIndicator.h"
#include "TUControllers/Upgrade/TessalineFirmwareUpgradeFailedAlertView.h"
#include "TUControllers/Upgrade/WrittenRunConfirmation.h"
#include "TUExtensions/SheetQueue.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "TUHelpers/UpgradeTarget.h"
#include "platform/MainQueue.h"
#include "platform/Storyboard.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>

#include <cmath>

// Following a run: its progress, the judgement at 100, the failures and their alert, and the
// ways back to the upgrade check.

namespace {

constexpr int kEndCheckDelayMs = 2000;
const QString kPleaseWait = QStringLiteral("Please wait...");
const QString kPlaceBack = QStringLiteral("Place the transmitter back in its cradle to finish the upgrade...");

std::optional<double> percentOf(const QVariant& object)
{
    switch (object.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return std::nullopt;
    }
    const double value = object.toDouble();
    return std::isfinite(value) ? std::optional<double>(std::clamp(value, 0.0, 100.0)) : std::nullopt;
}

// The run's progress line: how far it is, then what it does or waits for.
QString completed(double percent, const QString& then)
{
    return QStringLiteral("%1% of upgrade completed. ").arg(qint64(std::trunc(percent))) + then;
}

QString userText(const QString& code)
{
    const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code);
    return entry ? entry->messagerDescriptionUserFriendly : QString();
}

} // namespace

void TessalineCheckForUpgradesViewController::updateProgress(const Notification& notification)
{
    const std::optional<double> percent = percentOf(notification.object);
    if (!percent || !followsTheRun())
        return;
    m_progress = *percent;
    // The run posts 100 only once it has judged what it read back; that reading is its answer,
    // taken now, before a transmitter lifted from its cradle takes its values with it.
    const bool answered = *percent == 100.0;
    if (answered && !m_runReadBackUpgraded)
        m_runReadBackUpgraded = UpgradeTarget::reachedByTransmitterRead();
    progressBar->setValue(int(std::lround(*percent * 10)));
    // The write's judgement can come while the written transmitter is away: the request stays
    // until the run has its answer, which needs nothing more of the user.
    const QString& then = m_transmitterAway && !answered ? kPlaceBack : kPleaseWait;
    labelUpgradePercentCompleted->setText(completed(*percent, then));
    MainQueue::asyncAfter(kEndCheckDelayMs, this, [this] {
        // An end check still pending when the user went on must not bring the final view back.
        if (m_progress != 100.0 || !followsTheRun())
            return;
        labelUpgradePercentCompleted->setText(QStringLiteral("100 % of upgrade completed."));
        if (m_runReadBackUpgraded.value_or(false))
            progressCompleteAction();
        else
            progressCompleteActionButFinalVersionCheckFailed();
    });
}

void TessalineCheckForUpgradesViewController::waitForConnection()
{
    // A transmitter out of its cradle is read only once it is back: that is what the user can do.
    if (!followsTheRun() || m_progress >= 100.0 || m_transmitterAway)
        return;
    labelUpgradePercentCompleted->setText(
        completed(m_progress, QStringLiteral("Waiting for the connection to read the transmitter...")));
}

void TessalineCheckForUpgradesViewController::waitForCloud(bool waiting)
{
    // The same words as the reading's: a call of the run before the write has waited long for
    // the cloud's answer. A transmitter out of its cradle is what the user can mend first.
    if (!followsTheRun() || m_progress >= 100.0 || m_transmitterAway)
        return;
    labelUpgradePercentCompleted->setText(
        completed(m_progress, waiting ? TransmitterReadingWait::text(TxReadingWait::cloud) : kPleaseWait));
}

void TessalineCheckForUpgradesViewController::waitForTransmitter(bool away)
{
    if (!followsTheRun() || m_progress >= 100.0)
        return;
    m_transmitterAway = away;
    labelUpgradePercentCompleted->setText(completed(m_progress, away ? kPlaceBack : kPleaseWait));
}

void TessalineCheckForUpgradesViewController::showFinalView(const QString& title, const QString& subtitle)
{
    Notifications::postEnableDisableMenuButtons(true);
    showWindowCloseRedCircleBasedOnUpgradeProgressStatus(this);
    progressIndicatorFirmwareUpgrade->stopAnimation();
    labelTitle->setText(title);
    labelSubtitle->setText(subtitle);
    m_pages->setCurrentWidget(viewUpgradeComplete);
    // The control that had the focus went with the progress page; the page's answer takes it,
    // not the first control of the window.
    buttonOkUgradeComplete->setFocus(Qt::OtherFocusReason);
    for (QWidget* view : {static_cast<QWidget*>(labelTitle), static_cast<QWidget*>(labelSubtitle), viewUpgradeComplete})
        addtransition(view, true);
}

void TessalineCheckForUpgradesViewController::progressCompleteAction()
{
    StandardOutput::printLine(QStringLiteral("Progress is complete!"));
    showFinalView(QStringLiteral("Upgrade Complete"), QStringLiteral("Your transmitter has been upgraded."));
}

void TessalineCheckForUpgradesViewController::progressCompleteActionButFinalVersionCheckFailed()
{
    StandardOutput::printLine(QStringLiteral("Progress is complete!"));
    showFinalView(kNotUpgradedTitle, kNotUpgradedSubtitle);
}

void TessalineCheckForUpgradesViewController::upgradeFailed(const Notification& notification)
{
    // A later run belongs to the screen that started it.
    if (!followsTheRun())
        return;
    g_upgradeInProgress = false;
    showWindowCloseRedCircleBasedOnUpgradeProgressStatus(this);
    progressIndicatorFirmwareUpgrade->stopAnimation();
    if (g_upgradeFailedPopUpIsOpen)
        return;
    g_upgradeFailedPopUpIsOpen = true;
    QString code = g_installedStmHasHigherVersion ? QStringLiteral("7000017") : QStringLiteral("5000055");
    const QVariantMap object = notification.object.toMap();
    if (const QString given = object.value(Notifications::kFailedCodeKey).toString(); !given.isEmpty()) {
        StandardOutput::printLine(QStringLiteral("value is ") + given);
        code = given;
    }
    StandardOutput::printLine(QStringLiteral("UPGRADE_FAILUPGRADE_FAILED"));
    g_upgradeStartTime = 0;
    Notifications::postEnableDisableMenuButtons(true);
    GlobalManager::shared().sendAudit(code, 4);
    QString message = userText(code);
    if (code == QLatin1String("7000017"))
        message.replace(QStringLiteral("XXXX"), g_MacStmVersionFromCloud)
            .replace(QStringLiteral("YYYY"), g_currentlyInstalledStmCubeVersion);
    if (const QString folder = object.value(Notifications::kFailedFolderKey).toString(); !folder.isEmpty())
        message.replace(QStringLiteral("XXXX"), folder);
    // A run that wrote the new firmware and could not read it back did not fail: it was not confirmed.
    const bool notConfirmed = AppConstants::WrittenNotConfirmed::holds(code);
    addFirmwareUpgradeAlertView(notConfirmed ? AppConstants::Alerts::subtitles::firmwareUpgradeNotConfirmed
                                             : AppConstants::Alerts::subtitles::firmwareUpgradeFailed,
                                QString(), message, true, notConfirmed);
}

void TessalineCheckForUpgradesViewController::upgradeFailedDueToInternetDisconnect(const Notification&)
{
    StandardOutput::printLine(QStringLiteral("UPGRADE_FAILED_Due_To_Internet_Disconnect"));
    // Once the user has gone on to the upgrade check, a lost connection is its business.
    if (!followsTheRun())
        return;
    progressIndicatorFirmwareUpgrade->stopAnimation();
    Notifications::postEnableDisableMenuButtons(true);
    g_disconnectedInDfuMode = true;
    // The network went before the write (after it, the run reads the transmitter back once the
    // network is there): the words say that nothing was written.
    const QString code = QString::fromLatin1(AppConstants::CloudFailure::offlineBeforeTheWrite);
    GlobalManager::shared().sendAudit(code, 4);
    addFirmwareUpgradeAlertView(AppConstants::Alerts::subtitles::firmwareUpgradeFailed, QString(), userText(code), true,
                                false);
    g_upgradeInProgress = false;
}

void TessalineCheckForUpgradesViewController::addFirmwareUpgradeAlertView(const QString& headerPrimaryText,
                                                                        const QString& headerSecondaryText,
                                                                        const QString& message,
                                                                        std::optional<bool> isHeaderSecondaryHidden,
                                                                        bool writtenNotConfirmed)
{
    if (g_popupIsOpen)
        return;
    auto* alert = qobject_cast<TessalineFirmwareUpgradeFailedAlertView*>(
        Storyboard::instantiate(QStringLiteral("TessalineFirmwareUpgradeFailedAlertView"), this));
    if (!alert)
        return;
    const auto named = [](const char* name) { return ShellPalette::named(QString::fromLatin1(name)); };
    alert->setDelegate(this);
    alert->setWrittenNotConfirmed(writtenNotConfirmed);
    alert->dataInfo = AlertInfo(named("blue"), named("blue"), headerPrimaryText, headerSecondaryText,
                                QStringLiteral("Close"), QStringLiteral("Close"), message, named("appColor"),
                                named("grey"), isHeaderSecondaryHidden, std::nullopt, AlertInfo::TextAlignment::left);
    // The sheet comes up with its words, not blank until it is on screen.
    alert->updateViewAndPresent(alert->dataInfo);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    g_popupIsOpen = true;
    // Over the screen while it is shown; otherwise a modal window of its own, which the user
    // answers before anything else of the application takes input.
    if (TessalineAlerts::isInWindow(this)) {
        SheetQueue::open(alert);
    } else {
        alert->setWindowModality(Qt::ApplicationModal);
        alert->show();
    }
}

void TessalineCheckForUpgradesViewController::buttonOkUpgardeCompleteClicked()
{
    if (QWidget* welcome = Storyboard::instantiate(QStringLiteral("TessalineWelcomeScreen"), this)) {
        // From here on the Upgrade page is the user's; this screen's run is over.
        m_welcomeShown = true;
        progressIndicatorFirmwareUpgrade->stopAnimation();
        m_pages->addWidget(welcome);
        m_pages->setCurrentWidget(welcome);
    }
    // The user's record now holds the new firmware version.
    CloudSession::shared().CallApiGetUserFirmwareInformation(nullptr, {});
}

void TessalineCheckForUpgradesViewController::backToUpgradePage()
{
    m_welcomeShown = true;
    progressIndicatorFirmwareUpgrade->stopAnimation();
    Notifications::postEnableDisableMenuButtons(true);
    Notifications::post(Notifications::ShowWelcomeScreen);
    Notifications::post(Notifications::SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus);
    g_dfuInProgress = false;
}

void TessalineCheckForUpgradesViewController::tryAgain()
{
    // The alert let the user try again: the internet and the transmitter are back. A new start
    // goes through the Upgrade page, whose checks and gates read the transmitter afresh.
    Logger::log(QStringLiteral("The failed upgrade's alert asked to try again"));
    backToUpgradePage();
}

void TessalineCheckForUpgradesViewController::cancelUpgrade()
{
    StandardOutput::printLine(QStringLiteral("Upgrade is cancelled!"));
    backToUpgradePage();
}

void TessalineCheckForUpgradesViewController::readTransmitterAgain()
{
    Logger::log(QStringLiteral("The alert of the written run not confirmed asked to read the transmitter again"));
    QWidget* const shown = window();
    backToUpgradePage();
    // The reading that answers says so over the page the user is on, if it shows what the run set
    // out to do.
    WrittenRunConfirmation::awaitReading(shown);
    // Read afresh as after the link's own re-plug (whose unplug the home screen passes over); the
    // Upgrade page and the sidebar show the version once it is read.
    Notifications::postSimulatedReplug();
}

#include "TUControllers/Upgrade/TessalineCheckForUpgradesViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Prerequisites/FileDownloader.h"
#include "TUControllers/Upgrade/SpinningIndicator.h"
#include "TUExtensions/PushTransition.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/StandardOutput.h"
#include "TUHelpers/TransmitterReadingWait.h"
#include "TUHelpers/UpgradeAttempt.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUProtocolClasses/ChildViewControllerDelegate.h"
#include "platform/AppTimer.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

// The start of a run: the checks, the firmware download and the start signal.

namespace {

constexpr std::chrono::seconds kProgrammerPoll{1};
const QString kWaitingForProgrammer =
    QStringLiteral("Waiting for the programmer tool to finish its current task. Please wait....");
const QString kDownloading = QStringLiteral("Downloading the firmware file...");
const QString kWaitingForDownload = QStringLiteral("Waiting for the connection to download the firmware file...");

// The message of a firmware file that did not come down, by what kept it: the network gone, no
// answer from the cloud (refused, dropped, timed out, stalled), an answer that is not the file
// (any status but 200, a body cut short: the cloud's own error, as the address is its own), or
// the file not saved on this computer.
QString downloadFailureCode(const FileDownloader::Error& error)
{
    switch (error.failure.kind) {
    case DownloadFailure::Kind::Write:
        return QString::fromLatin1(AppConstants::CloudFailure::firmwareNotSaved);
    case DownloadFailure::Kind::HttpStatus:
    case DownloadFailure::Kind::CutShort:
        return QString::fromLatin1(AppConstants::CloudFailure::firmwareDownloadAnsweredWithError);
    case DownloadFailure::Kind::Transport:
        break;
    }
    return error.failure.transport == HttpErrorKind::Offline
        ? QStringLiteral("5000025")
        : QString::fromLatin1(TessalineCheckForUpgradesViewController::kFirmwareNotDownloadedCode);
}

std::optional<StructOtwFirmwareInfo> offer()
{
    if (!OtwFirmwareInfo || OtwFirmwareInfo->result.isEmpty())
        return std::nullopt;
    return OtwFirmwareInfo->result.first();
}

} // namespace

void TessalineCheckForUpgradesViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // One run per screen: showing it again (a window restored, a pane switched back) starts none.
    if (m_started)
        return;
    m_started = true;
    registerObservers();
    addtransition(this, true);
    TessalineExtensions::setButton(buttonOkUgradeComplete,
                                   ShellPalette::named(QStringLiteral("blue")).value_or(ShellPalette::platformBlue()));
    startProgress();
}

void TessalineCheckForUpgradesViewController::addtransition(QWidget* transitionView, bool fromRight)
{
    PushTransition::push(transitionView,
                         fromRight ? PushTransition::Direction::fromRight : PushTransition::Direction::fromLeft);
}

void TessalineCheckForUpgradesViewController::registerObservers()
{
    Notifications::observe(this, Notifications::UpdateFimwareProgress,
                           [this](const Notification& note) { updateProgress(note); });
    Notifications::observe(this, Notifications::firmwareUpgradeFailed,
                           [this](const Notification& note) { upgradeFailed(note); });
    Notifications::observe(this, Notifications::internetDisconnectedDuringUpgrade,
                           [this](const Notification& note) { upgradeFailedDueToInternetDisconnect(note); });
    Notifications::observe(this, Notifications::upgradeWaitsForConnection,
                           [this](const Notification&) { waitForConnection(); });
    Notifications::observe(this, Notifications::upgradeWaitsForCloud,
                           [this](const Notification& note) { waitForCloud(note.object.toBool()); });
    Notifications::observe(this, Notifications::upgradeWaitsForTransmitter,
                           [this](const Notification& note) { waitForTransmitter(note.object.toBool()); });
}

void TessalineCheckForUpgradesViewController::stopBeforeTheRun()
{
    // The sheet says why; the page must not go on saying that an upgrade is being prepared.
    showFinalView(kNotUpgradedTitle, kNotUpgradedSubtitle);
}

ChildViewControllerDelegate* TessalineCheckForUpgradesViewController::embeddingScreen() const
{
    // The Upgrade page and the quiz make this screen a child of their own.
    return delegate ? delegate : dynamic_cast<ChildViewControllerDelegate*>(parentWidget());
}

void TessalineCheckForUpgradesViewController::handBackBeforeTheRun(const QString& code)
{
    ChildViewControllerDelegate* screen = embeddingScreen();
    QWidget* host = dynamic_cast<QWidget*>(screen);
    if (!host) {
        TessalineAlerts::showCatalogueMessage(this, code);
        stopBeforeTheRun();
        return;
    }
    // Nothing was started: no "Upgrade Failed", the menu and the sidebar never told of an
    // upgrade. The sheet stands over the screen that embedded this one, which takes it off once
    // it knows it as its child (it learns so after the show that brought us here).
    TessalineAlerts::showCatalogueMessage(host, code);
    m_welcomeShown = true;
    MainQueue::async(this, [this] {
        if (ChildViewControllerDelegate* embedder = embeddingScreen())
            embedder->removeChildViewController();
    });
}

void TessalineCheckForUpgradesViewController::startProgress()
{
    TU_TRACE("startProgress()");
    // Only the run's hash and MD5 reads carry the sign-in's token, both before the write, and a
    // token refused there stops the run with nothing written; nothing after the write needs it.
    // So a sign-in is asked to last for no part of the run: only one whose stated lifetime is
    // already over, whose token the cloud would refuse, starts nothing.
    if (CloudSession::signInExpired()) {
        Logger::log(QStringLiteral("The sign-in's stated lifetime is over: no run is started"));
        handBackBeforeTheRun(QString::fromLatin1(AppConstants::CloudFailure::signInExpiredBeforeTheRun));
        return;
    }
    UpgradeAttempt::begin();
    originalTxNo = g_deviceIDFromTx;
    const std::optional<StructOtwFirmwareInfo> target = offer();
    targetFirmwareVersion = target ? std::optional<QString>(target->nextFWVersion) : std::nullopt;
    Notifications::postEnableDisableMenuButtons(false);
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls()) {
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000025"));
        stopBeforeTheRun();
        return;
    }
    if (!g_deviceIDFromTx || !g_deviceIDFromCloud) {
        showAlert(g_upgradeInProgress ? QStringLiteral("5000010")
                                       : TransmitterReadingWait::notActiveCode(QStringLiteral("5000028")));
        stopBeforeTheRun();
        return;
    }
    // An offer read before the transmitter last changed: the firmware it names is in place.
    if (targetFirmwareVersion == g_fullVersionFromTx) {
        Logger::log(QStringLiteral("The offer names the firmware the transmitter runs already: no upgrade is started"));
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("6000000"));
        stopBeforeTheRun();
        return;
    }
    callApiGetCloudFirmwarePath();
}

void TessalineCheckForUpgradesViewController::showAlert(const QString& auditCode)
{
    TU_TRACE("showAlert(auditCode:)");
    QString code = auditCode;
    code.remove(QLatin1Char('J'));
    if (const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code))
        addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt,
                     entry->messagerDescriptionUserFriendly, true);
    if (code == QLatin1String("5000010")) {
        GlobalManager::shared().sendAudit(code);
        if (const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(code))
            Logger::log(entry->messageDescription);
    }
    g_statusTextReason = code;
}

void TessalineCheckForUpgradesViewController::callApiGetCloudFirmwarePath()
{
    TU_TRACE("callApiGetCloudFirmwarePath()");
    const std::optional<StructOtwFirmwareInfo> target = offer();
    const QUrl url(target ? target->newFirmwareURLHEX : QString());
    const std::optional<QString> name = firmwareFileName(url);
    const QString destination = FileTransfer::destinationInFolder(FileTransfer::applicationFolder(), url);
    // Only a plain file name, written inside the application folder, is ever a download's target.
    // The address is the cloud's offer: one that names no such file is the cloud's error.
    if (!url.isValid() || !name || destination.isEmpty() || QFileInfo(destination).fileName() != *name) {
        Logger::log(QStringLiteral("The firmware address names no file that may be downloaded"));
        Notifications::postFirmwareUpgradeFailed(
            QString::fromLatin1(AppConstants::CloudFailure::firmwareDownloadAnsweredWithError));
        return;
    }
    labelUpgradePercentCompleted->setText(kDownloading);
    // The page shows that it is alive while the file comes, and says so when nothing has come
    // for a while (the download itself ends only when its line has been dead for a minute).
    progressIndicatorFirmwareUpgrade->startAnimation();
    if (!m_downloadSilence) {
        m_downloadSilence = new AppTimer(this);
        m_downloadSilence->setSingleShot(true);
        connect(m_downloadSilence, &AppTimer::timeout, this, [this] {
            Logger::log(QStringLiteral("The firmware file has not come on for %1 s")
                            .arg(CloudSession::kLongWaitForAnswer.count()));
            labelUpgradePercentCompleted->setText(kWaitingForDownload);
        });
    }
    m_downloadSilence->start(CloudSession::kLongWaitForAnswer);
    m_firmwareFile = FileInUse(destination);
    FileDownloader::loadFileAsync(
        url, this,
        [this](const QString& path, const std::optional<FileDownloader::Error>& error) {
            m_downloadSilence->stop();
            // The file came as the attempt was being stopped: the app is quitting.
            if (UpgradeAttempt::stopped()) {
                Logger::log(QStringLiteral("The firmware file came after the upgrade was stopped; it is not used"));
                return;
            }
            // A run never starts with an old or partial file: a failed download is a failed run.
            if (error) {
                Logger::log(QStringLiteral("The firmware file was not downloaded (%1 %2): %3")
                                .arg(QString::number(error->code), error->domain, error->failure.description));
                const QString code = downloadFailureCode(*error);
                const bool notSaved = code == QLatin1String(AppConstants::CloudFailure::firmwareNotSaved);
                Notifications::postFirmwareUpgradeFailed(
                    code, notSaved ? QDir::toNativeSeparators(QFileInfo(path).absolutePath()) : QString());
                return;
            }
            StandardOutput::printLine(QStringLiteral("Hex File downloaded to : ") + path);
            g_hexPath = path;
            startUpgradeProcess();
        },
        // The bar is the run's, which starts at 0 once the file is in: the download shows in the
        // text only, so the bar never goes back.
        [this](qint64 written, qint64 expected) {
            m_downloadSilence->start(CloudSession::kLongWaitForAnswer);
            if (expected <= 0) {
                labelUpgradePercentCompleted->setText(kDownloading);
                return;
            }
            const int percent = int(written * 100 / expected);
            labelUpgradePercentCompleted->setText(QStringLiteral("Downloading the firmware file: %1 %").arg(percent));
        });
}

void TessalineCheckForUpgradesViewController::startUpgradeProcess()
{
    TU_TRACE("startUpgradeProcess()");
    MainQueue::async(this, [this] { startWhenProgrammerIsFree(); });
}

void TessalineCheckForUpgradesViewController::startWhenProgrammerIsFree()
{
    if (UpgradeAttempt::stopped()) {
        Logger::log(QStringLiteral("The upgrade was stopped before its run began"));
        return;
    }
    // The run's write needs the programmer to itself, and the home screen refuses a start while
    // another programmer run (a check's query, an earlier write to its time-out) is going: the
    // start waits for it, where the user can see why.
    if (ProgrammerTool::isBusy()) {
        if (!m_waitingForProgrammer) {
            m_waitingForProgrammer = true;
            Logger::log(QStringLiteral("The upgrade waits for a programmer run to end before it starts"));
            labelUpgradePercentCompleted->setText(kWaitingForProgrammer);
        }
        AppTimer::singleShot(kProgrammerPoll, this, [this] { startWhenProgrammerIsFree(); });
        return;
    }
    g_fullVersionFromTx_beforeUpgrade = g_fullVersionFromTx;
    GlobalManager::shared().sendAudit(QStringLiteral("5000053"), 4);
    if (const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000053")))
        Logger::log(entry->messageDescription);
    progressIndicatorFirmwareUpgrade->startAnimation();
    g_upgradeStartTime = Clock::secondsSince1970();
    m_progress = 0;
    progressBar->setValue(0);
    labelUpgradePercentCompleted->setText(QStringLiteral("0 % completed. Firmware upgrade is in progress. Please wait...."));
    g_upgradeInProgress = true;
    showWindowCloseRedCircleBasedOnUpgradeProgressStatus(this);
    Notifications::post(Notifications::StartFirmwareUpdate);
}

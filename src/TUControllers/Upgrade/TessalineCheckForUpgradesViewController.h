#pragma once

#include "TUHelpers/FileInUse.h"
#include "TUProtocolClasses/FirmwareUpgradeViewControllerDelegate.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class AppTimer;
class ChildViewControllerDelegate;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class SpinningIndicator;

// The screen the user watches while the firmware is replaced. Embedded by the upgrade check
// screen (or the quiz after a pass), it checks the internet and the transmitter, downloads
// the firmware file with a progress bar, starts the home screen's run with
// "StartFirmwareUpdate" and then follows the run's notifications to "Upgrade Complete" or the
// failed alert. One instance starts one run, the first time it is shown. Its OK, and a try
// again from the failed alert, lead back to the Upgrade page; from then on it follows no run.
class TessalineCheckForUpgradesViewController : public QWidget, public FirmwareUpgradeViewControllerDelegate
{
    Q_OBJECT
public:
    explicit TessalineCheckForUpgradesViewController(QWidget* parent = nullptr);

    QProgressBar* progressBar = nullptr;
    QLabel* labelUpgradePercentCompleted = nullptr;
    QLabel* labelTitle = nullptr;
    QLabel* labelSubtitle = nullptr;
    QPushButton* buttonOkUgradeComplete = nullptr;
    QWidget* viewUpgradeComplete = nullptr;
    QWidget* viewUpgradeInProgress = nullptr;
    SpinningIndicator* progressIndicatorFirmwareUpgrade = nullptr;
    // The screen that embedded this one (the Upgrade page, the quiz); when none was set, the
    // parent widget when it is a ChildViewControllerDelegate. Told only when a start is refused
    // before anything began, to take this screen off again.
    ChildViewControllerDelegate* delegate = nullptr;

    // The percent the bar shows, as the run reported it.
    double progressValue() const { return m_progress; }

    // The 0.3 s push of a view into its place, from the right or from the left.
    void addtransition(QWidget* transitionView, bool fromRight);
    void progressCompleteAction();
    void progressCompleteActionButFinalVersionCheckFailed();
    void showAlert(const QString& auditCode);
    void startProgress();
    void callApiGetCloudFirmwarePath();
    void startUpgradeProcess();
    void updateProgress(const Notification& notification);
    void upgradeFailed(const Notification& notification);
    void upgradeFailedDueToInternetDisconnect(const Notification& notification);
    // The firmware is written and the transmitter waits to be read again: the page says so
    // until the next progress.
    void waitForConnection();
    // The written transmitter has left its port (away) or is back: while it is away the page
    // asks the user to put it back, then it shows the percentage again.
    void waitForTransmitter(bool away);
    void waitForCloud(bool waiting);
    // The alert of a failed run, or of a written run not confirmed (its own buttons).
    void addFirmwareUpgradeAlertView(const QString& headerPrimaryText, const QString& headerSecondaryText,
                                     const QString& message, std::optional<bool> isHeaderSecondaryHidden,
                                     bool writtenNotConfirmed);
    void buttonOkUpgardeCompleteClicked();
    void tryAgain() override;
    void cancelUpgrade() override;
    // The Upgrade page in a fresh state, in place of this screen and its run (every way out of
    // the failed alert leads there).
    void backToUpgradePage() override;
    void readTransmitterAgain() override;

    // The file name a firmware address may be saved under: its percent-decoded last path
    // segment; none when that is empty, "." or "..", holds "/" or NUL, or starts with "-".
    static std::optional<QString> firmwareFileName(const QUrl& url);
    // The application's own code of a run that ended before it began: no answer brought the
    // firmware file (the connection refused, dropped, timed out or stalled).
    static constexpr const char* kFirmwareNotDownloadedCode = "7000023";

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildView();
    void registerObservers();
    void showFinalView(const QString& title, const QString& subtitle);
    // A start that could not go on says so on the page, whose OK leads back to the Upgrade
    // page, and gives the menu back.
    void stopBeforeTheRun();
    // A start refused before anything of the run began (the menu untouched): the sheet of `code`
    // over the embedding screen, which then takes this screen off; without one, stopBeforeTheRun.
    void handBackBeforeTheRun(const QString& code);
    ChildViewControllerDelegate* embeddingScreen() const;
    // Whether the run's notifications are still this screen's business.
    bool followsTheRun() const { return !m_welcomeShown; }
    // Arms the run and posts its start once no programmer run is going.
    void startWhenProgrammerIsFree();

    static inline const QString kNotUpgradedTitle = QStringLiteral("Upgrade Failed");
    static inline const QString kNotUpgradedSubtitle = QStringLiteral("Your transmitter was not upgraded.");

    QStackedLayout* m_pages = nullptr;
    bool m_started = false;
    bool m_welcomeShown = false;
    bool m_waitingForProgrammer = false;
    double m_progress = 0;
    bool m_transmitterAway = false;
    // What the run read back when it reported 100: the transmitter it set out with on the
    // version it set out to bring, or not. Nothing after that (an unplug, the next reading)
    // changes the run's answer.
    std::optional<bool> m_runReadBackUpgraded;
    // The firmware download's silence: nothing has come for a while.
    AppTimer* m_downloadSilence = nullptr;
    // From the download on, for as long as the screen and its run last.
    FileInUse m_firmwareFile;
};

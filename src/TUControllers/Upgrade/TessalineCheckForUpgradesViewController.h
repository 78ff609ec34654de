#pragma once

#include "TUProtocolClasses/FirmwareUpgradeViewControllerDelegate.h"
#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class ChildViewControllerDelegate;
class QLabel;
class QProgressBar;
class QPushButton;

// The screen the user watches while the firmware is replaced. Embedded by the upgrade check
// screen (or the quiz after a pass), it checks the internet and the transmitter, downloads
// the firmware file with a progress bar, starts the home screen's run with
// "StartFirmwareUpdate" and then follows the run's notifications to "Upgrade Complete" or the
// failed alert. One instance starts one run, the first time it is shown.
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
    QProgressBar* progressIndicatorFirmwareUpgrade = nullptr;
    // Set by the container; the screen never calls it.
    ChildViewControllerDelegate* delegate = nullptr;

    // The percent the bar shows, as the run reported it.
    double progressValue() const { return m_progress; }

    void progressCompleteAction();
    void progressCompleteActionButFinalVersionCheckFailed();
    void showAlert(const QString& auditCode);
    void startProgress();
    void callApiGetCloudFirmwarePath();
    void startUpgradeProcess();
    void updateProgress(const Notification& notification);
    void upgradeFailed(const Notification& notification);
    void upgradeFailedDueToInternetDisconnect(const Notification& notification);
    void addFirmwareUpgradeAlertView(const QString& headerPrimaryText, const QString& headerSecondaryText,
                                     const QString& message, std::optional<bool> isHeaderSecondaryHidden);
    void buttonOkUpgardeCompleteClicked();
    void tryAgain() override;
    void cancelUpgrade() override;

    // The file name a firmware address may be saved under: its percent-decoded last path
    // segment; none when that is empty, "." or "..", holds "/" or NUL, or starts with "-".
    static std::optional<QString> firmwareFileName(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildView();
    void registerObservers();
    void showFinalView(const QString& title, const QString& subtitle);
    // A start that could not go on gives the menu back.
    void stopBeforeTheRun();
    // Arms the run and posts its start once no programmer run is going.
    void startWhenProgrammerIsFree();

    bool m_started = false;
    bool m_welcomeShown = false;
    bool m_waitingForProgrammer = false;
    double m_progress = 0;
};

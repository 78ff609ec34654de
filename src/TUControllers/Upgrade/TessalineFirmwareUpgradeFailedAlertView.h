#pragma once

#include "TUModels/AlertInfo.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <optional>

class FirmwareUpgradeViewControllerDelegate;
class QFrame;
class QLabel;
class QPushButton;

// The alert over the upgrade progress screen when a run failed: what went wrong, "Try Again"
// (closes it once the internet and the transmitter are back) and "Cancel Upgrade" (hands the
// user back to the upgrade check). A run that wrote the new firmware and could not confirm it
// left nothing to cancel, and a second run is no way to confirm it: that alert offers "Read
// Transmitter Again" (once the internet and a transmitter port are there) and "Close", both
// back to the upgrade check. Opened window-modal by the progress screen, which sets
// g_popupIsOpen; the flag follows the alert's life: cleared when it closes, whatever closes it,
// or when it is destroyed still open (its page replaced), never while it is only out of sight
// (its window minimised), so a second one never stacks on it and a later failure is not
// left without one.
class TessalineFirmwareUpgradeFailedAlertView : public QDialog
{
    Q_OBJECT
public:
    explicit TessalineFirmwareUpgradeFailedAlertView(QWidget* parent = nullptr);
    ~TessalineFirmwareUpgradeFailedAlertView() override;

    QPushButton* buttonTryAgain = nullptr;
    QPushButton* buttonCancelUpgrade = nullptr;
    QPushButton* buttonReadTransmitterAgain = nullptr;
    QPushButton* buttonClose = nullptr;
    QLabel* labelHeaderSecondary = nullptr;
    QLabel* labelHeaderPrimary = nullptr;
    QLabel* labelAlertText = nullptr;
    QFrame* viewTopHeader = nullptr;
    // The try-again control as the alert enables it when it appears (the same button).
    QPushButton* btnTryAgain = nullptr;

    std::optional<AlertInfo> dataInfo;
    bool firstTime = true;
    // The progress screen, which outlives its alert; a delegate that has gone is not called.
    // It hears the cancel, and the try again once the user may really try again.
    void setDelegate(FirmwareUpgradeViewControllerDelegate* delegate);

    // The alert has come on screen: Try Again usable, the texts filled.
    void viewDidAppear();
    // The alert is going away other than through its buttons (the window went away under it):
    // the run is abandoned as by Cancel, without the progress screen.
    void viewWillDisappear();
    void updateViewAndPresent(const std::optional<AlertInfo>& updateInfo);
    // The run wrote the new firmware but could not read the transmitter back: the alert offers
    // what fits that, not the failure's buttons.
    void setWrittenNotConfirmed(bool writtenNotConfirmed);
    bool isWrittenNotConfirmed() const { return m_writtenNotConfirmed; }
    void cancelUpgradeClicked();
    void tryAgainClicked();
    void closeClicked();
    void readTransmitterAgainClicked();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape: on the alert of a write not confirmed, the same as its "Close".
    void reject() override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildView();
    std::array<QPushButton*, 4> allButtons() const;
    void closeByButton();

    bool m_closed = false;
    bool m_writtenNotConfirmed = false;
    FirmwareUpgradeViewControllerDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
};

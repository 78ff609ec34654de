#pragma once

// Implemented by the upgrade progress screen; the upgrade-failed alert tells it which way the
// user left it.
class FirmwareUpgradeViewControllerDelegate
{
public:
    virtual ~FirmwareUpgradeViewControllerDelegate() = default;
    virtual void tryAgain() = 0;
    virtual void cancelUpgrade() = 0;
    // The alert of a run that wrote the new firmware and could not confirm it: either way back
    // to the upgrade check with nothing started, the second after asking for the transmitter to
    // be read afresh. A delegate that starts no run has nothing to confirm: both cancel.
    virtual void backToUpgradePage() { cancelUpgrade(); }
    virtual void readTransmitterAgain() { cancelUpgrade(); }
};

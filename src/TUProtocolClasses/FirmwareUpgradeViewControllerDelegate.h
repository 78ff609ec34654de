#pragma once

// Implemented by the upgrade progress screen; the upgrade-failed alert tells it when the user
// cancels the upgrade.
class FirmwareUpgradeViewControllerDelegate
{
public:
    virtual ~FirmwareUpgradeViewControllerDelegate() = default;
    virtual void tryAgain() = 0;
    virtual void cancelUpgrade() = 0;
};

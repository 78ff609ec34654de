#pragma once

// Implemented by the upgrade progress screen: the alert of a run that wrote the new firmware
// and could not confirm it tells it which way the user left the alert. Either way the user
// goes back to the upgrade check and nothing is started.
class UnconfirmedUpgradeDelegate
{
public:
    virtual ~UnconfirmedUpgradeDelegate() = default;
    virtual void backToUpgradePage() = 0;
    // The same, after asking for the transmitter to be read afresh.
    virtual void readTransmitterAgain() = 0;
};

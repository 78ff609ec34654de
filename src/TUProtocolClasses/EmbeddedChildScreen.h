#pragma once

#include "TUModels/FirmwareInformationRecords.h"
#include "TUProtocolClasses/ChildViewControllerDelegate.h"

#include <optional>

// A screen that another embeds over itself (the quiz, the upgrade progress screen) and that
// hands control back through its delegate. The embedding screen sets the delegate right after
// it made the child by its scene identifier; a child that does not adopt this is embedded
// without one.
class EmbeddedChildScreen
{
public:
    virtual ~EmbeddedChildScreen() = default;
    virtual void setChildDelegate(ChildViewControllerDelegate* delegate) = 0;
    // The upgrade offer the embedding screen judged when it made the child (none when it had
    // judged none), told right after the delegate. A child that starts an upgrade of its own
    // starts it only for this offer; any other has no use for it.
    virtual void setJudgedOffer(const std::optional<StructOtwFirmwareInfoResult>& offer) { (void)offer; }
};

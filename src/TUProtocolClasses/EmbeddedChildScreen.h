#pragma once

#include "TUProtocolClasses/ChildViewControllerDelegate.h"

// A screen that another embeds over itself (the quiz, the upgrade progress screen) and that
// hands control back through its delegate. The embedding screen sets the delegate right after
// it made the child by its scene identifier; a child that does not adopt this is embedded
// without one.
class EmbeddedChildScreen
{
public:
    virtual ~EmbeddedChildScreen() = default;
    virtual void setChildDelegate(ChildViewControllerDelegate* delegate) = 0;
};

#pragma once

// Implemented by a screen that holds an embedded screen or raises an alert sheet, and is
// told when that child closes (the sign-out sheet tells the home screen this way).
class ChildViewControllerDelegate
{
public:
    virtual ~ChildViewControllerDelegate() = default;
    virtual void removeChildViewController() = 0;
    // The child started nothing: the upgrade offer it was opened for is no longer the one last
    // read (another offer, or a read that failed). A screen that judges offers takes the child
    // off and says why; any other only takes the child off.
    virtual void checkOfferAgain() { removeChildViewController(); }
};

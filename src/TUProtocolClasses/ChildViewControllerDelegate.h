#pragma once

// Implemented by a screen that holds an embedded screen or raises an alert sheet, and is
// told when that child closes (the sign-out sheet tells the home screen this way).
class ChildViewControllerDelegate
{
public:
    virtual ~ChildViewControllerDelegate() = default;
    virtual void removeChildViewController() = 0;
};

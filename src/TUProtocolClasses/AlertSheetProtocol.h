#pragma once

#include "TUModels/AlertInfo.h"

#include <optional>

class ChildViewControllerDelegate;

// The alert sheet as its presenters see it: they fill it and name the screen it answers to,
// then open it. The sheet itself is whatever the storyboard's "TessalineCustomAlertView" builds.
class AlertSheetProtocol
{
public:
    virtual ~AlertSheetProtocol() = default;
    virtual void setDataInfo(std::optional<AlertInfo> content) = 0;
    virtual void setDelegate(ChildViewControllerDelegate* delegate) = 0;
};

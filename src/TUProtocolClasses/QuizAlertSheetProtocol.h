#pragma once

#include "TUModels/AlertInfo.h"

#include <QString>

#include <optional>

class QuizViewControllerDelegate;

// What the quiz result sheet shows: two header texts, the message, a note and a sub-heading
// (hidden when absent), aligned as asked (centre when absent).
struct QuizAlertInfo
{
    using TextAlignment = AlertInfo::TextAlignment;

    std::optional<QString> headerPrimaryText;
    std::optional<QString> headerSecondaryText;
    std::optional<QString> message;
    std::optional<QString> note;
    std::optional<QString> subHeading;
    std::optional<AlertInfo::TextAlignment> textAlignment;
};

// The quiz result sheet as the quiz screen sees it: whatever the storyboard's
// "TessalineQuizAlertView" builds (a dialog the quiz opens window-modal). Its save button
// calls the delegate's saveAndContinueLater() and closes the sheet. Its resume button closes
// the sheet; after a failure it also narrows the quiz to the questions the last verdict names
// as wrong or missing and posts "QuizRetry", while on the save-and-continue prompt it only
// declines to leave.
class QuizAlertSheetProtocol
{
public:
    virtual ~QuizAlertSheetProtocol() = default;
    virtual void setQuizAlertInfo(const QuizAlertInfo& info) = 0;
    virtual void setDelegate(QuizViewControllerDelegate* delegate) = 0;
    // True (the default) after a failure; false on the save-and-continue prompt.
    virtual void setResumeRetries(bool retries) = 0;
};

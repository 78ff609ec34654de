#pragma once

// Implemented by the quiz screen: the quiz result sheet's save button asks it to leave the
// quiz for now (every answer is already with the cloud's tracker).
class QuizViewControllerDelegate
{
public:
    virtual ~QuizViewControllerDelegate() = default;
    virtual void saveAndContinueLater() = 0;
};

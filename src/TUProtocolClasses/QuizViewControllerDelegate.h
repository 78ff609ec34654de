#pragma once

// Implemented by the quiz screen: the quiz result alert's save button hands over to it.
class QuizViewControllerDelegate
{
public:
    virtual ~QuizViewControllerDelegate() = default;
    virtual void saveAndContinueLater() = 0;
};

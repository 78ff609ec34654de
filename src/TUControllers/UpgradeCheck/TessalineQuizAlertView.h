#pragma once

// The quiz screen's own sheet after a failed quiz or before saving to continue later: two
// header lines, an optional sub-heading, a message and a note, and two buttons. Save hands
// over to the quiz screen's save-and-continue-later. After a failure, resume narrows the quiz
// to the questions answered wrongly and posts "QuizRetry" so the quiz starts again; on the
// save-and-continue prompt it declines to leave and changes nothing.
//
// Keys: Return presses the focused button, the default one at first (resume after a failure,
// save on the prompt). Escape declines on the prompt; after a failure it does nothing, as
// leaving that sheet any other way than by its buttons would leave the quiz half retried.

#include "TUProtocolClasses/QuizAlertSheetProtocol.h"
#include "TUModels/QuizRecords.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QWidget;
class QuizViewControllerDelegate;

class TessalineQuizAlertView : public QDialog, public QuizAlertSheetProtocol
{
    Q_OBJECT
public:
    explicit TessalineQuizAlertView(QWidget* parent = nullptr);

    QPointer<QPushButton> buttonSaveAndContinue;
    QPointer<QPushButton> buttonResumeQuiz;
    QPointer<QLabel> labelHeaderSecondary;
    QPointer<QLabel> labelHeaderPrimary;
    QPointer<QLabel> labelSubHeading;
    QPointer<QLabel> labelAlertText;
    QPointer<QWidget> viewTopHeader;
    QPointer<QLabel> labelNoteText;

    std::optional<QuizAlertInfo> dataInfo;
    // The quiz screen; it outlives its sheet (the sheet is its child).
    QuizViewControllerDelegate* delegate = nullptr;
    // True after a failure: resume retries the quiz. False on the save-and-continue prompt.
    bool resumeRetries = true;

    void setQuizAlertInfo(const QuizAlertInfo& info) override { dataInfo = info; }
    void setDelegate(QuizViewControllerDelegate* quizScreen) override { delegate = quizScreen; }
    void setResumeRetries(bool retries) override { resumeRetries = retries; }

    void updateViewAndPresent(const std::optional<QuizAlertInfo>& updateInfo);
    void saveAndContinueLaterClicked();
    void resumeQuizClicked();

    // The questions of `questions` that a verdict names as wrong or missing, in their order;
    // the whole list when the verdict names none of them (a quiz is never left without one).
    static QList<QuizQuestion> narrowedQuestions(const QList<QuizQuestion>& questions, const StructQuizResult& verdict);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void buildView();
    void dismiss();
};

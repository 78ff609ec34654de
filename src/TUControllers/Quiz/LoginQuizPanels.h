#pragma once

// The login window's earlier quiz: a start and a resume panel, a question panel with five
// answer buttons, passed, failed, restart and too-many-attempts panels. No path of the
// application shows them; they stand here, built on the quiz screen's model (QuizAnswers,
// the ordered tracker queue, the decoded verdict), so the names and literals of that quiz
// are kept. The panels are pages of this widget; displayMainView() switches between them.

#include "TUModels/QuizRecords.h"

#include <QPointer>
#include <QStackedWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class LoginQuizPanels : public QStackedWidget
{
    Q_OBJECT
public:
    explicit LoginQuizPanels(QWidget* parent = nullptr);

    QPointer<QWidget> viewStartQuiz;
    QPointer<QWidget> viewResumeQuizWelcome;
    QPointer<QWidget> viewQuizQuestion;
    QPointer<QWidget> viewQuizSuccessful;
    QPointer<QWidget> viewQuizFailed;
    QPointer<QWidget> viewRestartQuiz;
    QPointer<QWidget> viewQuizTooManyAttempts;
    QPointer<QWidget> viewReviewChanges;
    QPointer<QWidget> viewWelcomeAfterSignIn;
    QList<QPointer<QPushButton>> quizAnswers;  // quizAnswer1 to quizAnswer5
    QPointer<QLabel> questionTitle;
    QPointer<QPushButton> quizFilterBtn;
    QPointer<QPlainTextEdit> incorrectAnswerTextField;
    QPointer<QPushButton> startTransmitterUpdateBtn;

    void displayMainView(QWidget* myView);

    // "[{ChoiceID:112},{ChoiceID:115}]": the login window's selection text (not JSON).
    static QString loginSelectionText(const QList<StructQuizChoicesSubmit>& answers);
    static bool isItPreviouslySelected_FromApi(qint64 choiceID);
    bool modifyRadioAndIsSelected(int idx, QPushButton* quizButton, const QuizChoice& choice);
    static void updateQuizChoicesUsingQuestionIdAndChoiceId(qint64 questionId, qint64 choiceId, qint64 questionTypeId);
    bool isOneAnswerSelected() const;
    void getChoiceJsonAndCallApiSetUserQuizTracker(bool continueGetApi = true);
    void callApiGetUserQuizTracker();
    void showQuizQuestion();
    void quizAnswerClicked(int tag);
    void makeSureChoicesAreEnabled();
    void showIncorrectQuestions();
    void showAllQuestions();
    void saveAndContinueLater();

    // Actions.
    void startQuizBtnClicked();
    void resumeQuizBtnClicked();
    void SubmitQuizBtnClicked();
    void showIncorrectQuestionsOnlyBtnAdded();
    void okBtnQuizSuccessfulClicked();
    void saveAndContinueBtnClicked();
    void btnRestartQuizFromViewRestartQuizClicked();
    void okBtnFromQuizTooManyAttemptsClicked();

    // The verdict of a submission reply's text, as the panels read it.
    void showSubmissionReply(const QString& text);

private:
    QWidget* addPanel(const QString& title);
    static bool isOnline();
    const QuizQuestion* questionOnPanel() const;
};

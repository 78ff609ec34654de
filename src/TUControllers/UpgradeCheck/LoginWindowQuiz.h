#pragma once

// The older quiz drawn on the login window's own views. No path of the application shows
// those views; the operations live here so the login window carries none of the quiz's
// logic. They work on the process-wide quiz lists and on the views they are given.

#include "TUModels/QuizRecords.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QWidget;

class LoginWindowQuiz : public QObject
{
    Q_OBJECT
public:
    // The login window's quiz views; any may be missing.
    struct Views
    {
        QPointer<QWidget> viewQuizQuestion;
        QPointer<QLabel> quizQuestion;
        QPointer<QLabel> lbQuestionIndex;
        std::array<QPointer<QPushButton>, 5> quizAnswers;  // tags 1 to 5
        QPointer<QPushButton> quizFilterBtn;
        QPointer<QPushButton> btNextQuizQuestion;
        QPointer<QPushButton> btPrevQuizQuestion;
        QPointer<QPushButton> btSubmitQuiz;
        QPointer<QPushButton> btSaveAndContinueLater;
        QPointer<QLabel> quizImageView;
        QPointer<QWidget> viewRestartQuiz;
    };

    LoginWindowQuiz(Views views, std::function<void(QWidget*)> displayMainView, QObject* parent = nullptr);

    Views views;

    void displayCurrentQuizQuestionAndAnswers();
    void quizAnswerClicked(int tag);
    void setImage(const QString& imageUrl);
    void showIncorrectQuestions();
    void showAllQuestions();
    void callApiGetUserQuizTracker();
    // The question (and its type) that holds a choice; none for a choice no question holds.
    static std::optional<qint64> getQuestionIdFromChoiceId(qint64 choiceId);
    static std::optional<qint64> getQuestionTypeIdFromChoiceId(qint64 choiceId);
    void makeSureChoicesAreEnabled();
    void startDisplayingResumeQuizQuestions();
    void saveAndContinueLater();
    static void getIncorrectQuestionIdsFromAudit();

    // Restores the answers of a tracker reply; false, and nothing redisplayed, when a
    // selection text holds an empty part.
    bool restoreAnswers(const QList<StructGetUserQuizTracker>& tracker);
    bool modifyRadioAndIsSelected(int idx, QPushButton* quizButton, const QuizChoice& choice);
    static bool isItPreviouslySelected_FromApi(qint64 choiceID);
    static void updateQuizChoicesUsingQuestionIdAndChoiceId(qint64 questionId, qint64 choiceId, qint64 questionTypeId);
    // "[{ChoiceID:12},{ChoiceID:40}]" of QuizChoices.
    static QString trackerText();
    void getChoiceJsonAndCallApiSetUserQuizTracker();

    // The address the image of the shown question was asked from (tests).
    QString requestedImage() const { return m_requestedImage; }

signals:
    void imageLoaded();

private:
    std::function<void(QWidget*)> m_displayMainView;
    QString m_requestedImage;
};

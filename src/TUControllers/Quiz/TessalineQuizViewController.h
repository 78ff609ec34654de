#pragma once

// The training quiz that gates an upgrade: the questions of the first quiz in `Quizzes`, one
// at a time, with a header, a progress segment per question and a checkbox or radio panel.
// Every click is recorded in `QuizChoices` and written to the cloud's quiz tracker; the
// tracker is read back before each question is drawn. Next on the last question hands the
// answers in; the cloud's verdict shows "Quiz Complete!" or the quiz result sheet, whose
// resume button narrows the quiz and retries. After a pass, the start button checks the
// upgrade's preconditions and embeds the upgrade progress screen over the quiz; when the offer
// the quiz was opened for is no longer the one last read, it starts nothing and hands the
// user back to the embedding screen, which checks the offer again.
//
// The upgrade check screen embeds it (scene "TessalineQuizViewController") and is told through
// ChildViewControllerDelegate when the user saves and continues later: the `delegate` it
// sets (EmbeddedChildScreen), or else the nearest enclosing screen that is one.
//
// Sources: this file's .cpp (panels, header, segments), +Answers (choices, recording, tracker),
// +Navigation (Previous, Next, submission, retry, save, start), +Verdict (result views, sheets).

#include "TUControllers/Quiz/QuizAnswers.h"
#include "TUControllers/Quiz/QuizTrackerQueue.h"
#include "TUExtensions/PushTransition.h"
#include "TUProtocolClasses/ChildViewControllerDelegate.h"
#include "TUProtocolClasses/EmbeddedChildScreen.h"
#include "TUProtocolClasses/QuizAlertSheetProtocol.h"
#include "TUProtocolClasses/QuizViewControllerDelegate.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;

class TessalineQuizViewController : public QWidget,
                                    public ChildViewControllerDelegate,
                                    public QuizViewControllerDelegate,
                                    public EmbeddedChildScreen
{
    Q_OBJECT
public:
    using QuizType = QuizAnswers::QuizType;
    using TransitionDirection = PushTransition::Direction;

    explicit TessalineQuizViewController(QWidget* parent = nullptr);

    // The screen that embedded the quiz; when none was set, the nearest enclosing screen
    // that is a ChildViewControllerDelegate.
    ChildViewControllerDelegate* delegate = nullptr;
    void setChildDelegate(ChildViewControllerDelegate* screen) override { delegate = screen; }
    // The offer whose quiz this is: the start button starts the upgrade only while it is the
    // offer last read.
    void setJudgedOffer(const std::optional<StructOtwFirmwareInfoResult>& offer) override { m_judgedOffer = offer; }

    QPointer<QLabel> labelQuestionsTitle;
    QPointer<QWidget> questionProgressViewStack;
    QPointer<QWidget> viewMultipleCheckboxQuestion;
    QPointer<QLabel> viewMultipleCheckboxTitleLabel;
    QPointer<QWidget> viewMultipleCheckboxStack;
    QPointer<QWidget> viewQuestionTwo;  // no question kind selects the free-text
    QPointer<QWidget> viewQuestionThree;  // and yes-no panels
    QPointer<QWidget> viewRadioButtonQuestion;
    QPointer<QLabel> viewRadioTitleLabel;
    QPointer<QWidget> viewRadioButtonStack;
    QPointer<QWidget> quizCompleteView;
    QPointer<QLabel> labelQuizComplete;
    QPointer<QPushButton> buttonStartTransmitterUpgrade;
    QPointer<QPushButton> buttonPrevious;
    QPointer<QPushButton> buttonNext;
    QPointer<QPushButton> buttonSaveAndContinue;

    QList<QWidget*> progressViews;
    QList<QWidget*> questionViews;
    QList<QPointer<QAbstractButton>> radioButtons;
    QPointer<QWidget> upgradeChildViewController;

    qint64 currentQuestionIndex() const { return m_currentQuestionIndex; }
    void setCurrentQuestionIndex(qint64 index);  // runs the index observer, even for the same value

    // Panels, header and segments.
    void viewDidLoad();
    void updateUI();
    QuizType getQuizType() const;
    void addViewsToStackView(qsizetype count);
    void displayQuestion(bool isNext);
    void showSelectedView(QWidget* selectedView);
    void addtransition(QWidget* transitionView, TransitionDirection direction);
    void animateBackgroundColorChange(const QColor& from, const QColor& to, TransitionDirection direction);
    QString quizProgressKey() const;
    static QString getAppUserDefault(const QString& key);
    static void setAppUserDefault(const QString& key, const QString& value);

    // Choices, recording and the tracker (+Answers).
    void showMultipleCheckBoxQuizQuestion(const QList<qint64>& selectedChoices);
    void showRadioButtonQuizQuestion(const QList<qint64>& selectedChoices);
    void removeStackSubviews(QWidget* stackView);
    void checkboxClicked(QAbstractButton* sender);
    void radioButtonClicked(QAbstractButton* sender);
    void squareButtonClicked();
    void saveSelectedQuizChoice(qint64 quizQuestionID, qint64 selectedQuizChoice, qint64 questionTypeID,
                                bool shouldCallSetApi = true, bool shouldRemoveSelectedChoice = false);
    QuizTrackerQueue::Place trackerPlace() const;

    // Navigation, submission, retry, save and start (+Navigation).
    void previousQuestionButtonClicked();
    void nextQuestionButtonClicked();
    void submitQuiz();
    bool isSubmitting() const { return m_submitting; }
    void quizRetry();
    void saveAndContinueButtonClicked();
    void saveAndContinueLater() override;
    void startTransmitterUpgradeButtonClicked();
    void removeChildViewController() override;

    // Verdict views and sheets (+Verdict).
    void showQuizComplete();
    void showQuizFailed(const StructQuizResult& verdict);
    void addQuizAlertView(const std::optional<QString>& headerPrimaryText,
                          const std::optional<QString>& headerSecondaryText, const std::optional<QString>& message,
                          const std::optional<QString>& note, const std::optional<QString>& subHeading,
                          std::optional<AlertInfo::TextAlignment> textAlignment = AlertInfo::TextAlignment::center);
    static QString createIncorrectQuestionsDescription(const QList<QuizChoice2>& incorrectQuestions);

    // The question on screen; none when the quiz has none (the screen then closes).
    const QuizQuestion* currentQuestion() const;

private:
    enum class OpenSheet { none, saveAndContinue, failure };

    void buildView();
    QWidget* makeQuestionPanel(QPointer<QLabel>& title, QPointer<QWidget>& stack);
    QWidget* showQuestionPanel(QuizType kind);
    void drawChoices(QuizType kind, const QList<qint64>& selectedChoices);
    void drawTrackerReply(const CallResult<QList<StructGetUserQuizTracker>>& reply);
    void showQuizVerdict(const CallResult<StructQuizResult>& verdict);
    void closeEmptyQuiz();
    ChildViewControllerDelegate* embeddingScreen() const;
    void setSegmentColor(const QColor& color);

    QStackedLayout* m_pages = nullptr;
    qint64 m_currentQuestionIndex = 0;
    // Raised by every display: a tracker reply for an earlier display draws nothing.
    quint64 m_displayGeneration = 0;
    bool m_submitting = false;
    OpenSheet m_openSheet = OpenSheet::none;
    // The questions as they were when the last verdict came, should a narrowing leave none.
    QList<QuizQuestion> m_questionsAtVerdict;
    // The offer the embedding screen opened the quiz for (none: no start stands).
    std::optional<StructOtwFirmwareInfoResult> m_judgedOffer;
};

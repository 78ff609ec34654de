/*
 * A stack of quiz panels (welcome, start, resume, question, result, restart, lockout, review) that
 * walks the user through a quiz before an upgrade. The constructor builds every panel and wires
 * its buttons; only one panel shows at a time through `displayMainView`. Questions come from the
 * first quiz in the global `Quizzes`. `QuizzesOriginal` keeps a full copy so the filter can narrow
 * `Quizzes` to wrongly answered questions and restore it. Each answer is recorded in `QuizChoices`
 * and written to the tracker queue; submitting grades those choices remotely, and the reply fills
 * `g_incorrectQuestionIds` for the next round.
 */
#include "TUControllers/Quiz/LoginQuizPanels.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Quiz/QuizAnswers.h"
#include "TUControllers/Quiz/QuizTrackerQueue.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/MainQueue.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// Identifies the tracker entry by the first quiz's id (0 when there is none), the full version and
// the device id, with empty text for unset values.
QuizTrackerQueue::Place trackerPlace()
{
    return {Quizzes.isEmpty() ? 0 : Quizzes.first().QuizID, g_fullVersionFromTx.value_or(QString()),
            g_deviceID.value_or(QString())};
}

// A missing button gives empty text, which never equals a title, so callers take their other
// branch.
QString lowerTitle(const QPushButton* button)
{
    return button ? button->text().toLower() : QString();
}

} // namespace

LoginQuizPanels::LoginQuizPanels(QWidget* parent) : QStackedWidget(parent)
{
    viewWelcomeAfterSignIn = addPanel(QStringLiteral("Welcome"));
    viewStartQuiz = addPanel(QStringLiteral("Before you upgrade, take a short quiz."));
    auto* start = new QPushButton(QStringLiteral("Start Quiz"), viewStartQuiz);
    viewStartQuiz->layout()->addWidget(start);
    // Start and resume lead to the same handler; only the panel text differs.
    connect(start, &QPushButton::clicked, this, [this] { startQuizBtnClicked(); });

    viewResumeQuizWelcome = addPanel(QStringLiteral("You may finish the quiz you previously started."));
    auto* resume = new QPushButton(QStringLiteral("Resume Quiz"), viewResumeQuizWelcome);
    viewResumeQuizWelcome->layout()->addWidget(resume);
    connect(resume, &QPushButton::clicked, this, [this] { startQuizBtnClicked(); });

    viewQuizQuestion = addPanel(QString());
    // At this point the label made by `addPanel` is the panel's only `QLabel`, so `findChild`
    // finds the question title.
    questionTitle = viewQuizQuestion->findChild<QLabel*>();
    for (int i = 1; i <= 5; ++i) {
        auto* answer = new QPushButton(viewQuizQuestion);
        answer->setCheckable(true);
        answer->setProperty("tag", i);
        answer->hide();
        viewQuizQuestion->layout()->addWidget(answer);
        // Each of the five buttons carries its 1-based position, both as the `tag` property and in
        // the lambda. Offline clicks are dropped, so no choice is recorded.
        connect(answer, &QPushButton::clicked, this, [this, i] {
            if (isOnline())
                quizAnswerClicked(i);
        });
        quizAnswers.append(answer);
    }
    quizFilterBtn = new QPushButton(QStringLiteral("Show Incorrect Questions Only"), viewQuizQuestion);
    auto* submit = new QPushButton(QStringLiteral("Submit"), viewQuizQuestion);
    auto* save = new QPushButton(QStringLiteral("Save and Continue Later"), viewQuizQuestion);
    for (QPushButton* button : {quizFilterBtn.data(), submit, save})
        viewQuizQuestion->layout()->addWidget(button);
    connect(quizFilterBtn, &QPushButton::clicked, this, [this] { showIncorrectQuestionsOnlyBtnAdded(); });
    connect(submit, &QPushButton::clicked, this, [this] { SubmitQuizBtnClicked(); });
    connect(save, &QPushButton::clicked, this, [this] { saveAndContinueBtnClicked(); });

    viewQuizSuccessful = addPanel(QStringLiteral("Quiz Complete!"));
    auto* ok = new QPushButton(QStringLiteral("OK"), viewQuizSuccessful);
    viewQuizSuccessful->layout()->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, [this] { okBtnQuizSuccessfulClicked(); });

    viewQuizFailed = addPanel(QStringLiteral("Sorry! All questions must be answered correctly and completely."));
    incorrectAnswerTextField = new QPlainTextEdit(viewQuizFailed);
    incorrectAnswerTextField->setReadOnly(true);
    viewQuizFailed->layout()->addWidget(incorrectAnswerTextField);

    viewRestartQuiz = addPanel(QStringLiteral("Your progress is saved."));
    auto* restart = new QPushButton(QStringLiteral("Restart Quiz"), viewRestartQuiz);
    viewRestartQuiz->layout()->addWidget(restart);
    connect(restart, &QPushButton::clicked, this, [this] { btnRestartQuizFromViewRestartQuizClicked(); });

    viewQuizTooManyAttempts = addPanel(QStringLiteral("Too many attempts."));
    auto* okLocked = new QPushButton(QStringLiteral("OK"), viewQuizTooManyAttempts);
    viewQuizTooManyAttempts->layout()->addWidget(okLocked);
    connect(okLocked, &QPushButton::clicked, this, [this] { okBtnFromQuizTooManyAttemptsClicked(); });

    viewReviewChanges = addPanel(QStringLiteral("Review Changes"));
    // The button's text is set in `okBtnQuizSuccessfulClicked`; no click handler is connected
    // here.
    startTransmitterUpdateBtn = new QPushButton(QStringLiteral("Next"), viewReviewChanges);
    viewReviewChanges->layout()->addWidget(startTransmitterUpdateBtn);
}

QWidget* LoginQuizPanels::addPanel(const QString& title)
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(title, panel);
    // Plain text keeps titles from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    addWidget(panel);
    return panel;
}

void LoginQuizPanels::displayMainView(QWidget* myView)
{
    // A null panel leaves the current one showing.
    if (myView)
        setCurrentWidget(myView);
}

bool LoginQuizPanels::isOnline()
{
    return GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls();
}

const QuizQuestion* LoginQuizPanels::questionOnPanel() const
{
    // A missing index counts as 0. Null is returned when there is no quiz or the index is outside
    // its questions, so callers draw nothing. The pointer lives in `Quizzes`, so reassigning
    // `Quizzes` invalidates it.
    const qint64 index = currentQuizQuestionIndex.value_or(0);
    if (Quizzes.isEmpty() || index < 0 || index >= Quizzes.first().QuizQuestions.size())
        return nullptr;
    return &Quizzes.first().QuizQuestions[index];
}

QString LoginQuizPanels::loginSelectionText(const QList<StructQuizChoicesSubmit>& answers)
{
    QStringList items;
    for (const StructQuizChoicesSubmit& answer : answers)
        items << QStringLiteral("{ChoiceID:%1}").arg(answer.choiceid);
    // For example, choices 12 and 40 give "[{ChoiceID:12},{ChoiceID:40}]"; no choices give "[]".
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool LoginQuizPanels::isItPreviouslySelected_FromApi(qint64 choiceID)
{
    // Read as choice ids, in either form of the selection text, never by a text search.
    return g_GetUserQuizTrackerString
        && QuizAnswers::convertStringToArrayOfDictionaries(*g_GetUserQuizTrackerString).contains(choiceID);
}

bool LoginQuizPanels::modifyRadioAndIsSelected(int idx, QPushButton* quizButton, const QuizChoice& choice)
{
    // Positions 1 to 5 map to the letters a to e. For example, position 2 with the text "Yes"
    // gives "b. Yes".
    static const char* const kLetters[] = {"a", "b", "c", "d", "e"};
    if (idx < 1 || idx > 5 || !quizButton)
        return false;
    quizButton->setText(QString::fromLatin1(kLetters[idx - 1]) + QStringLiteral(". ")
                        + choice.ChoiceText.value_or(QString()));
    quizButton->setChecked(false);
    quizButton->show();
    if (!isItPreviouslySelected_FromApi(choice.ChoiceID))
        return false;
    // A choice restored from the tracker is clicked later on the main queue. That checks its
    // button, records the choice again and writes the tracker, so a redraw re-sends the saved
    // answers.
    MainQueue::async(this, [this, idx] { quizAnswerClicked(idx); });
    return true;
}

void LoginQuizPanels::updateQuizChoicesUsingQuestionIdAndChoiceId(qint64 questionId, qint64 choiceId,
                                                                  qint64 questionTypeId)
{
    QuizAnswers::recordChoice(QuizChoices, QuizAnswers::QuizType::radio,
                              StructQuizChoicesSubmit{questionId, choiceId, questionTypeId}, false);
}

bool LoginQuizPanels::isOneAnswerSelected() const
{
    return std::any_of(quizAnswers.begin(), quizAnswers.end(),
                       [](const QPointer<QPushButton>& b) { return b && b->isChecked(); });
}

// `self` guards the read that may follow the write, because the panel can be gone by the time the
// write ends. Every caller here passes false, so only the write happens.
void LoginQuizPanels::getChoiceJsonAndCallApiSetUserQuizTracker(bool continueGetApi)
{
    QPointer<LoginQuizPanels> self(this);
    QuizTrackerQueue::shared().write(trackerPlace(), loginSelectionText(QuizChoices),
                                     [self, continueGetApi](const CallResult<>& written) {
                                         if (written && continueGetApi && self)
                                             self->callApiGetUserQuizTracker();
                                     });
}

void LoginQuizPanels::callApiGetUserQuizTracker()
{
    // The reply's text is kept by the session (g_GetUserQuizTrackerString); then the panel is
    // drawn again from it.
    QuizTrackerQueue::shared().read(trackerPlace(), this,
                                    [this](const CallResult<QList<StructGetUserQuizTracker>>&) { showQuizQuestion(); });
}

void LoginQuizPanels::showQuizQuestion()
{
    const QuizQuestion* question = questionOnPanel();
    if (!question)
        return;
    questionTitle->setText(question->quiz1OfN.value_or(QString()) + QStringLiteral(". ")
                           + question->QuestionDescription.value_or(QString()));
    // Buttons past the question's choice count are hidden. For example, three choices leave
    // buttons 4 and 5 hidden.
    for (int i = 0; i < quizAnswers.size(); ++i) {
        if (i < question->QuizChoices.size())
            modifyRadioAndIsSelected(i + 1, quizAnswers[i], question->QuizChoices[i]);
        else
            quizAnswers[i]->hide();
    }
    displayMainView(viewQuizQuestion);
}

void LoginQuizPanels::quizAnswerClicked(int tag)
{
    const QuizQuestion* question = questionOnPanel();
    // The tag must name a real choice of this question and an existing button, so a stale click
    // after a redraw is ignored.
    if (!question || tag < 1 || tag > question->QuizChoices.size() || tag > quizAnswers.size())
        return;
    // Checking only the clicked button makes the checkable buttons behave as one radio group.
    for (int i = 0; i < quizAnswers.size(); ++i)
        quizAnswers[i]->setChecked(i == tag - 1);
    const QuizChoice& choice = question->QuizChoices[tag - 1];
    updateQuizChoicesUsingQuestionIdAndChoiceId(question->QuestionID, choice.ChoiceID, question->QuestionTypeId);
    getChoiceJsonAndCallApiSetUserQuizTracker(false);
}

void LoginQuizPanels::makeSureChoicesAreEnabled()
{
    MainQueue::async(this, [this] {
        for (const QPointer<QPushButton>& answer : quizAnswers)
            answer->setEnabled(true);
    });
}

// The subset is always built from `QuizzesOriginal`, so filtering twice does not narrow an already
// narrowed list; the original order is kept.
void LoginQuizPanels::showIncorrectQuestions()
{
    if (Quizzes.isEmpty() || QuizzesOriginal.isEmpty())
        return;
    QList<QuizQuestion> incorrect;
    for (const QuizQuestion& question : QuizzesOriginal.first().QuizQuestions)
        if (g_incorrectQuestionIds.contains(question.QuestionID))
            incorrect.append(question);
    if (incorrect.isEmpty())  // nothing known as wrong: all questions are asked
        return showAllQuestions();
    // Only the first quiz's questions are replaced, and the index restarts at its first question.
    Quizzes.first().QuizQuestions = incorrect;
    currentQuizQuestionIndex = 0;
    showQuizQuestion();
}

void LoginQuizPanels::showAllQuestions()
{
    if (!QuizzesOriginal.isEmpty())
        Quizzes = QuizzesOriginal;
    currentQuizQuestionIndex = 0;
    showQuizQuestion();
}

void LoginQuizPanels::saveAndContinueLater()
{
    // Besides writing the answers, this refreshes the firmware information and leaves the user on
    // the restart panel at question 0.
    GlobalManager::shared().sendAudit(QStringLiteral("5000052"));
    CloudSession::shared().CallApiGetOtwFirmwareInformation(false);
    currentQuizQuestionIndex = 0;
    getChoiceJsonAndCallApiSetUserQuizTracker(false);
    displayMainView(viewRestartQuiz);
}

void LoginQuizPanels::startQuizBtnClicked()
{
    if (!isOnline())
        return;
    GlobalManager::shared().sendAudit(QStringLiteral("5000050"));
    // The full quiz is copied once, before any filter alters `Quizzes`; later copies would keep a
    // filtered list.
    if (QuizzesOriginal.isEmpty())
        QuizzesOriginal = Quizzes;
    currentQuizQuestionIndex = 0;
    // The read is sent before the filter redraws the panel; its reply redraws it again with the
    // saved answers.
    callApiGetUserQuizTracker();
    // The button offers the other view, so the title "show incorrect questions only" means all
    // questions are the current view.
    if (lowerTitle(quizFilterBtn) == QStringLiteral("show incorrect questions only"))
        showAllQuestions();
    else
        showIncorrectQuestions();
}

void LoginQuizPanels::resumeQuizBtnClicked()
{
    // The index is reset even when offline and nothing else happens.
    currentQuizQuestionIndex = 0;
    if (!isOnline())
        return;
    GlobalManager::shared().sendAudit(QStringLiteral("5000050"));
    CloudSession::shared().callApiGetPelQuizFailAttempts(this, [this](const CallResult<qsizetype>& attempts) {
        // Only a read count above the allowance locks the quiz; a failed count read falls through
        // to the resume panel.
        if (attempts && attempts.value() > CloudSession::kQuizFailAttemptsAllowed) {
            TessalineAlerts::showCatalogueMessage(this, QStringLiteral("5000021"));
            displayMainView(viewQuizTooManyAttempts);
            return;
        }
        displayMainView(viewResumeQuizWelcome);
    });
}

void LoginQuizPanels::SubmitQuizBtnClicked()
{
    if (!isOnline())
        return;
    // With nothing checked on this panel, nothing is sent; the catalogue message is shown when
    // found, and the choices are enabled again.
    if (!isOneAnswerSelected()) {
        if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000027"))) {
            addAlertView(this, QStringLiteral("TessalineUpgrade"), std::nullopt, entry->messagerDescriptionUserFriendly,
                         std::nullopt);
            Logger::log(entry->messageDescription);
        }
        makeSureChoicesAreEnabled();
        return;
    }
    // The tracker write goes out first, so the saved answers match what is graded.
    getChoiceJsonAndCallApiSetUserQuizTracker(false);
    // Every recorded answer goes out: a question answered with several choices is graded on all.
    CloudSession::shared().callApiSubmitQuiz(QuizChoices, this, [this](const CallResult<QString>& reply) {
        if (!reply) {
            TessalineAlerts::showCatalogueMessage(
                this, reply.error().kind == CallErrorKind::Offline ? QStringLiteral("5000025") : QStringLiteral("100"));
            return;
        }
        showSubmissionReply(reply.value());
    });
}

void LoginQuizPanels::showSubmissionReply(const QString& text)
{
    const auto decoded = JsonCoding::decode<QList<StructQuizResult>>(text.toUtf8());
    // An undecodable reply and an empty list are both reported with the generic message, and the
    // earlier result is kept.
    if (!decoded || decoded.value().isEmpty()) {
        TU_TRACE_ERROR("SubmitQuizBtnClicked(_:)",
                       decoded ? QStringLiteral("the reply holds no result") : decoded.error().description());
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("100"));
        return;
    }
    QuizResult = decoded.value();
    const StructQuizResult& verdict = QuizResult.first();
    // The incorrect ids are rebuilt from this reply alone, while correct ids only lose the first
    // occurrence of each listed id. A question is listed once per wrong or missing choice, so it
    // can appear more than once in the text.
    g_incorrectQuestionIds.clear();
    QString list;
    for (const auto& named : {verdict.wrongQuizChoices, verdict.missingMulticheckboxQuizChoices}) {
        for (const QuizChoice2& choice : named.value_or(QList<QuizChoice2>())) {
            g_incorrectQuestionIds.append(choice.questionID);
            g_correctQuestionIds.removeOne(choice.questionID);
            if (Quizzes.isEmpty())
                continue;
            for (const QuizQuestion& question : Quizzes.first().QuizQuestions)
                if (question.QuestionID == choice.questionID)
                    list += QLatin1Char('\n') + question.quiz1OfN.value_or(QString()) + QStringLiteral(". ")
                        + question.QuestionDescription.value_or(QString());
        }
    }
    // Failed attempts are counted only on a failing verdict; a pass leaves the count unchanged.
    if (verdict.quizResult) {
        displayMainView(viewQuizSuccessful);
        GlobalManager::shared().sendAudit(QStringLiteral("5000051"), 2);
        return;
    }
    ++g_quizFailAttempts;
    incorrectAnswerTextField->setPlainText(list);
    displayMainView(viewQuizFailed);
    GlobalManager::shared().sendAudit(QStringLiteral("J5000058"), 2);
}

void LoginQuizPanels::showIncorrectQuestionsOnlyBtnAdded()
{
    if (QuizzesOriginal.isEmpty())
        QuizzesOriginal = Quizzes;
    // The title flips to offer the view not shown: from "incorrect only" it switches to the
    // subset, otherwise it restores all questions.
    if (lowerTitle(quizFilterBtn) == QStringLiteral("show incorrect questions only")) {
        quizFilterBtn->setText(QStringLiteral("Show All Questions"));
        showIncorrectQuestions();
    } else {
        quizFilterBtn->setText(QStringLiteral("Show Incorrect Questions Only"));
        showAllQuestions();
    }
}

void LoginQuizPanels::okBtnQuizSuccessfulClicked()
{
    if (!isOnline())
        return;
    // The button reads "Start Transmitter Upgrade" only when no quiz is loaded.
    startTransmitterUpdateBtn->setText(Quizzes.isEmpty() ? QStringLiteral("Start Transmitter Upgrade")
                                                         : QStringLiteral("Next"));
    // The review-changes call gets an empty callback; the panel switches without waiting for it.
    CloudSession::shared().callApiGetReviewChangesPath1(this, {});
    displayMainView(viewReviewChanges);
}

void LoginQuizPanels::saveAndContinueBtnClicked()
{
    if (isOnline())
        saveAndContinueLater();
}

void LoginQuizPanels::btnRestartQuizFromViewRestartQuizClicked()
{
    displayMainView(viewResumeQuizWelcome);
}

void LoginQuizPanels::okBtnFromQuizTooManyAttemptsClicked()
{
    displayMainView(viewWelcomeAfterSignIn);
}

/*
 * Drives the quiz question page over shared global quiz state.
 * displayCurrentQuizQuestionAndAnswers fills the views for the question at
 * currentQuizQuestionIndex and marks any choices already held in the tracker string. Clicking an
 * answer records it in QuizChoices and saves the whole list to defaults. Resuming fetches the
 * tracker from the cloud and restores the answers from it. Save and continue later writes
 * trackerText back and hands the restart view to displayMainView. The page can also be narrowed to
 * the questions answered wrongly, taken from QuizResult or from audit history.
 */
#include "TUControllers/UpgradeCheck/LoginWindowQuiz.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/HttpSession.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

// There are five letters, so at most five choices per question are shown.
constexpr const char* kLetters[] = {"a", "b", "c", "d", "e"};

const QuizQuestion* currentQuestion()
{
    // Returns null when there is no index, no quiz, or an index outside the first quiz's question
    // list.
    if (!currentQuizQuestionIndex || Quizzes.isEmpty())
        return nullptr;
    const qint64 i = *currentQuizQuestionIndex;
    const QList<QuizQuestion>& questions = Quizzes.first().QuizQuestions;
    return i >= 0 && i < questions.size() ? &questions[i] : nullptr;
}

// Searches only the first quiz. The first question holding the choice wins.
const QuizQuestion* questionHolding(qint64 choiceId)
{
    if (!Quizzes.isEmpty())
        for (const QuizQuestion& question : Quizzes.first().QuizQuestions)
            for (const QuizChoice& choice : question.QuizChoices)
                if (choice.ChoiceID == choiceId)
                    return &question;
    return nullptr;
}

void setShown(QWidget* view, bool shown)
{
    if (view)
        view->setVisible(shown);
}

} // namespace

LoginWindowQuiz::LoginWindowQuiz(Views views, std::function<void(QWidget*)> displayMainView, QObject* parent)
    : QObject(parent)
    , views(std::move(views))
    , m_displayMainView(std::move(displayMainView))
{
}

void LoginWindowQuiz::displayCurrentQuizQuestionAndAnswers()
{
    TU_TRACE("displayCurrentQuizQuestionAndAnswers()");
    // With no index, or a negative one, nothing on the page changes, not even the filter button.
    if (!currentQuizQuestionIndex || *currentQuizQuestionIndex < 0)
        return;
    // The filter button appears only when there is a quiz result to filter by.
    setShown(views.quizFilterBtn, !QuizResult.isEmpty());
    const QuizQuestion* question = currentQuestion();
    if (!question)
        return;
    const qint64 i = *currentQuizQuestionIndex;
    const qsizetype count = Quizzes.first().QuizQuestions.size();
    // The question on display shows its own image.
    setImage(question->ImageURL.value_or(QString()));
    setShown(views.viewQuizQuestion, true);
    if (views.quizQuestion)
        views.quizQuestion->setText(question->QuestionDescription.value_or(QString()));
    if (views.lbQuestionIndex)
        views.lbQuestionIndex->setText(QStringLiteral("Question ") + question->quiz1OfN.value_or(QString())
                                       + QStringLiteral(" of ") + g_quizQuestionCount.value_or(QString()));
    for (QPushButton* button : views.quizAnswers)
        if (button) {
            button->setText(QString());
            button->setChecked(false);
            button->hide();
        }
    setShown(views.quizQuestion, true);
    setShown(views.btSubmitQuiz, false);
    bool anyChosenBefore = false;
    // Buttons beyond the question's choice count, or beyond five, stay hidden and blank. Each
    // choice found in the tracker is clicked, which also records and saves it.
    for (int n = 1; n <= 5 && n <= question->QuizChoices.size(); ++n)
        anyChosenBefore |= modifyRadioAndIsSelected(n, views.quizAnswers[n - 1], question->QuizChoices[n - 1]);
    // A question counts as answered right when its id is among the correct ids and not among the
    // incorrect ones. Its answers are then locked.
    const bool answeredRight =
        g_correctQuestionIds.contains(question->QuestionID) && !g_incorrectQuestionIds.contains(question->QuestionID);
    for (QPushButton* button : views.quizAnswers)
        if (button) {
            button->setEnabled(!answeredRight);
            TessalineExtensions::setTextColor(button, Qt::white);
        }
    // Example with four questions: at index 3, Next is hidden and Previous and Submit are shown.
    // At index 0, Previous is hidden. With one question, only Submit shows.
    setShown(views.btNextQuizQuestion, i + 1 != count);
    setShown(views.btPrevQuizQuestion, i != 0);
    if (i + 1 == count)
        setShown(views.btSubmitQuiz, true);
    // On the first question, Save and Continue Later stays hidden until something is chosen.
    if (i == 0 && !anyChosenBefore)
        setShown(views.btSaveAndContinueLater, false);
}

bool LoginWindowQuiz::modifyRadioAndIsSelected(int idx, QPushButton* quizButton, const QuizChoice& choice)
{
    if (quizButton) {
        // idx counts from 1, so idx 1 gives the label "a. " followed by the choice text.
        quizButton->setText(QString::fromLatin1(kLetters[idx - 1]) + QStringLiteral(". ")
                            + choice.ChoiceText.value_or(QString()));
        quizButton->show();
    }
    if (!isItPreviouslySelected_FromApi(choice.ChoiceID))
        return false;
    // A choice clicked here loads its own image, which replaces the question's image.
    quizAnswerClicked(idx);
    return true;
}

bool LoginWindowQuiz::isItPreviouslySelected_FromApi(qint64 choiceID)
{
    // The closing brace in the pattern keeps choice 1 from matching "{ChoiceID:12}".
    return g_GetUserQuizTrackerString
        && g_GetUserQuizTrackerString->contains(QStringLiteral("{ChoiceID:%1}").arg(choiceID));
}

void LoginWindowQuiz::updateQuizChoicesUsingQuestionIdAndChoiceId(qint64 questionId, qint64 choiceId,
                                                                 qint64 questionTypeId)
{
    // Any earlier entry for the same question is removed, so QuizChoices holds at most one choice
    // per question.
    QuizChoices.removeIf([questionId](const StructQuizChoicesSubmit& entry) { return entry.questionid == questionId; });
    QuizChoices.append(StructQuizChoicesSubmit{questionId, choiceId, questionTypeId});
}

void LoginWindowQuiz::quizAnswerClicked(int tag)
{
    TU_TRACE("quizAnswerClicked(tag:)");
    // Every button becomes checkable and only the clicked one stays checked. This happens even
    // when the tag is out of range and nothing is recorded.
    for (int n = 1; n <= 5; ++n)
        if (QPushButton* button = views.quizAnswers[n - 1]) {
            button->setCheckable(true);
            button->setChecked(n == tag);
        }
    const QuizQuestion* question = currentQuestion();
    if (!question || tag < 1 || tag > 5 || tag > question->QuizChoices.size())
        return;
    const QuizChoice& choice = question->QuizChoices[tag - 1];
    updateQuizChoicesUsingQuestionIdAndChoiceId(question->QuestionID, choice.ChoiceID, question->QuestionTypeId);
    // The whole list is encoded to JSON and stored under "QuizChoices" on every click.
    defaults.set(QString::fromUtf8(JsonCoding::encode(QuizChoices)), QStringLiteral("QuizChoices"));
    setImage(choice.ImageURL.value_or(QString()));
    setShown(views.btSaveAndContinueLater, true);
}

void LoginWindowQuiz::setImage(const QString& imageUrl)
{
    TU_TRACE("setImage(imageUrl:)");
    // An empty or relative address is not fetched, and the shown image stays as it was.
    const QUrl url(imageUrl);
    // Only web addresses are fetched: a file or other scheme from the cloud is never read.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return;
    m_requestedImage = imageUrl;
    HttpRequest request;
    request.url = url;
    HttpSession::shared().send(request, this, [this](const HttpReply& reply) {
        QImage image;
        // A failed reply loads nothing, so the view gets an empty pixmap and the image is cleared.
        // imageLoaded is emitted in both cases.
        if (reply.isSuccess())
            image.loadFromData(reply.body);
        if (views.quizImageView)
            views.quizImageView->setPixmap(QPixmap::fromImage(image));
        emit imageLoaded();
    });
}

void LoginWindowQuiz::showAllQuestions()
{
    TU_TRACE("showAllQuestions()");
    // Brings back the full question list and starts again from the first question.
    Quizzes = QuizzesOriginal;
    currentQuizQuestionIndex = 0;
    displayCurrentQuizQuestionAndAnswers();
}

void LoginWindowQuiz::showIncorrectQuestions()
{
    TU_TRACE("showIncorrectQuestions()");
    // With no result or no quiz, the shown list is left as it is.
    if (QuizResult.isEmpty() || Quizzes.isEmpty())
        return;
    const StructQuizResult& result = QuizResult.first();
    QList<QuizQuestion>& shown = Quizzes.first().QuizQuestions;
    // The shown list is rebuilt in order: questions of the wrong choices first, then those of the
    // missing multi-checkbox choices, each looked up in the original list.
    shown.clear();
    const QList<QuizQuestion> all = QuizzesOriginal.isEmpty() ? QList<QuizQuestion>{} : QuizzesOriginal.first().QuizQuestions;
    for (const auto* choices : {&result.wrongQuizChoices, &result.missingMulticheckboxQuizChoices})
        for (const QuizChoice2& choice : choices->value_or(QList<QuizChoice2>{}))
            for (const QuizQuestion& question : all)
                if (question.QuestionID == choice.questionID)
                    shown.append(question);
    currentQuizQuestionIndex = 0;
    displayCurrentQuizQuestionAndAnswers();
}

std::optional<qint64> LoginWindowQuiz::getQuestionIdFromChoiceId(qint64 choiceId)
{
    const QuizQuestion* question = questionHolding(choiceId);
    // Null when no question of the first quiz holds the choice.
    return question ? std::optional(question->QuestionID) : std::nullopt;
}

std::optional<qint64> LoginWindowQuiz::getQuestionTypeIdFromChoiceId(qint64 choiceId)
{
    const QuizQuestion* question = questionHolding(choiceId);
    return question ? std::optional(question->QuestionTypeId) : std::nullopt;
}

bool LoginWindowQuiz::restoreAnswers(const QList<StructGetUserQuizTracker>& tracker)
{
    for (const StructGetUserQuizTracker& entry : tracker) {
        // Example: "[{ChoiceID:12},{ChoiceID:15}]" becomes "12,15" after stripping and is split
        // into 12 and 15. "[]" or an empty text leaves one empty part.
        QString text = entry.ChoiceSelectionJSON.value_or(QString());
        for (const char* strip : {"ChoiceID:", "}", "{", "[", "]"})
            text.remove(QLatin1String(strip));
        for (const QString& part : text.split(u',')) {
            // An empty part stops the restore with false. Entries already applied are kept, and
            // the page is not redrawn.
            if (part.isEmpty())
                return false;
            bool number = false;
            // A part that is not a number gives no question and is skipped.
            const qint64 choiceId = part.trimmed().toLongLong(&number);
            const std::optional<qint64> questionId = number ? getQuestionIdFromChoiceId(choiceId) : std::nullopt;
            // A choice this quiz does not hold belongs to no question: it is passed over.
            if (!questionId)
                continue;
            updateQuizChoicesUsingQuestionIdAndChoiceId(*questionId, choiceId,
                                                        getQuestionTypeIdFromChoiceId(choiceId).value_or(0));
        }
    }
    displayCurrentQuizQuestionAndAnswers();
    return true;
}

void LoginWindowQuiz::callApiGetUserQuizTracker()
{
    TU_TRACE("callApiGetUserQuizTracker(quizid:firmwareversion:transmitterid:)");
    if (Quizzes.isEmpty())
        return;
    CloudSession::shared().callApiGetUserQuizTrackerNew(
        Quizzes.first().QuizID, g_fullVersionFromTx.value_or(QString()), g_deviceID.value_or(QString()), this,
        [this](const CallResult<QList<StructGetUserQuizTracker>>& tracker) {
            // If the call fails, the answers are restored from the GetUserQuizTracker global
            // instead.
            restoreAnswers(tracker ? tracker.value() : GetUserQuizTracker);
        });
}

void LoginWindowQuiz::makeSureChoicesAreEnabled()
{
    TU_TRACE("makeSureChoicesAreEnabled()");
    for (QPushButton* button : views.quizAnswers)
        if (button)
            button->setEnabled(true);
}

void LoginWindowQuiz::startDisplayingResumeQuizQuestions()
{
    TU_TRACE("startDisplayingResumeQuizQuestions()");
    currentQuizQuestionIndex = 0;
    // If the connection check fails, the index is still reset to 0 but nothing is fetched.
    if (!GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls())
        return;
    setShown(views.viewRestartQuiz, false);
    callApiGetUserQuizTracker();
}

QString LoginWindowQuiz::trackerText()
{
    // Produces the same format restoreAnswers and isItPreviouslySelected_FromApi read, for example
    // "[{ChoiceID:12},{ChoiceID:15}]". An empty list gives "[]".
    QString text = QStringLiteral("[");
    for (const StructQuizChoicesSubmit& entry : QuizChoices)
        text += QStringLiteral("{ChoiceID:%1},").arg(entry.choiceid);
    if (!QuizChoices.isEmpty())
        text.chop(1);
    return text + u']';
}

void LoginWindowQuiz::getChoiceJsonAndCallApiSetUserQuizTracker()
{
    if (Quizzes.isEmpty())
        return;
    // The tracker is sent with no completion, so the reply is not looked at.
    CloudSession::shared().CallApiSetUserQuizTracker(Quizzes.first().QuizID, g_fullVersionFromTx.value_or(QString()),
                                                     g_deviceID.value_or(QString()), trackerText(), this, {});
}

void LoginWindowQuiz::saveAndContinueLater()
{
    TU_TRACE("saveAndContinueLater()");
    StandardOutput::printLine(QStringLiteral("save and continue clicked"));
    // Only the first catalogue entry with the same code is logged.
    GlobalManager::shared().sendAudit(QStringLiteral("5000052"), 3);
    for (const StructTuaMessage& entry : TuaMessage)
        if (entry.messageCode == u"5000052") {
            Logger::log(entry.messageDescription);
            break;
        }
    // Order here: refresh the firmware information, reset the index, save the tracker, then show
    // the restart view through displayMainView.
    CloudSession::shared().CallApiGetOtwFirmwareInformation(false);
    currentQuizQuestionIndex = 0;
    getChoiceJsonAndCallApiSetUserQuizTracker();
    if (m_displayMainView)
        m_displayMainView(views.viewRestartQuiz);
}

void LoginWindowQuiz::getIncorrectQuestionIdsFromAudit()
{
    TU_TRACE("getIncorrectQuestionIdsFromAudit()");
    // The first audit row whose outcome is PASS or FAIL decides, and other rows are skipped. On a
    // PASS, the incorrect ids stay empty.
    g_incorrectQuestionIds.clear();
    for (const StructAuditHistory& row : AuditHistory) {
        const QString outcome = row.FailureDescription.value_or(QString());
        if (outcome == u"Quiz Result - PASS")
            return;
        if (outcome != u"Quiz Result - FAIL")
            continue;
        QList<StructQuizResult> results;
        // If decoding fails, the error is logged and the function returns. QuizResult is unchanged
        // and the ids stay cleared.
        if (auto failure = JsonCoding::decodeInto(row.IncorrectChoiceSelectionJSON.value_or(QString()).toUtf8(), results)) {
            TU_TRACE_ERROR("getIncorrectQuestionIdsFromAudit()", failure->description());
            return;
        }
        QuizResult = results;
        if (QuizResult.isEmpty())
            return;
        for (const auto* choices : {&QuizResult.first().wrongQuizChoices,
                                    &QuizResult.first().missingMulticheckboxQuizChoices})
            for (const QuizChoice2& choice : choices->value_or(QList<QuizChoice2>{}))
                g_incorrectQuestionIds.append(choice.questionID);
        return;
    }
}

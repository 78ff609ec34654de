/*
 * Runs the login window's own quiz screens from the shared quiz state: the quiz list and its
 * unfiltered copy, the current question index, the recorded choices and the cloud's last verdict.
 * Starting or resuming reads the cloud's tracker, whose saved choice IDs are parsed back into
 * recorded choices before the current question is redrawn. Each answer click records one choice
 * per question and stores the choices in the defaults. Saving writes the choices to the tracker as
 * "[{ChoiceID:n},…]", and submitting sends one choice per question and turns the verdict into the
 * passed or failed screen. The audit history seeds the incorrect question IDs, and those IDs drive
 * the "incorrect only" filter.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/Quiz/QuizAnswers.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/AuditHistoryRecords.h"
#include "platform/HttpSession.h"
#include "platform/MainQueue.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>

// The login window's own quiz, on its own screens. Every question takes one answer: a click
// replaces the question's earlier answer. The answers go to the cloud's tracker as
// "[{ChoiceID:12},{ChoiceID:40}]" and come back from it the same way; the cloud grades a
// submission and the verdict it decodes to decides between the passed and the failed screen.

namespace {

// The pointer points into the first quiz's question list, so it holds only until Quizzes is next
// assigned or changed. It is null when no index is set, there is no quiz, or the index is out of
// range.
const QuizQuestion* currentQuestion()
{
    if (!currentQuizQuestionIndex || Quizzes.isEmpty())
        return nullptr;
    const qint64 i = *currentQuizQuestionIndex;
    const QList<QuizQuestion>& questions = Quizzes.first().QuizQuestions;
    return i >= 0 && i < questions.size() ? &questions[i] : nullptr;
}

// Searches every question of the first quiz and returns the first one holding the choice, or null.
// A choice ID shared by two questions therefore resolves to the earlier question.
const QuizQuestion* questionHolding(qint64 choiceId)
{
    if (!Quizzes.isEmpty())
        for (const QuizQuestion& question : Quizzes.first().QuizQuestions)
            for (const QuizChoice& choice : question.QuizChoices)
                if (choice.ChoiceID == choiceId)
                    return &question;
    return nullptr;
}

bool online()
{
    // Returns the result of the global manager's check; every quiz action that needs the cloud
    // returns at once when it is false.
    return GlobalManager::shared().checkInternetConnectionAndDisableOrEnableControls();
}

qint64 quizId()
{
    // 0 stands for "no quiz" when the list is empty; the tracker calls then go out with quiz ID 0.
    return Quizzes.isEmpty() ? 0 : Quizzes.first().QuizID;
}

// The wrong and the missing choices of the first verdict, in that order.
QList<QuizChoice2> namedChoices(const StructQuizResult& verdict)
{
    // A verdict that lacks either list contributes nothing for it. For example, wrong choices on
    // questions 3 and 7 plus a missing choice on question 9 give the questions 3, 7, 9 in that
    // order.
    return verdict.wrongQuizChoices.value_or(QList<QuizChoice2>{})
        + verdict.missingMulticheckboxQuizChoices.value_or(QList<QuizChoice2>{});
}

} // namespace

QList<QPushButton*> TessalineLoginViewController::quizAnswers() const
{
    // The order is the tag order: element n-1 is the button for choice n, which
    // modifyRadioAndIsSelected and displayCurrentQuizQuestionAndAnswers index into.
    return {quizAnswer1, quizAnswer2, quizAnswer3, quizAnswer4, quizAnswer5};
}

void TessalineLoginViewController::showQuizPanel(QWidget* panel)
{
    // The quiz's own screens change without the switcher: its preparations are not theirs.
    if (auto* stack = qobject_cast<QStackedWidget*>(panel->parentWidget()))
        stack->setCurrentWidget(panel);
}

void TessalineLoginViewController::showVideoAddress(const std::optional<QString>& videoUrl)
{
    // A video address such as ".../watch?v=abc" becomes ".../watch_popup?v=abc". No address, or an
    // empty one, hides the label.
    const QString address = QString(videoUrl.value_or(QString())).replace(QStringLiteral("watch"), QStringLiteral("watch_popup"));
    videoWebView->setText(address.isEmpty() ? QString() : tr("Video: %1").arg(address));
    videoWebView->setVisible(!address.isEmpty());
}

void TessalineLoginViewController::displayCurrentQuizQuestionAndAnswers()
{
    TU_TRACE("displayCurrentQuizQuestionAndAnswers()");
    // An unset or negative index leaves the screen untouched. An index past the end is caught by
    // currentQuestion returning null.
    if (!currentQuizQuestionIndex || *currentQuizQuestionIndex < 0)
        return;
    // The filter button is offered only once a verdict exists, from the audit history or a
    // submission.
    quizFilterBtn->setVisible(!QuizResult.isEmpty());
    const QuizQuestion* question = currentQuestion();
    if (!question)
        return;
    const qint64 i = *currentQuizQuestionIndex;
    const qsizetype count = Quizzes.first().QuizQuestions.size();
    // The question on display shows its own picture.
    setImage(question->ImageURL.value_or(QString()));
    showVideoAddress(question->QuizChoices.isEmpty() ? std::nullopt : question->QuizChoices.first().VideoURL);
    showQuizPanel(viewQuizQuestion);
    quizQuestion->setText(question->QuestionDescription.value_or(QString()));
    lbQuestionIndex->setText(QStringLiteral("Question ") + question->quiz1OfN.value_or(QString())
                             + QStringLiteral(" of ") + g_quizQuestionCount.value_or(QString()));
    // Every button is reset and hidden first, so a question with three choices leaves buttons d
    // and e hidden rather than showing the previous question's text.
    for (QPushButton* answer : quizAnswers()) {
        answer->setText(QString());
        answer->setChecked(false);
        answer->hide();
    }
    quizQuestion->show();
    btSubmitQuiz->hide();
    bool chosenBefore = false;
    // At most five choices are shown; choices beyond the fifth have no button. chosenBefore
    // becomes true if any choice is already saved in the tracker string.
    for (int n = 1; n <= 5 && n <= question->QuizChoices.size(); ++n)
        chosenBefore |= modifyRadioAndIsSelected(n, quizAnswers()[n - 1], question->QuizChoices[n - 1]);
    // A question counts as answered right when it is in the correct list and not in the incorrect
    // list. Its buttons are then disabled so the answer cannot change.
    const bool answeredRight =
        g_correctQuestionIds.contains(question->QuestionID) && !g_incorrectQuestionIds.contains(question->QuestionID);
    for (QPushButton* answer : quizAnswers()) {
        answer->setEnabled(!answeredRight);
        TessalineExtensions::setTextColor(answer, Qt::white);
    }
    // With three questions, index 0 shows only Next, index 1 shows Prev and Next, and index 2
    // shows Prev and Submit.
    btNextQuizQuestion->setVisible(i + 1 != count);
    btPrevQuizQuestion->setVisible(i != 0);
    btSubmitQuiz->setVisible(i + 1 == count);
    // On the first question with nothing saved there is nothing to keep, so Save and Continue
    // Later stays hidden until an answer is clicked.
    if (i == 0 && !chosenBefore)
        btSaveAndContinueLater->hide();
}

bool TessalineLoginViewController::modifyRadioAndIsSelected(int idx, QPushButton* quizButton, const QuizChoice& choice)
{
    // idx 2 with choice text "Red" gives the title "b. Red"; an idx outside 1–5 or a null button
    // changes nothing and returns false.
    static const char* const kLetters[] = {"a", "b", "c", "d", "e"};
    if (idx < 1 || idx > 5 || !quizButton)
        return false;
    TessalineExtensions::setPlainTitle(quizButton, QString::fromLatin1(kLetters[idx - 1]) + QStringLiteral(". ")
                                                       + choice.ChoiceText.value_or(QString()));
    quizButton->show();
    if (!isItPreviouslySelected_FromApi(choice.ChoiceID))
        return false;
    // The saved answer is clicked through the main queue, after the redraw finishes. That click
    // re-records the choice, stores it, swaps in the choice's picture and shows the save button.
    MainQueue::async(this, [this, idx] { quizAnswerClicked(idx); });
    return true;
}

bool TessalineLoginViewController::isItPreviouslySelected_FromApi(qint64 choiceID)
{
    // The match includes the braces, so choice 4 is not found inside "{ChoiceID:40}". Without a
    // tracker string nothing counts as selected.
    return g_GetUserQuizTrackerString
        && g_GetUserQuizTrackerString->contains(QStringLiteral("{ChoiceID:%1}").arg(choiceID));
}

void TessalineLoginViewController::updateQuizChoicesUsingQuestionIdAndChoiceId(qint64 questionId, qint64 choiceId,
                                                                              qint64 questionTypeId)
{
    // The login window's quiz takes one answer a question.
    QuizAnswers::recordChoice(QuizChoices, QuizAnswers::QuizType::radio, {questionId, choiceId, questionTypeId}, false);
}

bool TessalineLoginViewController::isOneAnswerSelected() const
{
    for (QPushButton* answer : quizAnswers())
        if (answer->isChecked())
            return true;
    return false;
}

void TessalineLoginViewController::quizAnswerClicked(int tag)
{
    TU_TRACE("quizAnswerClicked(tag:)");
    // Each button must carry a "tag" property equal to its position 1–5; only the button whose tag
    // matches stays checked.
    for (QPushButton* answer : quizAnswers())
        answer->setChecked(answer->property("tag").toInt() == tag);
    const QuizQuestion* question = currentQuestion();
    // The check marks change even when the question or tag is invalid; only the recording is
    // skipped.
    if (!question || tag < 1 || tag > 5 || tag > question->QuizChoices.size())
        return;
    const QuizChoice& choice = question->QuizChoices[tag - 1];
    updateQuizChoicesUsingQuestionIdAndChoiceId(question->QuestionID, choice.ChoiceID, question->QuestionTypeId);
    // Every click stores all recorded choices as JSON under the "QuizChoices" key, so the
    // selection survives a restart.
    defaults.set(QString::fromUtf8(JsonCoding::encode(QuizChoices)), QStringLiteral("QuizChoices"));
    // A choice with no usable picture address leaves the question's picture in place, because
    // setImage returns before sending anything.
    setImage(choice.ImageURL.value_or(QString()));
    showVideoAddress(choice.VideoURL);
    btSaveAndContinueLater->show();
}

void TessalineLoginViewController::setImage(const QString& imageUrl)
{
    TU_TRACE("setImage(imageUrl:)");
    const QUrl url(imageUrl);
    // Only web addresses are fetched: a file or another scheme named by the cloud is never read.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return;
    m_requestedQuizImage = imageUrl;
    HttpRequest request;
    request.url = url;
    HttpSession::shared().send(request, this, [this](const HttpReply& reply) {
        QImage image;
        // A failed reply or undecodable data leaves the image null, so the view is cleared rather
        // than keeping the previous picture.
        if (reply.isSuccess())
            image.loadFromData(reply.body);
        quizImageView->setPixmap(QPixmap::fromImage(image));
    });
}

void TessalineLoginViewController::showAllQuestions()
{
    TU_TRACE("showAllQuestions()");
    // Restores the full question list from the copy taken before filtering and starts again at the
    // first question.
    Quizzes = QuizzesOriginal;
    currentQuizQuestionIndex = 0;
    displayCurrentQuizQuestionAndAnswers();
}

void TessalineLoginViewController::showIncorrectQuestions()
{
    TU_TRACE("showIncorrectQuestions()");
    if (QuizResult.isEmpty() || Quizzes.isEmpty())
        return;
    // Takes the questions from the unfiltered copy, because the list in Quizzes is cleared and
    // refilled with the filtered questions.
    const QList<QuizQuestion> all =
        QuizzesOriginal.isEmpty() ? QList<QuizQuestion>{} : QuizzesOriginal.first().QuizQuestions;
    QList<QuizQuestion>& shown = Quizzes.first().QuizQuestions;
    shown.clear();
    // A question is appended once for each named choice on it, in the verdict's order; a verdict
    // naming no choices leaves no questions, and the redraw then shows nothing.
    for (const QuizChoice2& choice : namedChoices(QuizResult.first()))
        for (const QuizQuestion& question : all)
            if (question.QuestionID == choice.questionID)
                shown.append(question);
    currentQuizQuestionIndex = 0;
    displayCurrentQuizQuestionAndAnswers();
}

std::optional<qint64> TessalineLoginViewController::getQuestionIdFromChoiceId(qint64 choiceId)
{
    const QuizQuestion* question = questionHolding(choiceId);
    return question ? std::optional(question->QuestionID) : std::nullopt;
}

std::optional<qint64> TessalineLoginViewController::getQuestionTypeIdFromChoiceId(qint64 choiceId)
{
    const QuizQuestion* question = questionHolding(choiceId);
    return question ? std::optional(question->QuestionTypeId) : std::nullopt;
}

bool TessalineLoginViewController::restoreQuizAnswers(const QList<StructGetUserQuizTracker>& tracker)
{
    for (const StructGetUserQuizTracker& entry : tracker) {
        // "[{ChoiceID:12},{ChoiceID:40}]" is stripped to "12,40" and split into "12" and "40".
        QString text = entry.ChoiceSelectionJSON.value_or(QString());
        for (const char* strip : {"ChoiceID:", "}", "{", "[", "]"})
            text.remove(QLatin1String(strip));
        for (const QString& part : text.split(u',')) {
            // An entry with no selection text yields one empty part, and so does a trailing comma.
            // Either ends the restore with false, and the current question is not redrawn.
            if (part.isEmpty())
                return false;
            bool number = false;
            const qint64 choiceId = part.trimmed().toLongLong(&number);
            // A part that is not a number is treated like an unknown choice and skipped.
            const std::optional<qint64> questionId = number ? getQuestionIdFromChoiceId(choiceId) : std::nullopt;
            // A choice this quiz does not hold answers none of its questions: it is passed over.
            if (!questionId)
                continue;
            updateQuizChoicesUsingQuestionIdAndChoiceId(*questionId, choiceId,
                                                        getQuestionTypeIdFromChoiceId(choiceId).value_or(0));
        }
    }
    // The redraw is queued so it runs after the restore returns; it then ticks the restored
    // answers through modifyRadioAndIsSelected.
    MainQueue::async(this, [this] { displayCurrentQuizQuestionAndAnswers(); });
    return true;
}

void TessalineLoginViewController::callApiGetUserQuizTracker(qint64 quizid, const QString& firmwareversion,
                                                           const QString& transmitterid)
{
    TU_TRACE("callApiGetUserQuizTracker(quizid:firmwareversion:transmitterid:)");
    // The tracker's answer goes through restoreQuizAnswers, which rebuilds the recorded choices
    // from its saved selections.
    callApiGetUserQuizTrackerNew(quizid, firmwareversion, transmitterid,
                                 [this](const QList<StructGetUserQuizTracker>& tracker) { restoreQuizAnswers(tracker); });
}

void TessalineLoginViewController::makeSureChoicesAreEnabled()
{
    TU_TRACE("makeSureChoicesAreEnabled()");
    // Queued on the main queue, so the buttons are enabled after the current handler and its
    // queued work have run.
    MainQueue::async(this, [this] {
        for (QPushButton* answer : quizAnswers())
            answer->setEnabled(true);
    });
}

void TessalineLoginViewController::startDisplayingResumeQuizQuestions()
{
    TU_TRACE("startDisplayingResumeQuizQuestions()");
    // The index is reset before the connection check, so it is back at the first question even
    // when offline.
    currentQuizQuestionIndex = 0;
    if (!online())
        return;
    viewRestartQuiz->hide();
    callApiGetUserQuizTracker(quizId(), g_fullVersionFromTx.value_or(QString()), g_deviceID.value_or(QString()));
}

QString TessalineLoginViewController::quizSelectionText()
{
    QStringList items;
    for (const StructQuizChoicesSubmit& entry : QuizChoices)
        items << QStringLiteral("{ChoiceID:%1}").arg(entry.choiceid);
    // Choices 12 and 40 give "[{ChoiceID:12},{ChoiceID:40}]", and no choices give "[]". This is
    // the form restoreQuizAnswers parses back.
    return u'[' + items.join(u',') + u']';
}

void TessalineLoginViewController::getChoiceJsonAndCallApiSetUserQuizTracker(bool continueGetApi)
{
    const qint64 quiz = quizId();
    const QString firmware = g_fullVersionFromTx.value_or(QString());
    const QString transmitter = g_deviceID.value_or(QString());
    // The quiz, firmware and transmitter values are captured, so a follow-up read asks about the
    // same quiz even if the globals change in the meantime.
    CallApiSetUserQuizTracker(quiz, firmware, transmitter, quizSelectionText(), continueGetApi,
                              [this, quiz, firmware, transmitter, continueGetApi](bool saved) {
                                  // Only a successful save with continueGetApi set reads the
                                  // tracker back; otherwise the save is the last step.
                                  if (saved && continueGetApi)
                                      callApiGetUserQuizTracker(quiz, firmware, transmitter);
                              });
}

void TessalineLoginViewController::saveAndContinueLater()
{
    TU_TRACE("saveAndContinueLater()");
    StandardOutput::printLine(QStringLiteral("save and continue clicked"));
    // The audit and log use message 5000052 before the answers are saved.
    GlobalManager::shared().sendAudit(QStringLiteral("5000052"), 3);
    if (const std::optional<StructTuaMessage> entry = TessalineAlerts::catalogueMessage(QStringLiteral("5000052")))
        Logger::log(entry->messageDescription);
    CallApiGetOtwFirmwareInformation(false);
    currentQuizQuestionIndex = 0;
    // Saves without reading the tracker back, then moves to the restart screen.
    getChoiceJsonAndCallApiSetUserQuizTracker(false);
    displayMainView(viewRestartQuiz);
}

void TessalineLoginViewController::getIncorrectQuestionIdsFromAudit()
{
    TU_TRACE("getIncorrectQuestionIdsFromAudit()");
    g_incorrectQuestionIds.clear();
    // Rows are read in order and the first one that is a quiz PASS or FAIL decides: a PASS leaves
    // the incorrect list empty, and other rows are skipped.
    for (const StructAuditHistory& row : AuditHistory) {
        const QString outcome = row.FailureDescription.value_or(QString());
        if (outcome == u"Quiz Result - PASS")
            return;
        if (outcome != u"Quiz Result - FAIL")
            continue;
        QList<StructQuizResult> results;
        // Undecodable failure data ends the search with the incorrect list empty and the previous
        // verdict kept.
        if (auto failure = JsonCoding::decodeInto(row.IncorrectChoiceSelectionJSON.value_or(QString()).toUtf8(), results)) {
            TU_TRACE_ERROR("getIncorrectQuestionIdsFromAudit()", failure->description());
            return;
        }
        // The failed row's result becomes the current verdict, which also makes the filter button
        // visible on the next redraw.
        QuizResult = results;
        if (!QuizResult.isEmpty())
            for (const QuizChoice2& choice : namedChoices(QuizResult.first()))
                g_incorrectQuestionIds.append(choice.questionID);
        return;
    }
}

// --- Actions of the quiz's screens

void TessalineLoginViewController::startQuizBtnClicked()
{
    TU_TRACE("startQuizBtnClicked(_:)");
    if (!online())
        return;
    // The question screen takes the place of the start and resume screens.
    GlobalManager::shared().sendAudit(QStringLiteral("5000050"));
    // The saved answers are requested before the filter below redraws. Their restore queues a
    // redraw of its own.
    callApiGetUserQuizTracker(quizId(), g_fullVersionFromTx.value_or(QString()), g_deviceID.value_or(QString()));
    getIncorrectQuestionIdsFromAudit();
    // The unfiltered copy is taken once and kept, so filtering never loses questions.
    if (QuizzesOriginal.isEmpty())
        QuizzesOriginal = Quizzes;
    // A button offering "incorrect only" means the full list is the current mode, so the full list
    // is shown; otherwise the incorrect ones are.
    if (quizFilterBtn->text().toLower() == u"show incorrect questions only")
        showAllQuestions();
    else
        showIncorrectQuestions();
}

void TessalineLoginViewController::resumeQuizBtnClicked()
{
    TU_TRACE("resumeQuizBtnClicked(_:)");
    // As in startDisplayingResumeQuizQuestions, the index is reset before the connection check.
    currentQuizQuestionIndex = 0;
    if (!online())
        return;
    getIncorrectQuestionIdsFromAudit();
    GlobalManager::shared().sendAudit(QStringLiteral("5000050"));
    // The resume continues in callApiGetPelQuizFailAttempts, with the incorrect IDs already taken
    // from the audit.
    callApiGetPelQuizFailAttempts(QStringLiteral("resumeQuizButton"));
}

// Each answer button needs a connection, and passes its position as the tag.
void TessalineLoginViewController::QuizAnswer1Clicked() { if (online()) quizAnswerClicked(1); }
void TessalineLoginViewController::QuizAnswer2Clicked() { if (online()) quizAnswerClicked(2); }
void TessalineLoginViewController::QuizAnswer3Clicked() { if (online()) quizAnswerClicked(3); }
void TessalineLoginViewController::QuizAnswer4Clicked() { if (online()) quizAnswerClicked(4); }
void TessalineLoginViewController::QuizAnswer5Clicked() { if (online()) quizAnswerClicked(5); }

// The question shown changes through the filter, the start and the saved answers only.
void TessalineLoginViewController::PrevQuizQuestionBtnClicked()
{
    TU_TRACE("PrevQuizQuestionBtnClicked(_:)");
}

void TessalineLoginViewController::NextQuizQuestionBtnClicked()
{
    TU_TRACE("NextQuizQuestionBtnClicked(_:)");
}

void TessalineLoginViewController::SubmitQuizBtnClicked()
{
    TU_TRACE("SubmitQuizBtnClicked(_:)");
    if (!online())
        return;
    // Only the buttons of the question on screen are checked, so this tests the last question's
    // answer.
    if (!isOneAnswerSelected()) {
        // A missing catalogue entry gives an empty message, and the alert then shows no text.
        const StructTuaMessage entry =
            TessalineAlerts::catalogueMessage(QStringLiteral("5000027")).value_or(StructTuaMessage{});
        MainQueue::async(this, [this, text = entry.messagerDescriptionUserFriendly] {
            addAlertView(this, QStringLiteral("TessalineUpgrade"), std::nullopt, text, std::nullopt);
        });
        Logger::log(entry.messageDescription);
        makeSureChoicesAreEnabled();
        return;
    }
    // The choices are saved to the tracker before submitting, with no read-back.
    getChoiceJsonAndCallApiSetUserQuizTracker(false);
    // One answer per question: the first one booked for it.
    QList<StructQuizChoicesSubmit> submission;
    for (const StructQuizChoicesSubmit& entry : QuizChoices) {
        // With choices (q1,c3), (q1,c5), (q2,c8), the submission holds (q1,c3) and (q2,c8). Every
        // submitted question is first counted as correct, and the verdict's wrong questions are
        // removed again below.
        if (std::any_of(submission.cbegin(), submission.cend(),
                        [&entry](const StructQuizChoicesSubmit& kept) { return kept.questionid == entry.questionid; }))
            continue;
        submission.append(entry);
        g_correctQuestionIds.append(entry.questionid);
    }
    CloudSession::shared().callApiSubmitQuiz(submission, this, [this](const CallResult<QString>& reply) {
        if (!reply) {
            TessalineAlerts::showCatalogueMessage(
                this, reply.error().kind == CallErrorKind::Offline ? QStringLiteral("5000025") : QStringLiteral("100"));
            return;
        }
        quizSubmissionAnswered(reply.value());
    });
}

void TessalineLoginViewController::quizSubmissionAnswered(const QString& reply)
{
    const auto decoded = JsonCoding::decode<QList<StructQuizResult>>(reply.toUtf8());
    // An undecodable or empty reply changes no state; only message 100 is shown.
    if (!decoded || decoded.value().isEmpty()) {
        // A reply that is no verdict passes nothing and fails nothing: the quiz stays as it is.
        TU_TRACE_ERROR("SubmitQuizBtnClicked(_:)",
                       decoded ? QStringLiteral("the reply holds no result") : decoded.error().description());
        TessalineAlerts::showCatalogueMessage(this, QStringLiteral("100"));
        return;
    }
    QuizResult = decoded.value();
    const StructQuizResult& verdict = QuizResult.first();
    g_incorrectQuestionIds.clear();
    QString list;
    // Each named question moves from the correct to the incorrect list, and its line "n.
    // description" is added for the failed screen.
    for (const QuizChoice2& choice : namedChoices(verdict)) {
        g_incorrectQuestionIds.append(choice.questionID);
        g_correctQuestionIds.removeOne(choice.questionID);
        if (Quizzes.isEmpty())
            continue;
        for (const QuizQuestion& question : Quizzes.first().QuizQuestions)
            if (question.QuestionID == choice.questionID)
                list += QLatin1Char('\n') + question.quiz1OfN.value_or(QString()) + QStringLiteral(". ")
                    + question.QuestionDescription.value_or(QString());
    }
    // The pass screen uses the verdict flag alone: the named choices have already updated the
    // question lists even on a pass.
    if (verdict.quizResult) {
        showQuizPanel(viewQuizSuccessful);
        GlobalManager::shared().sendAudit(QStringLiteral("5000051"), 2);
        return;
    }
    // The fail count rises only for a verdict that decodes as a fail.
    ++g_quizFailAttempts;
    incorrectAnswerTextField->setText(list);
    showQuizPanel(viewQuizFailed);
    GlobalManager::shared().sendAudit(QStringLiteral("J5000058"), 2);
}

void TessalineLoginViewController::showIncorrectQuestionsOnlyBtnAdded()
{
    TU_TRACE("showIncorrectQuestionsOnlyBtnAdded(_:)");
    if (QuizzesOriginal.isEmpty())
        QuizzesOriginal = Quizzes;
    // The button names the mode it switches to, so its text is swapped along with the list it
    // shows.
    if (quizFilterBtn->text().toLower() == u"show incorrect questions only") {
        quizFilterBtn->setText(QStringLiteral("Show All Questions"));
        showIncorrectQuestions();
    } else {
        quizFilterBtn->setText(QStringLiteral("Show Incorrect Questions Only"));
        showAllQuestions();
    }
}

void TessalineLoginViewController::okBtnQuizSuccessfulClicked()
{
    TU_TRACE("okBtnQuizSuccessfulClicked(_:)");
    if (!online())
        return;
    // An empty quiz list labels the button for the upgrade itself; otherwise it reads "Next".
    startTransmitterUpdateBtn->setText(Quizzes.isEmpty() ? QStringLiteral("Start Transmitter Upgrade")
                                                         : QStringLiteral("Next"));
    callApiGetReviewChangesPath1();
    displayMainView(viewReviewChanges);
}

void TessalineLoginViewController::saveAndContinueBtnClicked()
{
    TU_TRACE("saveAndContinueBtnClicked(_:)");
    if (online())
        saveAndContinueLater();
}

void TessalineLoginViewController::SaveAndContinueBtnClicked()
{
    TU_TRACE("SaveAndContinueBtnClicked(_:)");
    if (online())
        saveAndContinueLater();
}

void TessalineLoginViewController::btnRestartQuizFromViewRestartQuizClicked()
{
    TU_TRACE("btnRestartQuizFromViewRestartQuizClicked(_:)");
    displayMainView(viewResumeQuizWelcome);
}

void TessalineLoginViewController::okBtnFromQuizTooManyAttemptsClicked()
{
    TU_TRACE("okBtnFromQuizTooManyAttemptsClicked(_:)");
    displayMainView(viewWelcomeAfterSignIn);
}

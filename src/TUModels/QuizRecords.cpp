/*
 * Holds the quiz's process-wide lists and turns the answers chosen into what the cloud receives:
 * the submission body, built from the grouped questions of quizSubmissionQuestions and encoded
 * through JsonCoding, and the tracker's selection text. After a failed verdict,
 * narrowQuizToWrongAnswers cuts the quiz down to the questions the verdict names as wrong.
 */
#include "TUModels/QuizRecords.h"

#include <QStringList>

#include <algorithm>

QList<Quiz> Quizzes;
QList<Quiz> QuizzesOriginal;
QList<StructQuizResult> QuizResult;
QList<StructQuizChoicesSubmit> QuizChoices;
QList<StructGetUserQuizTracker> GetUserQuizTracker;

QList<QuizQuestion1> quizSubmissionQuestions(const QList<StructQuizChoicesSubmit>& choices, qint64 quizID)
{
    // Grouped by question, not by adjacency: answers to one question recorded apart (a
    // change of mind on a checkbox question) must still reach the grader as one answer.
    QList<QuizQuestion1> questions;
    for (const StructQuizChoicesSubmit& choice : choices) {
        // Each answer searches the groups built so far, so answers (q5,c1), (q7,c3), (q5,c2) give
        // q5 holding c1 and c2, then q7 holding c3.
        auto group = std::find_if(questions.begin(), questions.end(),
                                  [&](const QuizQuestion1& q) { return q.questionID == choice.questionid; });
        if (group == questions.end())
            group = questions.insert(questions.end(), QuizQuestion1{quizID, choice.questionid, choice.questiontypeid, {}});
        // Set again on every answer, so the type sent for a question is the type of its last
        // answer.
        group->questionTypeID = choice.questiontypeid;
        group->quizChoices.append(QuizChoice1{choice.choiceid});
    }
    if (questions.isEmpty())
        questions.append(QuizQuestion1{quizID, 0, 0, {}});
    return questions;
}

bool narrowQuizToWrongAnswers(Quiz& quiz, const StructQuizResult& verdict)
{
    if (!verdict.wrongQuizChoices)
        return false;
    QList<QuizQuestion> kept;
    // Only wrongQuizChoices is read here; the quiz's own question order is kept, and a question
    // named several times is kept once.
    for (const QuizQuestion& question : quiz.QuizQuestions)
        if (std::any_of(verdict.wrongQuizChoices->begin(), verdict.wrongQuizChoices->end(),
                        [&](const QuizChoice2& wrong) { return wrong.questionID == question.QuestionID; }))
            kept.append(question);
    if (kept.isEmpty())
        return false;
    quiz.QuizQuestions = kept;
    return true;
}

QByteArray quizSubmissionBody(const QList<StructQuizChoicesSubmit>& choices, qint64 quizID)
{
    return QByteArrayLiteral("{\"QuizQuestions\":") + JsonCoding::encode(quizSubmissionQuestions(choices, quizID))
        + '}';
}

QString quizTrackerChoiceSelectionJSON(const QList<StructQuizChoicesSubmit>& choices)
{
    QStringList selections;
    selections.reserve(choices.size());
    for (const StructQuizChoicesSubmit& choice : choices)
        selections << QStringLiteral("{\"ChoiceID\":%1}").arg(choice.choiceid);
    return QLatin1Char('[') + selections.join(QLatin1Char(',')) + QLatin1Char(']');
}

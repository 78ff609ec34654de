#include "TUModels/QuizRecords.h"

#include <QStringList>

QList<Quiz> Quizzes;
QList<Quiz> QuizzesOriginal;
QList<StructQuizResult> QuizResult;
QList<StructQuizChoicesSubmit> QuizChoices;
QList<StructGetUserQuizTracker> GetUserQuizTracker;

QList<QuizQuestion1> quizSubmissionQuestions(const QList<StructQuizChoicesSubmit>& choices, qint64 quizID)
{
    QList<QuizQuestion1> questions;
    QList<QuizChoice1> current;
    qint64 questionID = 0;
    qint64 typeID = 0;
    bool first = true;
    for (const StructQuizChoicesSubmit& choice : choices) {
        if (!first && choice.questionid != questionID) {
            questions.append(QuizQuestion1{quizID, questionID, typeID, current});
            current.clear();
        }
        current.append(QuizChoice1{choice.choiceid});
        questionID = choice.questionid;
        typeID = choice.questiontypeid;
        first = false;
    }
    questions.append(QuizQuestion1{quizID, questionID, typeID, current});
    return questions;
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

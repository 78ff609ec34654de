/*
 * Maps a question's type id to a kind, keeps the caller's answer list by that kind, reads choice
 * ids back out of a tracker selection text, and picks out the recorded choices of one question.
 * The functions keep no state of their own; the caller owns the list and passes it in each time.
 */
#include "TUControllers/Quiz/QuizAnswers.h"

#include <QRegularExpression>

namespace QuizAnswers {

QuizType quizType(qint64 questionTypeId)
{
    switch (questionTypeId) {
    case 1:
        return QuizType::multiCheckbox;
    case 3:
        return QuizType::trueOrFalse;
    default:
        return QuizType::radio;
    }
}

void recordChoice(QList<StructQuizChoicesSubmit>& answers, QuizType kind, const StructQuizChoicesSubmit& answer,
                  bool remove)
{
    // The first pass makes room: a checkbox loses any earlier entry of this same choice, so it is
    // never listed twice; a radio or true-or-false question loses all its entries. Example:
    // question 7 holds 112; clicking 115 removes 112, then appends 115.
    if (kind == QuizType::multiCheckbox)
        answers.removeIf([&](const StructQuizChoicesSubmit& a) { return a.choiceid == answer.choiceid; });
    else
        answers.removeIf([&](const StructQuizChoicesSubmit& a) { return a.questionid == answer.questionid; });
    if (remove)
        answers.removeIf([&](const StructQuizChoicesSubmit& a) { return a.choiceid == answer.choiceid; });
    else
        answers.append(answer);
}

QList<qint64> convertStringToArrayOfDictionaries(const QString& text)
{
    QList<qint64> ids;
    if (text.size() < 2)
        return ids;
    static const QRegularExpression separators(QStringLiteral("[{}:]"));
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    // Dropping the outer brackets and splitting "{ChoiceID:112},{ChoiceID:115}" on braces and
    // colons gives "", "ChoiceID", "112", ",", "ChoiceID", "115", ""; only 112 and 115 pass the
    // integer pattern.
    const QString inner = text.mid(1, text.size() - 2);
    for (const QString& piece : inner.split(separators)) {
        QString trimmed = piece;
        while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
            trimmed.remove(0, 1);
        while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
            trimmed.chop(1);
        if (!integer.match(trimmed).hasMatch())
            continue;
        bool ok = false;
        const qint64 id = trimmed.toLongLong(&ok);
        if (ok)  // a number beyond 64 bits names no choice
            ids.append(id);
    }
    return ids;
}

// The ids come in the order of the answer list, not of the question's choices.
QList<qint64> recordedChoices(const QList<StructQuizChoicesSubmit>& answers, const QuizQuestion& question)
{
    QList<qint64> ids;
    for (const StructQuizChoicesSubmit& answer : answers)
        for (const QuizChoice& choice : question.QuizChoices)
            if (choice.ChoiceID == answer.choiceid && !ids.contains(answer.choiceid))
                ids.append(answer.choiceid);
    return ids;
}

} // namespace QuizAnswers

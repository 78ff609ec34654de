#pragma once

// The rules by which the quiz screen records what the user chose. Pure functions over the
// answer list (QuizChoices' form).

#include "TUModels/QuizRecords.h"

#include <QList>
#include <QString>

namespace QuizAnswers {

// Question kinds by QuestionTypeId: 1 any number of check boxes, 3 true or false, every other
// value one choice among several. True or false is drawn and recorded like a radio question.
enum class QuizType : int { multiCheckbox = 1, radio = 2, trueOrFalse = 3 };
QuizType quizType(qint64 questionTypeId);

// Records `answer` (remove false) or takes it back (remove true). A checkbox question keeps
// each choice once; a radio or true-or-false question keeps only its latest choice. A
// recorded answer goes to the end of the list. `kind` is the kind of the question on screen.
void recordChoice(QList<StructQuizChoicesSubmit>& answers, QuizType kind, const StructQuizChoicesSubmit& answer,
                  bool remove);

// The choice ids of a tracker selection text, in text order: [{"ChoiceID":12},{"ChoiceID":15}]
// gives 12 and 15, and so does the login window's unquoted form. A text shorter than two
// characters, like "[]", holds none.
QList<qint64> convertStringToArrayOfDictionaries(const QString& text);

// The recorded answers that belong to `question`, by its choices' ids.
QList<qint64> recordedChoices(const QList<StructQuizChoicesSubmit>& answers, const QuizQuestion& question);
inline bool isAnswered(const QList<StructQuizChoicesSubmit>& answers, const QuizQuestion& question)
{
    return !recordedChoices(answers, question).isEmpty();
}

} // namespace QuizAnswers

#pragma once

// The training quiz: its content, the user's answers while it is taken and handed in, the
// saved progress, and the cloud's verdict.

#include "TUModels/JsonCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// --- Quiz content (keys spelled exactly like the fields) ---

struct QuizChoice
{
    qint64 ChoiceID = 0;
    std::optional<QString> ChoiceText;
    qint64 QuestionID = 0;
    bool ImageFlag = false;
    std::optional<QString> ImageURL;
    bool VideoFlag = false;
    std::optional<QString> VideoURL;

    bool operator==(const QuizChoice&) const = default;
};

inline auto jsonFields(JsonCoding::Of<QuizChoice>)
{
    using JsonCoding::Field;
    using R = QuizChoice;
    return std::tuple{Field{"ChoiceID", &R::ChoiceID},   Field{"ChoiceText", &R::ChoiceText},
                      Field{"QuestionID", &R::QuestionID}, Field{"ImageFlag", &R::ImageFlag},
                      Field{"ImageURL", &R::ImageURL},     Field{"VideoFlag", &R::VideoFlag},
                      Field{"VideoURL", &R::VideoURL}};
}

struct QuizQuestion
{
    qint64 QuestionID = 0;
    std::optional<QString> QuestionDescription;
    // 1: any number of check boxes, 3: true or false, else one choice among several.
    qint64 QuestionTypeId = 0;
    qint64 QuizID = 0;
    bool ImageFlag = false;
    std::optional<QString> ImageURL;
    bool VideoFlag = false;
    std::optional<QString> VideoURL;
    QList<QuizChoice> QuizChoices;
    std::optional<QString> QuizAnswers;
    // Kept by the client: whether the last answer was wrong, and the position "i of n".
    std::optional<bool> incorrect;
    std::optional<QString> quiz1OfN;

    bool operator==(const QuizQuestion&) const = default;
};

inline auto jsonFields(JsonCoding::Of<QuizQuestion>)
{
    using JsonCoding::Field;
    using R = QuizQuestion;
    return std::tuple{Field{"QuestionID", &R::QuestionID},
                      Field{"QuestionDescription", &R::QuestionDescription},
                      Field{"QuestionTypeId", &R::QuestionTypeId},
                      Field{"QuizID", &R::QuizID},
                      Field{"ImageFlag", &R::ImageFlag},
                      Field{"ImageURL", &R::ImageURL},
                      Field{"VideoFlag", &R::VideoFlag},
                      Field{"VideoURL", &R::VideoURL},
                      Field{"QuizChoices", &R::QuizChoices},
                      Field{"QuizAnswers", &R::QuizAnswers},
                      Field{"incorrect", &R::incorrect},
                      Field{"quiz1OfN", &R::quiz1OfN}};
}

struct Quiz
{
    qint64 QuizID = 0;
    std::optional<QString> QuizTitle;
    std::optional<QString> Description;
    qint64 FirmwareQuizID = 0;
    qint64 FirmwareID = 0;
    std::optional<QString> FirmwareVersion;
    QList<QuizQuestion> QuizQuestions;

    bool operator==(const Quiz&) const = default;
};

inline auto jsonFields(JsonCoding::Of<Quiz>)
{
    using JsonCoding::Field;
    using R = Quiz;
    return std::tuple{Field{"QuizID", &R::QuizID},
                      Field{"QuizTitle", &R::QuizTitle},
                      Field{"Description", &R::Description},
                      Field{"FirmwareQuizID", &R::FirmwareQuizID},
                      Field{"FirmwareID", &R::FirmwareID},
                      Field{"FirmwareVersion", &R::FirmwareVersion},
                      Field{"QuizQuestions", &R::QuizQuestions}};
}

// --- Quiz result ---

// An answer named in a result. The three null-only members carry nothing.
struct QuizChoice2
{
    qint64 choiceID = 0;
    std::optional<JSONNull> choiceText;
    qint64 questionID = 0;
    bool imageFlag = false;
    std::optional<JSONNull> imageURL;
    bool videoFlag = false;
    std::optional<JSONNull> videoURL;

    bool operator==(const QuizChoice2&) const = default;
};

inline auto jsonFields(JsonCoding::Of<QuizChoice2>)
{
    using JsonCoding::Field;
    using R = QuizChoice2;
    return std::tuple{Field{"ChoiceID", &R::choiceID},   Field{"ChoiceText", &R::choiceText},
                      Field{"QuestionID", &R::questionID}, Field{"ImageFlag", &R::imageFlag},
                      Field{"ImageURL", &R::imageURL},     Field{"VideoFlag", &R::videoFlag},
                      Field{"VideoURL", &R::videoURL}};
}

struct StructQuizResult
{
    bool quizResult = false;
    std::optional<QList<QuizChoice2>> wrongQuizChoices;
    std::optional<QList<QuizChoice2>> missingMulticheckboxQuizChoices;

    bool operator==(const StructQuizResult&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructQuizResult>)
{
    using JsonCoding::Field;
    using R = StructQuizResult;
    return std::tuple{Field{"QuizResult", &R::quizResult}, Field{"WrongQuizChoices", &R::wrongQuizChoices},
                      Field{"MissingMulticheckboxQuizChoices", &R::missingMulticheckboxQuizChoices}};
}

// --- Answers, submission and saved progress ---

// One answer the user has currently chosen.
struct StructQuizChoicesSubmit
{
    qint64 questionid = 0;
    qint64 choiceid = 0;
    qint64 questiontypeid = 0;

    bool operator==(const StructQuizChoicesSubmit&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructQuizChoicesSubmit>)
{
    using JsonCoding::Field;
    using R = StructQuizChoicesSubmit;
    return std::tuple{Field{"questionid", &R::questionid}, Field{"choiceid", &R::choiceid},
                      Field{"questiontypeid", &R::questiontypeid}};
}

struct QuizChoice1
{
    qint64 choiceID = 0;

    bool operator==(const QuizChoice1&) const = default;
};

inline auto jsonFields(JsonCoding::Of<QuizChoice1>)
{
    return std::tuple{JsonCoding::Field{"choiceID", &QuizChoice1::choiceID}};
}

// One question of the quiz submission. The cloud reads these keys with their mixed styles.
struct QuizQuestion1
{
    qint64 quizID = 0;
    qint64 questionID = 0;
    qint64 questionTypeID = 0;
    QList<QuizChoice1> quizChoices;

    bool operator==(const QuizQuestion1&) const = default;
};

inline auto jsonFields(JsonCoding::Of<QuizQuestion1>)
{
    using JsonCoding::Field;
    using R = QuizQuestion1;
    return std::tuple{Field{"QuizID", &R::quizID}, Field{"questionID", &R::questionID},
                      Field{"QuestionTypeId", &R::questionTypeID}, Field{"QuizChoices", &R::quizChoices}};
}

// The saved progress of a quiz as the cloud's tracker returns it.
struct StructGetUserQuizTracker
{
    QString UserID;
    qint64 QuizID = 0;
    qint64 TransmitterID = 0;
    std::optional<QString> FirmwareVersion;
    // The selections saved by the tracker write, e.g. [{"ChoiceID":112},{"ChoiceID":115}].
    std::optional<QString> ChoiceSelectionJSON;

    bool operator==(const StructGetUserQuizTracker&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructGetUserQuizTracker>)
{
    using JsonCoding::Field;
    using R = StructGetUserQuizTracker;
    return std::tuple{Field{"UserID", &R::UserID}, Field{"QuizID", &R::QuizID},
                      Field{"TransmitterID", &R::TransmitterID}, Field{"FirmwareVersion", &R::FirmwareVersion},
                      Field{"ChoiceSelectionJSON", &R::ChoiceSelectionJSON}};
}

// Declared with their keys; nothing uses them.
struct Welcome
{
    QList<QuizQuestion1> quizQuestions;

    bool operator==(const Welcome&) const = default;
};

inline auto jsonFields(JsonCoding::Of<Welcome>)
{
    return std::tuple{JsonCoding::Field{"QuizQuestions", &Welcome::quizQuestions}};
}

struct Choice
{
    qint64 choiceID = 0;

    bool operator==(const Choice&) const = default;
};

inline auto jsonFields(JsonCoding::Of<Choice>)
{
    return std::tuple{JsonCoding::Field{"ChoiceID", &Choice::choiceID}};
}

struct QuizTracker
{
    qint64 questionindex = 0;
    QList<Choice> choices;

    bool operator==(const QuizTracker&) const = default;
};

inline auto jsonFields(JsonCoding::Of<QuizTracker>)
{
    using JsonCoding::Field;
    return std::tuple{Field{"questionindex", &QuizTracker::questionindex}, Field{"choices", &QuizTracker::choices}};
}

// The fetched quizzes; only the first is taken.
extern QList<Quiz> Quizzes;
// Nothing fills or reads it; emptied at sign-out.
extern QList<Quiz> QuizzesOriginal;
// The cloud's verdict on the last submission; its first element decides.
extern QList<StructQuizResult> QuizResult;
// The answers currently chosen, in the order chosen.
extern QList<StructQuizChoicesSubmit> QuizChoices;
// The last saved progress read from the tracker.
extern QList<StructGetUserQuizTracker> GetUserQuizTracker;

// The submission's questions: one per question answered, in the order each was first
// answered, holding all its answers in the order given. An empty list still gives one
// question, with ids 0 and no choices.
QList<QuizQuestion1> quizSubmissionQuestions(const QList<StructQuizChoicesSubmit>& choices, qint64 quizID);

// Keeps only the questions that a failed verdict names as answered wrongly. False, and the quiz
// as it was, when the verdict names no list or none of the quiz's questions: a retry always
// has a question to ask.
bool narrowQuizToWrongAnswers(Quiz& quiz, const StructQuizResult& verdict);

// {"QuizQuestions":[...]}, compact, keys in the order the cloud expects.
QByteArray quizSubmissionBody(const QList<StructQuizChoicesSubmit>& choices, qint64 quizID);

// The tracker write's selection text: [{"ChoiceID":112},{"ChoiceID":115}].
QString quizTrackerChoiceSelectionJSON(const QList<StructQuizChoicesSubmit>& choices);

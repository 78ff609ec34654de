/*
 * Registers quiz routes on a RouteTable, all sharing one QuizState: saved tracker selections, the
 * answer key read from the fixture folder, and a count of failed submissions. Every route first
 * requires the exact Authorization value and answers 401 otherwise. Saving a tracker makes later
 * reads for the same key return it instead of the fixture. Grading a submission can raise the
 * failure count, and the fail-attempts route adds rows to its fixture answer by that count.
 */
#include "SimQuiz.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <memory>

namespace cloudsim {

namespace {

const QByteArray kToken = "Bearer sim-access-token-8f3c2a9e41b7";
const QByteArray kJson = "application/json; charset=utf-8";

struct QuizState
{
    QString dataDir;
    QHash<QString, QString> trackers;        // "quiz|firmware|transmitter" → selection text
    QHash<qint64, QSet<qint64>> answerKey;   // question → its correct choices
    // Grows by one for each submission that does not pass, and is never lowered.
    int failures = 0;
};

Response unauthorized()
{
    return Response{401, kJson, {}, R"({"Message":"Authorization has been denied for this request."})"};
}

// A missing fixture becomes a 500 with a plain-text body.
Response fixtureFile(const QuizState& state, const QString& relativePath)
{
    const std::optional<QByteArray> body = readFixture(state.dataDir, relativePath);
    if (!body)
        return Response{500, "text/plain", {}, "fixture missing"};
    return Response{200, kJson, {}, *body};
}

// Absent fields count as empty, so requests missing the same fields share a key. For example, a
// request with only QuizID 7 gets the key 7||.
QString trackerKey(const Request& request)
{
    return request.formValue(QStringLiteral("QuizID")).value_or(QString()) + QLatin1Char('|')
        + request.formValue(QStringLiteral("FirmwareVersion")).value_or(QString()) + QLatin1Char('|')
        + request.formValue(QStringLiteral("TransmitterID")).value_or(QString());
}

// The choices handed in per question, from the quiz screen's body ("QuizQuestions") or the
// login window's ("QuizChoices"). Question order is kept.
QList<QPair<qint64, QList<qint64>>> handedIn(const QByteArray& body)
{
    // add groups choices by question in first-seen order; a question seen again has its choices
    // appended to its earlier entry.
    QList<QPair<qint64, QList<qint64>>> answers;
    const auto add = [&answers](qint64 question, qint64 choice) {
        for (auto& entry : answers)
            if (entry.first == question) {
                entry.second.append(choice);
                return;
            }
        answers.append({question, {choice}});
    };
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    // Both shapes are read from the same body, and their key names differ in case
    // (questionID/choiceID versus questionid/choiceid). A missing or non-numeric ID reads as 0.
    for (const QJsonValue& question : root.value(QStringLiteral("QuizQuestions")).toArray())
        for (const QJsonValue& choice : question[QStringLiteral("QuizChoices")].toArray())
            add(question[QStringLiteral("questionID")].toInteger(), choice[QStringLiteral("choiceID")].toInteger());
    for (const QJsonValue& entry : root.value(QStringLiteral("QuizChoices")).toArray())
        add(entry[QStringLiteral("questionid")].toInteger(), entry[QStringLiteral("choiceid")].toInteger());
    return answers;
}

// Only the IDs are filled; the texts and media are null or false.
QJsonObject namedChoice(qint64 question, qint64 choice)
{
    return QJsonObject{{QStringLiteral("ChoiceID"), choice},   {QStringLiteral("ChoiceText"), QJsonValue::Null},
                       {QStringLiteral("QuestionID"), question}, {QStringLiteral("ImageFlag"), false},
                       {QStringLiteral("ImageURL"), QJsonValue::Null}, {QStringLiteral("VideoFlag"), false},
                       {QStringLiteral("VideoURL"), QJsonValue::Null}};
}

// A wrongly answered question is named by the choices given for it; a checkbox question
// answered only in part also lists what was missing.
Response grade(QuizState& state, const Request& request)
{
    // Only questions found in the answer key are graded. Example, with key {1,2}: given {1,3},
    // choice 3 is listed wrong and 2 missing. Given {1}, no given choice is outside the key, so
    // every given choice (1) is listed wrong and 2 missing, and the partial answer does not pass.
    QJsonArray wrong;
    QJsonArray missing;
    bool graded = false;
    for (const auto& [question, choices] : handedIn(request.body)) {
        const auto key = state.answerKey.constFind(question);
        if (key == state.answerKey.constEnd())
            continue;
        graded = true;
        const QSet<qint64> given(choices.begin(), choices.end());
        if (given == *key)
            continue;
        const QSet<qint64> wrongGiven = given - *key;
        for (qint64 choice : choices)
            if (wrongGiven.isEmpty() || wrongGiven.contains(choice))
                wrong.append(namedChoice(question, choice));
        for (qint64 choice : *key - given)
            missing.append(namedChoice(question, choice));
    }
    // A submission with no question found in the key fails, so an empty answer key makes every
    // submission fail.
    const bool passed = graded && wrong.isEmpty();
    if (!passed)
        ++state.failures;
    const QJsonObject verdict{{QStringLiteral("QuizResult"), passed},
                              {QStringLiteral("WrongQuizChoices"), wrong},
                              {QStringLiteral("MissingMulticheckboxQuizChoices"), missing}};
    return Response{200, kJson, {}, QJsonDocument(QJsonArray{verdict}).toJson(QJsonDocument::Compact)};
}

// The fixture maps each question ID, written as a JSON object key, to an array of correct choice
// IDs. A missing file leaves the key empty, and a key that is not a number becomes question 0.
void loadAnswerKey(QuizState& state)
{
    const std::optional<QByteArray> text = readFixture(state.dataDir, QStringLiteral("quiz/QuizAnswerKey.json"));
    if (!text)
        return;
    const QJsonObject key = QJsonDocument::fromJson(*text).object();
    for (auto it = key.begin(); it != key.end(); ++it) {
        QSet<qint64> choices;
        for (const QJsonValue& choice : it.value().toArray())
            choices.insert(choice.toInteger());
        state.answerKey.insert(it.key().toLongLong(), choices);
    }
}

} // namespace

void addQuizRoutes(RouteTable& routes, const QString& dataDir)
{
    // All four route lambdas share this state, and it lives as long as any of them does.
    auto state = std::make_shared<QuizState>();
    state->dataDir = dataDir;
    loadAnswerKey(*state);

    routes.add("POST", "/api/QUIZ/SetUserQuizTracker", [state](const Request& request) {
        if (request.header("Authorization") != kToken)
            return unauthorized();
        // A repeat save under the same key replaces the earlier selection.
        state->trackers.insert(trackerKey(request),
                               request.formValue(QStringLiteral("ChoiceSelectionJSON")).value_or(QString()));
        return Response{200, kJson, {}, "true"};
    });
    routes.add("POST", "/api/QUIZ/GetUserQuizTracker", [state](const Request& request) {
        if (request.header("Authorization") != kToken)
            return unauthorized();
        const auto saved = state->trackers.constFind(trackerKey(request));
        if (saved == state->trackers.constEnd())
            return fixtureFile(*state, QStringLiteral("quiz/GetUserQuizTracker.json"));
        // A saved selection is answered as a one-row array built from the request's fields, the
        // saved text and a fixed user ID. QuizID and TransmitterID become numbers, 0 when absent
        // or non-numeric.
        const QJsonObject row{
            {QStringLiteral("UserID"), QStringLiteral("c0ffee00-0000-4000-8000-000000000001")},
            {QStringLiteral("QuizID"), request.formValue(QStringLiteral("QuizID")).value_or(QString()).toLongLong()},
            {QStringLiteral("TransmitterID"),
             request.formValue(QStringLiteral("TransmitterID")).value_or(QString()).toLongLong()},
            {QStringLiteral("FirmwareVersion"), request.formValue(QStringLiteral("FirmwareVersion")).value_or(QString())},
            {QStringLiteral("ChoiceSelectionJSON"), *saved}};
        return Response{200, kJson, {}, QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact)};
    });
    routes.add("POST", "/api/quiz/SubmitQuizResults", [state](const Request& request) {
        if (request.header("Authorization") != kToken)
            return unauthorized();
        return grade(*state, request);
    });
    routes.add("POST", "/api/Pel/GetPelQuizFailAttempts", [state](const Request& request) {
        if (request.header("Authorization") != kToken)
            return unauthorized();
        Response response = fixtureFile(*state, QStringLiteral("pel/GetPelQuizFailAttempts.json"));
        // The first fixture row stands for one failed attempt and is appended once per counted
        // failure. With one fixture row and two failures, the answer has three rows. An empty or
        // non-array fixture gets no rows added.
        QJsonArray rows = QJsonDocument::fromJson(response.body).array();
        const QJsonValue failed = rows.isEmpty() ? QJsonValue() : rows.first();
        for (int i = 0; i < state->failures && !failed.isUndefined(); ++i)
            rows.append(failed);
        response.body = QJsonDocument(rows).toJson(QJsonDocument::Compact);
        return response;
    });
}

} // namespace cloudsim

/*
 * Sends the login window's quiz requests. It fetches the quiz for the first firmware in the
 * upgrade offer, saves and reads the user's answer tracker, submits choices, and counts failed
 * attempts. All but the fail-attempt count go through quizCall as signed-in POSTs; that one builds
 * its own call with a bearer header. Replies decode into the shared globals Quizzes,
 * GetUserQuizTracker and QuizFailAttempts before they reach a completion. The fail-attempt reply
 * also steers the window: past the limit it locks the upgrade, and otherwise it moves to resume,
 * restart or a fresh quiz fetch.
 */
#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/CloudClient/CloudRequest.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUControllers/WindowShell/TessalineAlerts.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/QuizRecords.h"
#include "platform/HttpEncoding.h"

#include <QPushButton>

// The older quiz of the login window. Its views are never shown; the training quiz that users
// take sends its own requests to the same endpoints.

namespace {

// More failed attempts than this lock the quiz, and with it the upgrade.
constexpr qsizetype kQuizFailAttemptsAllowed = 3;

// Shared by the tracker's set and get requests. The set request appends ChoiceSelectionJSON after
// these three fields.
QByteArray trackerForm(qint64 quizid, const QString& firmwareversion, const QString& transmitterid)
{
    return HttpEncoding::formBody({{QStringLiteral("QuizID"), QString::number(quizid)},
                                   {QStringLiteral("FirmwareVersion"), firmwareversion},
                                   {QStringLiteral("TransmitterID"), transmitterid}});
}

// Every quiz call is a signed-in POST.
CloudRequest::Call quizCall(const char* path, const QByteArray& contentType, const QByteArray& body)
{
    // Paths are ASCII literals, so reading them as Latin-1 keeps them unchanged.
    return CloudRequest::authorized("POST", QString::fromLatin1(path), contentType, body);
}

} // namespace

// The completion runs only for a "0" reply or a reply that decodes. With no offer, an undecodable
// reply or a lost connection, it is never called.
void TessalineLoginViewController::CallApiGetFirmwareQuiz(std::function<void(QList<Quiz>)> completion)
{
    TU_TRACE("CallApiGetFirmwareQuiz(completion:)");
    const auto site = TU_CLOUD_SITE("CallApiGetFirmwareQuiz(completion:)");
    // The quiz belongs to the firmware the upgrade offer lists first.
    if (!OtwFirmwareInfo || OtwFirmwareInfo->result.isEmpty()) {
        CloudRequest::logError(site, QStringLiteral("no firmware in the upgrade offer"));
        return;
    }
    const StructOtwFirmwareInfo& target = OtwFirmwareInfo->result.first();
    // firmwareID goes in as a bare number. The version sent is nextFWVersion, not the current
    // firmwareVersionNo, and language is always JSON null.
    const QByteArray body = QByteArrayLiteral("{\r\n    \"firmwareid\":") + QByteArray::number(target.firmwareID)
        + QByteArrayLiteral(",\r\n    \"firmwareversionno\":\"") + HttpEncoding::jsonEscaped(target.nextFWVersion).toUtf8()
        + QByteArrayLiteral("\",\r\n    \"language\":null\r\n\r\n}");
    // Only the failure handler needs the window; the reply handler touches globals and the
    // completion alone.
    QPointer<TessalineLoginViewController> controller(this);
    const auto onReply = [site, completion](const HttpReply& reply) {
        // "0": no new quiz; the one held stays.
        if (reply.body == "0") {
            // Hands back whatever the last decoded reply left, which is an empty list if none has
            // decoded yet.
            completion(Quizzes);
            return;
        }
        if (auto failure = JsonCoding::decodeInto(reply.body, Quizzes)) {
            CloudRequest::logError(site, failure->description());
            return;
        }
        // Only the first quiz is taken; with none there is nothing to number.
        if (!Quizzes.isEmpty()) {
            // A reference, so the numbering is written into the global Quizzes that the completion
            // receives. With 3 questions, g_quizQuestionCount becomes "3" and the questions are
            // numbered "1", "2" and "3".
            QList<QuizQuestion>& questions = Quizzes.first().QuizQuestions;
            g_quizQuestionCount = QString::number(questions.size());
            for (qsizetype i = 0; i < questions.size(); ++i)
                questions[i].quiz1OfN = QString::number(i + 1);
        }
        completion(Quizzes);
    };
    // A lost connection never reaches the completion; the window is told instead, if it still
    // exists.
    const auto onFailure = [controller](const HttpReply& reply) {
        CloudRequest::transportFailed(reply);
        if (controller)
            controller->cloudNotResponding();
    };
    CloudRequest::start(site, quizCall("/api/quiz/GetFirmwareQuiz", CloudRequest::kJson, body), nullptr, onReply,
                        onFailure);
}

void TessalineLoginViewController::CallApiSetUserQuizTracker(qint64 quizid, const QString& firmwareversion,
                                                             const QString& transmitterid,
                                                             const QString& choiceselectionjson, bool continueGetApi,
                                                             std::function<void(bool)> completion)
{
    Q_UNUSED(continueGetApi);  // the caller keeps its own copy for its completion
    TU_TRACE("CallApiSetUserQuizTracker(quizid:firmwareversion:transmitterid:"
             "choiceselectionjson:continueGetApi:completion:)");
    const auto site = TU_CLOUD_SITE("CallApiSetUserQuizTracker(quizid:firmwareversion:transmitterid:"
                                    "choiceselectionjson:continueGetApi:completion:)");
    // The choice JSON is form-encoded as one value so its quotes and braces cannot split the form.
    const QByteArray body = trackerForm(quizid, firmwareversion, transmitterid) + "&ChoiceSelectionJSON="
        + HttpEncoding::formValue(choiceselectionjson);
    // Any answer counts as saved; only a lost connection does not.
    CloudRequest::start(
        site, quizCall("/api/QUIZ/SetUserQuizTracker", CloudRequest::kForm, body), nullptr,
        [completion](const HttpReply&) { completion(true); },
        [completion](const HttpReply& reply) {
            CloudRequest::transportFailed(reply);
            completion(false);
        });
}

void TessalineLoginViewController::callApiGetUserQuizTrackerNew(
    qint64 quizid, const QString& firmwareversion, const QString& transmitterid,
    std::function<void(QList<StructGetUserQuizTracker>)> completion)
{
    TU_TRACE("callApiGetUserQuizTrackerNew(quizid:firmwareversion:transmitterid:completion:)");
    const auto site = TU_CLOUD_SITE("callApiGetUserQuizTrackerNew(quizid:firmwareversion:transmitterid:completion:)");
    // An undecodable reply still replaces g_GetUserQuizTrackerString, but the completion is not
    // called.
    const auto onReply = [site, completion](const HttpReply& reply) {
        // The quiz finds its saved choices by searching this text, decodable or not.
        g_GetUserQuizTrackerString = QString::fromUtf8(reply.body);
        if (auto failure = JsonCoding::decodeInto(reply.body, GetUserQuizTracker)) {
            CloudRequest::logError(site, failure->description());
            return;
        }
        completion(GetUserQuizTracker);
    };
    CloudRequest::start(site,
                        quizCall("/api/QUIZ/GetUserQuizTracker", CloudRequest::kForm,
                                 trackerForm(quizid, firmwareversion, transmitterid)),
                        nullptr, onReply, [completion](const HttpReply& reply) {
                            CloudRequest::transportFailed(reply);
                            // Gets the list left by the last decoded reply, which can belong to an
                            // earlier quiz.
                            completion(GetUserQuizTracker);
                        });
}

void TessalineLoginViewController::callApiSubmitQuiz(const QList<StructQuizChoicesSubmit>& newQuizChoices,
                                                     std::function<void(QString)> completion)
{
    TU_TRACE("callApiSubmitQuiz(newQuizChoices:completion:)");
    const auto site = TU_CLOUD_SITE("callApiSubmitQuiz(newQuizChoices:completion:)");
    // Appended before the request goes out and never cleared here, so ids from repeated
    // submissions accumulate.
    for (const StructQuizChoicesSubmit& choice : newQuizChoices)
        g_correctQuestionIds.append(choice.questionid);
    // Produces {"QuizChoices":[...]} with the encoded list as the array.
    const QByteArray body = QByteArrayLiteral("{\"QuizChoices\":") + JsonCoding::encode(newQuizChoices) + '}';
    // The verdict is the caller's to read.
    CloudRequest::start(site, quizCall("/api/quiz/SubmitQuizResults", CloudRequest::kJson, body), nullptr,
                        [completion](const HttpReply& reply) { completion(QString::fromUtf8(reply.body)); });
}

// comingfrom is compared exactly against two button names; any other value, including empty,
// fetches the quiz afresh.
void TessalineLoginViewController::callApiGetPelQuizFailAttempts(const QString& comingfrom)
{
    TU_TRACE("callApiGetPelQuizFailAttempts(comingfrom:)");
    const auto site = TU_CLOUD_SITE("callApiGetPelQuizFailAttempts(comingfrom:)");
    // Without a sign-in token it returns silently, with no log line.
    if (!g_accessToken)
        return;
    // The attempts are counted for the transmitter in the cradle and its firmware; an empty
    // value (as the log and the sign-out leave it) is as unknown as none.
    if (g_fullVersionFromTx.value_or(QString()).isEmpty() || g_deviceIDFromTx.value_or(QString()).isEmpty()) {
        CloudRequest::logError(site, QStringLiteral("the transmitter has not been read"));
        return;
    }
    QPointer<TessalineLoginViewController> controller(this);
    const auto onReply = [site, controller, comingfrom](const HttpReply& reply) {
        if (auto failure = JsonCoding::decodeInto(reply.body, QuizFailAttempts)) {
            CloudRequest::logError(site, failure->description());
            return;
        }
        // Each record is one failed attempt. The test is strictly greater, so 3 failures still
        // pass and the 4th locks.
        g_quizFailAttempts = QuizFailAttempts.size();
        if (QuizFailAttempts.size() > kQuizFailAttemptsAllowed) {
            // The upgrade is disabled and the audit is sent even when the window is gone; only the
            // screen changes need it.
            g_upgradeAvailable = false;
            GlobalManager::shared().sendAudit(QStringLiteral("5000021"));
            StandardOutput::printLine(QStringLiteral("already attempted the quizmore 3 or more times, no more trying!!"));
            if (!controller)
                return;
            if (controller->btReviewChanges) {
                controller->btReviewChanges->setEnabled(false);
                controller->btReviewChanges->setHidden(true);
            }
            TessalineAlerts::showCatalogueMessage(controller, QStringLiteral("5000021"));
            controller->displayMainView(controller->viewQuizTooManyAttempts);
            return;
        }
        if (!controller)
            return;
        // Restart goes straight to the saved questions; resume shows its welcome view first.
        if (comingfrom == u"restartQuizButton") {
            controller->startDisplayingResumeQuizQuestions();
        } else if (comingfrom == u"resumeQuizButton") {
            controller->displayMainView(controller->viewResumeQuizWelcome);
        } else {
            // An empty list leads to the review-changes view, any quiz to the restart view. With
            // no upgrade offer the completion never runs and the view stays.
            controller->CallApiGetFirmwareQuiz([controller](const QList<Quiz>& quizzes) {
                if (controller)
                    controller->displayMainView(quizzes.isEmpty() ? controller->viewReviewChanges
                                                                  : controller->viewRestartQuiz);
            });
        }
    };
    // FirmwareID carries the transmitter's version text, and both dereferences rely on the
    // emptiness check above.
    CloudRequest::start(site,
                        {.method = "POST",
                         .host = &hostApiUrl,
                         .path = QStringLiteral("/api/Pel/GetPelQuizFailAttempts"),
                         .headers = {{"Authorization", CloudRequest::kBearer}, {"Content-Type", CloudRequest::kForm}},
                         .body = HttpEncoding::formBody({{QStringLiteral("FirmwareID"), *g_fullVersionFromTx},
                                                         {QStringLiteral("TransmitterID"), *g_deviceIDFromTx}})},
                        nullptr, onReply);
}

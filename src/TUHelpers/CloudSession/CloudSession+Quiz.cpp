/*
 * Runs the firmware quiz exchange with the cloud: fetching the quiz for the first firmware in the
 * upgrade offer, saving and reading back the user's choices, submitting answers and counting
 * failed attempts. Each method binds its completion, builds a form or JSON body and sends a
 * signed-in POST through CloudRequest. Replies are decoded into shared lists (Quizzes,
 * GetUserQuizTracker, QuizFailAttempts) and globals that other code reads. The quiz fetch needs an
 * upgrade offer read earlier, and the fail count needs the transmitter's version and ID already
 * read.
 */
#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "TUModels/AuditHistoryRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/HttpEncoding.h"

namespace {

// These are the three fields both tracker calls send, with the quiz id as decimal text: quizid 42,
// version 1.2 and transmitter 77 give QuizID 42, FirmwareVersion 1.2 and TransmitterID 77 to
// formBody.
QByteArray trackerForm(qint64 quizid, const QString& firmwareversion, const QString& transmitterid)
{
    return HttpEncoding::formBody({{QStringLiteral("QuizID"), QString::number(quizid)},
                                   {QStringLiteral("FirmwareVersion"), firmwareversion},
                                   {QStringLiteral("TransmitterID"), transmitterid}});
}

// Every quiz call is a signed-in POST.
CloudRequest::Call quizCall(const char* path, const QByteArray& contentType, const QByteArray& body)
{
    return CloudRequest::authorized("POST", QString::fromLatin1(path), contentType, body);
}

} // namespace

void CloudSession::CallApiGetFirmwareQuiz(QObject* context, Completion<QList<Quiz>> completion)
{
    TU_TRACE("CallApiGetFirmwareQuiz(completion:)");
    const auto site = TU_CLOUD_SITE("CallApiGetFirmwareQuiz(completion:)");
    const auto done = bound(context, std::move(completion), "CallApiGetFirmwareQuiz(completion:)");
    // The quiz belongs to the firmware the upgrade offer lists first.
    if (!OtwFirmwareInfo || OtwFirmwareInfo->result.isEmpty()) {
        // Nothing is sent when no offer has been read or the offer lists no firmware, because the
        // quiz then has no target.
        done(CloudRequest::notSent(site, Unsent::CloudDataUnusable, QStringLiteral("no firmware in the upgrade offer")));
        return;
    }
    // Only the first firmware counts: its id and next version fill the body, and any later entries
    // are ignored.
    const StructOtwFirmwareInfo& target = OtwFirmwareInfo->result.first();
    // With firmwareID 12 and nextFWVersion 3.4 the body reads {firmwareid:12,
    // firmwareversionno:"3.4", language:null} with CRLF spacing. The id goes unquoted as a number
    // and the version as an escaped string.
    const QByteArray body = QByteArrayLiteral("{\r\n    \"firmwareid\":") + QByteArray::number(target.firmwareID)
        + QByteArrayLiteral(",\r\n    \"firmwareversionno\":\"") + HttpEncoding::jsonEscaped(target.nextFWVersion).toUtf8()
        + QByteArrayLiteral("\",\r\n    \"language\":null\r\n\r\n}");
    // The handler captures only site and done, so what it decodes goes to the shared Quizzes list
    // rather than to anything of the caller's.
    const auto onReply = [site, done](const CallResult<HttpReply>& result) {
        // "0" in a 2xx: no new quiz; the one held stays.
        if (result && result.value().isSuccess() && result.value().body == "0") {
            // The caller gets the quizzes already held, which may be empty if none has been stored
            // before.
            done(Quizzes);
            return;
        }
        const CallResult<> stored = CloudRequest::decodedInto(result, Quizzes);
        if (!stored) {
            CloudRequest::report(site, stored.error());
            done(stored.error());
            return;
        }
        // Only the first quiz is taken; with none there is nothing to number.
        if (!Quizzes.isEmpty()) {
            // This is a reference, so the numbering is written into the stored quiz that later
            // readers see.
            QList<QuizQuestion>& questions = Quizzes.first().QuizQuestions;
            g_quizQuestionCount = QString::number(questions.size());
            // Numbering starts at 1: three questions get 1, 2 and 3, and the count reads 3.
            for (qsizetype i = 0; i < questions.size(); ++i)
                questions[i].quiz1OfN = QString::number(i + 1);
        }
        done(Quizzes);
    };
    // A quiz asked for by a caller that has gone (an overtaken check) is stored for nobody:
    // it would replace the quiz of the check that is current.
    CloudRequest::start(site, quizCall("/api/quiz/GetFirmwareQuiz", CloudRequest::kJson, body),
                        context ? context : this, onReply);
}

// Saves the user's choices for one quiz; the choices travel as JSON text inside a form field.
void CloudSession::CallApiSetUserQuizTracker(qint64 quizid, const QString& firmwareversion,
                                             const QString& transmitterid, const QString& choiceselectionjson,
                                             QObject* context, Completion<> completion)
{
    const char* signature = "CallApiSetUserQuizTracker(quizid:firmwareversion:transmitterid:"
                            "choiceselectionjson:continueGetApi:completion:)";
    TU_TRACE("CallApiSetUserQuizTracker(quizid:firmwareversion:transmitterid:"
             "choiceselectionjson:continueGetApi:completion:)");
    const auto site = TU_CLOUD_SITE("CallApiSetUserQuizTracker(quizid:firmwareversion:transmitterid:"
                                    "choiceselectionjson:continueGetApi:completion:)");
    const auto done = bound(context, std::move(completion), signature);
    // The choice JSON is not parsed here. It is form-encoded as one value and appended after the
    // tracker fields, joined by an ampersand.
    const QByteArray body = trackerForm(quizid, firmwareversion, transmitterid) + "&ChoiceSelectionJSON="
        + HttpEncoding::formValue(choiceselectionjson);
    // Saved means the cloud answered 2xx: an error page has saved nothing.
    CloudRequest::start(site, quizCall("/api/QUIZ/SetUserQuizTracker", CloudRequest::kForm, body), this,
                        [site, done](const CallResult<HttpReply>& result) {
                            const std::optional<CallError> error =
                                CloudRequest::failureOf(result);
                            // A true result from failed ends the handler before the success
                            // completion; on success only an empty value is passed on, and no body
                            // is read.
                            if (CloudRequest::failed(site, error, done))
                                return;
                            done(std::monostate{});
                        });
}

// Reads back the saved choices, keyed by the same three fields that SetUserQuizTracker sends.
void CloudSession::callApiGetUserQuizTrackerNew(qint64 quizid, const QString& firmwareversion,
                                                const QString& transmitterid, QObject* context,
                                                Completion<QList<StructGetUserQuizTracker>> completion)
{
    TU_TRACE("callApiGetUserQuizTrackerNew(quizid:firmwareversion:transmitterid:completion:)");
    const auto site = TU_CLOUD_SITE("callApiGetUserQuizTrackerNew(quizid:firmwareversion:transmitterid:completion:)");
    const auto done = bound(context, std::move(completion),
                            "callApiGetUserQuizTrackerNew(quizid:firmwareversion:transmitterid:completion:)");
    CloudRequest::start(site,
                        quizCall("/api/QUIZ/GetUserQuizTracker", CloudRequest::kForm,
                                 trackerForm(quizid, firmwareversion, transmitterid)),
                        this, [site, done](const CallResult<HttpReply>& result) {
                            // The quiz finds its saved choices by searching this text, decodable
                            // or not; an error page holds no choices.
                            if (result && result.value().isSuccess())
                                g_GetUserQuizTrackerString = QString::fromUtf8(result.value().body);
                            // The raw text is stored before decoding, so a 2xx body that fails to
                            // decode still replaces the tracker string while the call reports an
                            // error.
                            const CallResult<> stored = CloudRequest::decodedInto(result, GetUserQuizTracker);
                            if (!stored) {
                                CloudRequest::report(site, stored.error());
                                done(stored.error());
                                return;
                            }
                            done(GetUserQuizTracker);
                        });
}

void CloudSession::callApiSubmitQuiz(const QList<StructQuizChoicesSubmit>& newQuizChoices, QObject* context,
                                     Completion<QString> completion)
{
    TU_TRACE("callApiSubmitQuiz(newQuizChoices:completion:)");
    const auto site = TU_CLOUD_SITE("callApiSubmitQuiz(newQuizChoices:completion:)");
    const auto done = bound(context, std::move(completion), "callApiSubmitQuiz(newQuizChoices:completion:)");
    // Question ids are appended and never cleared here, so the list grows with every submission,
    // including one whose request fails.
    for (const StructQuizChoicesSubmit& choice : newQuizChoices)
        g_correctQuestionIds.append(choice.questionid);
    // Choices [c1, c2] give {"QuizChoices":[...]}, with the array written as JsonCoding encodes
    // it.
    const QByteArray body = QByteArrayLiteral("{\"QuizChoices\":") + JsonCoding::encode(newQuizChoices) + '}';
    // The verdict is the caller's to read, from a 2xx only: an error page is no verdict.
    CloudRequest::start(site, quizCall("/api/quiz/SubmitQuizResults", CloudRequest::kJson, body), this,
                        [site, done](const CallResult<HttpReply>& result) {
                            const std::optional<CallError> error =
                                CloudRequest::failureOf(result);
                            if (CloudRequest::failed(site, error, done))
                                return;
                            // This line is reached only after the failure checks, so result holds
                            // a reply; its body goes to the caller undecoded.
                            done(QString::fromUtf8(result.value().body));
                        });
}

void CloudSession::callApiGetPelQuizFailAttempts(QObject* context, Completion<qsizetype> completion)
{
    TU_TRACE("callApiGetPelQuizFailAttempts(comingfrom:)");
    const auto site = TU_CLOUD_SITE("callApiGetPelQuizFailAttempts(comingfrom:)");
    const auto done = bound(context, std::move(completion), "callApiGetPelQuizFailAttempts(comingfrom:)");
    // Without a token the call stops before any request is built.
    if (!g_accessToken) {
        done(CallError::notSent(Unsent::NoSignIn, QStringLiteral("no access token: nobody has signed in")));
        return;
    }
    // The attempts are counted for the transmitter in the cradle and its firmware; an empty
    // value (as the log and the sign-out leave it) is as unknown as none.
    if (g_fullVersionFromTx.value_or(QString()).isEmpty() || g_deviceIDFromTx.value_or(QString()).isEmpty()) {
        // Both are the cloud's readings of the transmitter's bytes, which the reading keeps.
        done(CloudRequest::notSent(site, Unsent::CloudDataUnusable, QStringLiteral("the transmitter has not been read")));
        return;
    }
    // This call is built by hand with a Bearer header rather than through quizCall; its FirmwareID
    // field carries the version read from the transmitter.
    CloudRequest::start(site,
                        {.method = "POST",
                         .host = &hostApiUrl,
                         .path = QStringLiteral("/api/Pel/GetPelQuizFailAttempts"),
                         .headers = {{"Authorization", CloudRequest::kBearer}, {"Content-Type", CloudRequest::kForm}},
                         .body = HttpEncoding::formBody({{QStringLiteral("FirmwareID"), *g_fullVersionFromTx},
                                                         {QStringLiteral("TransmitterID"), *g_deviceIDFromTx}})},
                        this, [site, done](const CallResult<HttpReply>& result) {
                            const CallResult<> stored = CloudRequest::decodedInto(result, QuizFailAttempts);
                            if (!stored) {
                                CloudRequest::report(site, stored.error());
                                done(stored.error());
                                return;
                            }
                            // The count is simply the number of rows in the reply.
                            g_quizFailAttempts = QuizFailAttempts.size();
                            // The test is strictly greater: with kQuizFailAttemptsAllowed at N, N
                            // rows still leave the upgrade on, while N+1 rows turn it off and send
                            // the audit.
                            if (QuizFailAttempts.size() > kQuizFailAttemptsAllowed) {
                                g_upgradeAvailable = false;
                                GlobalManager::shared().sendAudit(QStringLiteral("5000021"));
                                StandardOutput::printLine(
                                    QStringLiteral("already attempted the quizmore 3 or more times, no more trying!!"));
                            }
                            // The count is returned over the limit too, so the caller sees it
                            // alongside the cleared upgrade flag.
                            done(QuizFailAttempts.size());
                        });
}

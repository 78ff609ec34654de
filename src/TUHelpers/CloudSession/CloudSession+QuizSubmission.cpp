/*
 * Submits the answers to one quiz and turns the cloud's reply into a single verdict. The reply is
 * decoded as a list of results, and an empty list becomes an Undecodable error that carries the
 * reply's status. On success the list is stored in the shared QuizResult, and the first entry's
 * quizResult picks one of two audit codes. That code is sent, and logged when the catalogue knows
 * it, and the first entry goes to the completion.
 */
#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/MessageCatalogue.h"

namespace {

// The verdict the screen can act on: a first result. A failure that names no wrong answers
// is a failure all the same; its retry asks every question again.
std::optional<QString> unusableVerdict(const QList<StructQuizResult>& results)
{
    // Any non-empty list is accepted whatever its entries hold; only an empty one yields a reason.
    if (results.isEmpty())
        return QStringLiteral("the reply holds no result");
    return std::nullopt;
}

} // namespace

void CloudSession::callApiSubmitQuizQuestions(const QList<StructQuizChoicesSubmit>& newQuizChoices, qint64 quizID,
                                              QObject* context, Completion<StructQuizResult> completion)
{
    TU_TRACE("callApiSubmitQuiz(newQuizChoices:completion:)");
    const auto site = TU_CLOUD_SITE("callApiSubmitQuiz(newQuizChoices:completion:)");
    const auto done = bound(context, std::move(completion), "callApiSubmitQuiz(newQuizChoices:completion:)");
    CloudRequest::start(site,
                        CloudRequest::authorized("POST", QStringLiteral("/api/quiz/SubmitQuizResults"),
                                                 CloudRequest::kJson, quizSubmissionBody(newQuizChoices, quizID)),
                        this, [site, done](const CallResult<HttpReply>& result) {
                            CallResult<QList<StructQuizResult>> results =
                                CloudRequest::decoded<QList<StructQuizResult>>(result);
                            if (results) {
                                if (const auto why = unusableVerdict(results.value()))
                                    results = CallError{CallErrorKind::Undecodable, *why, result.value().status};
                            }
                            if (!results) {
                                CloudRequest::report(site, results.error());
                                done(results.error());
                                return;
                            }
                            // The check above guarantees at least one entry, so the first() calls
                            // below always have an entry to read.
                            QuizResult = results.value();
                            // Audited here, so a verdict that comes after the quiz screen has
                            // gone is still recorded.
                            const QString code = QuizResult.first().quizResult ? QStringLiteral("5000051")
                                                                               : QStringLiteral("5000058");
                            GlobalManager::shared().sendAudit(code, 2);
                            // Only an exact match counts: a code the catalogue lacks is still sent
                            // as an audit but logs nothing.
                            if (const auto entry = MessageCatalogue::lookup(code, MessageCatalogue::CodeMatch::exact))
                                Logger::log(entry->messageDescription);
                            done(QuizResult.first());
                        });
}

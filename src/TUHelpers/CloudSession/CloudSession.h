#pragma once

#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUModels/CallResult.h"
#include "TUModels/ConfigurationRecords.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/QuizRecords.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTextBrowser;

// How long, on the app clock, the cloud calls made for a set of contexts have kept them waiting:
// the time during which at least one of those calls was unanswered, overlapping waits counted
// once. A context counts from the moment it is watched until it goes: a call whose context has
// gone waits for nothing any more. GUI thread only.
class CloudWaitMeter : public QObject
{
    Q_OBJECT
public:
    explicit CloudWaitMeter(QObject* parent = nullptr);
    ~CloudWaitMeter() override;

    // The calls made for `context` count from now on, those already waiting included.
    void watch(QObject* context);
    // The time waited so far, the wait going on now included.
    std::chrono::milliseconds waited() const;

private:
    friend class CloudSession;
    void began(quint64 call, const QObject* context);
    void ended(quint64 call);
    void contextGone(const QObject* context);

    QSet<const QObject*> m_contexts;
    // The calls waiting now, by their context.
    QHash<quint64, const QObject*> m_waiting;
    // When the wait going on now began (app clock, ms), and what the ones before it took.
    qint64 m_sinceMs = 0;
    qint64 m_totalMs = 0;
};

// The signed-in session with the cloud: every cloud call, the decoding of its reply into its
// global, and the observers that reload the upgrade offer and the audit history while the
// user is signed in. One per process, owned by the application object; it is not a widget,
// so no screen has to stay alive to serve it. The screens' named methods forward to it.
//
// Each call returns at once. Its completion runs exactly once on the GUI thread with the value
// or a CallError (CallResult.h), unless `context` (when given) has gone first: then the reply
// still updates the globals and only the completion is dropped, with a log line. A reply that
// does not decode leaves its global as it was. GUI thread only.
class CloudSession : public QObject
{
    Q_OBJECT
public:
    template <class T = std::monostate>
    using Completion = std::function<void(const CallResult<T>&)>;

    static CloudSession& shared();

    // Ends the signed-in user's sign-in whole, whichever way it ends (the home screen's
    // "Log out", the login window's own sign-out, a sign-in that failed after its token was
    // granted): the token and its generation, so that replies still due are dropped; the
    // address and the signed-in flags; and everything the cloud gave for this user (firmware
    // record, upgrade offer and release notes, activity history, quiz lists, saved answers,
    // verdicts and attempts). Nothing of one user is left for the next. Quiz progress that must
    // reach the cloud first is the caller's to send before (QuizTrackerQueue).
    static void signOut();

    // Sign-in (OAuth password grant): the access token. A refusal is decoded into
    // LoginAttemptError and completes as an HttpStatus error.
    void authenticate(const QString& email, const QString& password, QObject* context, Completion<QString> completion);
    // The token service's host name as the sign-in names it: no scheme, no "/CGMUploaderApi", no "/".
    static QString getHost();

    // The message catalogue; its shown entries replace the earlier reply's in TuaMessage.
    void CallApiGetTuaMessageFromCloud(Completion<> completion = {});
    // The user's firmware record; none when the cloud holds none for the user.
    void CallApiGetUserFirmwareInformation(QObject* context,
                                           Completion<std::optional<StructUserFirmwareInfo>> completion);
    // The upgrade offer. Only the caller's own completion learns that it was answered: a reply
    // is never announced to whichever screen happens to be showing when it lands.
    void CallApiGetOtwFirmwareInformation(bool changeUi, QObject* context = nullptr, Completion<> completion = {});
    // Why the last read of the upgrade offer brought none; none once a read brings one, and after
    // a sign-out. While it is set, OtwFirmwareInfo is no offer for the transmitter as it is now
    // (there is none, or it is one an earlier read brought): only a fresh answer tells.
    static const std::optional<CallError>& offerReadFailure();
    // What is left of the sign-in's token by the lifetime the token service gave it; none when
    // it gave none (or nobody is signed in).
    static std::optional<std::chrono::seconds> signInTimeLeft();
    // Whether that lifetime has run out: the cloud refuses the token from then on. False when
    // the token service stated none.
    static bool signInExpired();
    // Whether a start judged for this offer still stands: it is the offer the last read brought,
    // and that read did not fail. No offer never stands.
    static bool isLastOfferRead(const std::optional<StructOtwFirmwareInfoResult>& offer);
    // The activity history into AuditHistory. Whoever asked, a read that stored its rows is
    // announced (auditHistoryStored), so a page that shows them takes the newest read.
    void CallApiGetAuditHistory(Completion<> completion = {});

    // The newest application version into currentAppVersionFromCloud.
    void callApiGetPelAppVersion(QObject* context, Completion<> completion);
    // One public configuration value by name; announced as `notificationName` (none when "").
    void callPublicApiPelAppCong(const QString& keyName, const QString& notificationName, Completion<> completion = {});
    void callApiGetForgotPasswordLink(const QString& env, Completion<> completion = {});
    void callApiGetEulaPathAndVersion(const QString& env, QObject* context, Completion<> completion);
    void callApiGetReviewChangesPath1(QObject* context, Completion<> completion);
    // The confirmation carries the reset token: it is handed over, never printed. An address
    // the account service does not know completes as an HttpStatus error with status 400.
    void callApiSendResetPasswordEmail(const QString& email, QObject* context,
                                       Completion<StructPasswordResetEmailSuccess> completion);

    // The training quiz's calls. The quiz list is the exception to the rule above: once
    // `context` has gone, its reply leaves Quizzes as it is.
    void CallApiGetFirmwareQuiz(QObject* context, Completion<QList<Quiz>> completion);
    void CallApiSetUserQuizTracker(qint64 quizid, const QString& firmwareversion, const QString& transmitterid,
                                   const QString& choiceselectionjson, QObject* context, Completion<> completion);
    void callApiGetUserQuizTrackerNew(qint64 quizid, const QString& firmwareversion, const QString& transmitterid,
                                      QObject* context, Completion<QList<StructGetUserQuizTracker>> completion);
    // The verdict's text.
    void callApiSubmitQuiz(const QList<StructQuizChoicesSubmit>& newQuizChoices, QObject* context,
                           Completion<QString> completion);
    // The quiz screen's submission ({"QuizQuestions":[...]}, see quizSubmissionBody) and the
    // cloud's verdict, stored in QuizResult and audited (5000051 passed, 5000058 failed). Only a
    // usable verdict is a value: a reply that does not decode or holds no result is an
    // Undecodable error, leaves QuizResult as it was and is not audited.
    void callApiSubmitQuizQuestions(const QList<StructQuizChoicesSubmit>& newQuizChoices, qint64 quizID,
                                    QObject* context, Completion<StructQuizResult> completion);
    // The failed attempts, counted into g_quizFailAttempts; the lock (audit 5000021) when too many.
    void callApiGetPelQuizFailAttempts(QObject* context, Completion<qsizetype> completion);
    // More failed attempts than this lock the quiz, and with it the upgrade.
    static constexpr qsizetype kQuizFailAttemptsAllowed = 3;

    // The cloud's reading of the upgrade-result register bytes.
    void callApiVerifyUpgradeResult_Post(const QList<qint64>& foo, QObject* context, Completion<QString> completion);
    // The expected MD5 digest of the firmware file; none when the cloud names none.
    void CallApiVerifyMd5_Post(QObject* context, Completion<std::optional<QString>> completion);

    // The transmitter-command API's frame for reading `numberOfBytes` from the register at
    // `strAddress`, to be written to the transmitter as it is. Only a 2xx answer with at least
    // three pieces and an even-length hexadecimal frame gives a frame; any other answer is an
    // error, logged here, and nothing must be written.
    void GetCmdByteByAddress(const QString& strAddress, int numberOfBytes, QObject* context,
                             Completion<QByteArray> completion);
    static CallResult<QByteArray> relayFrame(const HttpReply& reply);
    // The API's reading of a flash register's reply bytes ("getmodelnumber",
    // "getfirmwareversion"). Not sent while offline; a reply that is not a 2xx is a failure.
    void ReadFourByteSerialFlashRegisterResponse(const QString& strAddress, const QList<int>& responseBytes,
                                                 QObject* context, Completion<QString> completion);
    // The transmitter's identity and version readings, the service's text as it came (quotes
    // included). Not sent while offline; a reply that is not a 2xx is a failure, never a value.
    void callApiGetTransmitterInfo(const QList<int>& foo, QObject* context, Completion<QString> completion);
    void callApiGetGetVersionNumber(const QList<int>& versionBytes, QObject* context, Completion<QString> completion);
    void callApiGetGetVersionExtNumber(const QString& mainVersion, const QList<int>& versionExtBytes, QObject* context,
                                       Completion<QString> completion);
    void callApiGetAlgorithmParameterFormatVersionNumber(const QList<int>& versionBytes, QObject* context,
                                                         Completion<QString> completion);
    // The transmitter's serial and version into the user's cloud record; only a 2xx is a success.
    void putTransmitterValues(const QString& txNo, const QString& txVersionNo, QObject* context, Completion<> completion);

    // The firmware upgrade's calls (CloudSession+Upgrade.cpp). Each takes only a 2xx answer;
    // any other status, or a body that is not what the step reads, is an error and nothing
    // from it may reach the transmitter.
    // Hexadecimal frame text as bytes: none unless it is a non-empty, even run of hex digits.
    static std::optional<QByteArray> hexBytes(const QString& text);
    // The unlock frame for the key's decimal text. The key is a secret: sent only where a
    // secret may go, never logged.
    void GetCmdBytesToUnlockTx(const QString& key, QObject* context, Completion<QByteArray> completion);
    // The hash the cloud makes for the firmware version and the numeric transmitter id.
    void CallApiGetTxHash(const QString& firmwareVersion, const QString& transmitterId, QObject* context,
                          Completion<QByteArray> completion);
    // The frame that hands the hash to the transmitter.
    void callApiGetHashCommandByte(const QByteArray& hash, QObject* context, Completion<QByteArray> completion);
    // The cloud's verdict on the transmitter's two answer bytes, as it came ("true", "false").
    void callApiVerifyHash_Post(const QList<int>& responseBytes, QObject* context, Completion<QString> completion);
    // The configured MD5 digest of the target firmware version; none when the cloud names none.
    void firmwareDigest(const QString& targetVersion, QObject* context, Completion<std::optional<QString>> completion);

    // A call that has waited this long is worth telling the user about: a cloud that is well
    // answers in a second or two, and a call ends at its time-out (a minute) at the latest.
    static constexpr std::chrono::seconds kLongWaitForAnswer{15};
    // How long the oldest call made for `context` (the screen a completion was bound to) has
    // waited for its answer so far, on the app clock; none when it waits for none.
    static std::optional<std::chrono::milliseconds> longestUnanswered(const QObject* context);

signals:
    void auditHistoryStored();

private:
    explicit CloudSession(QObject* parent);
    static std::optional<CallError> s_offerReadFailure;
    // When the sign-in's token expires, on the app's monotonic clock (ms).
    static std::optional<qint64> s_signInEndsAtMs;
    void registerObservers();
    static void logDropped(const char* call);
    // A call made for a context and not answered yet; forgotten once its completion has run,
    // or has been dropped unrun.
    class PendingAnswer
    {
    public:
        explicit PendingAnswer(QObject* context);
        ~PendingAnswer();
        PendingAnswer(const PendingAnswer&) = delete;
        PendingAnswer& operator=(const PendingAnswer&) = delete;
        void answered();

    private:
        quint64 m_id;
    };
    // POSTs reply bytes as a compact JSON array to the transmitter-command API.
    void postTransmitterBytes(const CloudRequest::Site& site, const QString& path, const QByteArray& query,
                              const char* postmanTokenKey, const QList<int>& bytes, const Completion<QString>& done);

    // `completion` bound to `context`: dropped with a log line when the context has gone.
    template <class T>
    static Completion<T> bound(QObject* context, Completion<T> completion, const char* call);
};

template <class T>
CloudSession::Completion<T> CloudSession::bound(QObject* context, Completion<T> completion, const char* call)
{
    if (!completion)
        return [](const CallResult<T>&) {};
    if (!context)
        return completion;
    return [guard = QPointer<QObject>(context), pending = std::make_shared<PendingAnswer>(context),
            completion = std::move(completion), call](const CallResult<T>& result) {
        pending->answered();
        if (!guard) {
            CloudSession::logDropped(call);
            return;
        }
        completion(result);
    };
}

/*
 * Runs each call that stores a decoded reply against a local simulator, first with the simulator's
 * stock answer and then with that answer altered in one of eight ways. replies_data crosses every
 * entry of calls() with every Kind. For each row, replies seeds the globals, sends the call, waits
 * in settle, and compares a byte snapshot of what the call writes taken before and after the send.
 * The snapshot comes from the entry's state function, or from the controller's password-reset
 * member when that function is empty. Only error lines naming the entry's signature are counted,
 * and only those added by the second send.
 */
#include "CloudClientFixture.h"

#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUControllers/Login/TessalineLoginViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace CloudClientFixture;

// Every call that stores a decoded reply, against every kind of reply the cloud (or the road to
// it) can give: what decodes is stored, anything else leaves the global as it was, and a reply
// that arrived but does not decode leaves one error line naming the call.

namespace {

// Each value picks how replies alters the stock answer: extraMembers and wrongTypes rewrite its
// body through transformed, refusal and serverError replace status and body, emptyBody sends no
// body, dropped cuts the connection, and timedOut delays the reply past a shortened client
// time-out.
enum class Kind { valid, extraMembers, refusal, serverError, emptyBody, wrongTypes, dropped, timedOut };

// One row of the table, run by replies in the order seed, send, state; method and path pick which
// simulator route gets the altered reply, and fixture names the body that is rewritten.
struct Call
{
    // Also names the data row and is the text searched for in the log, so it must match the trace
    // exactly.
    QByteArray signature;  // as the trace line names it
    QByteArray method;
    QByteArray path;
    QString fixture;             // the simulator's answer, in its data folder
    std::function<void(TessalineLoginViewController&)> seed;  // puts a known earlier value and what the call reads in place
    std::function<void(TessalineLoginViewController&)> send;
    // Concatenates the encodings so that one byte comparison covers every global written; when
    // left empty, replies falls back to the controller's passwordResetEmailSuccess.
    std::function<QByteArray()> state;  // the global(s) the reply writes
};

// Turns globals of different types into bytes so snapshots compare with a plain equality.
template <class T>
QByteArray encoded(const T& value)
{
    return JsonCoding::encode(value);
}

QList<Call> calls()
{
    // Shared by the firmware-offer and audit-history rows, which put the simulator's user in place
    // before sending.
    const auto seedUser = [] { UserFirmwareInfo = simUser(); };
    return {
        {"CallApiGetTuaMessageFromCloud()", "POST", "/api/OTW/GetTUAMessage", "otw/GetTUAMessage.json",
         [](TessalineLoginViewController&) {
             // A fallback entry and an empty original give an earlier state that the stock answer
             // must visibly replace.
             TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};
             TuaMessageOriginal = {};
         },
         [](auto& login) { login.CallApiGetTuaMessageFromCloud(); },
         [] { return encoded(TuaMessage) + encoded(TuaMessageOriginal); }},
        {"CallApiGetUserFirmwareInformation(changeUi:)", "GET", "/api/OTW/GetUserFirmwareInformation", "otw/GetUserFirmwareInformation.json",
         [](TessalineLoginViewController&) {
             StructUserFirmwareInfo earlier = simUser();
             // The earlier id and device id differ from the simulator's, so a stored reply shows
             // as a change in both.
             earlier.id = QStringLiteral("earlier");
             UserFirmwareInfo = earlier;
             g_deviceIDFromCloud = QStringLiteral("earlier");
         },
         [](auto& login) { login.CallApiGetUserFirmwareInformation(false); },
         [] { return encoded(UserFirmwareInfo) + g_deviceIDFromCloud.value_or(QString()).toUtf8(); }},
        {"CallApiGetOtwFirmwareInformation(changeUi:)", "GET", "/api/OTW/GetOTWFirmwareInfoV2", "otw/GetOTWFirmwareInfoV2.json",
         [seedUser](TessalineLoginViewController&) {
             seedUser();
             // A distinct earlier value, so that the decoded offer differs from it.
             OtwFirmwareInfo = StructOtwFirmwareInfoResult{{}, 99, false};
         },
         [](auto& login) { login.CallApiGetOtwFirmwareInformation(false); }, [] { return encoded(OtwFirmwareInfo); }},
        {"CallApiGetAuditHistory()", "POST", "/api/pel/GetPelAuditHistory", "pel/GetPelAuditHistory.json",
         [seedUser](TessalineLoginViewController&) {
             seedUser();
             AuditHistory = {StructAuditHistory{}};
         },
         [](auto& login) { login.CallApiGetAuditHistory(); }, [] { return encoded(AuditHistory); }},
        {"callApiGetPelAppVersion()", "POST", "/api/Pel/GetFromPelAppConfig", "pel/config/PelAppVersion.json",
         [](TessalineLoginViewController&) {
             PelAppVersion = {};
             // Placed so that the stock answer must overwrite both the version list and the
             // current version string.
             currentAppVersionFromCloud = QStringLiteral("0.9.0");
         },
         [](auto& login) { login.callApiGetPelAppVersion(); },
         [] { return encoded(PelAppVersion) + currentAppVersionFromCloud.value_or(QString()).toUtf8(); }},
        {"callApiGetForgotPasswordLink(env:)", "GET", "/api/Public/GetForgotPasswordLink", "public/GetForgotPasswordLink.json",
         [](TessalineLoginViewController&) {
             AppConfig = {};
             g_forgotPasswordLink = QStringLiteral("https://earlier.example");
         },
         [](auto& login) { login.callApiGetForgotPasswordLink(QStringLiteral("sim")); },
         [] { return encoded(AppConfig) + g_forgotPasswordLink.value_or(QString()).toUtf8(); }},
        {"callApiGetEulaPathAndVersion(env:)", "POST", "/api/Pel/GetEULAFromPelAppConfig", "pel/GetEULAFromPelAppConfig.json",
         [](TessalineLoginViewController&) {
             AppConfig = {};
             eulaPathFromCloud = QStringLiteral("earlier");
             eulaVersionFromcloud = QStringLiteral("6");
         },
         [](auto& login) { login.callApiGetEulaPathAndVersion(QStringLiteral("sim")); },
         [] {
             return encoded(AppConfig) + eulaPathFromCloud.value_or(QString()).toUtf8()
                 + eulaVersionFromcloud.value_or(QString()).toUtf8();
         }},
        {"CallApiGetFirmwareQuiz(completion:)", "POST", "/api/quiz/GetFirmwareQuiz", "quiz/GetFirmwareQuiz.json",
         [](TessalineLoginViewController&) {
             // The quiz row seeds the simulator's offer; the one default quiz and the count "9"
             // are the earlier state.
             OtwFirmwareInfo = simOffer();
             Quizzes = {Quiz{}};
             g_quizQuestionCount = QStringLiteral("9");
         },
         [](auto& login) { login.CallApiGetFirmwareQuiz([](QList<Quiz>) {}); },
         [] { return encoded(Quizzes) + g_quizQuestionCount.value_or(QString()).toUtf8(); }},
        {"callApiGetUserQuizTrackerNew(quizid:firmwareversion:transmitterid:completion:)", "POST",
         "/api/QUIZ/GetUserQuizTracker", "quiz/GetUserQuizTracker.json",
         [](TessalineLoginViewController&) { GetUserQuizTracker = {StructGetUserQuizTracker{}}; },
         [](auto& login) {
             // Only the stored tracker list is compared; the completion given here does nothing.
             login.callApiGetUserQuizTrackerNew(7, QStringLiteral("2.3.9"), QStringLiteral("4711"),
                                                [](QList<StructGetUserQuizTracker>) {});
         },
         [] { return encoded(GetUserQuizTracker); }},
        {"callApiGetPelQuizFailAttempts(comingfrom:)", "POST", "/api/Pel/GetPelQuizFailAttempts", "pel/GetPelQuizFailAttempts.json",
         [](TessalineLoginViewController&) {
             // Version and device go into the transmitter globals; two records and a count of 2
             // are the earlier state the reply must replace.
             g_fullVersionFromTx = QStringLiteral("2.3.9");
             g_deviceIDFromTx = QStringLiteral("4711");
             QuizFailAttempts = {StructQuizFailAttempts{}, StructQuizFailAttempts{}};
             g_quizFailAttempts = 2;
         },
         [](auto& login) { login.callApiGetPelQuizFailAttempts(QStringLiteral("resumeQuizButton")); },
         [] { return encoded(QuizFailAttempts) + QByteArray::number(g_quizFailAttempts); }},
        {"callApiGetReviewChangesPath1()", "POST", "/api/Pel/GetFromPelAppConfig", "pel/ReleaseNotes_2.3.9.json",
         [](TessalineLoginViewController&) {
             OtwFirmwareInfo = simOffer();
             ReviewChanges = {StructFirmwareReviewChange{}};
         },
         [](auto& login) { login.callApiGetReviewChangesPath1(); }, [] { return encoded(ReviewChanges); }},
        {"CallApiVerifyMd5_Post(md5string:completion:)", "POST", "/api/Pel/GetFromPelAppConfig", "pel/config/2.4.1_MD5_HEX.json",
         [](TessalineLoginViewController&) {
             // The version matches the 2.4.1 part of this row's fixture name.
             g_fullVersion = QStringLiteral("2.4.1");
             AppConfig = {};
         },
         [](auto& login) { login.CallApiVerifyMd5_Post(QString(), [](QString) {}); }, [] { return encoded(AppConfig); }},
        {"callApiSendResetPasswordEmail(email:)", "POST", "/api/Account/ForgotPassword", "account/ForgotPassword.json",
         [](TessalineLoginViewController& login) {
             // This row writes a member of the controller, not a global, so its seed uses the
             // controller passed in and its state is left empty.
             login.passwordResetEmailSuccess = StructPasswordResetEmailSuccess{QStringLiteral("earlier"), QString()};
         },
         [](auto& login) { login.callApiSendResetPasswordEmail(kEmail); },
         {}},
    };
}

// Every record of the body (the body itself, or each element of a list) with a member the
// records do not name, or with each plain member turned into another JSON type.
QByteArray transformed(const QByteArray& body, Kind kind)
{
    // Example for wrongTypes: {"Name":"x","Id":3,"On":true} becomes {"Name":7,"Id":"7","On":"7"};
    // objects, arrays and nulls inside a record stay as they were.
    const auto change = [kind](QJsonObject object) {
        if (kind == Kind::extraMembers) {
            // The added member holds an object with an array, so a decoder must skip a nested
            // value, not only a scalar.
            object.insert(QStringLiteral("AddedLater"), QJsonObject{{QStringLiteral("nested"), QJsonArray{1, 2}}});
            return object;
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it->isString())
                *it = 7;
            else if (it->isDouble() || it->isBool())
                *it = QStringLiteral("7");
        }
        return object;
    };
    // A body that is neither an object nor an array has an empty array(), so the result is an
    // empty JSON list.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return QJsonDocument(change(document.object())).toJson();
    QJsonArray list;
    // An element that is not an object becomes an empty object through toObject before it is
    // changed.
    for (const QJsonValue& element : document.array())
        list.append(change(element.toObject()));
    return QJsonDocument(list).toJson();
}

} // namespace

// Lets Kind be used as a QTest data column.
Q_DECLARE_METATYPE(Kind)

class TestCloudReplies : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    // Resets the client time-out to 0 after every row, so the 300 ms set in the timedOut case does
    // not carry into the next row.
    void cleanup() { CloudRequest::setTimeoutForTesting(0); }

    void replies_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<Kind>("kind");
        const QList<std::pair<const char*, Kind>> kinds{
            {"2xx", Kind::valid},           {"extra members", Kind::extraMembers}, {"401 refusal", Kind::refusal},
            {"500 HTML", Kind::serverError}, {"empty body", Kind::emptyBody},      {"wrong types", Kind::wrongTypes},
            {"dropped", Kind::dropped},      {"past the time-out", Kind::timedOut}};
        const QList<Call> all = calls();
        // The row stores the index, not the Call, and replies rebuilds the table; 13 calls times 8
        // kinds give 104 rows, each named like "CallApiGetAuditHistory(), 500 HTML".
        for (int i = 0; i < all.size(); ++i)
            for (const auto& [name, kind] : kinds)
                QTest::addRow("%s, %s", all[i].signature.constData(), name) << i << kind;
    }

    void replies()
    {
        QFETCH(int, call);
        QFETCH(Kind, kind);
        // calls() returns the same order each time, so this index picks the same entry as in
        // replies_data.
        const Call c = calls().at(call);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        TessalineLoginViewController login;
        // Only the password-reset row lacks a state function; its result lives on this controller,
        // so the fallback captures login by reference.
        const auto state = c.state ? c.state : [&login] { return encoded(login.passwordResetEmailSuccess); };
        // Seeding again before each send puts back the earlier value, so the altered reply's
        // effect is judged against earlier and not against the stock answer's result.
        const auto sendAndSettle = [&] {
            c.seed(login);
            c.send(login);
            return settle();
        };

        // First the simulator's own answer, which must change the global.
        c.seed(login);
        const QByteArray earlier = state();
        QVERIFY(sendAndSettle());
        const QByteArray stored = state();
        // Without this check, a call that ignores every reply would pass the storing comparison
        // below unnoticed.
        QVERIFY2(stored != earlier, "the simulator's answer changes the global");

        const std::optional<QByteArray> fixture = sim->fixture(c.fixture);
        QVERIFY(fixture);
        cloudsim::Control control;
        switch (kind) {
        case Kind::valid: break;
        case Kind::extraMembers:
        case Kind::wrongTypes: control.body = transformed(*fixture, kind); break;
        case Kind::refusal:
            control.status = 401;
            control.body = R"({"Message":"Authorization has been denied for this request."})";
            break;
        case Kind::serverError:
            control.status = 500;
            control.body = cloudsim::htmlErrorPage(500);
            control.contentType = "text/html";
            break;
        case Kind::emptyBody: control.body = QByteArray(); break;
        case Kind::dropped: control.drop = true; break;
        case Kind::timedOut:
            // A 5000 ms delay against a 300 ms time-out makes the client give up long before the
            // reply arrives.
            control.delayMs = 5000;
            CloudRequest::setTimeoutForTesting(300);
            break;
        }
        sim->setControl(c.method, c.path, control);
        // The log already holds whatever the first send wrote, so only the difference after the
        // second send is compared.
        const int errorsBefore = errorLines(logText(), c.signature);
        QVERIFY(sendAndSettle());

        // Only a well-formed body, with or without unknown members, may replace the seeded value;
        // every other kind must leave it as it was.
        const bool stores = kind == Kind::valid || kind == Kind::extraMembers;
        QCOMPARE(state(), stores ? stored : earlier);
        // A reply that arrived is decoded, whatever its status, except that the password
        // reset reads only a 2xx.
        const bool arrived = kind != Kind::dropped && kind != Kind::timedOut;
        // Example: a 401 to the message catalogue arrives and does not decode, so one error line
        // is expected; the same 401 to ForgotPassword is not read at all, so none is.
        const bool decoded = arrived
            && !(c.path == "/api/Account/ForgotPassword" && (kind == Kind::refusal || kind == Kind::serverError));
        // Nothing is logged for a reply that stores, nor for a dropped or timed-out one, which
        // never reaches decoding.
        QCOMPARE(errorLines(logText(), c.signature) - errorsBefore, decoded && !stores ? 1 : 0);
    }
};

QTEST_MAIN(TestCloudReplies)
#include "tst_cloud_replies.moc"

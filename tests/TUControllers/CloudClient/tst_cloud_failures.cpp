#include "CloudClientFixture.h"

#include "TUHelpers/CloudSession/CloudSession.h"

#include <QtTest>

#include <memory>

using namespace CloudClientFixture;

// The failure contract of every cloud call: whatever the cloud (or the road to it) does, the
// call completes exactly once, with its value or with an error of the kind that happened. An
// error page or an unreadable body is never a value. And the error tells whether it is the
// cloud's failure (no answer, a 5xx, an unreadable 2xx) or the cloud's refusal of what it was
// sent (a 4xx), for the words that name who failed.

namespace {

enum class Road { answer, refusal, serverError, wrongTypes, dropped, timedOut, notSignedIn };

using Outcome = std::optional<CallErrorKind>;  // none: the value
// The outcome, and the party a failure names.
using Record = std::function<void(Outcome, std::optional<FailedParty>)>;

template <class T>
CloudSession::Completion<T> recording(Record record)
{
    return [record](const CallResult<T>& result) {
        record(result ? Outcome() : Outcome(result.error().kind),
               result ? std::nullopt : std::optional<FailedParty>(result.error().party()));
    };
}

// The calls that go out with the sign-in's bearer token.
bool carriesToken(const QByteArray& name)
{
    return name != "sign-in" && name != "catalogue" && name != "public value" && name != "forgot-password link"
        && name != "EULA" && name != "password reset" && name != "upgrade result";
}

struct Call
{
    const char* name;
    QByteArray method;
    QByteArray path;
    bool readsJson;  // a 2xx body of other types is undecodable (text answers take any body)
    std::function<void()> seed;
    std::function<void(Record)> send;
};

QList<Call> calls()
{
    const auto user = [] { UserFirmwareInfo = simUser(); };
    const auto offer = [] { OtwFirmwareInfo = simOffer(); };
    const auto none = [] {};
    CloudSession& s = CloudSession::shared();
    return {
        {"sign-in", "POST", "/connect/token", true, none,
         [&s](Record r) {
             s.authenticate(kEmail, kPassword, nullptr, recording<QString>(r));
             passSignInPause();
         }},
        {"catalogue", "POST", "/api/OTW/GetTUAMessage", true, none,
         [&s](Record r) { s.CallApiGetTuaMessageFromCloud(recording<std::monostate>(r)); }},
        {"user record", "GET", "/api/OTW/GetUserFirmwareInformation", true, none,
         [&s](Record r) { s.CallApiGetUserFirmwareInformation(nullptr, recording<std::optional<StructUserFirmwareInfo>>(r)); }},
        {"upgrade offer", "GET", "/api/OTW/GetOTWFirmwareInfoV2", true, user,
         [&s](Record r) { s.CallApiGetOtwFirmwareInformation(false, nullptr, recording<std::monostate>(r)); }},
        {"audit history", "POST", "/api/pel/GetPelAuditHistory", true, user,
         [&s](Record r) { s.CallApiGetAuditHistory(recording<std::monostate>(r)); }},
        {"app version", "POST", "/api/Pel/GetFromPelAppConfig", true, none,
         [&s](Record r) { s.callApiGetPelAppVersion(nullptr, recording<std::monostate>(r)); }},
        {"public value", "GET", "/api/public/GetTUAAppConfig", true, none,
         [&s](Record r) { s.callPublicApiPelAppCong(QStringLiteral("MacStmVersion"), QString(), recording<std::monostate>(r)); }},
        {"forgot-password link", "GET", "/api/Public/GetForgotPasswordLink", true, none,
         [&s](Record r) { s.callApiGetForgotPasswordLink(QStringLiteral("sim"), recording<std::monostate>(r)); }},
        {"EULA", "POST", "/api/Pel/GetEULAFromPelAppConfig", true, none,
         [&s](Record r) { s.callApiGetEulaPathAndVersion(QStringLiteral("sim"), nullptr, recording<std::monostate>(r)); }},
        {"release notes", "POST", "/api/Pel/GetFromPelAppConfig", true, offer,
         [&s](Record r) { s.callApiGetReviewChangesPath1(nullptr, recording<std::monostate>(r)); }},
        {"password reset", "POST", "/api/Account/ForgotPassword", true, none,
         [&s](Record r) { s.callApiSendResetPasswordEmail(kEmail, nullptr, recording<StructPasswordResetEmailSuccess>(r)); }},
        {"quiz", "POST", "/api/quiz/GetFirmwareQuiz", true, offer,
         [&s](Record r) { s.CallApiGetFirmwareQuiz(nullptr, recording<QList<Quiz>>(r)); }},
        {"quiz tracker save", "POST", "/api/QUIZ/SetUserQuizTracker", false, none,
         [&s](Record r) {
             s.CallApiSetUserQuizTracker(7, QStringLiteral("2.3.9"), QStringLiteral("4711"), QStringLiteral("[]"), nullptr,
                                         recording<std::monostate>(r));
         }},
        {"quiz tracker", "POST", "/api/QUIZ/GetUserQuizTracker", true, none,
         [&s](Record r) {
             s.callApiGetUserQuizTrackerNew(7, QStringLiteral("2.3.9"), QStringLiteral("4711"), nullptr,
                                            recording<QList<StructGetUserQuizTracker>>(r));
         }},
        {"quiz submission", "POST", "/api/quiz/SubmitQuizResults", false, none,
         [&s](Record r) { s.callApiSubmitQuiz({}, nullptr, recording<QString>(r)); }},
        {"quiz attempts", "POST", "/api/Pel/GetPelQuizFailAttempts", true,
         [] {
             g_fullVersionFromTx = QStringLiteral("2.3.9");
             g_deviceIDFromTx = QStringLiteral("4711");
         },
         [&s](Record r) { s.callApiGetPelQuizFailAttempts(nullptr, recording<qsizetype>(r)); }},
        {"upgrade result", "POST", "/api/ReadSingleByteSerialFlashRegisterResponse", false, none,
         [&s](Record r) { s.callApiVerifyUpgradeResult_Post({0}, nullptr, recording<QString>(r)); }},
        {"firmware digest", "POST", "/api/Pel/GetFromPelAppConfig", true,
         [] { g_fullVersion = QStringLiteral("2.4.1"); },
         [&s](Record r) { s.CallApiVerifyMd5_Post(nullptr, recording<std::optional<QString>>(r)); }},
    };
}

} // namespace

Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Outcome)

class TestCloudFailures : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init() { Clock::useManualTime(); }
    void cleanup()
    {
        CloudRequest::setTimeoutForTesting(0);
        Clock::useRealTime();
    }

    void completesOnceWithItsKind_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<Road>("road");
        const QList<Call> all = calls();
        for (int i = 0; i < all.size(); ++i) {
            const char* name = all[i].name;
            QTest::addRow("%s, answer", name) << i << Road::answer;
            QTest::addRow("%s, 401", name) << i << Road::refusal;
            QTest::addRow("%s, 500 page", name) << i << Road::serverError;
            QTest::addRow("%s, a number", name) << i << Road::wrongTypes;
            QTest::addRow("%s, dropped", name) << i << Road::dropped;
            QTest::addRow("%s, timed out", name) << i << Road::timedOut;
            if (carriesToken(name))
                QTest::addRow("%s, not signed in", name) << i << Road::notSignedIn;
        }
    }

    void completesOnceWithItsKind()
    {
        QFETCH(int, call);
        QFETCH(Road, road);
        const Call c = calls().at(call);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        c.seed();

        cloudsim::Control control;
        Outcome expected;
        // The party the failure names: a 401 to the token is the sign-in's, to a call without it
        // no one's; an error page, or an answer that does not read, the cloud's own; no answer
        // the cloud's reach; a call never sent no one's.
        std::optional<FailedParty> party;
        switch (road) {
        case Road::answer: break;
        case Road::refusal:
            control.status = 401;
            control.body = R"({"Message":"Authorization has been denied for this request."})";
            expected = CallErrorKind::HttpStatus;
            party = carriesToken(c.name) ? FailedParty::SignIn : FailedParty::Refused;
            break;
        case Road::serverError:
            control.status = 500;
            control.body = cloudsim::htmlErrorPage(500);
            control.contentType = "text/html";
            expected = CallErrorKind::HttpStatus;
            party = FailedParty::Cloud;
            break;
        case Road::wrongTypes:
            // A number where a record, a list or a token was due; a text answer takes it.
            control.body = "7";
            if (c.readsJson) {
                expected = CallErrorKind::Undecodable;
                party = FailedParty::Cloud;
            }
            break;
        case Road::dropped:
            control.drop = true;
            expected = CallErrorKind::Transport;
            party = FailedParty::CloudUnreached;
            break;
        case Road::timedOut:
            control.delayMs = 5000;
            CloudRequest::setTimeoutForTesting(300);
            expected = CallErrorKind::TimedOut;
            party = FailedParty::CloudUnreached;
            break;
        case Road::notSignedIn:
            g_accessToken.reset();
            expected = CallErrorKind::NotSent;
            party = FailedParty::SignIn;
            break;
        }
        if (road != Road::answer && road != Road::notSignedIn)
            sim->setControl(c.method, c.path, control);

        auto outcomes = std::make_shared<QList<Outcome>>();
        auto named = std::make_shared<std::optional<FailedParty>>();
        c.send([outcomes, named](Outcome outcome, std::optional<FailedParty> who) {
            outcomes->append(outcome);
            *named = who;
        });
        if (road == Road::timedOut) {
            // The answer is held back; the request's deadline runs on the test's clock.
            QTRY_VERIFY_WITH_TIMEOUT(sim->requestCount(c.path) > 0, 10000);
            QVERIFY(outcomes->isEmpty());
            Clock::advance(std::chrono::milliseconds(301));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!outcomes->isEmpty(), 10000);
        QVERIFY(settle());
        QCOMPARE(outcomes->size(), 1);
        QCOMPARE(outcomes->first(), expected);
        QCOMPARE(*named, party);
    }

    void aRefusalNamesItsParty_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("transmitterBytes");  // the identity post, or the relay's own request
        QTest::addColumn<FailedParty>("party");
        for (const bool bytes : {false, true}) {
            const char* held = bytes ? "the transmitter's bytes" : "the app's own request";
            // Refused for what it held: the transmitter's bytes are the transmitter's doing.
            QTest::addRow("400 to %s", held) << 400 << bytes << (bytes ? FailedParty::Transmitter : FailedParty::Refused);
            QTest::addRow("409 to %s", held) << 409 << bytes << (bytes ? FailedParty::Transmitter : FailedParty::Refused);
            // The route is not there: whatever the request held, the cloud does not serve it.
            for (const int gone : {404, 405, 410})
                QTest::addRow("%d to %s", gone, held) << gone << bytes << FailedParty::Cloud;
            // Without the sign-in's token, who may ask is no question of what was sent.
            for (const int access : {401, 403})
                QTest::addRow("%d to %s", access, held) << access << bytes << FailedParty::Refused;
        }
    }

    // The transmitter's calls (no sign-in token) refused each way, and the party each refusal
    // names by what the request carried.
    void aRefusalNamesItsParty()
    {
        QFETCH(int, status);
        QFETCH(bool, transmitterBytes);
        QFETCH(FailedParty, party);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        const cloudsim::Control refusal{.status = status, .body = R"({"Message":"The request is invalid."})"};
        auto error = std::make_shared<std::optional<CallError>>();
        if (transmitterBytes) {
            sim->setControl("POST", "/api/values", refusal);
            CloudSession::shared().callApiGetTransmitterInfo({0x55, 0x01}, nullptr, [error](const CallResult<QString>& r) {
                *error = r ? std::nullopt : std::optional<CallError>(r.error());
            });
        } else {
            sim->setControl("GET", "/api/GetCmdBytesByAddress", refusal);
            CloudSession::shared().GetCmdByteByAddress(QStringLiteral("0x0800"), 4, nullptr,
                                                       [error](const CallResult<QByteArray>& r) {
                                                           *error = r ? std::nullopt : std::optional<CallError>(r.error());
                                                       });
        }
        QVERIFY(settle());
        QVERIFY(error->has_value());
        QCOMPARE((*error)->status, status);
        QCOMPARE((*error)->party(transmitterBytes ? Carried::TransmitterBytes : Carried::AppBytes), party);
    }
};

QTEST_MAIN(TestCloudFailures)
#include "tst_cloud_failures.moc"

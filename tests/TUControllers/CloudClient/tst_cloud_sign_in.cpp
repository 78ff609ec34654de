/*
 * Tests sign-in against a simulated token service. Each test row can override how the token
 * service answers. `signIn` then drives `TessalineLoginViewController::authenticate` on the manual
 * app clock and collects every completion. The tests check the outcome text, the stored
 * `LoginAttemptError`, and how many new error lines the log gained. `init` seeds an earlier
 * refusal so a stale value would show, and `cleanup` restores the request time-out and the real
 * clock. `ConsoleCapture` swaps the process's stdout and stderr descriptors, so the last test can
 * search the console as well as the log for secrets.
 */
#include "CloudClientFixture.h"

#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "platform/Bundle.h"
#include "platform/HttpEncoding.h"
#include "platform/NotificationCenter.h"
#include "TUAppdelegate/SceneRegistry.h"

#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

using namespace CloudClientFixture;
using cloudsim::Control;

// Sign-in: the user always learns the outcome of an attempt (the token or "notoken", once),
// never an earlier attempt's refusal; and no secret of a whole sign-in reaches the log or
// the console.

namespace {

using Refusal = std::optional<StructLoginAttemptError>;

// A password the simulator's own fixture refuses; the "400 refusal" row expects that refusal to
// match kRemainingAttempts.
const QString kWrongPassword = QStringLiteral("not the password");
// Stored into LoginAttemptError before every test. Rows that expect no refusal therefore prove the
// attempt cleared it, rather than leaving it untouched.
const StructLoginAttemptError kEarlierRefusal{QStringLiteral("invalid_grant"), QStringLiteral("from before"), 1};
// The refusal the fixture gives for kWrongPassword: error, description and code, each compared by
// the rows that expect it.
const StructLoginAttemptError kRemainingAttempts{
    QStringLiteral("invalid_grant"), QStringLiteral("Invalid username or password. RemainingAttempts: 2"), 6001};
const StructLoginAttemptError kLockedOut{QStringLiteral("invalid_grant"), QStringLiteral("The user account is locked out"),
                                         8000};

// One sign-in's input. An empty control lets the simulator's fixture answer as usual.
struct Attempt
{
    QString email;
    QString password;
    std::optional<Control> control;  // how the token service answers instead of its fixture
};

// Signs in once and waits for the outcome; every completion is collected.
// A held-back answer is waited out on the test's clock once the request has arrived.
QStringList signIn(CloudSimFixture& sim, const Attempt& attempt, std::chrono::milliseconds waitOut = {})
{
    // Attempts in a sequence share one simulator, so a control left from an earlier attempt (a
    // drop, say) must not answer this one.
    sim->clearControls();
    if (attempt.control)
        sim->setControl("POST", "/connect/token", *attempt.control);
    // Shared so the callback's list stays alive even if a completion arrives after `login` is
    // gone. The caller counts this list to prove a single completion.
    auto completions = std::make_shared<QStringList>();
    TessalineLoginViewController login;
    login.authenticate(attempt.email, attempt.password, [completions](QString text) { completions->append(text); });
    // The request only leaves one second after the call on the app clock, as
    // pausesOneSecondWithoutBlocking shows. Nothing is waited for until that pause has passed.
    passSignInPause();
    // Advancing before the request has arrived would move time before the request's timer starts.
    // For example, replies passes 301 ms against a 300 ms time-out, which only fires if the
    // request is already out.
    if (waitOut.count() > 0) {
        (void)QTest::qWaitFor([&] { return sim->requestCount("/connect/token") > 0; }, 15000);
        Clock::advance(waitOut);
    }
    (void)QTest::qWaitFor([&] { return !completions->isEmpty(); }, 15000);
    (void)settle();
    return *completions;
}

// Standard output and standard error go to a file while it lives.
class ConsoleCapture
{
public:
    // Flushes the C stdio buffers before swapping descriptors, so text buffered earlier goes to
    // the real console and not into the file.
    ConsoleCapture()
    {
        // Creates the temporary file whose handle both descriptors are pointed at.
        m_file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        // The duplicates keep the real console reachable for restore().
        m_out = ::dup(STDOUT_FILENO);
        m_err = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    // Restores even when text() was never called.
    ~ConsoleCapture() { restore(); }
    QByteArray text()
    {
        // Restoring first flushes buffered output into the file before it is read; a later
        // restore() is a no-op.
        restore();
        return TestEnvironment::readAll(m_file.fileName());
    }

private:
    void restore()
    {
        // -1 marks descriptors already given back, which keeps restore() from running twice.
        if (m_out < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, STDOUT_FILENO);
        ::dup2(m_err, STDERR_FILENO);
        ::close(m_out);
        ::close(m_err);
        m_out = m_err = -1;
    }
    // Lives as long as the capture, so text() can read the file after the descriptors come back.
    QTemporaryFile m_file;
    int m_out = -1;
    int m_err = -1;
};

} // namespace

// Required for these types to be used as QTest data columns and with QFETCH.
Q_DECLARE_METATYPE(Refusal)
Q_DECLARE_METATYPE(Attempt)
Q_DECLARE_METATYPE(QList<Attempt>)
Q_DECLARE_METATYPE(cloudsim::Control)

class TestCloudSignIn : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init()
    {
        LoginAttemptError = kEarlierRefusal;
        // Manual time; every wait on the app clock below is an explicit Clock::advance.
        Clock::useManualTime();
    }
    void cleanup()
    {
        // Undoes the 300 ms override that held-back rows set in replies.
        CloudRequest::setTimeoutForTesting(0);
        Clock::useRealTime();
    }

    void replies_data()
    {
        QTest::addColumn<Attempt>("attempt");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<Refusal>("refusal");
        // How many new error lines tagged with authenticate's signature the attempt adds to the
        // log.
        QTest::addColumn<int>("errorLines");

        // The outcome every failing attempt reports instead of a token.
        const QString no = CloudRequest::kNoToken;
        // Right credentials, but the token service answers with the given status and body instead
        // of its fixture.
        const auto answer = [](int status, const QByteArray& body) {
            return Attempt{kEmail, kPassword, Control{.status = status, .body = body}};
        };
        // The fixture's own grant for the right credentials.
        QTest::newRow("granted") << Attempt{kEmail, kPassword, {}} << kToken << Refusal() << 0;
        QTest::newRow("granted with the grant's other members")
            << answer(200, R"({"token_type":"Bearer","access_token":"tok-2","expires_in":3600,"refresh_token":"r"})")
            << QStringLiteral("tok-2") << Refusal() << 0;
        // RFC 8259 sets no bound on a number; the records' reader takes any, and so does this one.
        QTest::newRow("granted with numbers beyond every range")
            << answer(200, R"({"access_token":"tok-6","expires_in":1e400,"issued":123456789012345678901234567890})")
            << QStringLiteral("tok-6") << Refusal() << 0;
        // A 200 without a usable string access_token gives no token, as do the following rows: a
        // list, no body, plain text, a number.
        QTest::newRow("200 without a token") << answer(200, R"({"token_type":"Bearer"})") << no << Refusal() << 0;
        // Even with a token present, a body whose log reports a back-end time-out counts as no
        // sign-in.
        QTest::newRow("200 reporting a back-end time-out")
            << answer(200, R"({"access_token":"tok-3","log":{"lines":["Task timed out after 6.00 seconds"]}})") << no
            << Refusal() << 0;
        QTest::newRow("200 with a list") << answer(200, R"([{"access_token":"tok-4"}])") << no << Refusal() << 0;
        QTest::newRow("200 with no body") << answer(200, {}) << no << Refusal() << 0;
        QTest::newRow("200 with plain text") << answer(200, "tok-5") << no << Refusal() << 0;
        QTest::newRow("200 with a numeric token") << answer(200, R"({"access_token":12345})") << no << Refusal() << 0;
        // A readable refusal is stored as LoginAttemptError and adds no error line.
        QTest::newRow("400 refusal") << Attempt{kEmail, kWrongPassword, {}} << no << Refusal(kRemainingAttempts) << 0;
        // Without its numeric code the refusal is not stored, and one error line is written
        // instead.
        QTest::newRow("400 refusal without its code")
            << answer(400, R"({"error":"invalid_grant","error_description":"Invalid password"})") << no << Refusal() << 1;
        QTest::newRow("500 with a page of markup") << answer(500, cloudsim::htmlErrorPage(500)) << no << Refusal() << 1;
        // A dropped connection ends with no token, no refusal and no error line.
        QTest::newRow("connection dropped") << Attempt{kEmail, kPassword, Control{.drop = true}} << no << Refusal() << 0;
        // Answer held 5000 ms while replies shortens the time-out to 300 ms.
        QTest::newRow("no answer within the time-out")
            << Attempt{kEmail, kPassword, Control{.delayMs = 5000}} << no << Refusal() << 0;
    }

    void replies()
    {
        QFETCH(Attempt, attempt);
        QFETCH(int, errorLines);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // Only the "no answer within the time-out" row delays its answer.
        const bool heldBack = attempt.control && attempt.control->delayMs > 0;
        if (heldBack)
            CloudRequest::setTimeoutForTesting(300);
        // The log keeps growing across rows, so only the difference from this count belongs to
        // this attempt.
        const int errorsBefore = CloudClientFixture::errorLines(logText(), "authenticate(email:password:completion:)");

        const QStringList completions = signIn(sim, attempt, std::chrono::milliseconds(heldBack ? 301 : 0));
        QCOMPARE(completions.size(), 1);
        QTEST(completions.first(), "outcome");
        // Refusal() is empty, so those rows also prove kEarlierRefusal from init was cleared.
        QTEST(LoginAttemptError, "refusal");
        QCOMPARE(CloudClientFixture::errorLines(logText(), "authenticate(email:password:completion:)") - errorsBefore,
                 errorLines);
    }

    // The lifetime the token service states for its grant ("expires_in"), as a number or as
    // numeric text: the sign-in lasts that long on the app clock, and is over at its end to the
    // millisecond. What reads as no positive number of seconds within a year states none.
    void lifetimeAsStated_data()
    {
        QTest::addColumn<QJsonValue>("expiresIn");
        QTest::addColumn<int>("lasts");  // seconds; -1: no lifetime
        QTest::newRow("number") << QJsonValue(300) << 300;
        QTest::newRow("numeric text") << QJsonValue(QStringLiteral("300")) << 300;
        QTest::newRow("numeric text with spaces") << QJsonValue(QStringLiteral(" 300 ")) << 300;
        // Fractions are cut down: 300.7 lasts 300 seconds.
        QTest::newRow("fraction") << QJsonValue(300.7) << 300;
        QTest::newRow("zero") << QJsonValue(0) << -1;
        QTest::newRow("negative text") << QJsonValue(QStringLiteral("-5")) << -1;
        QTest::newRow("words") << QJsonValue(QStringLiteral("five minutes")) << -1;
        // 400 days lies beyond the one-year bound the comment above states, so no lifetime.
        QTest::newRow("beyond a year") << QJsonValue(400.0 * 24 * 3600) << -1;
        QTest::newRow("a boolean") << QJsonValue(true) << -1;
    }

    void lifetimeAsStated()
    {
        QFETCH(QJsonValue, expiresIn);
        QFETCH(int, lasts);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // Sets what the simulated grant states as expires_in.
        sim->setTokenLifetime(expiresIn);
        QCOMPARE(signIn(sim, {kEmail, kPassword, {}}), QStringList{kToken});
        // Signs out at the end of the row whatever happens, so the next row starts signed out.
        const auto signedOut = qScopeGuard([] { CloudSession::signOut(); });
        const std::optional<std::chrono::seconds> left = CloudSession::signInTimeLeft();
        QCOMPARE(left ? int(left->count()) : -1, lasts);
        if (lasts < 0) {
            // A sign-in without a lifetime is still not expired 366 days later.
            Clock::advance(std::chrono::hours(24 * 366));
            QVERIFY(!CloudSession::signInExpired());
            return;
        }
        // For 300: after 299.999 s it still holds; 1 ms more ends it, leaving zero time.
        Clock::advance(std::chrono::seconds(lasts) - std::chrono::milliseconds(1));
        QVERIFY(!CloudSession::signInExpired());
        Clock::advance(std::chrono::milliseconds(1));
        QVERIFY(CloudSession::signInExpired());
        QCOMPARE(CloudSession::signInTimeLeft(), std::chrono::seconds(0));
    }

    void refusalSequences_data()
    {
        QTest::addColumn<QList<Attempt>>("attempts");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<Refusal>("refusal");
        const QString no = CloudRequest::kNoToken;
        const Attempt wrong{kEmail, kWrongPassword, {}};
        // The last attempt decides LoginAttemptError: losing the connection clears the first
        // refusal, while a lockout replaces it.
        QTest::newRow("refused, then the connection is lost")
            << QList<Attempt>{wrong, {kEmail, kPassword, Control{.drop = true}}} << QStringList{no, no} << Refusal();
        QTest::newRow("refused, then locked out")
            << QList<Attempt>{wrong, {QStringLiteral("locked@example.com"), kPassword, {}}} << QStringList{no, no}
            << Refusal(kLockedOut);
        QTest::newRow("refused, then an unreadable refusal")
            << QList<Attempt>{wrong, {kEmail, kPassword, Control{.status = 502, .body = cloudsim::htmlErrorPage(502)}}}
            << QStringList{no, no} << Refusal();
        // Two refusals followed by success leave no refusal behind.
        QTest::newRow("refused twice, then signed in")
            << QList<Attempt>{wrong, wrong, {kEmail, kPassword, {}}} << QStringList{no, no, kToken} << Refusal();
    }

    void refusalSequences()
    {
        QFETCH(QList<Attempt>, attempts);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());

        QStringList outcomes;
        for (const Attempt& attempt : attempts) {
            const QStringList completions = signIn(sim, attempt);
            QCOMPARE(completions.size(), 1);
            outcomes << completions;
        }
        // One outcome per attempt, in order.
        QTEST(outcomes, "outcomes");
        QTEST(LoginAttemptError, "refusal");
    }

    // The token service gets a moment between attempts, without the window freezing for it:
    // the request leaves one second after the call on the app clock, not before.
    void pausesOneSecondWithoutBlocking()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        TessalineLoginViewController login;
        QStringList completions;
        // Captures by reference; login and completions outlive every wait in this method.
        login.authenticate(kEmail, kPassword, [&](QString text) { completions << text; });
        // authenticate clears the stored refusal at the call, before any request leaves.
        QVERIFY(LoginAttemptError == std::nullopt);
        Clock::advance(std::chrono::milliseconds(999));
        QVERIFY(settle());
        // At 999 ms the pause is still running and nothing has reached the token service.
        QCOMPARE(sim->requestCount("/connect/token"), 0);
        QVERIFY(completions.isEmpty());
        Clock::advance(std::chrono::milliseconds(1));
        QTRY_COMPARE_WITH_TIMEOUT(sim->requestCount("/connect/token"), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(completions, QStringList{kToken}, 10000);
        QVERIFY(settle());
    }

    void nothingToSignInWith_data()
    {
        QTest::addColumn<bool>("hostConfigured");
        QTest::addColumn<bool>("secretConfigured");
        QTest::newRow("no token service address") << false << true;
        QTest::newRow("no client secret") << true << false;
    }

    void nothingToSignInWith()
    {
        QFETCH(bool, hostConfigured);
        QFETCH(bool, secretConfigured);
        TestEnvironment env;
        // OAUTH_CLIENT_SECRET is named only for the row without a secret.
        env.writeBundle({}, false, secretConfigured ? QStringList() : QStringList{QStringLiteral("OAUTH_CLIENT_SECRET")});
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // Reset after pointAt, so the address stays empty for the call.
        if (!hostConfigured)
            hostAuthenticationUrl.reset();

        QStringList completions;
        TessalineLoginViewController login;
        login.authenticate(kEmail, kPassword, [&](QString text) { completions << text; });
        // Compared at once, with no pause passed: missing configuration completes synchronously
        // with no token.
        QCOMPARE(completions, QStringList{CloudRequest::kNoToken});
        QVERIFY(settle());
        // No request of any kind reached the simulator.
        QCOMPARE(sim->requestCount(), 0);
        // The missing configuration is logged as exactly one error line.
        QCOMPARE(CloudClientFixture::errorLines(logText(), "authenticate(email:password:completion:)"), 1);
    }

    // The whole road from the start-up through the sign-in to the home screen, then a
    // password reset: the password, the token, the client secret and the reset token appear
    // neither in the day's log nor on the console.
    void noSecretInLogOrConsole()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        TestEnvironment env;
        const QString base = sim->baseUrl();
        // Every host the app uses points at the simulator.
        env.writeBundle({{QStringLiteral("HOSTAPIURL"), base},
                         {QStringLiteral("HOSTAUTHENTICATIONURL"), base},
                         {QStringLiteral("HOSTCGMUPLOADAPIURL"), base},
                         {QStringLiteral("HOSTWEBURL"), base}});
        // Clears global state, so the checks after the sign-in reflect only this run.
        g_accessToken.reset();
        UserFirmwareInfo.reset();
        OtwFirmwareInfo.reset();
        AuditHistory.clear();
        // A single fallback entry; a size above one later proves messages were fetched.
        TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};

        std::unique_ptr<KeyCaptureWindow> window(SceneRegistry::instantiateInitialController());
        // QPointer, so the completion and later checks see a null pointer if the controller is
        // destroyed.
        QPointer<TessalineLoginViewController> login =
            qobject_cast<TessalineLoginViewController*>(window->contentViewController());
        QVERIFY(login);
        window->show();
        QByteArray console;
        {
            // Covers only the sign-in and reset, so QTest's own output after the block reaches the
            // real console.
            ConsoleCapture capture;
            login->viewDidLoad();
            // Mirrors the sign-in button: on a token it records the user and fetches the app
            // version.
            login->authenticate(kEmail, kPassword, [login](QString token) {
                // What the sign-in button does with the outcome.
                if (token == CloudRequest::kNoToken || !login)
                    return;
                g_loggedInUser = kEmail;
                g_accessToken = token;
                login->callApiGetPelAppVersion();
            });
            passSignInPause();
            (void)QTest::qWaitFor(
                [&] {
                    const QWidget* content = window->contentViewController();
                    return content && content->objectName() == u"TessalineHomeScreenViewController";
                },
                15000);
            (void)settle();
            // Only if the controller survived the move to the home screen.
            if (login)
                login->callApiSendResetPasswordEmail(kEmail);
            (void)settle();
            // Restores the descriptors and reads everything written in the block.
            console = capture.text();
        }

        QCOMPARE(currentAppVersionFromCloud,
                 OptString(Bundle::main().object(QStringLiteral("CFBundleShortVersionString")).toString()));
        QCOMPARE(window->contentViewController()->objectName(), QStringLiteral("TessalineHomeScreenViewController"));
        QCOMPARE(g_accessToken, OptString(kToken));
        // TuaMessage held one fallback entry before the sign-in.
        QVERIFY(TuaMessage.size() > 1);
        QVERIFY(UserFirmwareInfo);
        QCOMPARE(UserFirmwareInfo->id, kUserId);
        QCOMPARE(g_deviceIDFromCloud, OptString(QStringLiteral("4711")));
        QVERIFY(OtwFirmwareInfo && OtwFirmwareInfo->isUpgradeAvailable);
        QCOMPARE(AuditHistory.size(), 3);
        QVERIFY(login && login->passwordResetEmailSuccess);

        // The login window left the content but still serves the session.
        QVERIFY(login->isHidden());
        const int reloads = sim->requestCount("/api/pel/GetPelAuditHistory");
        NotificationCenter::defaultCenter().post(QStringLiteral("CallApiGetAuditHistory"));
        QVERIFY(settle());
        QCOMPARE(sim->requestCount("/api/pel/GetPelAuditHistory"), reloads + 1);

        const QByteArray log = logText();
        // Proves authenticate did log, so the absence of secrets below is not vacuous.
        QVERIFY(log.contains("function: authenticate") || log.contains("function: getHost()"));
        // The password is also checked in its form-encoded shape, as it would travel in a request
        // body.
        const QList<QByteArray> secrets{kPassword.toUtf8(), HttpEncoding::formValue(kPassword), kToken.toUtf8(),
                                        QByteArray("qmvxtr"), QByteArray("sim-reset-token-5b1e0d7c")};
        for (const QByteArray& secret : secrets) {
            QVERIFY2(!log.contains(secret), secret.constData());
            QVERIFY2(!console.contains(secret), secret.constData());
        }
    }
};

QTEST_MAIN(TestCloudSignIn)
#include "tst_cloud_sign_in.moc"

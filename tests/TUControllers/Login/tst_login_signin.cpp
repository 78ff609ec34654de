/*
 * Tests the login window's sign-in path against a cloud simulator. Each slot builds a
 * TessalineLoginViewController and drives it through the licence decision, either with acceptEula
 * or with checkEula or eulaLookupFailed directly. It then fills the form, presses Sign In and
 * reads the result from the sheets over the window, the page viewMain shows and globals such as
 * g_accessToken and g_loggedInUser. init gives every slot a fresh TestEnvironment and
 * CloudSimFixture and clears the sign-in globals; cleanup puts the clock back on real time. Slots
 * on manual time must advance the clock past kPauseBeforeTokenRequest before any token request can
 * go out.
 */
#include "../CloudClient/CloudClientFixture.h"
#include "SimPages.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Clock.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QtTest>

using namespace CloudClientFixture;
using cloudsim::Control;
// Control and std::optional<QString> are used as QTest data columns, and QFETCH needs each column
// type registered with the meta-type system.
Q_DECLARE_METATYPE(Control)
Q_DECLARE_METATYPE(std::optional<QString>)

// The login window's own behaviour: its screens, the sign-in form and its checks, the
// failure messages, the licence gate and the bounded wait for the configuration.
class TestLoginSignIn : public QObject
{
    Q_OBJECT

    // The sign-in waits this long before it asks for a token.
    static constexpr std::chrono::seconds kPauseBeforeTokenRequest{1};

    // Made anew in every init and released in cleanup, so no slot sees the bundle or files of
    // another.
    std::unique_ptr<TestEnvironment> m_env;
    // Declared after m_env; cleanup releases it first, the reverse of the order init makes them
    // in.
    std::unique_ptr<CloudSimFixture> m_sim;

    // Looks the expected text up through TessalineAlerts::catalogueMessage rather than hard-coding
    // wording, so a row compares with whatever the catalogue yields for that code; the result is
    // dereferenced, so the code must resolve to an entry.
    static QString userText(const QString& code)
    {
        return TessalineAlerts::catalogueMessage(code)->messagerDescriptionUserFriendly;
    }
    // viewMain is the stacked widget holding every screen of the window, so its current widget
    // tells which screen the user sees.
    static QWidget* current(TessalineLoginViewController& login) { return login.viewMain->currentWidget(); }
    // The start-up's licence decision with version 7 accepted before: the form opens.
    static void acceptEula(TessalineLoginViewController& login)
    {
        // The cloud's version equals the accepted version stored at 665, so checkEula takes the
        // "same version accepted" case (as in eulaGate) and opens the form instead of the licence
        // page.
        eulaVersionFromcloud = QStringLiteral("7");
        // The build date is stored with the current build's value, as every start-up in these
        // tests does before the licence decision is made.
        login.setAppUserDefault(QStringLiteral("builddate"), login.getBuildDate());
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), QStringLiteral("7"));
        login.checkEula();
        // QVERIFY returns only from this helper, so on failure the calling slot carries on; the
        // failure is still recorded against the slot.
        QVERIFY(login.signInOpen());
    }
    // On screen and active, as the keyboard's focus needs it.
    static bool showActive(TessalineLoginViewController& login, QSize size = {900, 700})
    {
        // The size is set before show so the first layout already uses it.
        login.resize(size);
        login.show();
        // Key clicks and focus changes reach a window only while it is active; the wait returns
        // false if activation never comes, and callers wrap it in QVERIFY.
        QApplication::setActiveWindow(&login);
        return QTest::qWaitForWindowActive(&login);
    }
    static QString fallbackText(const QString& code)
    {
        // The fallback entry's user text with its "CCCC" marker replaced by the code; for example
        // fallbackText("5000038") is that text naming 5000038. The replace works on a copy, so the
        // fallback entry itself is untouched.
        return tuaMessageFallbackEntry(QString(), QString()).messagerDescriptionUserFriendly.replace("CCCC", code);
    }
    static void signIn(TessalineLoginViewController& login, const QString& email, const QString& password)
    {
        // Only the secure field is filled; the clear field is left as the toggle last set it.
        login.tfEmailNew->setText(email);
        login.tfPasswordSecure->setText(password);
        // click() goes through the button's clicked signal, so a disabled button ignores it just
        // as it would a mouse press.
        login.btSignIn->click();
    }

private slots:
    void init()
    {
        // A new environment per slot, since cleanup released the previous one.
        m_env = std::make_unique<TestEnvironment>();
        // The bundle carries OAUTH_CLIENT_SECRET because without it the token request is never
        // sent, as noClientSecretIsSaidAsSuch shows.
        m_env->writeBundle({{QStringLiteral("OAUTH_CLIENT_SECRET"), QStringLiteral("qmvxtr")}});
        m_sim = std::make_unique<CloudSimFixture>();
        // A failure in init skips the slot's test function, so no slot runs without a simulator.
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        // The simulator is handed to pointAt before any login window is built in the slot.
        pointAt(m_sim->sim());
        // A token or signed-in user left by an earlier slot would make the !g_accessToken checks
        // pass or fail for the wrong reason.
        g_accessToken.reset();
        g_loggedInUser.reset();
        // LoginAttemptError is cleared so the refusal of one slot cannot shape the message of the
        // next; transportFailureAfterARefusalShowsItsOwnMessage checks it is empty again at the
        // second press.
        LoginAttemptError.reset();
        // Left unset so only slots that name a licence version have one.
        eulaVersionFromcloud.reset();
        g_authenticated = false;
    }
    void cleanup()
    {
        // Slots that switch to manual time would otherwise leave timers frozen for the slots after
        // them.
        Clock::useRealTime();
        // The simulator is destroyed before the environment it was set up in.
        m_sim.reset();
        m_env.reset();
    }

    void everyScreenIsBuiltAndOnlySignInIsShown()
    {
        // A new window shows viewSignIn before any licence decision has been made.
        TessalineLoginViewController login;
        QCOMPARE(current(login), login.viewSignIn.data());
        const QStringList names{"viewSignIn", "viewEula", "viewForgotPassword", "viewForgotUsername",
                                "viewStmDownload", "viewNewVersionDownload", "viewJavaDownload", "viewUpdateError",
                                "viewWelcomeAfterSignIn", "viewReviewChanges", "viewQuizQuestion", "viewStartQuiz",
                                "viewFirmwareUpToDate", "viewAfterUpgrade"};
        // FindDirectChildrenOnly makes each name a page of the stack itself, not a widget nested
        // inside some page.
        for (const QString& name : names)
            QVERIFY2(login.viewMain->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly), qPrintable(name));
        // The stack holds 26 pages; the 14 named above are the ones this test requires by name.
        QCOMPARE(login.viewMain->count(), 26);
        // With openLinks off, QTextBrowser does not navigate on a click and only emits
        // anchorClicked, which eulaLinksOpenOnlyOnTheWeb relies on.
        QVERIFY(login.eulaWebView->openLinks() == false);
    }

    // The rows are ordered by the check each one is meant to hit first; a row fails at the first
    // check it meets and shows one message.
    void signInChecksInOrder_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // The catalogue holds its fallback entry only: a code without text of its own says
        // that it is not configured; the offline message keeps its own words.
        QTest::newRow("offline before anything")
            << false << QString() << QString() << "Please check your internet connection and try again.";
        // The password is empty too, yet the address message comes, so the address is checked
        // before the password.
        QTest::newRow("empty address") << true << QString() << QString() << fallbackText("5000038");
        // The leading blank is not trimmed away; it fails the address check.
        QTest::newRow("blank around the address") << true << " patient+tx@example.com" << "x" << fallbackText("5000026");
        QTest::newRow("two at signs") << true << "a@b@example.com" << "x" << fallbackText("5000026");
        // An address whose last part after the final dot is one letter is refused as malformed.
        QTest::newRow("one-letter ending") << true << "a@example.c" << "x" << fallbackText("5000026");
        // A well-formed address with an empty password reaches the password check, code 5000020.
        QTest::newRow("empty password") << true << "patient+tx@example.com" << QString() << fallbackText("5000020");
    }

    void signInChecksInOrder()
    {
        QFETCH(bool, online);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        TessalineLoginViewController login;
        acceptEula(login);
        // g_internet is set after acceptEula, so the offline row is judged when Sign In is
        // pressed, not during the licence decision.
        g_internet = online;
        signIn(login, email, password);
        // Exactly one sheet: the first failed check stops the others from adding messages.
        QTRY_COMPARE(sheetMessages(&login), QStringList{message});
        QVERIFY(!g_accessToken);
        // The address field keeps what was typed, even when it was refused.
        QCOMPARE(login.tfEmailNew->text(), email);
    }

    // The password typed into the clear field, with characters a form body must escape,
    // signs in; the address sent is the one recorded. While the sign-in goes on past its
    // token the form says so, takes no press and keeps what was typed.
    void passwordRoundTripThroughTheForm()
    {
        // The call after the token never answers, so the sign-in stays busy past its token and the
        // busy state can be observed.
        m_sim->sim().setControl("POST", "/api/Pel/GetFromPelAppConfig", {.silent = true});
        TessalineLoginViewController login;
        acceptEula(login);
        login.tfEmailNew->setText(kEmail);
        // The toggle shows the clear field; the password is then typed into it alone.
        login.buttonPasswordVisibility->click();
        QVERIFY(login.tfPassword->isVisibleTo(&login) && !login.tfPasswordSecure->isVisibleTo(&login));
        login.tfPassword->setText(kPassword);
        login.btSignIn->click();
        // The press disables the button at once, before any reply.
        QVERIFY(!login.btSignIn->isEnabled());
        QVERIFY(login.lbSignInWait->isVisibleTo(&login));
        QCOMPARE(login.lbSignInWait->text(), QStringLiteral("Signing in\u2026"));
        // The address is edited after the press; 773 shows the signed-in user is still the address
        // taken at the press.
        login.tfEmailNew->setText(QStringLiteral("edited@example.com"));
        QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
        QCOMPARE(g_loggedInUser, OptString(kEmail));
        QTRY_COMPARE_WITH_TIMEOUT(m_sim->sim().requestCount("/api/Pel/GetFromPelAppConfig"), 1, 10000);
        // Both password fields hold the typed password, so the toggle kept them in step.
        QCOMPARE(login.tfPassword->text(), kPassword);
        QCOMPARE(login.tfPasswordSecure->text(), kPassword);
        // Still disabled: the call after the token never answered.
        QVERIFY(!login.btSignIn->isEnabled());
    }

    // "Signing in…" shows under the button in room the form keeps for it: nothing moves.
    void busyLineMovesNothing()
    {
        // As in passwordRoundTripThroughTheForm, the call after the token stays silent so the busy
        // line stays up.
        m_sim->sim().setControl("POST", "/api/Pel/GetFromPelAppConfig", {.silent = true});
        TessalineLoginViewController login;
        QVERIFY(showActive(login, {1000, 700}));
        acceptEula(login);
        QTRY_COMPARE(current(login), login.viewSignIn.data());
        const auto places = [&login] {
            // Pending layout requests are flushed first, so the rectangles read are the ones after
            // any resize the busy line caused.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QList<QRect> at;
            // The busy line itself is left out, since it is the one control expected to appear;
            // each control is mapped to window coordinates, so a move inside a nested layout still
            // counts.
            for (QWidget* control : login.viewSignIn->findChildren<QWidget*>())
                if (control->isVisible() && control != login.lbSignInWait)
                    at << QRect(control->mapTo(&login, QPoint(0, 0)), control->size());
            return at;
        };
        // Screenshots are written only when TU_SCREENSHOT_DIR is set; the checks run either way.
        const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR");
        const QList<QRect> before = places();
        QVERIFY(!before.isEmpty());
        QVERIFY(!login.lbSignInWait->isVisible());
        login.tfEmailNew->setText(kEmail);
        login.tfPasswordSecure->setText(kPassword);
        if (!folder.isEmpty())
            QVERIFY(login.grab().save(folder + QStringLiteral("/login-signin-filled.png")));
        login.btSignIn->click();
        QVERIFY(login.lbSignInWait->isVisible());
        QCOMPARE(login.lbSignInWait->text(), QStringLiteral("Signing in\u2026"));
        // The same rectangles in the same order as before the press: nothing moved or resized.
        QCOMPARE(places(), before);
        if (!folder.isEmpty())
            QVERIFY(login.grab().save(folder + QStringLiteral("/login-signin-busy.png")));
        // The line is whole, below the button and above the links.
        QVERIFY(login.lbSignInWait->height() >= login.lbSignInWait->fontMetrics().height());
        QVERIFY(login.lbSignInWait->y() >= login.btSignIn->geometry().bottom());
        QVERIFY(login.lbSignInWait->geometry().bottom() <= login.btForgotPassword_ViewSignIn->y());
        QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
        // Still unchanged after the token arrived.
        QCOMPARE(places(), before);
    }

    // A sign-in that ends without a refusal and without the home screen is never silent: it
    // says why, by the party the evidence names, never with a bare status; the form is usable
    // again and keeps what was typed.
    void failureWithoutRefusalIsSaid_data()
    {
        QTest::addColumn<QByteArray>("path");  // empty: the token request is never sent
        QTest::addColumn<Control>("control");
        QTest::addColumn<OptString>("tokenHost");  // the token service's address instead of the simulator's
        QTest::addColumn<int>("advanceSeconds");  // past the pause, app time for a time-out
        QTest::addColumn<QString>("code");
        // Rows aimed at the token call, as against afterToken, the first call made with the
        // granted token.
        const QByteArray token("/connect/token");
        const QByteArray afterToken("/api/Pel/GetFromPelAppConfig");
        // An empty OptString leaves the token host at the simulator's address.
        const OptString sim;
        // Error statuses come with an HTML page, not JSON, so the chosen message cannot depend on
        // reading a JSON body.
        const auto status = [](int code) {
            return Control{.status = code, .body = cloudsim::htmlErrorPage(code), .contentType = "text/html"};
        };
        // A 401 whose JSON names a message but carries no error code.
        const Control deniedWithoutReason{.status = 401,
                                          .body = QByteArray(R"({"Message":"Authorization has been denied for this request."})")};
        QTest::newRow("connection dropped") << token << Control{.drop = true} << sim << 1 << "5000012";
        // 62 is the whole app time after the press: 1 second of pause, then 61 more at 896.
        QTest::newRow("no answer within the limit") << token << Control{.silent = true} << sim << 62 << "5000012";
        // Server errors, 408, 429, 404 and a grant without an access token all end in the same
        // code, 7000029.
        QTest::newRow("server error at the token") << token << status(500) << sim << 1 << "7000029";
        QTest::newRow("too slow at the token (408)") << token << status(408) << sim << 1 << "7000029";
        QTest::newRow("too busy at the token (429)") << token << status(429) << sim << 1 << "7000029";
        QTest::newRow("no token service there (404)") << token << status(404) << sim << 1 << "7000029";
        QTest::newRow("a grant without a token")
            << token << Control{.body = QByteArray(R"({"token_type":"bearer"})")} << sim << 1 << "7000029";
        // The token request carries the account's credentials: a service that forbids it
        // refuses the account; a 401 without a reason names no one.
        QTest::newRow("the token service forbids the account")
            << token << Control{.status = 403, .body = QByteArray(R"({"Message":"Access to this resource is denied."})")}
            << sim << 1 << "7000051";
        // A 401 at the token names no one and gives 7000043, the same code as a 400 after the
        // token.
        QTest::newRow("the token request refused without a reason") << token << deniedWithoutReason << sim << 1
                                                                    << "7000043";
        QTest::newRow("server error after the token") << afterToken << status(500) << sim << 1 << "7000029";
        // A 401 to a call that carries the token just granted: nothing has expired and nobody is
        // signed in to log out.
        QTest::newRow("the token refused after it was granted") << afterToken << deniedWithoutReason << sim << 1
                                                                << "7000056";
        // A 401 at the user's record is treated like one at the configuration call: the token was
        // just granted.
        QTest::newRow("the token refused at the user's record")
            << QByteArray("/api/OTW/GetUserFirmwareInformation") << deniedWithoutReason << sim << 1 << "7000056";
        QTest::newRow("the account refused after the token")
            << afterToken << Control{.status = 403, .body = QByteArray(R"({"Message":"Access to this resource is denied."})")}
            << sim << 1 << "7000051";
        QTest::newRow("a request after the token refused") << afterToken << Control{.status = 400} << sim << 1
                                                           << "7000043";
        // Never sent: no address at all, or one that a password may not go to.
        QTest::newRow("no token service configured") << QByteArray() << Control{} << OptString(u""_qs) << 1
                                                     << "7000042";
        // A plain-http host off this machine is never sent the request; it gives the same code as
        // no address.
        QTest::newRow("a token service on plain http elsewhere")
            << QByteArray() << Control{} << OptString(u"http://tokens.tessaline.example"_qs) << 1 << "7000042";
    }

    void failureWithoutRefusalIsSaid()
    {
        QFETCH(QByteArray, path);
        QFETCH(Control, control);
        QFETCH(OptString, tokenHost);
        QFETCH(int, advanceSeconds);
        QFETCH(QString, code);
        // The clock is manual, so the pause and any time-out run only when the test advances them.
        Clock::useManualTime();
        // The catalogue gets its own words for 5000012, so userText("5000012") is that text and
        // not the fallback.
        TuaMessage << StructTuaMessage{};
        TuaMessage.last().messageCode = QStringLiteral("5000012");
        TuaMessage.last().messagerDescriptionUserFriendly = QStringLiteral("Text of 5000012.");
        // On the route's call, whichever method it uses.
        if (!path.isEmpty()) {
            // The control is set for both methods, so the row hits whichever one the route uses.
            m_sim->sim().setControl("POST", path, control);
            m_sim->sim().setControl("GET", path, control);
        }
        if (tokenHost)
            hostAuthenticationUrl = tokenHost->isEmpty() ? OptString() : tokenHost;
        TessalineLoginViewController login;
        QVERIFY(showActive(login));
        acceptEula(login);
        signIn(login, kEmail, kPassword);
        // The token request waits for this pause, so nothing reaches the simulator before it.
        Clock::advance(kPauseBeforeTokenRequest);
        // Qt sends a request once more when a kept-alive connection closes before it answers.
        if (!path.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(m_sim->sim().requestCount(path) >= 1, 10000);
        // The rest of the row's time: 0 for rows of 1, 61 for the silent row, which with the pause
        // makes 62.
        Clock::advance(std::chrono::seconds(advanceSeconds - 1));
        QTRY_COMPARE_WITH_TIMEOUT(sheetMessages(&login), QStringList{userText(code)}, 10000);
        // A token request went out exactly when the row set a path: the never-sent rows have none,
        // while afterToken rows had their token granted first.
        QCOMPARE(m_sim->sim().requestCount("/connect/token") > 0, !path.isEmpty());
        // The form is usable again: button enabled, busy line hidden, fields unchanged, no session
        // left.
        QVERIFY(login.btSignIn->isEnabled());
        QVERIFY(!login.lbSignInWait->isVisibleTo(&login));
        QTRY_COMPARE(current(login), login.viewSignIn.data());
        QCOMPARE(login.tfEmailNew->text(), kEmail);
        QCOMPARE(login.tfPasswordSecure->text(), kPassword);
        QVERIFY(!g_authenticated);
        QVERIFY(!g_accessToken);
    }

    // Without the client secret the token request is never sent; the address is there, so the
    // form says that the configuration lacks a value, not that it names no address.
    void noClientSecretIsSaidAsSuch()
    {
        // The bundle is rewritten without OAUTH_CLIENT_SECRET, while the token address stays set.
        m_env->writeBundle({}, false, {QStringLiteral("OAUTH_CLIENT_SECRET")});
        Clock::useManualTime();
        TessalineLoginViewController login;
        QVERIFY(showActive(login));
        acceptEula(login);
        signIn(login, kEmail, kPassword);
        // 7000057, the missing configuration value, and not 7000042, which is for no address at
        // all.
        QTRY_COMPARE(sheetMessages(&login), QStringList{userText(QStringLiteral("7000057"))});
        // Never sent: without the secret no token request goes out.
        QCOMPARE(m_sim->sim().requestCount("/connect/token"), 0);
        QVERIFY(login.btSignIn->isEnabled());
        QCOMPARE(current(login), login.viewSignIn.data());
        QCOMPARE(login.tfPasswordSecure->text(), kPassword);
    }

    void toggleKeepsBothFieldsInStep()
    {
        TessalineLoginViewController login;
        // The toggle copies text in both directions: secure to clear at the first click, clear to
        // secure at the second.
        login.tfPasswordSecure->setText(QStringLiteral("abc"));
        login.buttonPasswordVisibility->click();
        QCOMPARE(login.tfPassword->text(), QStringLiteral("abc"));
        login.tfPassword->setText(QStringLiteral("abcd"));
        login.buttonPasswordVisibility->click();
        QCOMPARE(login.tfPasswordSecure->text(), QStringLiteral("abcd"));
        // Two clicks bring back the secure field as the one shown.
        QVERIFY(login.tfPasswordSecure->isVisibleTo(&login) && !login.tfPassword->isVisibleTo(&login));
    }

    void remainingAttemptsAreTheTrailingDigits_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("count");
        // Only digits at the very end count: "RemainingAttempts: 10" gives "10", while the full
        // stop in "3." leaves nothing.
        QTest::newRow("one digit") << "RemainingAttempts: 3" << "3";
        QTest::newRow("two digits") << "RemainingAttempts: 10" << "10";
        QTest::newRow("full stop") << "RemainingAttempts: 3." << "";
        QTest::newRow("no digits") << "remainingattempt" << "";
    }

    void remainingAttemptsAreTheTrailingDigits()
    {
        QFETCH(QString, description);
        QTEST(TessalineLoginViewController::remainingAttempts(description), "count");
    }

    // Which message a refusal is told with: the first rule it meets, one message only.
    void refusalMessageCode_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("code");
        // The remaining-attempts rule is met first, whatever its case, even though code 6001 with
        // that wording alone would give 5000066.
        QTest::newRow("remaining attempts, any case") << "Invalid username or password. REMAININGattempts: 3" << 6001
                                                      << "5000065";
        // The locked-out wording wins over code 8000, which alone gives 5000067.
        QTest::newRow("locked out, and a code that says so too") << "The user account is locked out" << 8000 << "5000061";
        QTest::newRow("invalid user name") << "Invalid username or password" << 6001 << "5000066";
        // The token service's own wording with underscores counts as the invalid-username phrase.
        QTest::newRow("the token service's own wording") << "invalid_username_or_password" << 5000010 << "5000066";
        QTest::newRow("code 6004 alone") << "Sign-in is not allowed" << 6004 << "5000067";
        QTest::newRow("code 8000 alone") << "Sign-in is not allowed" << 8000 << "5000067";
        // With two blanks the phrase does not match; the row still gets 5000066, the same as a row
        // that meets no rule.
        QTest::newRow("two blanks in the phrase") << "invalid  username" << 6005 << "5000066";
        QTest::newRow("no rule met") << "unsupported request" << 6005 << "5000066";
    }

    void refusalMessageCode()
    {
        QFETCH(QString, description);
        QFETCH(int, errorCode);
        // The refusal's fields: the error name, its description and the numeric error code.
        const StructLoginAttemptError refusal{QStringLiteral("invalid_grant"), description, errorCode};
        QTEST(TessalineLoginViewController::refusalMessageCode(refusal, false).value_or(QString()), "code");
        // No refusal: a failure in transport has nothing to tell; a refusal whose reason could
        // not be read is still a refusal.
        QCOMPARE(TessalineLoginViewController::refusalMessageCode(std::nullopt, false), std::nullopt);
        // A refusal whose reason could not be read still gets 5000066, the code used when no rule
        // is met.
        QCOMPARE(TessalineLoginViewController::refusalMessageCode(std::nullopt, true), OptString(QStringLiteral("5000066")));
    }

    // Refusals from the simulator: one sheet each, and the form again.
    void failureMessages_data()
    {
        QTest::addColumn<QString>("email");
        // An empty body leaves the simulator's answer for the address; a body replaces it with a
        // 400 from the token service.
        QTest::addColumn<QByteArray>("refusal");  // the token service's 400 body; empty: the simulator's own
        QTest::addColumn<QString>("message");
        QTest::newRow("remaining attempts") << kEmail << QByteArray() << "You have 2 attempts left.";
        QTest::newRow("ten remaining") << "ten@example.com" << QByteArray() << "You have 10 attempts left.";
        QTest::newRow("locked out") << "locked@example.com" << QByteArray() << "Text of 5000061.";
        QTest::newRow("an address the cloud does not know") << "nobody@example.com" << QByteArray() << "Text of 5000066.";
        QTest::newRow("a refusal without its code")
            << kEmail << QByteArray(R"({"error":"invalid_grant","error_description":"invalid_username_or_password"})")
            << "Text of 5000066.";
    }

    void failureMessages()
    {
        QFETCH(QString, email);
        QFETCH(QByteArray, refusal);
        QFETCH(QString, message);
        Clock::useManualTime();
        TuaMessage << StructTuaMessage{};
        TuaMessage.last().messageCode = QStringLiteral("5000065");
        // XXXX is replaced by the count: with 2 left the sheet reads "You have 2 attempts left."
        TuaMessage.last().messagerDescriptionUserFriendly = QStringLiteral("You have XXXX attempts left.");
        for (const char* code : {"5000061", "5000066", "5000067"}) {
            TuaMessage << StructTuaMessage{};
            TuaMessage.last().messageCode = QString::fromLatin1(code);
            // Each code gets its own text, so a row can tell which code was chosen.
            TuaMessage.last().messagerDescriptionUserFriendly = QStringLiteral("Text of %1.").arg(QLatin1String(code));
        }
        // This body replaces the simulator's answer for every address.
        if (!refusal.isEmpty())
            m_sim->sim().setControl("POST", "/connect/token", {.status = 400, .body = refusal});
        TessalineLoginViewController login;
        acceptEula(login);
        signIn(login, email, QStringLiteral("wrong"));
        // The token request goes out only after the pause.
        Clock::advance(kPauseBeforeTokenRequest);
        QVERIFY(settle());
        // One sheet only, and the form stays on its sign-in page.
        QCOMPARE(sheetMessages(&login), QStringList{message});
        QCOMPARE(current(login), login.viewSignIn.data());
        QVERIFY(!g_accessToken);
    }

    void transportFailureAfterARefusalShowsItsOwnMessage()
    {
        Clock::useManualTime();
        TessalineLoginViewController login;
        acceptEula(login);
        // The first sign-in is refused as locked out, which sets LoginAttemptError.
        signIn(login, QStringLiteral("locked@example.com"), QStringLiteral("wrong"));
        Clock::advance(kPauseBeforeTokenRequest);
        QTRY_VERIFY_WITH_TIMEOUT(!sheetMessages(&login).isEmpty(), 10000);
        // The refusal's sheets are deleted, so only the second attempt's message is read.
        qDeleteAll(login.findChildren<TessalineCustomAlertView*>());
        // The token service is moved to loopback port 1, so the second attempt ends in transport,
        // not with a refusal.
        hostAuthenticationUrl = QStringLiteral("http://127.0.0.1:1");
        signIn(login, QStringLiteral("locked@example.com"), QStringLiteral("wrong"));
        // The new press has already cleared the earlier refusal, so it cannot shape the transport
        // failure's message.
        QVERIFY(!LoginAttemptError.has_value());
        Clock::advance(kPauseBeforeTokenRequest);
        QVERIFY(settle());
        // The catalogue here has no words for 5000012: the application's own are shown, never
        // the fallback's "not configured", which would not say what happened.
        QCOMPARE(sheetMessages(&login), QStringList{userText(QStringLiteral("5000012"))});
        QVERIFY(!sheetMessages(&login).first().contains(u"not configured"_qs));
    }

    // A double-click on Sign In, or Enter pressed twice, is one sign-in: one token request and
    // one answer. A refusal gives the form back for the next sign-in; one that got its token
    // is still on its way (the version gate), so a press then sends nothing either.
    void oneSignInAtATime_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("double-click") << false;
        QTest::newRow("Enter twice") << true;
    }

    void oneSignInAtATime()
    {
        QFETCH(bool, byKeyboard);
        Clock::useManualTime();
        // Only the first token request is refused (.times = 1); the next one gets the simulator's
        // grant.
        m_sim->sim().setControl(
            "POST", "/connect/token",
            {.status = 400,
             .body = R"({"error":"invalid_grant","error_description":"invalid_username_or_password","error_code":0})",
             .times = 1});
        // After the token the configuration call never answers, so the second sign-in stays on its
        // way.
        m_sim->sim().setControl("POST", "/api/Pel/GetFromPelAppConfig", {.silent = true});
        TessalineLoginViewController login;
        QVERIFY(showActive(login));
        acceptEula(login);
        QTRY_COMPARE(current(login), login.viewSignIn.data());
        // The spy counts clicked signals, so a second press on a disabled button adds nothing.
        QSignalSpy presses(login.btSignIn, &QPushButton::clicked);
        const auto pressTwice = [&] {
            login.tfEmailNew->setText(kEmail);
            login.tfPasswordSecure->setText(kPassword);
            if (byKeyboard) {
                login.tfPasswordSecure->setFocus();
                QTest::keyClick(login.tfPasswordSecure, Qt::Key_Return);
                QTest::keyClick(login.tfPasswordSecure, Qt::Key_Return);
            } else {
                QTest::mouseClick(login.btSignIn, Qt::LeftButton);
                QTest::mouseClick(login.btSignIn, Qt::LeftButton);
            }
            // The pause passes once per round, after both presses.
            Clock::advance(kPauseBeforeTokenRequest);
        };

        pressTwice();
        // The first press took the button out of reach of the second.
        QCOMPARE(presses.size(), 1);
        QVERIFY(!login.btSignIn->isEnabled());
        // One sheet for the two presses of the first round.
        QTRY_COMPARE_WITH_TIMEOUT(sheetMessages(&login).size(), 1, 10000);
        QTest::qWait(100);
        QCOMPARE(m_sim->sim().requestCount("/connect/token"), 1);
        // The catalogue is empty here, so the refusal shows the fallback text for 5000066.
        QCOMPARE(sheetMessages(&login), QStringList{fallbackText(QStringLiteral("5000066"))});
        // The sheet is deleted, so the second round starts with none.
        qDeleteAll(login.findChildren<TessalineCustomAlertView*>());

        // The second round is granted, since the refusal was used up in the first.
        pressTwice();
        QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
        QTRY_COMPARE(m_sim->sim().requestCount("/api/Pel/GetFromPelAppConfig"), 1);
        // A further press while the sign-in waits on the silent call: it must send nothing.
        login.tfPasswordSecure->setText(kPassword);
        login.btSignIn->click();
        Clock::advance(kPauseBeforeTokenRequest);
        QTest::qWait(100);
        // Two token requests in all: one per round, none for the extra press.
        QCOMPARE(m_sim->sim().requestCount("/connect/token"), 2);
        QCOMPARE(sheetMessages(&login), QStringList());
        QCOMPARE(current(login), login.viewSignIn.data());
    }

    // The gate: the form opens once the licence decision is made, and not before; no token
    // request goes out until the current version is accepted.
    void eulaGate_data()
    {
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<OptString>("cloudVersion");
        QTest::addColumn<bool>("lookupAnswered");
        QTest::addColumn<bool>("open");    // the form opens at once
        // "nil" is what Accept stores when the cloud names no version.
        QTest::addColumn<QString>("stored");  // what Accept stores; empty: nothing to accept
        QTest::newRow("first start") << QString() << OptString(QStringLiteral("7")) << true << false << "7";
        QTest::newRow("same version accepted") << "7" << OptString(QStringLiteral("7")) << true << true << "7";
        QTest::newRow("new version") << "6" << OptString(QStringLiteral("7")) << true << false << "7";
        QTest::newRow("the cloud names no version") << "7" << OptString() << true << false << "nil";
        // The lookup failed: Retry is offered instead of Accept, and nothing is stored.
        QTest::newRow("lookup failed") << "7" << OptString(QStringLiteral("7")) << false << false << QString();
    }

    void eulaGate()
    {
        QFETCH(QString, accepted);
        QFETCH(OptString, cloudVersion);
        QFETCH(bool, lookupAnswered);
        QFETCH(bool, open);
        QFETCH(QString, stored);
        Clock::useManualTime();
        // The simulator serves files at its own address, so the licence path at 1132 is fetched
        // from it.
        m_sim->sim().serveFilesAtOwnAddress(true);
        TessalineLoginViewController login;
        login.setAppUserDefault(QStringLiteral("builddate"), login.getBuildDate());
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), accepted);
        eulaPathFromCloud = m_sim->sim().baseUrl() + QStringLiteral("/legal/eula-v7.html");
        eulaVersionFromcloud = cloudVersion;
        // The log is read before the decision so only the lines it added are checked.
        const QByteArray logBefore = logText();
        if (lookupAnswered)
            login.checkEula();
        else
            login.eulaLookupFailed();
        // Support reads in the log which case the decision took and the version accepted before.
        const QByteArray logged = logText().mid(logBefore.size());
        QCOMPARE(logged.contains(": existing install or very first time install\n"), lookupAnswered);
        QCOMPARE(logged.contains(": currently accepted version " + accepted.toUtf8() + "\n"), lookupAnswered);
        QTRY_COMPARE(current(login), open ? login.viewSignIn.data() : login.viewEula.data());
        QCOMPARE(login.btSignIn->isEnabled(), open);
        // The press comes in every row, including those where the form is not open, to show a
        // gated press sends nothing.
        signIn(login, kEmail, kPassword);
        Clock::advance(kPauseBeforeTokenRequest);
        if (open) {
            QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
            return;
        }
        QVERIFY(settle());
        QVERIFY(!g_accessToken);
        QCOMPARE(m_sim->sim().requestCount("/connect/token"), 0);
        // Retry shows only when there is nothing to accept, Accept only when there is.
        QCOMPARE(login.btRetry_ViewEula->isVisibleTo(&login), stored.isEmpty());
        QCOMPARE(login.btAccept_ViewEula->isVisibleTo(&login), !stored.isEmpty());
        // clicked even when hidden; in the failed-lookup row it must change nothing.
        login.btAccept_ViewEula->click();
        if (stored.isEmpty()) {
            QCOMPARE(login.getAppUserDefault(QStringLiteral("EulaAcceptedVersion")), accepted);
            QVERIFY(!login.signInOpen());
            return;
        }
        QCOMPARE(login.getAppUserDefault(QStringLiteral("EulaAcceptedVersion")), stored);
        QTRY_COMPARE(current(login), login.viewSignIn.data());
        QVERIFY(login.btSignIn->isEnabled() && login.lbSignInWait->isHidden());
        // The password is set again before the second press; the address from the first signIn is
        // left as it was.
        login.tfPasswordSecure->setText(kPassword);
        login.btSignIn->click();
        Clock::advance(kPauseBeforeTokenRequest);
        QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
    }

    // The form shows while the start-up still asks for the licence's version. A press then,
    // by mouse or Enter, does nothing and is not kept: the form says what it waits for, and
    // once the decision is made nothing goes out by itself, nor after the user moved on to
    // "Forgot password".
    void aPressBeforeTheLicenceDecisionIsNotKept_data()
    {
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<bool>("toForgotPassword");
        QTest::newRow("accepted before") << "7" << false;
        QTest::newRow("newer version") << "6" << false;
        QTest::newRow("moved on to forgot password") << "7" << true;
    }

    void aPressBeforeTheLicenceDecisionIsNotKept()
    {
        QFETCH(QString, accepted);
        QFETCH(bool, toForgotPassword);
        Clock::useManualTime();
        m_sim->sim().serveFilesAtOwnAddress(true);
        TessalineLoginViewController login;
        login.setAppUserDefault(QStringLiteral("builddate"), login.getBuildDate());
        login.setAppUserDefault(QStringLiteral("EulaAcceptedVersion"), accepted);
        // The lookup starts and the form shows while it is under way, disabled and with its
        // waiting line.
        login.callApiGetEulaPathAndVersion(QStringLiteral("sim"));
        QVERIFY(!login.btSignIn->isEnabled());
        QVERIFY(login.lbSignInWait->isVisibleTo(&login));
        QCOMPARE(login.lbSignInWait->text(), QStringLiteral("Getting ready. You can sign in in a moment."));
        signIn(login, kEmail, kPassword);
        // Enter in the password field is tried as well as the mouse press.
        QTest::keyClick(login.tfPasswordSecure, Qt::Key_Return);
        if (toForgotPassword)
            login.btForgotPassword_ViewSignIn->click();

        // Settling on both sides of the pause: a kept press would send its token request only
        // after the pause.
        QVERIFY(settle());
        Clock::advance(kPauseBeforeTokenRequest);
        QVERIFY(settle());
        QCOMPARE(m_sim->sim().requestCount("/connect/token"), 0);
        QCOMPARE(sheetMessages(&login), QStringList());
        // The page depends on the row: Forgot password if the user went there, the form if version
        // 7 was already accepted, else the licence page.
        QWidget* expected = toForgotPassword ? login.viewForgotPassword.data()
                            : accepted == u"7" ? login.viewSignIn.data()
                                               : login.viewEula.data();
        QCOMPARE(current(login), expected);
        QCOMPARE(login.signInOpen(), accepted == u"7");
    }

    // The licence screen shows the document itself, read over https or from this machine and
    // bounded in size; where it cannot, it says so and names the address to read it at.
    void licenceDocument_data()
    {
        QTest::addColumn<QString>("path");  // a path of the simulator, or a whole address
        QTest::addColumn<Control>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("linkShown");
        // A default control lets the simulator serve its own file at the path.
        const Control plain;
        QTest::newRow("served by the cloud") << "/legal/eula-v7.html" << plain << "3. During an update" << false;
        QTest::newRow("not found") << "/legal/eula-v8.html" << plain << "The license agreement could not be loaded."
                                   << true;
        // A 3 MiB body is over the bound and counts as not loaded.
        QTest::newRow("larger than a licence")
            << "/legal/eula-v7.html" << Control{.body = QByteArray(3 * 1024 * 1024, 'x')}
            << "The license agreement could not be loaded." << true;
        QTest::newRow("no text") << "/legal/eula-v7.html"
                                 << Control{.body = "%PDF-1.4", .contentType = "application/pdf"}
                                 << "The license agreement cannot be shown here." << true;
        // A whole address on plain http off this machine is never fetched, so its request count is
        // 0.
        QTest::newRow("plain http off this machine")
            << "http://www.tessaline.example/legal/eula-v7.html" << plain
            << "The license agreement is not offered over a secure connection" << true;
        // The byte \xe4 is read by the charset the reply names and shows as ä.
        QTest::newRow("charset named by the reply")
            << "/legal/eula-v7.html"
            << Control{.body = "<p>Gew\xe4hrleistung</p>", .contentType = "text/html; charset=iso-8859-1"}
            << QString::fromUtf8("Gewährleistung") << false;
    }

    void licenceDocument()
    {
        QFETCH(QString, path);
        QFETCH(Control, answer);
        QFETCH(QString, shown);
        QFETCH(bool, linkShown);
        // For a whole address the control is set on a path that is never asked for.
        m_sim->sim().setControl("GET", path.toUtf8(), answer);
        const QString address = path.startsWith(u'/') ? m_sim->sim().baseUrl() + path : path;
        TessalineLoginViewController login;
        eulaPathFromCloud = address;
        eulaVersionFromcloud = QStringLiteral("7");
        // The viewer is filled straight from eulaPathFromCloud, without the version lookup.
        login.initEulaWebViewAndDisplay();
        QVERIFY(settle());
        QTRY_COMPARE(current(login), login.viewEula.data());
        const QString text = login.eulaWebView->toPlainText();
        QVERIFY2(text.contains(shown), qPrintable(text));
        // The address is written out exactly in the rows where the document could not be shown.
        QCOMPARE(text.contains(address), linkShown);
        // Accept stays enabled and visible even when the document could not be shown.
        QVERIFY(login.btAccept_ViewEula->isEnabled() && login.btAccept_ViewEula->isVisibleTo(&login));
        // Only simulator paths are fetched, once each.
        QCOMPARE(m_sim->sim().requestCount(path.toUtf8()), path.startsWith(u'/') ? 1 : 0);
    }

    // Nothing the document names is loaded into the viewer, not even a file of this machine.
    void licenceViewerLoadsNothingTheDocumentNames()
    {
        TessalineLoginViewController login;
        const QString picture = m_env->root() + QStringLiteral("/pixel.png");
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::red);
        QVERIFY(pixel.save(picture));
        const QString style = m_env->root() + QStringLiteral("/style.css");
        TestEnvironment::writeAll(style, "p { color: red; }");
        // Both a local picture and a style sheet load as a null QVariant: the viewer refuses every
        // resource the document names.
        QVERIFY(login.eulaWebView->loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isNull());
        QVERIFY(login.eulaWebView->loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(style)).isNull());
    }

    void eulaLinksOpenOnlyOnTheWeb()
    {
        TessalineLoginViewController login;
        QList<QUrl> opened;
        // urlOpener is replaced so opened links are recorded instead of handed to the desktop.
        login.urlOpener = [&opened](const QUrl& url) { opened << url; };
        for (const char* link : {"https://example.com/a", "http://example.com/b", "file:///etc/passwd",
                                 "javascript:alert(1)", "mailto:someone@example.com"})
            emit login.eulaWebView->anchorClicked(QUrl(QString::fromLatin1(link)));
        // Only the https and http links pass, in the order clicked; file, javascript and mailto
        // are dropped.
        QCOMPARE(opened, (QList<QUrl>{QUrl("https://example.com/a"), QUrl("http://example.com/b")}));
    }

    // The wait for the programmer tool's versions is bounded on the app clock.
    void configurationWaitIsBounded()
    {
        Clock::useManualTime();
        // Both versions cleared: the wait finds nothing and can only end by its bound.
        g_MacStmVersionFromCloud.clear();
        g_MacValidStmVersionsFromCloud.clear();
        TessalineLoginViewController login;
        // No programmer tool in the test's home: the check asks to install it.
        int checks = 0;
        PrerequisiteDialogs dialogs;
        // The question is counted but never answered, so the check stays on its install question.
        dialogs.askOkCancel = [&checks](const QString&, const QString&, std::function<void(bool)>) { ++checks; };
        dialogs.failure = [](const QString&, const QString&, bool, std::function<void(bool)>) {};
        dialogs.quit = [] {};
        login.prerequisiteDialogs = dialogs;
        login.waitForConfiguration();
        // At 29 seconds the form is still up.
        Clock::advance(std::chrono::seconds(29));
        QCoreApplication::processEvents();
        QCOMPARE(current(login), login.viewSignIn.data());
        // The 30th second ends the wait: the bound is 30 seconds of app time, and the update error
        // page shows.
        Clock::advance(std::chrono::seconds(1));
        QTRY_COMPARE(current(login), login.viewUpdateError.data());
        // The prerequisites check did not run after the time-out.
        QCOMPARE(checks, 0);

        // Retry, and the values arrive: the prerequisites check runs once.
        g_MacStmVersionFromCloud = QStringLiteral("1.0");
        g_MacValidStmVersionsFromCloud = QStringLiteral("1.0");
        login.btRetry_ViewUpdateError->click();
        // One second after Retry, with both values present, the check runs and asks to install the
        // tool.
        Clock::advance(std::chrono::seconds(1));
        QTRY_COMPARE(checks, 1);
        QTRY_COMPARE(current(login), login.viewStmDownload.data());
        // 40 more seconds past the old 30-second bound bring no second check: the earlier wait
        // does not fire again.
        Clock::advance(std::chrono::seconds(40));
        QCoreApplication::processEvents();
        QCOMPARE(checks, 1);
    }

    // The window from the keyboard: Tab through the form in reading order, Enter presses the
    // button that has the focus, else the screen's default button.
    void keyboard()
    {
        Clock::useManualTime();
        TessalineLoginViewController login;
        QVERIFY(showActive(login));
        acceptEula(login);
        QTRY_COMPARE(current(login), login.viewSignIn.data());

        login.tfEmailNew->setFocus();
        QStringList order;
        // Seven stops visit the six controls and wrap back to the first.
        for (int i = 0; i < 7; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, (QStringList{"tfEmailNew", "tfPasswordSecure", "buttonPasswordVisibility", "btSignIn",
                                     "btForgotPassword_ViewSignIn", "btForgotUserName_ViewSignIn", "tfEmailNew"}));

        login.btForgotUserName_ViewSignIn->setFocus();
        // Return on a focused link button presses that button.
        QTest::keyClick(login.btForgotUserName_ViewSignIn, Qt::Key_Return);
        QTRY_COMPARE(current(login), login.viewForgotUsername.data());
        // Enter on the page presses its default button, the OK that leads back to the form.
        QTest::keyClick(login.viewForgotUsername, Qt::Key_Enter);  // its OK
        QTRY_COMPARE(current(login), login.viewSignIn.data());

        login.tfEmailNew->setText(kEmail);
        login.tfPasswordSecure->setText(kPassword);
        login.tfPasswordSecure->setFocus();
        // Return in the password field presses the default Sign In.
        QTest::keyClick(login.tfPasswordSecure, Qt::Key_Return);
        Clock::advance(kPauseBeforeTokenRequest);
        QTRY_COMPARE_WITH_TIMEOUT(g_accessToken, OptString(kToken), 10000);
        // A single token request for the keyboard's sign-in.
        QCOMPARE(m_sim->sim().requestCount("/connect/token"), 1);
    }

    // Every control a screen offers has a name for a screen reader and looks different while
    // it has the focus.
    void controlsAreNamedAndShowTheirFocus_data()
    {
        QTest::addColumn<QString>("screen");
        for (const char* screen : {"viewSignIn", "viewEula", "viewForgotPassword", "viewForgotUsername", "viewUpdateError"})
            QTest::newRow(screen) << QString::fromLatin1(screen);
        // The same page again with the password shown, so the clear field and the toggle's other
        // state are checked too.
        QTest::newRow("password shown") << QStringLiteral("viewSignIn");
    }

    void controlsAreNamedAndShowTheirFocus()
    {
        QFETCH(QString, screen);
        TessalineLoginViewController login;
        QVERIFY(showActive(login));
        acceptEula(login);
        if (QByteArray(QTest::currentDataTag()) == "password shown")
            login.buttonPasswordVisibility->click();
        auto* page = login.viewMain->findChild<QWidget*>(screen, Qt::FindDirectChildrenOnly);
        QVERIFY(page);
        login.viewMain->setCurrentWidget(page);
        QCoreApplication::processEvents();
        QList<QWidget*> controls;
        // Only controls that are visible, enabled and take Tab focus are checked.
        for (QWidget* widget : page->findChildren<QWidget*>())
            if (widget->isVisibleTo(page) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
                controls << widget;
        QVERIFY(!controls.isEmpty());
        for (QWidget* control : std::as_const(controls)) {
            const QString name = QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(control->objectName()));
            // The focus is moved to the window, so the unfocused look can be grabbed.
            login.setFocus();  // the focus elsewhere
            QTRY_VERIFY(!control->hasFocus());
            const QImage unfocused = control->grab().toImage();
            control->setFocus();
            QTRY_VERIFY(control->hasFocus());
            // The focused grab differs from the unfocused one, so focus is visible.
            QVERIFY2(control->grab().toImage() != unfocused, qPrintable(control->objectName()));
        }
    }

    // With TU_SCREENSHOT_DIR set, the sign-in form and the licence screen as PNGs.
    void screenshots()
    {
        const QString folder = qEnvironmentVariable("TU_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("TU_SCREENSHOT_DIR is not set");
        TessalineLoginViewController login;
        login.resize(1000, 700);
        login.tfEmailNew->setText(kEmail);
        login.tfPasswordSecure->setText(QStringLiteral("secret"));
        // The form before any licence decision: its waiting state.
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-signin-waiting.png")));
        // A failed lookup shows the licence page without a document.
        login.eulaLookupFailed();
        QTRY_COMPARE(current(login), login.viewEula.data());
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-eula-unavailable.png")));

        eulaPathFromCloud = m_sim->sim().baseUrl() + QStringLiteral("/legal/eula-v7.html");
        eulaVersionFromcloud = QStringLiteral("7");
        login.initEulaWebViewAndDisplay();
        QVERIFY(settle());
        QTRY_COMPARE(current(login), login.viewEula.data());
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-eula.png")));
        // A plain-http address off this machine: the page names the address instead of the
        // document.
        eulaPathFromCloud = QStringLiteral("http://www.tessaline.example/legal/eula-v7.html");
        login.initEulaWebViewAndDisplay();
        QVERIFY(settle());
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-eula-link.png")));

        // The sheets over the sign-in form: a refusal, and the version gate.
        const auto withSheet = [&login](const QString& file) {
            QPixmap picture = login.grab();
            const QList<TessalineCustomAlertView*> sheets = login.findChildren<TessalineCustomAlertView*>();
            if (sheets.isEmpty())
                return false;
            TessalineCustomAlertView* sheet = sheets.last();
            sheet->adjustSize();
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
            painter.drawPixmap((picture.width() - sheet->width()) / 2, 120, sheet->grab());
            painter.end();
            qDeleteAll(sheets);
            return picture.save(file);
        };
        // The message catalogue is fetched so the sheets show its texts; its arrival is taken as
        // 5000019 becoming available.
        login.CallApiGetTuaMessageFromCloud();
        QTRY_VERIFY_WITH_TIMEOUT(TessalineAlerts::catalogueMessage(QStringLiteral("5000019")).has_value(), 10000);
        acceptEula(login);
        QTRY_COMPARE(current(login), login.viewSignIn.data());
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-signin.png")));
        // The keyboard's focus on the sign-in button and on a link.
        QVERIFY(showActive(login, {1000, 700}));
        login.btSignIn->setFocus();
        QTRY_VERIFY(login.btSignIn->hasFocus());
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-signin-focus-button.png")));
        login.btForgotPassword_ViewSignIn->setFocus();
        QTRY_VERIFY(login.btForgotPassword_ViewSignIn->hasFocus());
        QVERIFY(login.grab().save(folder + QStringLiteral("/login-signin-focus-link.png")));
        // The locked address gives a refusal sheet for the failure picture.
        signIn(login, QStringLiteral("locked@example.com"), QStringLiteral("wrong"));
        QTRY_VERIFY_WITH_TIMEOUT(sheetMessages(&login).size() == 1, 10000);
        QVERIFY(withSheet(folder + QStringLiteral("/login-failure.png")));
        // With 1.1.0 named by the cloud, checkAppVersion puts up the version gate's sheet.
        currentAppVersionFromCloud = QStringLiteral("1.1.0");
        login.checkAppVersion();
        QTRY_VERIFY(!sheetMessages(&login).isEmpty());
        QVERIFY(withSheet(folder + QStringLiteral("/login-version-gate.png")));
    }
};

QTEST_MAIN(TestLoginSignIn)
#include "tst_login_signin.moc"

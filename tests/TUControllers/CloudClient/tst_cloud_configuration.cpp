/*
 * Drives the login view controller's configuration requests against the cloud simulator and checks
 * what they leave behind: globals, sheets shown over the window, log lines, settings-file values
 * and the login page on show. Each test builds a CloudSimFixture and points the host settings at
 * it with pointAt. It then scripts the reply for one path with setControl, calls one controller
 * method, and waits with settle before comparing. Globals carry over from test to test, so init
 * resets the sign-in flag and the message list, and each test seeds the other globals it later
 * compares.
 */
#include "CloudClientFixture.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/Prerequisites/PublicConfigurationValue.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/AppUserDefaultFile.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace CloudClientFixture;
using cloudsim::Control;
using cloudsim::Response;

// The configuration the app asks the cloud for: the application version and its gate, the
// public values of the prerequisite checks, the forgot-password link and the EULA with its
// gate, and the password-reset e-mail.

namespace {

// POSTed for the named items of the app configuration; the application-version tests script its
// reply.
const QByteArray kNamedPath = "/api/Pel/GetFromPelAppConfig";
// GET path of the public values; publicValues scripts every reply to it with one Control.
const QByteArray kPublicPath = "/api/public/GetTUAAppConfig";

// The version the build itself carries, so the rows that expect a match work whatever number the
// bundle has.
QString bundleVersion()
{
    // CFBundleShortVersionString is read from the main bundle's info, as a string.
    return Bundle::main().object(QStringLiteral("CFBundleShortVersionString")).toString();
}

// The nine values of the public configuration, by name, "-" for none.
QMap<QString, QString> publicSettings()
{
    // An unset optional reads as "-", which keeps it apart from a stored empty string: after the
    // "empty value" row a plain variable shows "", while an untouched optional shows "-".
    const auto text = [](const OptString& value) { return value.value_or(QStringLiteral("-")); };
    // The two version settings are plain strings and go in as they are; publicValues seeds both
    // with "earlier".
    return {{QStringLiteral("MacStmVersion"), g_MacStmVersionFromCloud},
            {QStringLiteral("MacValidStmVersions"), g_MacValidStmVersionsFromCloud},
            {QStringLiteral("stmDownloadMd5"), text(g_stmDownloadMd5)},
            {QStringLiteral("stmDownloadUrl"), text(g_stmDownloadUrl)},
            {QStringLiteral("newVersionDownloadMd5"), text(g_newVersionDownloadMd5)},
            {QStringLiteral("newVersionDownloadUrl"), text(g_newVersionDownloadUrl)},
            {QStringLiteral("javaVolumePath"), text(g_javaVolumePath)},
            {QStringLiteral("javaDownloadMd5"), text(g_javaDownloadMd5)},
            {QStringLiteral("javaDownloadUrl"), text(g_javaDownloadUrl)}};
}

// A login window whose EULA and sign-in views are two pages of one stack.
struct Views
{
    // The controller's two view pointers are replaced by pages of this stack, so the page it
    // switches to can be read back from the stack.
    Views()
    {
        // Added first, so it is the current page until the controller switches; shown() then
        // returns an empty string.
        stack.addWidget(new QWidget(&stack));  // the start-up page
        login.viewEula = new QWidget(&stack);
        login.viewSignIn = new QWidget(&stack);
        stack.addWidget(login.viewEula);
        stack.addWidget(login.viewSignIn);
    }
    // "EULA unavailable": the EULA screen without an Accept button that works.
    QString shown() const
    {
        // The Accept button is dereferenced here, so it must exist whenever the EULA page is
        // current.
        if (stack.currentWidget() == login.viewEula)
            return login.btAccept_ViewEula->isEnabled() ? QStringLiteral("EULA") : QStringLiteral("EULA unavailable");
        return stack.currentWidget() == login.viewSignIn ? QStringLiteral("sign-in") : QString();
    }
    TessalineLoginViewController login;
    QStackedWidget stack;
};

} // namespace

// Lets Control be a QTest column type and be read back with QFETCH.
Q_DECLARE_METATYPE(cloudsim::Control)

class TestCloudConfiguration : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    // Runs before each test function and each data row: tests append to TuaMessage and the version
    // gate may set g_authenticated, so both start from the same state every time.
    void init()
    {
        g_authenticated = false;
        TuaMessage = {tuaMessageFallbackEntry(QString(), QString())};
    }

    void applicationVersion_data()
    {
        // The body the simulator returns, once, for kNamedPath.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<OptString>("version");  // what the cloud's version becomes
        QTest::addColumn<bool>("signsIn");
        // As bytes, so it can go straight into the JSON text built below.
        const QByteArray current = bundleVersion().toUtf8();
        // The value the test seeds into currentAppVersionFromCloud; a row expecting it shows the
        // reply left the version untouched.
        const OptString earlier = QStringLiteral("0.9.0");
        // (Plain string literals: moc misreads some raw ones.)
        const auto item = [](const QByteArray& name, const QByteArray& value) {
            // Built by concatenation with no escaping, so the names and values must hold no quote
            // or backslash; item("PelAppVersion", "7.0.0") gives
            // {"Name":"PelAppVersion","Value":"7.0.0"}.
            return "{\"Name\":\"" + name + "\",\"Value\":\"" + value + "\"}";
        };
        QTest::newRow("this version") << "[" + item("PelAppVersion", current) + "]" << OptString(bundleVersion()) << true;
        // The name is matched by containment, so "MacPelAppVersion" still sets the version; 7.0.0
        // differs from the build, so the gate stops the sign-in.
        QTest::newRow("a name containing the key")
            << "[" + item("MacPelAppVersion", "7.0.0") + "]" << OptString(QStringLiteral("7.0.0")) << false;
        // With two matches the later one wins, here the build's own version, so the sign-in goes
        // on.
        QTest::newRow("the later of two") << "[" + item("PelAppVersion", "7.0.0") + "," + item("PelAppVersion", current) + "]"
                                          << OptString(bundleVersion()) << true;
        // Matching is case-sensitive: the lowercase name is ignored and the seeded 0.9.0 stays.
        QTest::newRow("the key in other case") << "[" + item("pelappversion", "7.0.0") + "]" << earlier << false;
        // A match without a Value leaves the earlier version in place.
        QTest::newRow("a match without a value") << QByteArray("[{\"Name\":\"PelAppVersion\"}]") << earlier << false;
        QTest::newRow("an empty list") << QByteArray("[]") << earlier << false;
    }

    // The gate runs after every list: the same version goes on to the user's record, another
    // one shows 5000019 with that version.
    void applicationVersion()
    {
        QFETCH(QByteArray, reply);
        QFETCH(OptString, version);
        QFETCH(bool, signsIn);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // The message whose XXXX the gate replaces with the cloud's version, e.g. "Version 7.0.0
        // is available." for the second row.
        TuaMessage << StructTuaMessage{QStringLiteral("5000019"), QStringLiteral("en-us"), QStringLiteral("DEV new version"),
                                       QStringLiteral("Version XXXX is available."), 1, false};
        currentAppVersionFromCloud = QStringLiteral("0.9.0");
        // times = 1 limits the scripted reply to a single request.
        sim->setControl("POST", kNamedPath, Control{.body = reply, .times = 1});
        TessalineLoginViewController login;

        login.callApiGetPelAppVersion();
        QVERIFY(settle());
        QCOMPARE(currentAppVersionFromCloud, version);
        QCOMPARE(g_authenticated, signsIn);
        // A sign-in that goes on fetches the user's firmware record exactly once.
        QCOMPARE(sim->requestCount("/api/OTW/GetUserFirmwareInformation"), signsIn ? 1 : 0);
        // The expected sheet is built with %1 from the row's version, the same text the XXXX
        // substitution should give.
        QCOMPARE(sheetMessages(&login),
                 signsIn ? QStringList() : QStringList{QStringLiteral("Version %1 is available.").arg(*version)});
    }

    // An empty version names none, as a missing one: what a sign-out leaves, or the cloud's
    // own empty value. No update to version "" is offered, and the sign-in stops there.
    void emptyVersionOffersNoUpdate_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("left by a sign-out, the list names none") << QByteArray("[]");
        QTest::newRow("the cloud's value empty") << QByteArray("[{\"Name\":\"PelAppVersion\",\"Value\":\"\"}]");
    }
    void emptyVersionOffersNoUpdate()
    {
        QFETCH(QByteArray, reply);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        TuaMessage << StructTuaMessage{QStringLiteral("5000019"), QStringLiteral("en-us"), QStringLiteral("DEV new version"),
                                       QStringLiteral("Version XXXX is available."), 1, false};
        // An empty but present string, not a reset optional.
        currentAppVersionFromCloud = QString();  // as the sign-out's reset leaves it
        sim->setControl("POST", kNamedPath, Control{.body = reply, .times = 1});
        TessalineLoginViewController login;

        login.callApiGetPelAppVersion();
        QVERIFY(settle());
        // The version stays an empty string rather than becoming unset.
        QCOMPARE(currentAppVersionFromCloud, OptString(QString()));
        // No sheet even though message 5000019 is loaded.
        QCOMPARE(sheetMessages(&login), QStringList());
        QVERIFY(!g_authenticated);
        QCOMPARE(sim->requestCount("/api/OTW/GetUserFirmwareInformation"), 0);
    }

    void publicValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<Control>("answer");
        // Both the login controller and PublicConfigurationValue must read this same value.
        QTest::addColumn<OptString>("read");    // the value, as both readers read it; none: refused
        QTest::addColumn<QString>("variable");  // empty: nothing stored
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("posted");
        // Used by the rows that announce and by every refused row, so posted false then proves
        // nothing was announced.
        const QString done = QStringLiteral("pelAppConfigPublicApiStmMd5Done");
        const auto read = [](const char* text) { return OptString(QString::fromUtf8(text)); };
        // A refused row expects no value, no stored variable and no post.
        const auto refused = [&](const char* name, const QByteArray& key, const Control& answer) {
            QTest::newRow(name) << QString::fromLatin1(key) << done << answer << OptString() << QString() << QString() << false;
        };
        // A default Control lets the simulator answer from its own data, which the expected values
        // here follow.
        QTest::newRow("version, nothing announced") << "MacStmVersion" << QString() << Control{} << read("2.14.0")
                                                    << "MacStmVersion" << "2.14.0" << false;
        QTest::newRow("digest, announced") << "StmCubeInstallAnywhereMd5" << done << Control{}
                                           << read("0f343b0931126a20f133d67c2b018a3b") << "stmDownloadMd5"
                                           << "0f343b0931126a20f133d67c2b018a3b" << true;
        // For the Java volume path "[space]" becomes a space in the stored variable, while both
        // readers still return the raw text.
        QTest::newRow("Java volume path") << "IntelJavaVolumePath" << QString() << Control{}
                                          << read("/mnt/Java[space]8[space]Update") << "javaVolumePath"
                                          << "/mnt/Java 8 Update" << false;
        // The replacement is limited to the Java path; a download address keeps "[space]".
        QTest::newRow("[space] elsewhere stays")
            << "MacNewVersionDownloadUrl" << QString() << Control{.body = "\"https://x.example/a[space]b\""}
            << read("https://x.example/a[space]b") << "newVersionDownloadUrl" << "https://x.example/a[space]b" << false;
        QTest::newRow("escapes resolved") << "MacNewVersionDownloadUrl" << QString()
                                          << Control{.body = "\"https:\\/\\/x.example\\/caf\\u00e9?q=\\\"v\\\"\""}
                                          << read("https://x.example/caf\xC3\xA9?q=\"v\"") << "newVersionDownloadUrl"
                                          << QString::fromUtf8("https://x.example/caf\xC3\xA9?q=\"v\"") << false;
        // An empty JSON string is still a value: it is stored as "" and announced.
        QTest::newRow("empty value") << "MacStmVersion" << done << Control{.body = "\"\""} << read("") << "MacStmVersion"
                                     << "" << true;
        // The value is read and announced, yet no setting changes, since the variable column is
        // empty.
        QTest::newRow("name in other case") << "StmCubeInstallAnywhereUrl" << done
                                            << Control{.status = 200, .body = "\"https://x.example/\""}
                                            << read("https://x.example/") << QString() << QString() << true;
        // Only a 2xx reply that is exactly one JSON string is a value.
        refused("HTML page with 200", "StmCubeInstallAnywhereMd5", Control{.body = cloudsim::htmlErrorPage(500)});
        refused("null", "MacStmVersion", Control{.body = "null"});
        refused("a number", "MacStmVersion", Control{.body = "2.14"});
        refused("a list of one text", "MacStmVersion", Control{.body = "[\"2.14.0\"]"});
        refused("two texts", "MacStmVersion", Control{.body = "\"2.14.0\"\"2.15.0\""});
        refused("cut off", "MacStmVersion", Control{.body = "\"2.14.0"});
        // A high surrogate with no low one after it is not a character.
        refused("lone surrogate", "MacStmVersion", Control{.body = "\"2.\\ud800\""});
        refused("escape JSON does not have", "MacStmVersion", Control{.body = "\"2.\\a\""});
        // Raw control characters are not allowed inside a JSON string.
        refused("raw control character", "MacStmVersion", Control{.body = "\"2.\x01\""});
        refused("not UTF-8", "MacStmVersion", Control{.body = "\"2.\xff\""});
        // A valid JSON string is refused because the status is 404.
        refused("404 page", "MacStmVersion", Control{.status = 404, .body = "\"Not Found\""});
        refused("500 page", "StmCubeInstallAnywhereMd5", Control{.status = 500, .body = cloudsim::htmlErrorPage(500)});
        // The connection closes with no reply at all.
        refused("connection lost", "MacStmVersion", Control{.drop = true});
    }

    // Only a 2xx reply that is one JSON string becomes a value and is announced: an error page
    // never becomes a version to require, a download address or a digest. The login window's
    // lookup and the installers' read the same body the same way.
    void publicValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, notification);
        QFETCH(Control, answer);
        QFETCH(OptString, read);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, posted);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // With the seven optionals reset, the expected map starts as "earlier", "earlier" and
        // seven "-", and only the row's variable differs from that.
        g_MacStmVersionFromCloud = g_MacValidStmVersionsFromCloud = QStringLiteral("earlier");
        for (OptString* optional : {&g_stmDownloadMd5, &g_stmDownloadUrl, &g_newVersionDownloadMd5, &g_newVersionDownloadUrl,
                                    &g_javaVolumePath, &g_javaDownloadMd5, &g_javaDownloadUrl})
            optional->reset();
        QMap<QString, QString> expected = publicSettings();
        // An empty variable keeps the whole baseline: nothing may be stored.
        if (!variable.isEmpty())
            expected[variable] = value;
        sim->setControl("GET", kPublicPath, answer);
        int posts = 0;
        QObject observer;
        // The observer is registered only when the row names a notification; posts is captured by
        // reference and counted for the rest of the test.
        if (!notification.isEmpty())
            NotificationCenter::defaultCenter().addObserver(&observer, notification, [&](const Notification&) { ++posts; });
        TessalineLoginViewController login;

        login.callPublicApiPelAppCong(key, notification);
        QVERIFY(settle());
        // Compares all nine settings, so a value stored under the wrong variable also fails.
        QCOMPARE(publicSettings(), expected);
        QCOMPARE(posts, posted ? 1 : 0);

        std::optional<PublicConfigurationValue::Result> fetched;
        // The second reader is given the same key; observer serves as the callback's context
        // object.
        PublicConfigurationValue::fetch(key, &observer, [&](const PublicConfigurationValue::Result& result) { fetched = result; });
        QVERIFY(settle());
        QVERIFY(fetched);
        QCOMPARE(fetched->value, read);
        // The result has an error message exactly when no value was read.
        QCOMPARE(fetched->error.isEmpty(), read.has_value());
    }

    void forgotPasswordLink_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<OptString>("link");
        // The last item decides whatever its name, so "Other" supplies the link here.
        QTest::newRow("the last item decides")
            << QByteArray("[{\"Name\":\"ForgotPasswordLink\",\"Value\":\"https://a.example\"},"
                          "{\"Name\":\"Other\",\"Value\":\"https://b.example\"}]")
            << OptString(QStringLiteral("https://b.example"));
        // An item without a value sets the link to an empty string rather than leaving the old
        // one.
        QTest::newRow("an item without a value") << QByteArray("[{\"Name\":\"ForgotPasswordLink\"}]") << OptString(QString());
        // An empty list leaves the seeded "earlier".
        QTest::newRow("an empty list") << QByteArray("[]") << OptString(QStringLiteral("earlier"));
    }

    void forgotPasswordLink()
    {
        QFETCH(QByteArray, reply);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        g_forgotPasswordLink = QStringLiteral("earlier");
        sim->setControl("GET", "/api/Public/GetForgotPasswordLink", Control{.body = reply});
        TessalineLoginViewController login;
        // "sim" is the same ENV value pointAt sets.
        login.callApiGetForgotPasswordLink(QStringLiteral("sim"));
        QVERIFY(settle());
        QTEST(g_forgotPasswordLink, "link");
    }

    // Offline, the forgot-password lookup is not sent; the EULA lookup is.
    void offlinePreload()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // Turned off after pointAt, which had set it on.
        g_internet = false;
        TessalineLoginViewController login;
        login.callApiGetForgotPasswordLink(QStringLiteral("sim"));
        login.callApiGetEulaPathAndVersion(QStringLiteral("sim"));
        QVERIFY(settle());
        QCOMPARE(sim->requestCount("/api/Public/GetForgotPasswordLink"), 0);
        QCOMPARE(sim->requestCount("/api/Pel/GetEULAFromPelAppConfig"), 1);
    }

    void eula_data()
    {
        QTest::addColumn<Control>("answer");
        // Written to the settings file before the lookup.
        QTest::addColumn<QString>("accepted");  // the settings file's EulaAcceptedVersion
        // True writes a build date other than this build's, which reads as a reinstall.
        QTest::addColumn<bool>("reinstalled");
        QTest::addColumn<OptString>("version");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("bookmark");
        // The cloud's version 7 equals the accepted one, so the sign-in page follows.
        QTest::newRow("this version accepted") << Control{} << "7" << false << OptString(QStringLiteral("7"))
                                               << "sign-in" << QByteArray("bookmark2");
        QTest::newRow("an older version accepted") << Control{} << "6" << false << OptString(QStringLiteral("7")) << "EULA"
                                                   << QByteArray("bookmark2");
        // A reinstall shows the EULA again even when version 7 was accepted, and the accepted
        // version is cleared.
        QTest::newRow("reinstalled") << Control{} << "7" << true << OptString(QStringLiteral("7")) << "EULA"
                                     << QByteArray("bookmark2");
        // The empty list leaves the seeded version 5, and 5 was accepted, so sign-in is shown.
        QTest::newRow("an empty list, gate with the earlier version")
            << Control{.body = "[]"} << "5" << false << OptString(QStringLiteral("5")) << "sign-in" << QByteArray("bookmark2");
        // A failed lookup keeps the sign-in closed: the EULA screen says so and offers Retry.
        QTest::newRow("error page, gate closed") << Control{.status = 500, .body = cloudsim::htmlErrorPage(500)} << "5" << false
                                                 << OptString(QStringLiteral("5")) << "EULA unavailable" << QByteArray("bookmark2");
        // A dropped connection logs under bookmark3 instead of bookmark2.
        QTest::newRow("connection lost, gate closed")
            << Control{.drop = true} << "5" << false << OptString(QStringLiteral("5")) << "EULA unavailable"
            << QByteArray("bookmark3");
    }

    void eula()
    {
        QFETCH(Control, answer);
        QFETCH(QString, accepted);
        QFETCH(bool, reinstalled);
        QFETCH(QByteArray, bookmark);
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        eulaPathFromCloud = QStringLiteral("earlier");
        eulaVersionFromcloud = QStringLiteral("5");
        sim->setControl("POST", "/api/Pel/GetEULAFromPelAppConfig", answer);
        Views views;
        // Made before the settings writes below.
        views.login.createFolderInsideApplicationSupportIfNotExist();
        const QString buildDate = views.login.getBuildDate();
        // "1.5" stands for a build date other than this build's; after the lookup builddate must
        // hold this build's date again.
        AppUserDefaultFile::set(QStringLiteral("builddate"), reinstalled ? QStringLiteral("1.5") : buildDate);
        AppUserDefaultFile::set(QStringLiteral("EulaAcceptedVersion"), accepted);
        // The log file outlives earlier rows, so lines are counted before the call and exactly one
        // more is expected.
        const qsizetype bookmarksBefore = logText().count(" | " + bookmark + ": ");

        views.login.callApiGetEulaPathAndVersion(QStringLiteral("sim"));
        QVERIFY(settle());
        QTEST(eulaVersionFromcloud, "version");
        QTEST(views.shown(), "shown");
        QCOMPARE(AppUserDefaultFile::get(QStringLiteral("builddate")), buildDate);
        if (reinstalled)
            QCOMPARE(AppUserDefaultFile::get(QStringLiteral("EulaAcceptedVersion")), QString());
        const QByteArray log = logText();
        QCOMPARE(log.count(" | " + bookmark + ": "), bookmarksBefore + 1);
        // The address goes to the log without its query.
        QVERIFY(log.contains(" | bookmark1: " + sim->baseUrl().toUtf8() + "/api/Pel/GetEULAFromPelAppConfig\n"));
    }

    void passwordReset_data()
    {
        QTest::addColumn<Control>("answer");
        QTest::addColumn<QString>("message");  // the sheet shown, if any
        QTest::addColumn<bool>("fieldEmptied");
        QTest::addColumn<int>("errorLines");
        // The sheet text expected after a successful send.
        const QString confirmation = AppConstants::Alerts::descriptions::resetPasswordEmail;
        // A body carrying a token, used with other statuses to show that the status alone decides.
        const QByteArray success = R"({"Status":"Success","TokenCode":"rst-1"})";
        QTest::newRow("200") << Control{} << confirmation << true << 0;
        // Any 2xx status counts as accepted; 299 behaves like 200.
        QTest::newRow("299") << Control{.status = 299, .body = success} << confirmation << true << 0;
        // The user pressed a button and waits: a request that went wrong is said, never silent.
        const QString failed = QStringLiteral("The password reset email could not be sent. Please try again later.");
        QTest::newRow("300") << Control{.status = 300, .body = success} << failed << false << 0;
        // A 400 shows message 5000070's text, whatever the body holds.
        QTest::newRow("400 whatever the body") << Control{.status = 400, .body = success}
                                               << QStringLiteral("Not registered.") << false << 0;
        // Accepted but not readable: the e-mail has most likely gone out, so nothing is said;
        // the log keeps the error.
        QTest::newRow("204 without a body") << Control{.status = 204, .body = QByteArray()} << QString() << false << 1;
        QTest::newRow("200 with null") << Control{.body = "null"} << QString() << false << 1;
        QTest::newRow("200 without the token") << Control{.body = R"({"Status":"Success"})"} << QString() << false << 1;
        // A server error page gives the same failure sheet as the 300 row.
        QTest::newRow("503") << Control{.status = 503, .body = cloudsim::htmlErrorPage(503)} << failed << false << 0;
    }

    void passwordReset()
    {
        QFETCH(Control, answer);
        QFETCH(QString, message);
        QFETCH(bool, fieldEmptied);
        QFETCH(int, errorLines);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // Supplies the text the 400 row expects.
        TuaMessage << StructTuaMessage{QStringLiteral("5000070"), QStringLiteral("en-us"), QStringLiteral("DEV unregistered"),
                                       QStringLiteral("Not registered."), 1, false};
        sim->setControl("POST", "/api/Account/ForgotPassword", answer);
        TessalineLoginViewController login;
        // Owned by the login window; success must empty it.
        auto* field = new QLineEdit(kEmail, &login);
        login.tfSendPasswordResetEmail = field;
        // Taken before the call, as the log keeps lines from earlier rows.
        const int errorsBefore = CloudClientFixture::errorLines(logText(), "callApiSendResetPasswordEmail(email:)");

        login.callApiSendResetPasswordEmail(kEmail);
        QVERIFY(settle());
        QCOMPARE(sheetMessages(&login), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(field->text(), fieldEmptied ? QString() : kEmail);
        // passwordResetEmailSuccess is set only when the send succeeded and the field was emptied.
        QCOMPARE(login.passwordResetEmailSuccess.has_value(), fieldEmptied);
        QCOMPARE(CloudClientFixture::errorLines(logText(), "callApiSendResetPasswordEmail(email:)") - errorsBefore,
                 errorLines);
    }

    // Offline nothing is sent; a reply for a window that has gone is dropped.
    void passwordResetWithoutNetworkOrWindow()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        g_internet = false;
        {
            TessalineLoginViewController login;
            login.callApiSendResetPasswordEmail(kEmail);
        }
        QVERIFY(settle());
        // Counts requests to every path.
        QCOMPARE(sim->requestCount(), 0);

        g_internet = true;
        // The 200 ms delay keeps the reply outstanding while the window is deleted.
        sim->setControl("POST", "/api/Account/ForgotPassword", Control{.delayMs = 200});
        auto* login = new TessalineLoginViewController;
        login->callApiSendResetPasswordEmail(kEmail);
        // Waits until the request has reached the simulator, so the delete below happens with the
        // reply still outstanding.
        QTRY_COMPARE_WITH_TIMEOUT(sim->requestCount("/api/Account/ForgotPassword"), 1, 10000);
        delete login;
        QVERIFY(settle());
        // The reply is logged as dropped instead of being shown on the deleted window.
        QVERIFY(logText().contains("callApiSendResetPasswordEmail(email:): reply dropped, the screen that asked has gone"));
    }
};

// Creates the application object and runs every private slot, with init before each row.
QTEST_MAIN(TestCloudConfiguration)
#include "tst_cloud_configuration.moc"

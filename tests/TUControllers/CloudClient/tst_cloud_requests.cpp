/*
 * Checks, against a local simulator, the exact request each cloud call sends. onTheWire_data lists
 * method, path, query, own header fields and body for each call, and onTheWire compares them with
 * the request the simulator captured, after ownFields removes fields the transport writes. init
 * seeds the user, offer, transmitter and version globals the calls read before every row.
 * signInTransportFields checks the sign-in's complete header set, getHost checks the host taken
 * from the authentication address, and valuesArriveUnchanged pushes awkward values through form,
 * query and JSON encoding and reads them back from the simulator's decoding.
 */
#include "CloudClientFixture.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "platform/HttpEncoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace CloudClientFixture;

// What every cloud call puts on the wire: method, path, query, its own header fields in
// their order, and the body byte for byte. Then what values of every kind become on the way.

using Send = std::function<void(TessalineLoginViewController&)>;
// Both types travel in QTest data columns.
Q_DECLARE_METATYPE(Send)
Q_DECLARE_METATYPE(cloudsim::HeaderList)

namespace {

// Fields the transport writes itself (Qt's own user agent among them, where a call names
// none); every other field is the call's own.
bool isTransportField(const QPair<QByteArray, QByteArray>& field)
{
    // Compared without case, since field names are case-insensitive and the transport's spelling
    // may differ from these.
    for (const char* own : {"Host", "Content-Length", "Connection", "Accept-Encoding", "Accept-Language"})
        if (field.first.compare(own, Qt::CaseInsensitive) == 0)
            return true;
    // The user agent counts as transport only with this exact value, so a call that sets its own,
    // like the sign-in, keeps it among its own fields.
    return field.first.compare("User-Agent", Qt::CaseInsensitive) == 0 && field.second == "Mozilla/5.0";
}

// Keeps the order in which the request carries its headers, so the expected lists must name the
// fields in the order the call writes them.
cloudsim::HeaderList ownFields(const cloudsim::Request& request)
{
    cloudsim::HeaderList own;
    for (const auto& field : request.headers)
        if (!isTransportField(field))
            own.append(field);
    return own;
}

const QByteArray kBearer = "Bearer " + kToken.toUtf8();
const cloudsim::HeaderList kJsonAuthorized{{"Content-Type", "application/json"}, {"Authorization", kBearer}};
const cloudsim::HeaderList kFormAuthorized{{"Content-Type", "application/x-www-form-urlencoded"},
                                           {"Authorization", kBearer}};
const cloudsim::HeaderList kJson{{"Content-Type", "application/json"}};

// Example: "PelAppVersion" gives 33 bytes, with CRLF breaks and four spaces of indent, as
// onTheWire_data checks.
QByteArray namedConfiguration(const QByteArray& name)
{
    return "{\r\n    \"Name\": \"" + name + "\"\r\n}";
}

// Sends one call with everything it reads in place, and waits for the simulator to get it.
cloudsim::Request sendOnce(CloudSimFixture& sim, const QByteArray& path, const Send& send)
{
    // A fresh controller per send, so nothing held on a controller carries from one call to the
    // next.
    TessalineLoginViewController login;
    send(login);
    (void)QTest::qWaitFor([&] { return sim->requestCount(path) > 0; }, 10000);
    (void)settle();
    // The wait and settle results are discarded; the callers judge the returned request, and
    // onTheWire also requires exactly one request on the path.
    return sim->lastRequest(path);
}

} // namespace

class TestCloudRequests : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    // Runs before every test function and data row, so each send finds the same user, offer,
    // transmitter version 2.3.9, device 4711 and version 2.4.1.
    void init()
    {
        UserFirmwareInfo = simUser();
        OtwFirmwareInfo = simOffer();
        g_fullVersionFromTx = QStringLiteral("2.3.9");
        g_deviceIDFromTx = QStringLiteral("4711");
        g_fullVersion = QStringLiteral("2.4.1");
    }

    void onTheWire_data()
    {
        QTest::addColumn<Send>("send");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<cloudsim::HeaderList>("fields");
        QTest::addColumn<QByteArray>("body");

        // Adds one row; method and path become QByteArray so they compare directly with the
        // captured request.
        const auto row = [](const char* name, Send send, const char* method, const char* path, const QByteArray& query,
                            const cloudsim::HeaderList& fields, const QByteArray& body) {
            QTest::newRow(name) << send << QByteArray(method) << QByteArray(path) << query << fields << body;
        };
        // The sign-in body shows form encoding: + becomes %2B, @ becomes %40, a space becomes +, &
        // becomes %26, = becomes %3D and % becomes %25.
        row("sign-in",
            [](auto& login) { login.authenticate(kEmail, kPassword, [](QString) {}); }, "POST", "/connect/token", {},
            {{"Content-Type", "application/x-www-form-urlencoded"}, {"User-Agent", "PostmanRuntime/7.17.1"},
             {"Accept", "*/*"}, {"cache-control", "no-cache"}},
            "grant_type=password&username=patient%2Btx%40example.com&password=Tessa+line%261%3D%25"
            "&client_id=pvx&client_secret=qmvxtr");
        const QByteArray catalogue = "{\r\n\"AppPlatform\":1,\r\n\"Language\":\"en-us\"\r\n}";
        // Pins the literal to 42 bytes with its CRLF breaks, since onTheWire also checks
        // Content-Length against this body.
        QCOMPARE(catalogue.size(), 42);
        row("message catalogue", [](auto& login) { login.CallApiGetTuaMessageFromCloud(); }, "POST",
            "/api/OTW/GetTUAMessage", {}, kJson, catalogue);
        row("user firmware information", [](auto& login) { login.CallApiGetUserFirmwareInformation(false); }, "GET",
            "/api/OTW/GetUserFirmwareInformation", {}, kFormAuthorized, {});
        // The query carries the transmitter serial 4711 and version 2.3.9 set in init.
        row("upgrade offer", [](auto& login) { login.CallApiGetOtwFirmwareInformation(false); }, "GET",
            "/api/OTW/GetOTWFirmwareInfoV2", "TransmitterSNo=4711&TransmitterFirmwareVersion=2.3.9", kFormAuthorized, {});
        row("audit history", [](auto& login) { login.CallApiGetAuditHistory(); }, "POST", "/api/pel/GetPelAuditHistory",
            {}, kJsonAuthorized, "{\r\n    \"userid\":\"" + kUserId.toUtf8() + "\"}");
        const QByteArray appVersion = namedConfiguration("PelAppVersion");
        QCOMPARE(appVersion.size(), 33);
        row("application version", [](auto& login) { login.callApiGetPelAppVersion(); }, "POST",
            "/api/Pel/GetFromPelAppConfig", {}, kJsonAuthorized, appVersion);
        // This call writes no fields of its own, so the expected list is empty.
        row("public configuration value",
            [](auto& login) { login.callPublicApiPelAppCong(QStringLiteral("MacStmVersion"), QString()); }, "GET",
            "/api/public/GetTUAAppConfig", "Name=MacStmVersion", {}, {});
        row("forgot-password link", [](auto& login) { login.callApiGetForgotPasswordLink(QStringLiteral("sim")); },
            "GET", "/api/Public/GetForgotPasswordLink", "env=sim", kJson, {});
        row("EULA path and version", [](auto& login) { login.callApiGetEulaPathAndVersion(QStringLiteral("sim")); },
            "POST", "/api/Pel/GetEULAFromPelAppConfig", "env=sim", kJson, {});
        // The @web@ marker is swapped for the current hostWebUrl in onTheWire before the
        // comparison.
        row("password-reset e-mail", [](auto& login) { login.callApiSendResetPasswordEmail(kEmail); }, "POST",
            "/api/Account/ForgotPassword", {}, kJson,
            "{\n    \"Email\": \"patient+tx@example.com\",\n    \"ClientId\": \"pvx_2fa\",\n    \"webBaseURL\": \""
                "@web@\"\n}");
        // Language goes out as JSON null, and the body keeps its blank CRLF line before the
        // closing brace.
        row("quiz fetch", [](auto& login) { login.CallApiGetFirmwareQuiz([](QList<Quiz>) {}); }, "POST",
            "/api/quiz/GetFirmwareQuiz", {}, kJsonAuthorized,
            "{\r\n    \"firmwareid\":12,\r\n    \"firmwareversionno\":\"2.4.1\",\r\n    \"language\":null\r\n\r\n}");
        // The choice text is form-encoded as a whole: [ { : , } ] become %5B %7B %3A %2C %7D %5D.
        row("quiz tracker save",
            [](auto& login) {
                login.CallApiSetUserQuizTracker(7, QStringLiteral("2.4.1"), QStringLiteral("4711"),
                                                QStringLiteral("[{ChoiceID:112},{ChoiceID:115}]"), true, [](bool) {});
            },
            "POST", "/api/QUIZ/SetUserQuizTracker", {}, kFormAuthorized,
            "QuizID=7&FirmwareVersion=2.4.1&TransmitterID=4711"
            "&ChoiceSelectionJSON=%5B%7BChoiceID%3A112%7D%2C%7BChoiceID%3A115%7D%5D");
        row("quiz tracker read",
            [](auto& login) {
                login.callApiGetUserQuizTrackerNew(7, QStringLiteral("2.4.1"), QStringLiteral("4711"),
                                                   [](QList<StructGetUserQuizTracker>) {});
            },
            "POST", "/api/QUIZ/GetUserQuizTracker", {}, kFormAuthorized,
            "QuizID=7&FirmwareVersion=2.4.1&TransmitterID=4711");
        row("quiz submission",
            [](auto& login) { login.callApiSubmitQuiz({{31, 112, 1}, {40, 120, 3}}, [](QString) {}); }, "POST",
            "/api/quiz/SubmitQuizResults", {}, kJsonAuthorized,
            R"({"QuizChoices":[{"questionid":31,"choiceid":112,"questiontypeid":1},)"
            R"({"questionid":40,"choiceid":120,"questiontypeid":3}]})");
        // This call writes Authorization before Content-Type, the reverse of kFormAuthorized, and
        // field order is compared, so its list is written out here.
        row("quiz fail attempts", [](auto& login) { login.callApiGetPelQuizFailAttempts(); }, "POST",
            "/api/Pel/GetPelQuizFailAttempts", {},
            {{"Authorization", kBearer}, {"Content-Type", "application/x-www-form-urlencoded"}},
            "FirmwareID=2.3.9&TransmitterID=4711");
        row("release notes", [](auto& login) { login.callApiGetReviewChangesPath1(); }, "POST",
            "/api/Pel/GetFromPelAppConfig", {}, kJsonAuthorized, namedConfiguration("2.3.9_Release_Notes"));
        row("upgrade result reading", [](auto& login) { login.callApiVerifyUpgradeResult_Post({1, 2}, [](QString) {}); },
            "POST", "/api/ReadSingleByteSerialFlashRegisterResponse", {}, kJson, "[1,2]");
        // The string argument does not appear in the body; the configuration name carries version
        // 2.4.1.
        row("firmware digest", [](auto& login) { login.CallApiVerifyMd5_Post(QStringLiteral("ignored"), [](QString) {}); },
            "POST", "/api/Pel/GetFromPelAppConfig", {}, kJsonAuthorized, namedConfiguration("2.4.1_MD5_HEX"));
    }

    void onTheWire()
    {
        QFETCH(Send, send);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // The web address is read at run time, so the marker is filled in here rather than in the
        // data table.
        body.replace("@web@", hostWebUrl->toUtf8());

        const cloudsim::Request got = sendOnce(sim, path, send);
        // Exactly one request on the path, so a call that sends twice fails here.
        QCOMPARE(sim->requestCount(path), 1);
        QCOMPARE(got.method, method);
        QTEST(got.query, "query");
        QTEST(ownFields(got), "fields");
        QCOMPARE(got.body, body);
        // GET rows expect an empty body, so only POST rows are checked for a Content-Length equal
        // to the body's byte count.
        if (method == "POST")
            QCOMPARE(got.header("Content-Length"), QByteArray::number(body.size()));
    }

    // The sign-in's header set is exact: its two spellings of the cache field are one field,
    // its Accept-Encoding is its own, and the transport writes only what the address and the
    // body give (plus the Accept-Language Qt always adds).
    void signInTransportFields()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        const cloudsim::Request got =
            sendOnce(sim, "/connect/token", [](auto& login) { login.authenticate(kEmail, kPassword, [](QString) {}); });
        // Lower-casing and sorting ignore spelling and order but keep duplicates, so two spellings
        // of the cache field sent as two fields would show up twice.
        QStringList names;
        for (const auto& field : got.headers)
            names.append(QString::fromLatin1(field.first).toLower());
        names.sort();
        QCOMPARE(names, QStringList({"accept", "accept-encoding", "accept-language", "cache-control", "connection",
                                     "content-length", "content-type", "host", "user-agent"}));
        QCOMPARE(got.header("Cache-Control"), QByteArray("no-cache"));
        // The host field must carry the simulator's port, which changes from run to run.
        QCOMPARE(got.header("Host"), "127.0.0.1:" + QByteArray::number(sim->port()));
        QCOMPARE(got.header("Accept-Encoding"), QByteArray("gzip, deflate"));
        QCOMPARE(got.header("Accept"), QByteArray("*/*"));
        QCOMPARE(got.header("User-Agent"), QByteArray("PostmanRuntime/7.17.1"));
        // Lower-cased because only the value matters here, not its case.
        QCOMPARE(got.header("Connection").toLower(), QByteArray("keep-alive"));
        QCOMPARE(got.header("Content-Length"), QByteArray::number(got.body.size()));
        // getHost on a fresh controller must agree with the Host field actually sent.
        QCOMPARE(TessalineLoginViewController().getHost(), QStringLiteral("127.0.0.1:%1").arg(sim->port()));
    }

    void getHost_data()
    {
        QTest::addColumn<OptString>("setting");
        QTest::addColumn<QString>("host");
        // Scheme and path are dropped and a port is kept; with no setting the host is an empty
        // string.
        QTest::newRow("https with a path") << OptString(QStringLiteral("https://auth.tessaline.example/CGMUploaderApi/"))
                                           << QStringLiteral("auth.tessaline.example");
        QTest::newRow("http with a port") << OptString(QStringLiteral("http://127.0.0.1:8443"))
                                          << QStringLiteral("127.0.0.1:8443");
        QTest::newRow("not configured") << OptString() << QString();
    }

    void getHost()
    {
        QFETCH(OptString, setting);
        hostAuthenticationUrl = setting;
        QTEST(TessalineLoginViewController().getHost(), "host");
    }

    // Values reach the cloud as they were, whatever they hold: form and query values
    // percent-encoded, JSON values escaped.
    void valuesArriveUnchanged_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("e-mail with +") << QStringLiteral("a+b@example.com");
        QTest::newRow("ampersand and equals") << QStringLiteral("p&w=d");
        // Text that already looks percent-encoded must come back literally, so an extra decoding
        // on either side shows here.
        QTest::newRow("percent") << QStringLiteral("100%25 sure%");
        QTest::newRow("blank") << QStringLiteral("two words ");
        QTest::newRow("non-ASCII") << QStringLiteral("Grüße, żółw 🐢");
        QTest::newRow("quotes and backslash") << QStringLiteral("say \"hi\" \\ \t bye");
        QTest::newRow("empty") << QString();
    }

    void valuesArriveUnchanged()
    {
        QFETCH(QString, value);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());

        // Each block sends one call and reads the value back through the simulator's own form,
        // query or JSON decoding.
        const cloudsim::Request signIn =
            sendOnce(sim, "/connect/token", [&](auto& login) { login.authenticate(value, value, [](QString) {}); });
        QCOMPARE(signIn.formValue(QStringLiteral("username")), value);
        QCOMPARE(signIn.formValue(QStringLiteral("password")), value);

        const cloudsim::Request config = sendOnce(sim, "/api/public/GetTUAAppConfig",
                                                  [&](auto& login) { login.callPublicApiPelAppCong(value, QString()); });
        QCOMPARE(config.queryValue(QStringLiteral("Name")), value);

        const cloudsim::Request eula = sendOnce(sim, "/api/Pel/GetEULAFromPelAppConfig",
                                                [&](auto& login) { login.callApiGetEulaPathAndVersion(value); });
        QCOMPARE(eula.queryValue(QStringLiteral("env")), value);

        const cloudsim::Request tracker = sendOnce(sim, "/api/QUIZ/SetUserQuizTracker", [&](auto& login) {
            // The same value fills version, transmitter and choices; only the choices field is
            // compared.
            login.CallApiSetUserQuizTracker(7, value, value, value, false, [](bool) {});
        });
        QCOMPARE(tracker.formValue(QStringLiteral("ChoiceSelectionJSON")), value);

        // The reset body carries hostWebUrl as webBaseURL, so the value goes there before sending.
        hostWebUrl = value;
        const cloudsim::Request reset = sendOnce(sim, "/api/Account/ForgotPassword",
                                                 [&](auto& login) { login.callApiSendResetPasswordEmail(value); });
        const QJsonObject sent = QJsonDocument::fromJson(reset.body).object();
        QCOMPARE(sent.value(QStringLiteral("Email")).toString(), value);
        QCOMPARE(sent.value(QStringLiteral("webBaseURL")).toString(), value);

        // The audit body takes its userid from UserFirmwareInfo, so the value goes in through a
        // copy of the simulator's user.
        StructUserFirmwareInfo user = simUser();
        user.id = value;
        UserFirmwareInfo = user;
        const cloudsim::Request audit =
            sendOnce(sim, "/api/pel/GetPelAuditHistory", [](auto& login) { login.CallApiGetAuditHistory(); });
        QCOMPARE(QJsonDocument::fromJson(audit.body).object().value(QStringLiteral("userid")).toString(), value);
    }
};

QTEST_MAIN(TestCloudRequests)
#include "tst_cloud_requests.moc"

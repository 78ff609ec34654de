/*
 * Drives HttpSession against the in-process cloud simulator. It checks what reaches the wire and
 * what comes back: headers and body as sent, reply status and error kind, content decoding,
 * transport failures, and that secrets go only over HTTPS or to loopback. It also covers
 * certificate checks, redirect origin rules and where completions run. Most tests start their own
 * CloudSimFixture, send through sendAndWait, then compare the ReplyProbe's reply with the request
 * the simulator recorded. Several also read the log file, to prove a failure was logged without
 * the query or any secret.
 */
#include "CloudSimFixture.h"
#include "TestEnvironment.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/HttpSession.h"
#include "platform/NetworkReachability.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <zlib.h>

using cloudsim::Control;
using cloudsim::Response;

// Registers Control and HttpErrorKind as metatypes so they can be QTest data columns and be read
// back with QFETCH.
Q_DECLARE_METATYPE(cloudsim::Control)
Q_DECLARE_METATYPE(HttpErrorKind)

namespace {

// Upper bound for every wait in this file. A wait that runs out leaves probe.calls() at 0, and the
// test's own call-count check then fails.
constexpr int kWaitMs = 10000;

// Returns the whole current log file, or empty bytes when the logger has no file. In that case a
// check that some text is present fails, and a check that it is absent passes.
QByteArray logText()
{
    const std::optional<QUrl> file = Logger::logFile();
    return file ? TestEnvironment::readAll(file->toLocalFile()) : QByteArray();
}

// Builds a POST with the given headers and body; tests that need another verb overwrite method
// afterwards.
HttpRequest post(const QUrl& url, const HttpHeaders& headers = {}, const QByteArray& body = {})
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = headers;
    request.body = body;
    return request;
}

// Sends and waits for the completion (the probe's calls() stays 0 when none came).
ReplyProbe sendAndWait(HttpSession& session, const HttpRequest& request)
{
    // The probe is returned by value after the wait, so callers read its calls() and reply() once
    // the completion has run or the wait has given up.
    ReplyProbe probe;
    session.send(request, nullptr, probe.completion());
    (void)QTest::qWaitFor([&] { return probe.calls() > 0; }, kWaitMs);
    QCoreApplication::processEvents();  // a second completion would show here
    return probe;
}

// The body as a server writes it under a content coding; windowBits as zlib reads them.
QByteArray compressed(const QByteArray& plain, int windowBits)
{
    // Value-initialised, so zalloc, zfree and opaque are null and zlib uses its own allocator.
    z_stream stream{};
    // windowBits 15 gives a zlib-wrapped deflate stream, 31 (15 + 16) a gzip stream and -15 a raw
    // deflate stream with no header; the tests use all three.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound leaves room for the whole output, so a single deflate call with Z_FINISH should
    // end the stream. Any other status returns empty bytes, which compressedAnswers rejects with
    // its non-empty check.
    QByteArray out(int(deflateBound(&stream, uLong(plain.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
    stream.avail_in = uInt(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // Shrinks to the bytes actually written before deflateEnd frees the stream state.
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// A loopback port with nothing listening on it.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; closing the server right away leaves a port on
    // which connections are expected to be refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestHttpSession : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    // transportOwned lists fields the transport writes itself. After sending, Host, Connection and
    // Accept-Encoding must each arrive once and Content-Length must match the real body, so the
    // caller's "999" and its Host name must not reach the wire. For Accept-Encoding the caller's
    // own value is expected on the wire.
    void requestOnTheWire_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<HttpHeaders>("headers");
        QTest::addColumn<QByteArray>("body");

        const HttpHeaders transportOwned{{"Host", "cloud.example.com"}, {"Accept-Encoding", "gzip, deflate"},
                                         {"Content-Length", "999"}, {"Connection", "keep-alive"}};
        QTest::newRow("JSON body with CR LF lines")
            << QByteArray("POST")
            << HttpHeaders{{"Content-Type", "application/json"}, {"Authorization", "Bearer sim-token"}}
            << QByteArray("{\r\n    \"AppPlatform\":1,\r\n    \"Language\":\"en-us\"\r\n}");
        QTest::newRow("tool-style set: the transport's three fields come from Qt")
            << QByteArray("POST")
            << HttpHeaders{{"Content-Type", "application/x-www-form-urlencoded"}, {"User-Agent", "PostmanRuntime/7.17.1"},
                           {"Accept", "*/*"}, {"Cache-Control", "no-cache"}} + transportOwned
            << QByteArray("grant_type=password&username=a%2Bb%40example.com");
        QTest::newRow("GET with a form content type and no body")
            << QByteArray("GET")
            << HttpHeaders{{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "Bearer t"}}
            << QByteArray();
        QTest::newRow("POST without body") << QByteArray("POST") << HttpHeaders{{"Content-Type", "application/json"}}
                                           << QByteArray();
        // The literal is split after \x9F so the hex escape does not swallow the "e". The explicit
        // size keeps the bytes after the embedded NUL, which a length taken from the C string
        // would drop.
        QTest::newRow("UTF-8 and NUL bytes in the body") << QByteArray("POST")
                                                        << HttpHeaders{{"Content-Type", "text/plain"}}
                                                        << QByteArray("Gr\xC3\xBC\xC3\x9F" "e\0end", 12);
    }

    void requestOnTheWire()
    {
        QFETCH(QByteArray, method);
        QFETCH(HttpHeaders, headers);
        QFETCH(QByteArray, body);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // Response{} gives the route the simulator's default answer, checked below as status 200.
        sim->addRoute(method, "/echo", Response{});
        HttpSession session;

        HttpRequest request = post(sim->url(QStringLiteral("/echo")), headers, body);
        request.method = method;
        // request.method was overwritten before sending, so the GET row reaches the GET route even
        // though post() built a POST.
        const ReplyProbe probe = sendAndWait(session, request);
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(probe.reply().status, 200);

        const cloudsim::Request got = sim->lastRequest("/echo");
        QCOMPARE(got.method, method);
        QCOMPARE(got.body, body);
        QCOMPARE(got.header("Host"), "127.0.0.1:" + QByteArray::number(sim->port()));
        // Only a GET with no body must go without Content-Length. Every other row, including a
        // POST with an empty body, must carry exactly one, equal to the body size (0 for "POST
        // without body").
        const bool sendsLength = !(method == "GET" && body.isEmpty());
        QCOMPARE(got.headerCount("Content-Length"), sendsLength ? 1 : 0);
        if (sendsLength)
            QCOMPARE(got.header("Content-Length"), QByteArray::number(body.size()));
        for (const char* owned : {"Host", "Connection", "Accept-Encoding"})
            QCOMPARE(got.headerCount(owned), 1);

        // The caller's own fields arrive once each, with their values, in the caller's order.
        const QList<QByteArray> names = got.headerNames();
        qsizetype previous = -1;
        for (const auto& [name, value] : headers) {
            // Accept-Encoding is not skipped here: the caller's own value must arrive once. Since
            // each count is 1, indexOf finds the only occurrence.
            const bool transport = name == "Host" || name == "Content-Length" || name == "Connection";
            if (transport)
                continue;
            QCOMPARE(got.headerCount(name), 1);
            QCOMPARE(got.header(name), value);
            const qsizetype at = names.indexOf(name);
            // Strictly rising positions prove the caller's order; the field name is printed when
            // the order is wrong.
            QVERIFY2(at > previous, name.constData());
            previous = at;
        }
    }

    // Each row sets how the simulator answers, the reply the session must give and how often the
    // path was hit. HTTP error statuses are not transport errors: their kind stays None and their
    // body is passed on as sent. A dropped or oversized answer is Other, with status 0 and an
    // empty body.
    void replyKinds_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Control>("control");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<HttpErrorKind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("sends");

        const QByteArray audit = "/api/Pel/SetPelAuditHistory";
        const QByteArray saved = R"({"Status":1,"Message":"Audit history saved"})";
        const QByteArray refusal = R"({"error":"invalid_grant","error_description":"invalid_username_or_password","error_code":5000010})";
        const int normal = HttpRequest::kDefaultTimeoutMs;
        QTest::newRow("200 from the fixture") << audit << Control{} << normal << HttpErrorKind::None << 200 << saved << 1;
        QTest::newRow("500 with an HTML page")
            << audit << Control{.status = 500, .body = cloudsim::htmlErrorPage(500), .contentType = "text/html"} << normal
            << HttpErrorKind::None << 500 << cloudsim::htmlErrorPage(500) << 1;
        QTest::newRow("400 with a refusal body")
            << audit << Control{.status = 400, .body = refusal} << normal << HttpErrorKind::None << 400 << refusal << 1;
        QTest::newRow("401 without body")
            << audit << Control{.status = 401, .body = QByteArray()} << normal << HttpErrorKind::None << 401 << QByteArray() << 1;
        // Control{} overrides nothing, so the simulator's own 404 page for the unknown path comes
        // back, still with kind None.
        QTest::newRow("404 for a path the cloud lacks")
            << QByteArray("/api/Pel/NoSuchCall") << Control{} << normal << HttpErrorKind::None << 404
            << cloudsim::htmlErrorPage(404) << 1;
        QTest::newRow("200 with an empty body")
            << audit << Control{.body = QByteArray()} << normal << HttpErrorKind::None << 200 << QByteArray() << 1;
        QTest::newRow("200 with malformed JSON")
            << audit << Control{.body = cloudsim::malformedJson()} << normal << HttpErrorKind::None << 200
            << cloudsim::malformedJson() << 1;
        // Qt resends a request once, POST included, when the connection closes before any
        // byte of a reply: a lost connection reaches the server twice, and a single drop
        // is healed by that resend.
        QTest::newRow("connection dropped") << audit << Control{.drop = true} << normal << HttpErrorKind::Other << 0
                                            << QByteArray() << 2;
        QTest::newRow("connection dropped once") << audit << Control{.drop = true, .times = 1} << normal
                                                 << HttpErrorKind::None << 200 << saved << 2;
        // A 150 ms delay under a 5000 ms time-out must still succeed; timeoutMs is set per row for
        // this case.
        QTest::newRow("answer within the time-out")
            << audit << Control{.delayMs = 150} << 5000 << HttpErrorKind::None << 200 << saved << 1;
        // One byte over kMaxCollectedBodyBytes turns the whole reply into an Other failure with no
        // partial body, though the server saw the request once.
        QTest::newRow("answer longer than the session collects")
            << audit << Control{.body = QByteArray(HttpSession::kMaxCollectedBodyBytes + 1, 'x')} << normal
            << HttpErrorKind::Other << 0 << QByteArray() << 1;
    }

    void replyKinds()
    {
        QFETCH(QByteArray, path);
        QFETCH(Control, control);
        QFETCH(int, timeoutMs);
        QFETCH(HttpErrorKind, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, sends);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        sim->setControl("POST", path, control);
        HttpSession session;

        HttpRequest request = post(sim->url(QString::fromLatin1(path)), {{"Content-Type", "application/json"}}, "{}");
        request.timeoutMs = timeoutMs;
        const ReplyProbe probe = sendAndWait(session, request);
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(probe.reply().error, kind);
        QCOMPARE(probe.reply().status, status);
        QCOMPARE(probe.reply().body, body);
        // arrived() must be true exactly when there was no transport error, 4xx and 5xx statuses
        // included.
        QCOMPARE(probe.reply().arrived(), kind == HttpErrorKind::None);
        QCOMPARE(sim->requestCount(path), sends);
        // inFlight() back at 0 shows the session drops each finished request, including after a
        // resend or an oversized answer.
        QCOMPARE(session.inFlight(), 0);
    }

    // A request that names its own Accept-Encoding sends exactly that value, and the session
    // undoes the answer's content coding, since Qt then leaves the body as it came.
    void compressedAnswers_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("wireBody");
        QTest::addColumn<HttpErrorKind>("kind");
        QTest::addColumn<QByteArray>("body");

        // The blank padding makes the body compressible, so the coded bytes are much shorter than
        // plain and cannot pass for it.
        const QByteArray plain = R"({"access_token":"t","token_type":"Bearer","expires_in":3600})" + QByteArray(3000, ' ');
        const QByteArray gzip = compressed(plain, 15 + 16);
        QTest::newRow("gzip") << QByteArray("gzip") << gzip << HttpErrorKind::None << plain;
        QTest::newRow("deflate with the zlib wrapper")
            << QByteArray("deflate") << compressed(plain, 15) << HttpErrorKind::None << plain;
        // The coding name is matched regardless of case ("Deflate"); deflate is accepted both with
        // the zlib wrapper and as a bare stream.
        QTest::newRow("bare deflate stream") << QByteArray("Deflate") << compressed(plain, -15) << HttpErrorKind::None
                                             << plain;
        // With no Content-Encoding the body is handed over unchanged.
        QTest::newRow("no coding") << QByteArray() << plain << HttpErrorKind::None << plain;
        // A truncated, over-long or undecodable body, or a coding the request did not list, must
        // fail as Other with no body, never with partial or still-coded bytes.
        QTest::newRow("gzip cut short") << QByteArray("gzip") << gzip.left(gzip.size() / 2) << HttpErrorKind::Other
                                        << QByteArray();
        QTest::newRow("gzip with trailing bytes") << QByteArray("gzip") << gzip + "junk" << HttpErrorKind::Other
                                                  << QByteArray();
        QTest::newRow("plain text called gzip") << QByteArray("gzip") << plain << HttpErrorKind::Other << QByteArray();
        QTest::newRow("a coding not asked for") << QByteArray("br") << plain << HttpErrorKind::Other << QByteArray();
    }

    void compressedAnswers()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, wireBody);
        QFETCH(HttpErrorKind, kind);
        QFETCH(QByteArray, body);
        // Guards against compressed() having failed and returned empty bytes, which would make a
        // decoding row meaningless.
        QVERIFY(!wireBody.isEmpty());
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        cloudsim::HeaderList answerHeaders;
        if (!coding.isEmpty())
            answerHeaders.append({"Content-Encoding", coding});
        sim->addRoute("POST", "/packed", Response{200, "application/json", answerHeaders, wireBody});
        HttpSession session;

        const ReplyProbe probe = sendAndWait(
            session, post(sim->url(QStringLiteral("/packed")),
                          {{"Accept", "*/*"}, {"Accept-Encoding", "gzip, deflate"}}, "x=1"));
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(probe.reply().error, kind);
        QCOMPARE(probe.reply().body, body);
        // The request's own Accept-Encoding goes out unchanged and exactly once.
        QCOMPARE(sim->lastRequest("/packed").header("Accept-Encoding"), QByteArray("gzip, deflate"));
        QCOMPARE(sim->lastRequest("/packed").headerCount("Accept-Encoding"), 1);
        // Each decoding failure is logged with the path and the kind "other".
        if (kind != HttpErrorKind::None)
            QVERIFY(logText().contains("/packed failed: other"));
    }

    // Without its own Accept-Encoding a request asks for the codings the session decodes (not
    // Qt's: Qt would hold the coded bytes beside the decoded ones). An answer without a body has
    // nothing to decode, whatever coding it names.
    void codingsAskedForWhenTheRequestNamesNone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("gzip body") << 200 << QByteArray(2000, 'a') + "end";
        // Status 204 names gzip but carries no body; that must not count as a cut-short stream.
        QTest::newRow("no body") << 204 << QByteArray();
    }

    void codingsAskedForWhenTheRequestNamesNone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, plain);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // 31 (15 + 16) makes a gzip stream, matching the Content-Encoding named here.
        sim->addRoute("GET", "/packed", Response{status, "text/plain", {{"Content-Encoding", "gzip"}},
                                                 plain.isEmpty() ? QByteArray() : compressed(plain, 31)});
        HttpSession session;
        // Only a GET route exists and the reply must carry that route's status, so a default
        // HttpRequest must go out as GET.
        HttpRequest request;
        request.url = sim->url(QStringLiteral("/packed"));
        const ReplyProbe probe = sendAndWait(session, request);
        QCOMPARE(probe.reply().error, HttpErrorKind::None);
        QCOMPARE(probe.reply().status, status);
        QCOMPARE(probe.reply().body, plain);
        // With no Accept-Encoding of its own, the request asks for exactly "gzip, deflate".
        QCOMPARE(sim->lastRequest("/packed").header("Accept-Encoding"), QByteArray("gzip, deflate"));
    }

    // A connection refused on a closed port is Other while the network is reachable and Offline
    // when reachability is forced off. A non-HTTP URL is Other.
    void transportFailureKinds()
    {
        HttpSession session;
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/OTW/GetTUAMessage").arg(closedPort()));

        const ReplyProbe refused = sendAndWait(session, request);
        QCOMPARE(refused.calls(), 1);
        QCOMPARE(refused.reply().error, HttpErrorKind::Other);

        // The same failure while the machine has no network path is "offline".
        NetworkReachability::shared().setOverride(false);
        const ReplyProbe offline = sendAndWait(session, request);
        // The override lives on a shared object, so it is cleared right after the send; later
        // requests then see the real reachability.
        NetworkReachability::shared().setOverride(std::nullopt);
        QCOMPARE(offline.calls(), 1);
        QCOMPARE(offline.reply().error, HttpErrorKind::Offline);

        request.url = QUrl(QStringLiteral("file:///etc/passwd"));
        const ReplyProbe notHttp = sendAndWait(session, request);
        QCOMPARE(notHttp.calls(), 1);
        QCOMPARE(notHttp.reply().error, HttpErrorKind::Other);
    }

    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("LOCALHOST") << "LOCALHOST" << true;
        QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
        QTest::newRow("127.8.9.10") << "127.8.9.10" << true;
        QTest::newRow("::1") << "::1" << true;
        QTest::newRow("name beginning with localhost") << "localhost.example.com" << false;
        QTest::newRow("name beginning with 127.0.0.1") << "127.0.0.1.example.com" << false;
        QTest::newRow("128.0.0.1") << "128.0.0.1" << false;
        QTest::newRow("private network") << "10.0.0.1" << false;
        QTest::newRow("IPv6 other than ::1") << "::2" << false;
        QTest::newRow("empty") << "" << false;
    }

    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(HttpSession::isLoopbackHost(host), loopback);
    }

    // Every request goes to the simulator as its HTTP proxy, so a request that left the
    // machine for cloud.example.test would show up there: the refused ones leave no trace.
    void secretsOnlyOverHttpsOrLoopback_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("bearer");
        QTest::addColumn<bool>("secretInBody");
        QTest::addColumn<bool>("sent");
        // The query "user=a" lets the log checks below prove that the query is never written.
        const QString remote = QStringLiteral("http://cloud.example.test/probe?user=a");
        QTest::newRow("plain http, nothing secret") << remote << false << false << true;
        QTest::newRow("plain http, bearer token") << remote << true << false << false;
        QTest::newRow("plain http, password in the body") << remote << false << true << false;
        // A remote name that begins like a loopback address is treated as remote, so a bearer
        // token is refused over plain http.
        QTest::newRow("plain http, host dressed as loopback")
            << QStringLiteral("http://127.0.0.1.example.test/probe") << true << false << false;
        QTest::newRow("plain http, host dressed as localhost")
            << QStringLiteral("http://localhost.example.test/probe") << false << true << false;
        QTest::newRow("loopback, bearer token") << QStringLiteral("http://127.0.0.1/probe") << true << false << true;
        QTest::newRow("localhost, password in the body") << QStringLiteral("http://localhost/probe") << false << true
                                                         << true;
    }

    void secretsOnlyOverHttpsOrLoopback()
    {
        QFETCH(QString, url);
        QFETCH(bool, bearer);
        QFETCH(bool, secretInBody);
        QFETCH(bool, sent);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        sim->addRoute("POST", "/probe", Response{});
        HttpSession session;
        // The proxy is set on the session's own manager, so every request, whatever its host,
        // reaches the simulator. A connectionCount() of 0 then proves a refused request never
        // opened a socket.
        session.manager().setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), sim->port()));

        // The body always holds a password, but only carriesSecret marks it. The "nothing secret"
        // row shows that an unmarked body is sent over plain http.
        HttpRequest request = post(QUrl(url), {{"Content-Type", "application/x-www-form-urlencoded"}},
                                   "username=a&password=pw-27182-secret");
        if (bearer)
            request.addHeader("Authorization", "Bearer tok-31415-secret");
        request.carriesSecret = secretInBody;
        const ReplyProbe probe = sendAndWait(session, request);
        QCOMPARE(probe.calls(), 1);

        if (sent) {
            QCOMPARE(probe.reply().status, 200);
            QCOMPARE(sim->requestCount("/probe"), 1);
        } else {
            QCOMPARE(probe.reply().error, HttpErrorKind::Other);
            QCOMPARE(sim->connectionCount(), 0);
            // A refusal is logged, and the reply is Other without any connection made.
            QVERIFY(logText().contains("refused before sending"));
        }
        // Whether the request was sent or refused, neither secret nor the query reaches the log.
        QVERIFY(!logText().contains("tok-31415-secret"));
        QVERIFY(!logText().contains("pw-27182-secret"));
        QVERIFY(!logText().contains("user=a"));
    }

    void certificates_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("trustTestCa");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("unknown authority") << "127.0.0.1" << false << false;
        QTest::newRow("trusted authority") << "127.0.0.1" << true << true;
        QTest::newRow("trusted authority, other host name") << "127.0.0.2" << true << false;
    }

    // Checks TLS on the simulator. A server certificate from the test authority fails until the
    // session adds that CA, and the third row shows a trusted CA is still not enough when the
    // server is reached as 127.0.0.2.
    void certificates()
    {
        QFETCH(QString, address);
        QFETCH(bool, trustTestCa);
        QFETCH(bool, accepted);
        TestCertificates certs;
        QVERIFY2(certs.ok(), qPrintable(certs.error()));
        CloudSimFixture sim(certs.server, certs.serverKey, QHostAddress(address));
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QVERIFY(sim->baseUrl().startsWith(QLatin1String("https://")));
        HttpSession session;
        if (trustTestCa)
            session.addCaCertificates({certs.ca});

        const ReplyProbe probe =
            sendAndWait(session, post(sim->url(QStringLiteral("/api/Pel/SetPelAuditHistory")), {{"Authorization", "Bearer tok-over-tls"}}));
        QCOMPARE(probe.calls(), 1);

        QCOMPARE(probe.reply().isSuccess(), accepted);
        // A failed handshake leaves no request recorded, and errorText begins with the Qt error
        // name.
        QCOMPARE(sim->requestCount(), accepted ? 1 : 0);
        if (accepted) {
            // tls being true shows the Authorization header travelled inside the encrypted
            // connection.
            QVERIFY(sim->lastRequest().tls);
            QCOMPARE(sim->lastRequest().header("Authorization"), QByteArray("Bearer tok-over-tls"));
        } else {
            QCOMPARE(probe.reply().error, HttpErrorKind::Other);
            QVERIFY(probe.reply().errorText.startsWith(QLatin1String("SslHandshakeFailedError")));
        }
    }

    // The second simulator listens on another port (and, in one row, on another loopback
    // address): another origin. A request with a secret or a body never goes there.
    void redirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<HttpHeaders>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("carriesSecret");
        QTest::addColumn<QString>("landingAddress");  // empty: the same simulator
        QTest::addColumn<QByteArray>("landingMethod"); // empty: refused, nothing lands

        const HttpHeaders bearer{{"Content-Type", "application/json"}, {"Authorization", "Bearer tok-redirect-secret"}};
        const HttpHeaders form{{"Content-Type", "application/x-www-form-urlencoded"}};
        const QByteArray json = R"({"a":1})";
        const QByteArray password = "grant_type=password&username=a&password=pw-27182-secret";
        // An empty landing address makes redirects() land on the first simulator, which is the
        // same origin.
        const QString same;
        const QString otherPort = QStringLiteral("127.0.0.1");
        const QString otherHost = QStringLiteral("127.0.0.2");
        const QByteArray refused;

        // On the same origin, 307 and 308 keep method, body, Authorization and a password form;
        // 303 turns the request into a GET with no body.
        QTest::newRow("307 same origin, bearer and body") << 307 << QByteArray("POST") << bearer << json << false << same
                                                          << QByteArray("POST");
        QTest::newRow("308 same origin, password form") << 308 << QByteArray("POST") << form << password << true << same
                                                        << QByteArray("POST");
        QTest::newRow("303 same origin, bearer") << 303 << QByteArray("POST") << bearer << json << false << same
                                                 << QByteArray("GET");
        // To another origin, any request with Authorization, carriesSecret or a body is refused,
        // whatever the status (302, 303, 307, 308).
        QTest::newRow("307 other port, bearer") << 307 << QByteArray("POST") << bearer << json << false << otherPort << refused;
        QTest::newRow("308 other port, bearer") << 308 << QByteArray("POST") << bearer << json << false << otherPort << refused;
        QTest::newRow("307 other port, password form") << 307 << QByteArray("POST") << form << password << true << otherPort
                                                       << refused;
        QTest::newRow("308 other port, password form") << 308 << QByteArray("POST") << form << password << true << otherPort
                                                       << refused;
        QTest::newRow("307 other port, body without credentials")
            << 307 << QByteArray("PUT") << HttpHeaders{{"Content-Type", "text/plain"}} << QByteArray("data") << false
            << otherPort << refused;
        QTest::newRow("307 other port, GET with bearer") << 307 << QByteArray("GET") << HttpHeaders{{"Authorization", "Bearer tok-redirect-secret"}}
                                                         << QByteArray() << false << otherPort << refused;
        QTest::newRow("302 other host, bearer") << 302 << QByteArray("POST") << bearer << json << false << otherHost << refused;
        QTest::newRow("303 other port, password form") << 303 << QByteArray("POST") << form << password << true << otherPort
                                                       << refused;
        // A plain GET with no credentials or body may follow a redirect to another port or host.
        QTest::newRow("307 other port, plain GET") << 307 << QByteArray("GET") << HttpHeaders{} << QByteArray() << false
                                                   << otherPort << QByteArray("GET");
        QTest::newRow("308 other port, plain GET") << 308 << QByteArray("GET") << HttpHeaders{{"Accept", "text/html"}}
                                                   << QByteArray() << false << otherPort << QByteArray("GET");
        QTest::newRow("301 other host, plain GET") << 301 << QByteArray("GET") << HttpHeaders{} << QByteArray() << false
                                                   << otherHost << QByteArray("GET");
    }

    void redirects()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(HttpHeaders, headers);
        QFETCH(QByteArray, body);
        QFETCH(bool, carriesSecret);
        QFETCH(QString, landingAddress);
        QFETCH(QByteArray, landingMethod);
        CloudSimFixture first;
        CloudSimFixture second(cloudsim::CloudSim::defaultDataDir(),
                               QHostAddress(landingAddress.isEmpty() ? QStringLiteral("127.0.0.1") : landingAddress));
        QVERIFY2(first.ok() && second.ok(), qPrintable(first.error() + second.error()));
        QVERIFY(first->port() != second->port());
        CloudSimFixture& landing = landingAddress.isEmpty() ? first : second;
        // Only /start on the first simulator redirects, to /landing on the chosen one. /landing
        // answers every verb used here on both simulators, so a refused redirect shows only as the
        // absence of any request there.
        first->setControl(method, "/start", cloudsim::redirectTo(status, landing->baseUrl().toUtf8() + "/landing"));
        for (CloudSimFixture* sim : {&first, &second})
            for (const QByteArray landingVerb : {"GET", "POST", "PUT"})
                (*sim)->addRoute(landingVerb, "/landing", Response{200, "text/plain", {}, "landed"});
        HttpSession session;

        HttpRequest request = post(first->url(QStringLiteral("/start")), headers, body);
        request.method = method;
        request.carriesSecret = carriesSecret;
        const ReplyProbe probe = sendAndWait(session, request);
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(session.inFlight(), 0);
        // The first hop always reaches /start exactly once, with the original body.
        QCOMPARE(first->requestCount("/start"), 1);
        QCOMPARE(first->lastRequest("/start").body, body);

        if (landingMethod.isEmpty()) {
            QCOMPARE(probe.reply().error, HttpErrorKind::Other);
            QCOMPARE(probe.reply().status, 0);
            QVERIFY(second->requests().isEmpty());
            QCOMPARE(second->connectionCount(), 0);
            QVERIFY(logText().contains("refused a redirect to another origin"));
        } else {
            QCOMPARE(probe.reply().status, 200);
            QCOMPARE(probe.reply().body, QByteArray("landed"));
            QCOMPARE(probe.reply().url, landing->url(QStringLiteral("/landing")));
            QCOMPARE(landing->requestCount("/landing"), 1);
            const cloudsim::Request landed = landing->lastRequest("/landing");
            QCOMPARE(landed.method, landingMethod);
            // After 303 the landing GET has no body; 307 and 308 keep it.
            QCOMPARE(landed.body, landingMethod == "GET" ? QByteArray() : body);
            // Authorization is kept on same-origin hops; the cross-origin GETs that land had none
            // to begin with.
            QCOMPARE(landed.header("Authorization"), request.header("Authorization"));
        }
        for (const char* secret : {"tok-redirect-secret", "pw-27182-secret"})
            QVERIFY2(!logText().contains(secret), secret);
    }

    void redirectsRefused()
    {
        HttpSession session;

        // A loop ends after a bounded number of hops.
        CloudSimFixture plain;
        QVERIFY2(plain.ok(), qPrintable(plain.error()));
        plain->addRoute("GET", "/loop", Response{302, "text/html", {{"Location", "/loop"}}, {}});
        HttpRequest loop;
        loop.url = plain->url(QStringLiteral("/loop"));
        const ReplyProbe looped = sendAndWait(session, loop);
        QCOMPARE(looped.calls(), 1);
        QCOMPARE(looped.reply().error, HttpErrorKind::Other);
        // The loop hits the path kMaxRedirects + 1 times, the first request plus each allowed hop,
        // after which the session stops with Other.
        QCOMPARE(plain->requestCount("/loop"), HttpSession::kMaxRedirects + 1);

        // Never from https down to http, not even to loopback.
        TestCertificates certs;
        QVERIFY2(certs.ok(), qPrintable(certs.error()));
        CloudSimFixture secure(certs.server, certs.serverKey);
        QVERIFY2(secure.ok(), qPrintable(secure.error()));
        // Trusting the test CA lets the https hop itself succeed, so the failure can only come
        // from the downgrade.
        session.addCaCertificates({certs.ca});
        plain->addRoute("GET", "/landing", Response{});
        // Location names the plain http simulator on loopback, a host where secrets would be
        // allowed; the downgrade is refused all the same.
        secure->addRoute("GET", "/start", Response{307, "text/html", {{"Location", plain->baseUrl().toUtf8() + "/landing"}}, {}});
        HttpRequest downgrade;
        downgrade.url = secure->url(QStringLiteral("/start"));
        const ReplyProbe downgraded = sendAndWait(session, downgrade);
        QCOMPARE(downgraded.calls(), 1);
        QCOMPARE(downgraded.reply().error, HttpErrorKind::Other);
        QCOMPARE(secure->requestCount("/start"), 1);
        QCOMPARE(plain->requestCount("/landing"), 0);
    }

    void contextBoundsTheCompletion()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // The 200 ms delay keeps both requests in flight while screen is deleted.
        sim->setControl("POST", "/api/Pel/SetPelAuditHistory", Control{.delayMs = 200});
        HttpSession session;
        const HttpRequest request = post(sim->url(QStringLiteral("/api/Pel/SetPelAuditHistory")));

        auto* screen = new QObject;
        auto* stays = new QObject(this);
        ReplyProbe gone;
        ReplyProbe alive;
        // The context object bounds the completion: once it is deleted the completion is dropped
        // and logged, but the request itself still runs.
        session.send(request, screen, gone.completion());
        session.send(request, stays, alive.completion());
        delete screen;

        // Waiting on inFlight() rather than calls() ensures the dropped reply has also finished
        // before gone.calls() is read.
        QTRY_COMPARE_WITH_TIMEOUT(session.inFlight(), 0, kWaitMs);
        QCOMPARE(alive.calls(), 1);
        QCOMPARE(gone.calls(), 0);
        // The request itself still ran to its end.
        QCOMPARE(sim->requestCount("/api/Pel/SetPelAuditHistory"), 2);
        QVERIFY(logText().contains("reply dropped, its receiver has gone"));
        delete stays;
    }

    void completionRunsOnTheGuiThread()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        HttpSession session;
        const HttpRequest request = post(sim->url(QStringLiteral("/api/Pel/SetPelAuditHistory")));
        ReplyProbe probe;
        // send is called from a worker thread that ends right after queuing the request. The
        // completion must still arrive, on the main thread, once this thread's event loop runs.
        QThread* worker = QThread::create([&] { session.send(request, nullptr, probe.completion()); });
        worker->start();
        // session and probe are captured by reference and outlive the worker, which is waited for
        // and deleted before the reply is awaited.
        QVERIFY(worker->wait(kWaitMs));
        delete worker;
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls(), 1, kWaitMs);
        QVERIFY(probe.allOnGuiThread());
        QCOMPARE(probe.reply().status, 200);
    }

    void failureLogLineNamesNoQueryOrSecret()
    {
        HttpSession session;
        HttpRequest request;
        // The query holds an address and a token, and an Authorization header is added, so the log
        // and errorText can be searched for all three.
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/Account/ForgotPassword?email=who%40example.com&token=rst-16180")
                               .arg(closedPort()));
        request.addHeader("Authorization", "Bearer tok-16180-secret");
        const ReplyProbe probe = sendAndWait(session, request);
        QCOMPARE(probe.calls(), 1);

        const QByteArray log = logText();
        // The logged line carries method, scheme, host, port and path, the kind "other" and the Qt
        // error name, but no query.
        QVERIFY(log.contains("HTTP GET http://127.0.0.1:" + QByteArray::number(request.url.port())
                             + "/api/Account/ForgotPassword failed: other (ConnectionRefusedError)"));
        for (const char* secret : {"who%40example.com", "who@example.com", "rst-16180", "tok-16180-secret"})
            QVERIFY2(!log.contains(secret), secret);
        // The errorText handed to the caller also leaves out the query.
        QVERIFY(!probe.reply().errorText.contains(QLatin1String("rst-16180")));
    }
};

QTEST_GUILESS_MAIN(TestHttpSession)
#include "tst_httpsession.moc"

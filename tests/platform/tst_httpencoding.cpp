/*
 * Checks the helpers that percent-encode values, escape text for JSON and strip URLs for logging.
 * It first compares their output with expected bytes, then runs a full round trip. In that round
 * trip one shared table of values goes into both a query and a form body, through an HttpSession
 * to the cloud simulator, and is read back decoded there. The form and query encodings differ only
 * in the blank, written "+" in a form and "%20" in a query. JSON escaping is checked twice:
 * against the expected text, and by parsing the output back with QJsonDocument.
 */
#include "CloudSimFixture.h"
#include "TestEnvironment.h"

#include "platform/HttpEncoding.h"
#include "platform/HttpSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// m_env is a member, so whatever TestEnvironment sets up exists before the first slot runs and
// lasts until the test object is destroyed.
class TestHttpEncoding : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

    // Shared by encodedBytes and valuesReachTheCloudUnchanged, so the byte-level expectations and
    // the round trip use the same values. Each row gives the value, its form encoding and its
    // query encoding; the two encodings match except where a blank appears ("two words" is
    // "two+words" in a form, "two%20words" in a query).
    static void addValueRows()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("query");
        // "+" must be escaped in both encodings, or a server reading the form would turn it back
        // into a blank.
        QTest::newRow("e-mail with +") << QStringLiteral("patient+tx@example.com")
                                       << QByteArray("patient%2Btx%40example.com") << QByteArray("patient%2Btx%40example.com");
        QTest::newRow("password with & = %") << QStringLiteral("p&ss=w%rd") << QByteArray("p%26ss%3Dw%25rd")
                                             << QByteArray("p%26ss%3Dw%25rd");
        QTest::newRow("blank") << QStringLiteral("two words") << QByteArray("two+words") << QByteArray("two%20words");
        // A null QString must encode to empty bytes. After the round trip it must come back as a
        // present, empty value rather than a missing one.
        QTest::newRow("empty") << QString() << QByteArray() << QByteArray();
        // Non-ASCII text is sent as its UTF-8 bytes, each percent-escaped in upper-case hex; the
        // blank still follows the form/query difference.
        QTest::newRow("non-ASCII") << QStringLiteral("Grüße ✓") << QByteArray("Gr%C3%BC%C3%9Fe+%E2%9C%93")
                                   << QByteArray("Gr%C3%BC%C3%9Fe%20%E2%9C%93");
        // Letters, digits, "_", ".", "-" and "*" pass unescaped, so codes and version strings go
        // out byte for byte.
        QTest::newRow("code and version stay as they are") << QStringLiteral("5000012_v1.2-3*")
                                                            << QByteArray("5000012_v1.2-3*") << QByteArray("5000012_v1.2-3*");
        // Characters that would end a query value or the path ("?", "#", "/", ";") and both quotes
        // must be escaped, or the server would split the value or cut the URL.
        QTest::newRow("what a query would split on") << QStringLiteral("a?b#c/d;e'f\"g")
                                                     << QByteArray("a%3Fb%23c%2Fd%3Be%27f%22g")
                                                     << QByteArray("a%3Fb%23c%2Fd%3Be%27f%22g");
    }

private slots:
    void encodedBytes_data() { addValueRows(); }

    void encodedBytes()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, query);
        // Testing both encoders on every row means a mix-up between them fails each row that holds
        // a blank.
        QCOMPARE(HttpEncoding::formValue(value), form);
        QCOMPARE(HttpEncoding::queryValue(value), query);
    }

    // The values travel in a form body and in a query through the session to the
    // simulator, which decodes them as a server does: they must come out as they went in.
    void valuesReachTheCloudUnchanged_data() { addValueRows(); }

    void valuesReachTheCloudUnchanged()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, query);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        HttpSession session;

        HttpRequest request;
        request.method = "POST";
        // The encoded value is pure ASCII, so fromLatin1 keeps its bytes. "&next=1" follows it, so
        // an unescaped "&" in the value would split it and break both query checks below.
        request.url = QUrl(sim->baseUrl() + QStringLiteral("/connect/token?email=") + QString::fromLatin1(HttpEncoding::queryValue(value))
                           + QStringLiteral("&next=1"));
        request.addHeader("Content-Type", "application/x-www-form-urlencoded");
        request.body = HttpEncoding::formBody({{QStringLiteral("grant_type"), QStringLiteral("password")},
                                               {QStringLiteral("username"), value},
                                               {QStringLiteral("password"), value}});
        // Marks the body as holding a password. The simulator is on loopback, where the session
        // lets secrets go over plain HTTP.
        request.carriesSecret = true;
        ReplyProbe probe;
        session.send(request, nullptr, probe.completion());
        // Waits up to 10 s for the single completion; only what the simulator received is checked,
        // not the reply.
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls(), 1, 10000);

        const cloudsim::Request got = sim->lastRequest("/connect/token");
        // The raw body and query are compared byte for byte before the decoded values, so both the
        // bytes on the wire and a server's reading of them are tested.
        QCOMPARE(got.body, "grant_type=password&username=" + form + "&password=" + form);
        QCOMPARE(got.query, "email=" + query + "&next=1");
        QCOMPARE(got.formValue(QStringLiteral("username")), std::optional<QString>(value));
        QCOMPARE(got.formValue(QStringLiteral("password")), std::optional<QString>(value));
        QCOMPARE(got.queryValue(QStringLiteral("email")), std::optional<QString>(value));
        QCOMPARE(got.queryValue(QStringLiteral("next")), std::optional<QString>(QStringLiteral("1")));
    }

    void jsonEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "5000012" << "5000012";
        QTest::newRow("quote") << "say \"hi\"" << "say \\\"hi\\\"";
        QTest::newRow("backslash") << "C:\\path" << "C:\\\\path";
        QTest::newRow("CR LF and tab") << "a\r\nb\tc" << "a\\r\\nb\\tc";
        QTest::newRow("other control characters") << QStringLiteral("a\x01\x1f\b\f") << "a\\u0001\\u001f\\b\\f";
        QTest::newRow("apostrophe and slash stay") << "it's a/b" << "it's a/b";
        QTest::newRow("non-ASCII stays") << QStringLiteral("Grüße ✓ \u2028") << QStringLiteral("Grüße ✓ \u2028");
        QTest::newRow("empty") << "" << "";
    }

    void jsonEscaped()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        // The exact text is checked first; the parse below then checks that it is valid JSON.
        QCOMPARE(HttpEncoding::jsonEscaped(value), escaped);
        // Whatever the value, the escaped text between quotes is a JSON string holding it.
        const QJsonDocument doc = QJsonDocument::fromJson("[\"" + HttpEncoding::jsonEscaped(value).toUtf8() + "\"]");
        QVERIFY(doc.isArray());
        QCOMPARE(doc.array().first().toString(), value);
    }

    // loggableUrl keeps scheme, host, port and path and drops query, fragment and user
    // information. The port survives, as 8080 in the second row shows.
    void loggableUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("loggable");
        QTest::newRow("query and fragment") << "https://api.example.com/api/Account/ForgotPassword?email=a%40b.c#top"
                                            << "https://api.example.com/api/Account/ForgotPassword";
        QTest::newRow("user information") << "http://user:pw@127.0.0.1:8080/connect/token"
                                          << "http://127.0.0.1:8080/connect/token";
        QTest::newRow("nothing to remove") << "https://api.example.com/api/OTW/GetTUAMessage"
                                           << "https://api.example.com/api/OTW/GetTUAMessage";
    }

    void loggableUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, loggable);
        QCOMPARE(HttpEncoding::loggableUrl(QUrl(url)), loggable);
    }
};

QTEST_GUILESS_MAIN(TestHttpEncoding)
#include "tst_httpencoding.moc"

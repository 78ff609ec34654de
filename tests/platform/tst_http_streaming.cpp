// HttpSession's streaming mode against the cloud simulator: a 2xx body reaches the sink in
// pieces and is never collected; other bodies never reach it; a refusing sink ends the request.
#include "CloudSimFixture.h"

#include "platform/HttpSession.h"

#include <QTest>

class HttpStreamingTest : public QObject
{
    Q_OBJECT
private slots:
    void bodies_data();
    void bodies();
    void refusingSinkEndsTheTransfer();
};

void HttpStreamingTest::bodies_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("streamed");
    QTest::newRow("200") << "200" << true;
    QTest::newRow("redirect to 200") << "redirect" << true;
    QTest::newRow("404") << "404" << false;
    QTest::newRow("500") << "500" << false;
}

void HttpStreamingTest::bodies()
{
    QFETCH(QString, answer);
    QFETCH(bool, streamed);
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QByteArray body = QByteArray("0123456789abcdef").repeated(40'000);
    sim->addRoute("GET", "/big.bin", cloudsim::Response{200, "application/octet-stream", {}, body});
    sim->addRoute("GET", "/moved.bin", cloudsim::Response{200, "application/octet-stream", {}, "unused"});
    QByteArray path = "/big.bin";
    if (answer == QLatin1String("redirect")) {
        sim->setControl("GET", "/moved.bin", cloudsim::redirectTo(302, "/big.bin"));
        path = "/moved.bin";
    }
    if (answer == QLatin1String("404") || answer == QLatin1String("500"))
        sim->setControl("GET", "/big.bin", {.status = answer.toInt()});

    QByteArray received;
    int pieces = 0;
    qint64 expected = 0;
    std::optional<HttpReply> reply;
    int completions = 0;
    HttpRequest request;
    request.url = sim->url(QString::fromLatin1(path));
    HttpSession::shared().sendStreaming(
        request, this,
        [&](const QByteArray& piece, qint64 total) {
            received += piece;
            ++pieces;
            expected = total;
            return true;
        },
        [&](const HttpReply& r) {
            reply = r;
            ++completions;
        });
    QTRY_VERIFY_WITH_TIMEOUT(reply, 20000);
    QVERIFY(reply->arrived());
    QVERIFY(reply->body.isEmpty());
    if (streamed) {
        QCOMPARE(reply->status, 200);
        QCOMPARE(received, body);
        QCOMPARE(expected, qint64(body.size()));
        QVERIFY(pieces >= 1);
    } else {
        QCOMPARE(reply->status, answer.toInt());
        QCOMPARE(pieces, 0);
    }
    QTest::qWait(50);
    QCOMPARE(completions, 1);
}

void HttpStreamingTest::refusingSinkEndsTheTransfer()
{
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    sim->addRoute("GET", "/big.bin",
                  cloudsim::Response{200, "application/octet-stream", {}, QByteArray(2'000'000, 'x')});
    HttpRequest request;
    request.url = sim->url("/big.bin");
    int pieces = 0;
    int completions = 0;
    std::optional<HttpReply> reply;
    HttpSession::shared().sendStreaming(
        request, this, [&](const QByteArray&, qint64) {
            ++pieces;
            return false;  // cannot store it
        },
        [&](const HttpReply& r) {
            reply = r;
            ++completions;
        });
    QTRY_VERIFY_WITH_TIMEOUT(reply, 20000);
    QCOMPARE(reply->error, HttpErrorKind::Other);
    QCOMPARE(pieces, 1);
    QTest::qWait(50);
    QCOMPARE(completions, 1);
    QCOMPARE(pieces, 1);
    QCOMPARE(HttpSession::shared().inFlight(), 0);
}

QTEST_MAIN(HttpStreamingTest)
#include "tst_http_streaming.moc"

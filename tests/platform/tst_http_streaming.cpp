// HttpSession's streaming mode against the cloud simulator: a 2xx body reaches the sink in
// pieces and is never collected; other bodies never reach it; a refusing sink ends the request;
// a streamed body goes with its receiver; whatever ends a request closes its connection.
#include "CloudSimFixture.h"

#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "platform/LogSink.h"

#include <QScopeGuard>
#include <QTest>

namespace {

const QByteArray kPath = "/big.bin";
const QByteArray kBody = QByteArray("0123456789abcdef").repeated(40'000);
constexpr qint64 kArrives = 100'000;  // then the line goes quiet, left open

// The server's answer stalled after kArrives bytes, with the connection open until the client
// closes it.
void serveStalled(CloudSimFixture& sim)
{
    sim->addRoute("GET", kPath, cloudsim::Response{200, "application/octet-stream", {}, kBody});
    sim->setControl("GET", kPath, {.stallAfter = kArrives});
}

// Whether the server still has the stalled answer's connection (asked to go on, it finds it).
bool lineOpen(CloudSimFixture& sim)
{
    return sim->resumeStalled("GET", kPath, 0) > 0;
}

} // namespace

class HttpStreamingTest : public QObject
{
    Q_OBJECT
private slots:
    void bodies_data();
    void bodies();
    void refusingSinkEndsTheTransfer();
    void aCodedBodyReachesTheSinkOnlyAsAsked_data();
    void aCodedBodyReachesTheSinkOnlyAsAsked();
    void aGoneReceiverStopsAStreamedBody_data();
    void aGoneReceiverStopsAStreamedBody();
    void anEndedRequestClosesItsConnection_data();
    void anEndedRequestClosesItsConnection();
    void cleanup()
    {
        Clock::useRealTime();
        LogSink::install({});
    }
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

// Qt decodes no streamed body: its decoding keeps every coded byte until the answer ends. A
// request that names no coding asks for the body as it is, and a coded answer fails before the
// sink gets a byte; one that names its own gets the body as it came.
void HttpStreamingTest::aCodedBodyReachesTheSinkOnlyAsAsked_data()
{
    QTest::addColumn<QByteArray>("named");  // the request's own Accept-Encoding, or none
    QTest::addColumn<QByteArray>("asked");  // the Accept-Encoding the cloud sees
    QTest::newRow("the request naming no coding") << QByteArray() << QByteArray("identity");
    QTest::newRow("the request naming gzip") << QByteArray("gzip") << QByteArray("gzip");
}

void HttpStreamingTest::aCodedBodyReachesTheSinkOnlyAsAsked()
{
    QFETCH(QByteArray, named);
    QFETCH(QByteArray, asked);
    // "the file, as it came", gzip-coded
    const QByteArray coded("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\xc9\x48\x55\x48\xcb\xcc\x49\xd5\x51\x48\x2c"
                           "\x56\xc8\x2c\x51\x48\x4e\xcc\x4d\x05\x00\x3a\x0d\xa6\x7d\x14\x00\x00\x00",
                           40);
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    sim->addRoute("GET", "/coded.bin",
                  cloudsim::Response{200, "application/octet-stream", {{"Content-Encoding", "gzip"}}, coded});
    HttpRequest request;
    request.url = sim->url("/coded.bin");
    if (!named.isEmpty())
        request.addHeader("Accept-Encoding", named);
    QByteArray received;
    std::optional<HttpReply> reply;
    HttpSession::shared().sendStreaming(
        request, this,
        [&](const QByteArray& piece, qint64) {
            received += piece;
            return true;
        },
        [&](const HttpReply& r) { reply = r; });
    QTRY_VERIFY_WITH_TIMEOUT(reply, 20000);
    QCOMPARE(sim->lastRequest("/coded.bin").header("Accept-Encoding"), asked);
    if (named.isEmpty()) {
        QCOMPARE(reply->error, HttpErrorKind::Other);
        QCOMPARE(reply->errorText,
                 QStringLiteral("the answer came with the content coding \"gzip\", which was not asked for"));
        QCOMPARE(received, QByteArray());
    } else {
        QCOMPARE(reply->status, 200);
        QCOMPARE(received, coded);
    }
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

// A streamed body is its receiver's: when the receiver goes, mid-body or before the request
// went out, the transfer ends there, its connection closed, and neither the sink nor the
// completion is called again. A plain request runs on to its answer, which is dropped.
void HttpStreamingTest::aGoneReceiverStopsAStreamedBody_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<bool>("goesAtOnce");  // before the request is sent
    QTest::newRow("streamed, mid-body") << true << false;
    QTest::newRow("streamed, before it is sent") << true << true;
    QTest::newRow("plain request, mid-body") << false << false;
}

void HttpStreamingTest::aGoneReceiverStopsAStreamedBody()
{
    QFETCH(bool, streamed);
    QFETCH(bool, goesAtOnce);
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    serveStalled(sim);
    QStringList lines;
    LogSink::install([&](const QString& line) { lines << line; });

    auto* receiver = new QObject;
    const auto destroyReceiver = qScopeGuard([&] { delete receiver; });
    qint64 received = 0;
    int completions = 0;
    HttpRequest request;
    request.url = sim->url(QString::fromLatin1(kPath));
    const auto completion = [&](const HttpReply&) { ++completions; };
    if (streamed)
        HttpSession::shared().sendStreaming(
            request, receiver,
            [&](const QByteArray& piece, qint64) {
                received += piece.size();
                return true;
            },
            completion);
    else
        HttpSession::shared().send(request, receiver, completion);
    if (!goesAtOnce) {
        QTRY_VERIFY_WITH_TIMEOUT(lineOpen(sim), 20000);
        if (streamed)
            QTRY_COMPARE_WITH_TIMEOUT(received, kArrives, 20000);
    }
    delete std::exchange(receiver, nullptr);

    const QString url = request.url.toString();
    if (!streamed) {
        QVERIFY(lineOpen(sim));
        QCOMPARE(sim->resumeStalled("GET", kPath, kBody.size()), 1);
        QTRY_COMPARE_WITH_TIMEOUT(HttpSession::shared().inFlight(), 0, 20000);
        QCOMPARE(completions, 0);
        QCOMPARE(lines, QStringList{"HTTP GET " + url + ": reply dropped, its receiver has gone"});
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(HttpSession::shared().inFlight(), 0, 20000);
    if (goesAtOnce)
        QCOMPARE(sim->requestCount(kPath), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!lineOpen(sim), 20000);
    QCOMPARE(sim->resumeStalled("GET", kPath, kBody.size()), 0);
    QCoreApplication::processEvents();
    QCOMPARE(received, goesAtOnce ? 0 : kArrives);
    QCOMPARE(completions, 0);
    QCOMPARE(lines, QStringList{"HTTP GET " + url + ": stopped before its end, its receiver has gone"});
}

// Whatever ends a request before its answer is whole ends its connection too: the server
// does not go on sending to a client that has stopped listening, and the connection does not
// stay taken.
void HttpStreamingTest::anEndedRequestClosesItsConnection_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("a streamed body stalls") << "stall";
    QTest::newRow("the sink refuses a piece") << "refuse";
    QTest::newRow("a plain request passes its deadline") << "deadline";
}

void HttpStreamingTest::anEndedRequestClosesItsConnection()
{
    QFETCH(QString, end);
    CloudSimFixture sim;
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    serveStalled(sim);
    Clock::useManualTime();
    HttpRequest request;
    request.url = sim->url(QString::fromLatin1(kPath));
    request.timeoutMs = 5000;
    std::optional<HttpReply> reply;
    qint64 received = 0;
    const auto completion = [&](const HttpReply& r) { reply = r; };
    if (end == QLatin1String("deadline"))
        HttpSession::shared().send(request, this, completion);
    else
        HttpSession::shared().sendStreaming(
            request, this,
            [&](const QByteArray& piece, qint64) {
                received += piece.size();
                return end != QLatin1String("refuse");
            },
            completion);
    // The app's time moves only once the case stands where it means to: a stalled server has
    // only queued its bytes for the client, and time moved before they arrive finds a stall
    // of its own, whatever the case.
    if (end == QLatin1String("stall"))
        QTRY_COMPARE_WITH_TIMEOUT(received, kArrives, 20000);
    else if (end == QLatin1String("refuse"))
        QTRY_VERIFY_WITH_TIMEOUT(reply, 20000);
    else
        QTRY_VERIFY_WITH_TIMEOUT(lineOpen(sim), 20000);
    Clock::advance(HttpSession::kStallWindow + std::chrono::seconds(10));
    QTRY_VERIFY_WITH_TIMEOUT(reply, 20000);
    QCOMPARE(reply->error, end == QLatin1String("refuse") ? HttpErrorKind::Other : HttpErrorKind::TimedOut);
    QTRY_VERIFY_WITH_TIMEOUT(!lineOpen(sim), 20000);
    QCOMPARE(HttpSession::shared().inFlight(), 0);
}

QTEST_MAIN(HttpStreamingTest)
#include "tst_http_streaming.moc"

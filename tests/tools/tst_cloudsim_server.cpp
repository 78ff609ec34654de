/*
 * Tests the cloud simulator at three depths: raw bytes sent over TCP to a running CloudSimFixture,
 * the RequestParser fed by hand, and the RouteTable loaded straight from a fixture folder. The
 * socket tests read back status lines, the count of recorded requests, the interim 100 Continue,
 * paced, trickled and stalled bodies, each request's recorded outcome under a hand-moved clock,
 * and bodies served from files. The table tests cover case matching on form, header, body and
 * query, per-route controls, the refusal of broken folders, and the shape of the shipped fixtures'
 * answers. Every test makes its own simulator or table.
 */
#include "CloudSimFixture.h"
#include "SimRequestParser.h"
#include "SimRouteTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using cloudsim::Request;
using cloudsim::RequestParser;
using cloudsim::RouteTable;

// These types are used as data columns, so Qt must know them as meta-types for addColumn and
// QFETCH.
Q_DECLARE_METATYPE(cloudsim::HeaderList)
Q_DECLARE_METATYPE(cloudsim::Control)
Q_DECLARE_METATYPE(std::optional<cloudsim::Control>)

namespace {

// Writes raw bytes to the simulator and collects everything until it closes.
QByteArray exchange(quint16 port, const QByteArray& bytes)
{
    // Bytes written before the connection is made are buffered by QTcpSocket and go out once it
    // connects. Because the helper waits for disconnected, each raw case must end with the
    // simulator closing: after Connection: close, after HTTP/1.0, or after a refusal.
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(bytes);
    // On a 10 s timeout a readable note comes back in place of the bytes. It holds no status line,
    // so the status comparison fails.
    if (!closed.wait(10000))
        return "(the simulator did not close the connection)";
    // Bytes still buffered after the last readyRead are picked up here.
    return received + socket.readAll();
}

// Lists the code of every HTTP/1.1 status line in order, so two pipelined answers read as {404,
// 200}. MultilineOption lets ^ match after each line break and not only at the start; a body line
// that begins the same way would be counted too.
QList<int> statusCodes(const QByteArray& received)
{
    QList<int> codes;
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.1 (\\d{3}) "), QRegularExpression::MultilineOption);
    for (auto it = statusLine.globalMatch(QString::fromLatin1(received)); it.hasNext();)
        codes.append(it.next().captured(1).toInt());
    return codes;
}

// Builds a Request field by field so RouteTable::answer can be tested without a socket or parser;
// head and any other fields keep their defaults.
Request makeRequest(const QByteArray& method, const QByteArray& path, const QByteArray& query,
                    const cloudsim::HeaderList& headers, const QByteArray& body)
{
    Request request;
    request.method = method;
    request.path = path;
    request.query = query;
    request.headers = headers;
    request.body = body;
    return request;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestCloudSimServer : public QObject
{
    Q_OBJECT

private slots:
    // recorded is how many requests the simulator logged. Requests to unknown paths or with the
    // wrong method are logged; ones refused while parsing are not.
    void rawRequests_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("recorded");
        // The first request has no Connection: close, so the connection stays open for the second
        // one, which asks for the close.
        QTest::newRow("two requests on one connection")
            << QByteArray("GET /api/none HTTP/1.1\r\nHost: h\r\n\r\n"
                          "POST /api/Pel/SetPelAuditHistory HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}")
            << QList<int>{404, 200} << 2;
        // An HTTP/1.0 request is answered with an HTTP/1.1 status line, which is the only form
        // statusCodes matches, and the connection then closes unasked.
        QTest::newRow("HTTP/1.0 closes after its answer") << QByteArray("GET /api/none HTTP/1.0\r\n\r\n") << QList<int>{404} << 1;
        QTest::newRow("known path, other method")
            << QByteArray("GET /api/Pel/SetPelAuditHistory HTTP/1.1\r\nConnection: close\r\n\r\n") << QList<int>{405} << 1;
        QTest::newRow("malformed request line") << QByteArray("GARBAGE\r\n\r\n") << QList<int>{400} << 0;
        // A head line ending in a bare line feed is refused; head lines must end in CR LF.
        QTest::newRow("bare line feeds") << QByteArray("GET / HTTP/1.1\nHost: h\r\n\r\n") << QList<int>{400} << 0;
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost h\r\n\r\n") << QList<int>{400} << 0;
        // Chunked request bodies are not accepted: the answer is 501 and nothing is recorded.
        QTest::newRow("chunked body")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n") << QList<int>{501} << 0;
        // Two different Content-Length values are refused with 400; neither one is chosen.
        QTest::newRow("conflicting lengths")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}") << QList<int>{400} << 0;
        // A length far beyond the limit is refused with 413 from the head alone, before any body
        // bytes are sent.
        QTest::newRow("oversized body announced")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n") << QList<int>{413} << 0;
    }

    void rawRequests()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QList<int>, statuses);
        QFETCH(int, recorded);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        const QByteArray received = exchange(sim->port(), raw);
        QCOMPARE(statusCodes(received), statuses);
        QCOMPARE(sim->requestCount(), recorded);
    }

    // With Expect: 100-continue, the simulator sends the interim answer as soon as the head is in.
    // It records the request only after the two announced body bytes arrive, and the final 200
    // follows on the same connection.
    void answersOneHundredContinue()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, sim->port());
        socket.write("POST /api/Pel/SetPelAuditHistory HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n"
                     "Expect: 100-continue\r\nConnection: close\r\n\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"), 10000);
        // Zero here shows that the head alone was not recorded.
        QCOMPARE(sim->requestCount(), 0);
        socket.write("{}");
        QTRY_VERIFY_WITH_TIMEOUT(received.contains("HTTP/1.1 200 OK\r\n"), 10000);
        QCOMPARE(sim->lastRequest().body, QByteArray("{}"));
    }

    // The control's body replaces the route's. In the trickle row the body is 10 bytes: four leave
    // with the head and the other six go one at a time at 30 ms, at least 150 ms in all. In the
    // slow-line row, 2000 bytes at 20,000 bytes a second take about 100 ms; the test asks for at
    // least 90. Every byte is counted as paced, and the first chunk ends at the head.
    void pacesTheBody_data()
    {
        QTest::addColumn<cloudsim::Control>("control");
        QTest::addColumn<QByteArray>("firstChunkEnd");  // what the first chunk ends with
        QTest::addColumn<int>("atLeastMs");             // the pace cannot be beaten
        QTest::addColumn<int>("paced");                 // body bytes sent after the first
        const QByteArray body = QByteArray("0123456789").repeated(200);
        QTest::newRow("trickle: one byte at a time")
            << cloudsim::Control{.body = body.left(10), .trickleMs = 30, .trickleAfter = 4} << QByteArray("\r\n\r\n0123")
            << 5 * 30 << 6;
        QTest::newRow("slow line: 20,000 bytes a second")
            << cloudsim::Control{.body = body, .bytesPerSecond = 20'000} << QByteArray("\r\n\r\n") << 9 * 10 << 2000;
    }

    void pacesTheBody()
    {
        QFETCH(cloudsim::Control, control);
        QFETCH(QByteArray, firstChunkEnd);
        QFETCH(int, atLeastMs);
        QFETCH(int, paced);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // The route's own body is never sent; the client must receive the control's body.
        sim->addRoute("GET", "/slow", cloudsim::Response{200, "text/plain", {}, "unused"});
        sim->setControl("GET", "/slow", control);
        QTcpSocket socket;
        QList<QByteArray> chunks;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { chunks.append(socket.readAll()); });
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        QElapsedTimer timer;
        timer.start();
        socket.connectToHost(QHostAddress::LocalHost, sim->port());
        socket.write("GET /slow HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        // Connection: close makes the simulator close after the last body byte, which ends this
        // wait.
        QVERIFY(closed.wait(10000));

        // The head (and what goes at once) first, the rest in pieces, and the whole answer
        // as announced.
        QVERIFY(timer.elapsed() >= atLeastMs);
        // More than one chunk shows that the body did not arrive in a single piece.
        QVERIFY(chunks.size() > 1);
        QVERIFY2(chunks.first().endsWith(firstChunkEnd), chunks.first().constData());
        const QByteArray received = chunks.join();
        // Content-Length announces the whole control body from the start, however slowly it is
        // sent.
        QVERIFY(received.contains("\r\nContent-Length: " + QByteArray::number(control.body->size()) + "\r\n"));
        QVERIFY(received.endsWith("\r\n\r\n" + *control.body));
        // trickledBytes counts the body bytes that the pacing sent after the first write.
        QCOMPARE(sim->trickledBytes(), paced);
    }

    // A line that goes dead mid-body: the announced length never comes, the connection stays.
    void stallsMidBody_data()
    {
        QTest::addColumn<cloudsim::Control>("control");
        // In both rows the body stops after 1200 of its 5000 bytes, whether it was being sent at
        // once or at 40,000 bytes a second.
        QTest::newRow("at once") << cloudsim::Control{.body = QByteArray(5000, 'x'), .stallAfter = 1200};
        QTest::newRow("on a slow line")
            << cloudsim::Control{.body = QByteArray(5000, 'x'), .bytesPerSecond = 40'000, .stallAfter = 1200};
    }

    void stallsMidBody()
    {
        QFETCH(cloudsim::Control, control);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        sim->addRoute("GET", "/dead", cloudsim::Response{200, "text/plain", {}, "unused"});
        sim->setControl("GET", "/dead", control);
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, sim->port());
        socket.write("GET /dead HTTP/1.1\r\nHost: h\r\n\r\n");
        // Measured from the blank line that ends the head, since the head's own length is not
        // fixed.
        const auto bodyReceived = [&] { return received.size() - received.indexOf("\r\n\r\n") - 4; };
        QTRY_VERIFY_WITH_TIMEOUT(received.endsWith(QByteArray(1200, 'x')), 10000);
        // The answer stands stalled there; one byte let through now comes after every byte
        // it sent before: once that byte is in, nothing else has come.
        QCOMPARE(sim->resumeStalled("GET", "/dead", 1), 1);
        QTRY_VERIFY_WITH_TIMEOUT(bodyReceived() > 1200, 10000);
        QCOMPARE(bodyReceived(), 1201);
        // The head still announced all 5000 bytes, and the connection stays open with the rest of
        // the body owed.
        QVERIFY(received.contains("\r\nContent-Length: 5000\r\n"));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    }

    // A stalled line that comes back when the test says: a piece at a time, each at once,
    // stalling again after it, until the body's end ends the answer.
    void stalledBodyGoesOnWhenTold()
    {
        // Traced: a 5000-byte body stalls at 1200. Resuming 3000 brings it to 4200, and it stalls
        // again with the connection open. A second 3000 is more than the 800 left, so the body
        // ends and Connection: close closes the socket.
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        const QByteArray body = QByteArray("0123456789").repeated(500);
        sim->addRoute("GET", "/dead", cloudsim::Response{200, "text/plain", {}, body});
        sim->setControl("GET", "/dead", {.stallAfter = 1200});
        QCOMPARE(sim->resumeStalled("GET", "/dead", 100), 0);  // no answer has begun
        QTcpSocket socket;
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        const auto bodyReceived = [&] { return received.mid(received.indexOf("\r\n\r\n") + 4); };
        socket.connectToHost(QHostAddress::LocalHost, sim->port());
        socket.write("GET /dead HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        // The exact prefix must be reached; any byte past the stall point would keep this from
        // ever matching.
        QTRY_COMPARE_WITH_TIMEOUT(bodyReceived(), body.left(1200), 10000);

        // The return value counts the stalled answers that were let go on, one here.
        QCOMPARE(sim->resumeStalled("GET", "/dead", 3000), 1);
        QTRY_COMPARE_WITH_TIMEOUT(bodyReceived(), body.left(4200), 10000);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        // More than is left: the rest goes, and the answer is over.
        QCOMPARE(sim->resumeStalled("GET", "/dead", 3000), 1);
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        QCOMPARE(bodyReceived(), body);
        // Once the answer has ended, nothing is stalled, so nothing is resumed.
        QCOMPARE(sim->resumeStalled("GET", "/dead", 100), 0);
    }

    // What became of each request, as a test reads it to know its failure was played: the
    // status that went out and whether a control chose it, or the drop, the silence, the hold
    // and how long it lasted on the simulator's clock.
    void recordsWhatBecameOfEachRequest_data()
    {
        QTest::addColumn<std::optional<cloudsim::Control>>("control");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("fate");  // "answered", "dropped", "silent" or "held"
        QTest::newRow("the route's own answer") << std::optional<cloudsim::Control>() << 200 << "answered";
        QTest::newRow("a status the test set") << std::optional(cloudsim::Control{.status = 500}) << 500 << "answered";
        QTest::newRow("dropped") << std::optional(cloudsim::Control{.drop = true}) << 0 << "dropped";
        QTest::newRow("never answered") << std::optional(cloudsim::Control{.silent = true}) << 0 << "silent";
        QTest::newRow("kept back, then let go") << std::optional(cloudsim::Control{.held = true}) << 200 << "held";
    }

    void recordsWhatBecameOfEachRequest()
    {
        QFETCH(std::optional<cloudsim::Control>, control);
        QFETCH(int, status);
        QFETCH(QString, fate);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // The clock is a lambda over now, so the test moves the simulator's time by hand, and the
        // request is read at 5000. A held request shows status 0 until it is released; moving now
        // to 12000 first makes its endedMs 12000. A silent request never ends and reports -1.
        // Answered and dropped requests end at 5000, and a dropped one has status 0.
        qint64 now = 5000;
        sim->setClock([&now] { return now; });
        const QByteArray path = "/api/Pel/SetPelAuditHistory";
        if (control)
            sim->setControl("POST", path, *control);
        QTcpSocket socket;
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        socket.connectToHost(QHostAddress::LocalHost, sim->port());
        socket.write("POST " + path + " HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        // Waiting for the request to be counted ensures it was read before the test checks its
        // outcome or releases it.
        QTRY_COMPARE_WITH_TIMEOUT(sim->requestCount(path), 1, 10000);
        if (fate == QLatin1String("held")) {
            QCOMPARE(sim->outcomes().first().status, 0);
            now += 7000;
            sim->releaseHeld("POST", path);
        }
        // A silent request leaves the connection open, so no close is waited for.
        if (fate != QLatin1String("silent"))
            QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 10000);
        const QList<cloudsim::Outcome> outcomes = sim->outcomes();
        QCOMPARE(outcomes.size(), 1);
        const cloudsim::Outcome& outcome = outcomes.first();
        QCOMPARE(outcome.method + ' ' + outcome.path, "POST " + path);
        // controlled follows only whether a control was set, even for the held row, which ends
        // with the route's own 200.
        QCOMPARE(outcome.controlled, control.has_value());
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.dropped, fate == QLatin1String("dropped"));
        QCOMPARE(outcome.silent, fate == QLatin1String("silent"));
        QCOMPARE(outcome.held, fate == QLatin1String("held"));
        QCOMPARE(outcome.readMs, 5000);
        QCOMPARE(outcome.endedMs, fate == QLatin1String("silent") ? -1 : fate == QLatin1String("held") ? 12000 : 5000);
    }

    // A file body is read from disk as the client takes it; one that cannot be read is a 500.
    void sendsAFileBody()
    {
        QTemporaryDir dir;
        // The file is just over 3 MiB, so it goes out in many writes. Each byte mixes its index
        // with its 4096-byte block number, so a block that is repeated, skipped or shifted does
        // not compare equal.
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 7 + i / 4096);
        writeFile(dir.filePath(QStringLiteral("big.bin")), content);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // A route may name a file in place of a body. The file is read when the route answers, so
        // the missing file behind /gone is found only on request.
        sim->addRoute("GET", "/big", cloudsim::Response{200, "application/octet-stream", {}, {}, dir.filePath(QStringLiteral("big.bin"))});
        sim->addRoute("GET", "/gone", cloudsim::Response{200, "application/octet-stream", {}, {}, dir.filePath(QStringLiteral("none.bin"))});

        // Both requests share one connection; the second asks for the close, so exchange returns
        // after its 500.
        const QByteArray both = exchange(sim->port(), "GET /big HTTP/1.1\r\nHost: h\r\n\r\n"
                                                      "GET /gone HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
        const qsizetype bodyStart = both.indexOf("\r\n\r\n") + 4;
        QVERIFY(both.startsWith("HTTP/1.1 200 "));
        QVERIFY(both.left(bodyStart).contains("\r\nContent-Length: " + QByteArray::number(content.size()) + "\r\n"));
        // The body is compared whole, and everything after it is read as the next answer, which
        // must be a single 500.
        QVERIFY(both.mid(bodyStart, content.size()) == content);
        QCOMPARE(statusCodes(both.mid(bodyStart + content.size())), QList<int>{500});
    }

    // Feeding one byte at a time shows that the parser keeps its partial state across feeds and
    // reports Complete only when the last body byte arrives. The request target is in absolute
    // form: the path comes out without scheme and host, the query stays encoded, and queryValue
    // decodes %2B to +.
    void parsesByteByByte()
    {
        const QByteArray raw = "POST http://cloud.example.test/api/x?email=a%2Bb HTTP/1.1\r\nB-Second: 2\r\n"
                               "a-first:  1 \r\nContent-Length: 5\r\n\r\nhello";
        RequestParser parser;
        for (qsizetype i = 0; i + 1 < raw.size(); ++i) {
            parser.feed(raw.mid(i, 1));
            QCOMPARE(parser.step(), RequestParser::Step::NeedMore);
        }
        parser.feed(raw.right(1));
        QCOMPARE(parser.step(), RequestParser::Step::Complete);
        const Request request = parser.take();
        QCOMPARE(request.path, QByteArray("/api/x"));
        QCOMPARE(request.query, QByteArray("email=a%2Bb"));
        QCOMPARE(request.queryValue(QStringLiteral("email")), std::optional<QString>(QStringLiteral("a+b")));
        // Header names keep their arrival order and spelling, lookup ignores case, and the value
        // loses its surrounding spaces.
        QCOMPARE(request.headerNames(), (QList<QByteArray>{"B-Second", "a-first", "Content-Length"}));
        QCOMPARE(request.header("A-FIRST"), QByteArray("1"));
        QCOMPARE(request.body, QByteArray("hello"));
        // head holds every byte before the body, including the blank line.
        QCOMPARE(request.head, raw.left(raw.size() - 5));
        // After take the parser holds nothing, so it needs more again.
        QCOMPARE(parser.step(), RequestParser::Step::NeedMore);
    }

    // Rows run against the routes.json written by the test. A route's cases are tried against the
    // request, and the route's own status, body and headers answer when none matches.
    void routesFromAFixtureFolder_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<cloudsim::HeaderList>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray token = "/connect/token";
        const cloudsim::HeaderList none;
        // The form case matches only after decoding: the percent escapes and the + for a space
        // turn the sent values into the ones in whenForm.
        QTest::newRow("form case") << QByteArray("POST") << token << QByteArray() << none
                                   << QByteArray("username=a%2Bb%40example.com&password=p%26%3D%25+x") << 200
                                   << QByteArray("granted");
        QTest::newRow("form case, other password")
            << QByteArray("POST") << token << QByteArray() << none << QByteArray("username=a%2Bb%40example.com&password=p")
            << 400 << QByteArray(R"({"error":"invalid_grant"})");
        // whenHeader matches a header sent under a differently cased name.
        QTest::newRow("header case") << QByteArray("POST") << token << QByteArray()
                                     << cloudsim::HeaderList{{"x-test", "1"}} << QByteArray() << 202 << QByteArray("header");
        QTest::newRow("body case") << QByteArray("POST") << token << QByteArray() << none << QByteArray("a magic word")
                                   << 203 << QByteArray("contains");
        // whenQuery compares decoded values, so id=7+8 matches "7 8", and a case without a status
        // answers 200.
        QTest::newRow("query case") << QByteArray("GET") << QByteArray("/api/q") << QByteArray("id=7+8") << none
                                    << QByteArray() << 200 << QByteArray("seven");
        QTest::newRow("query case, other value") << QByteArray("GET") << QByteArray("/api/q") << QByteArray("id=9") << none
                                                 << QByteArray() << 404 << QByteArray();
        // Paths are case-sensitive: /API/q is an unknown path and gets the 404 HTML page.
        QTest::newRow("path in another case") << QByteArray("GET") << QByteArray("/API/q") << QByteArray() << none
                                              << QByteArray() << 404 << cloudsim::htmlErrorPage(404);
        QTest::newRow("known path, other method") << QByteArray("GET") << token << QByteArray() << none << QByteArray()
                                                  << 405 << cloudsim::htmlErrorPage(405);
    }

    void routesFromAFixtureFolder()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, query);
        QFETCH(cloudsim::HeaderList, headers);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QTemporaryDir dir;
        // bodyFile is read from the folder given to load, so the refusal body sits beside
        // routes.json.
        writeFile(dir.filePath(QStringLiteral("refused.json")), R"({"error":"invalid_grant"})");
        writeFile(dir.filePath(QStringLiteral("routes.json")), R"({"routes": [
            {"method": "POST", "path": "/connect/token",
             "cases": [
               {"whenForm": {"username": "a+b@example.com", "password": "p&=% x"}, "status": 200, "body": "granted"},
               {"whenHeader": {"X-Test": "1"}, "status": 202, "body": "header"},
               {"whenBodyContains": "magic", "status": 203, "body": "contains"}],
             "status": 400, "bodyFile": "refused.json", "headers": {"X-Sim": "yes"}},
            {"method": "GET", "path": "/api/q", "cases": [{"whenQuery": {"id": "7 8"}, "body": "seven"}],
             "status": 404, "body": ""},
            {"method": "GET", "path": "/slow", "delayMs": 250, "drop": true},
            {"method": "GET", "path": "/choked", "trickleMs": 50, "trickleAfter": 8},
            {"method": "GET", "path": "/dial-up", "bytesPerSecond": 7000, "stallAfter": 300},
            {"method": "GET", "path": "/mute", "silent": true}]})");
        RouteTable routes;
        QString error;
        QVERIFY2(routes.load(dir.path(), &error), qPrintable(error));

        const cloudsim::Response response = routes.answer(makeRequest(method, path, query, headers, body));
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, answer);
        // Headers are checked only in the fallback row, status 400, where the route's own headers
        // answer.
        if (status == 400)
            QCOMPARE(response.headers, (cloudsim::HeaderList{{"X-Sim", "yes"}}));
        // Controls are read from the same file in every row. Keys that are left out keep their
        // defaults, which below means stallAfter -1 and silent false.
        const RouteTable::Route* slow = routes.find("GET", "/slow");
        QVERIFY(slow && slow->control);
        QCOMPARE(slow->control->delayMs, 250);
        QVERIFY(slow->control->drop);
        const RouteTable::Route* choked = routes.find("GET", "/choked");
        QVERIFY(choked && choked->control);
        QCOMPARE(choked->control->trickleMs, 50);
        QCOMPARE(choked->control->trickleAfter, 8);
        QVERIFY(!choked->control->silent);
        QCOMPARE(choked->control->stallAfter, -1);
        const RouteTable::Route* dialUp = routes.find("GET", "/dial-up");
        QVERIFY(dialUp && dialUp->control);
        QCOMPARE(dialUp->control->bytesPerSecond, 7000);
        QCOMPARE(dialUp->control->stallAfter, 300);
        const RouteTable::Route* mute = routes.find("GET", "/mute");
        QVERIFY(mute && mute->control && mute->control->silent);
    }

    // Every folder here must be refused when loading, so a CloudSim built on it reports a
    // non-empty loadError.
    void brokenFixtureFolders_data()
    {
        QTest::addColumn<QByteArray>("routesJson");
        QTest::newRow("not JSON") << QByteArray("{\"routes\": [");
        QTest::newRow("body file outside the folder")
            << QByteArray(R"({"routes": [{"method": "GET", "path": "/a", "bodyFile": "../secret.txt"}]})");
        QTest::newRow("missing body file") << QByteArray(R"({"routes": [{"method": "GET", "path": "/a", "bodyFile": "none.json"}]})");
        QTest::newRow("path without slash") << QByteArray(R"({"routes": [{"method": "GET", "path": "a"}]})");
        QTest::newRow("no method") << QByteArray(R"({"routes": [{"path": "/a"}]})");
    }

    void brokenFixtureFolders()
    {
        QFETCH(QByteArray, routesJson);
        QTemporaryDir dir;
        // secret.txt exists one level above the data folder, so the ../secret.txt row is refused
        // for leaving the folder, not for a missing file.
        writeFile(dir.filePath(QStringLiteral("secret.txt")), "outside");
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        writeFile(dir.filePath(QStringLiteral("data/routes.json")), routesJson);
        cloudsim::CloudSim sim(dir.filePath(QStringLiteral("data")));
        QVERIFY(!sim.loadError().isEmpty());
    }

    // The shipped fixtures are what later steps and `make run` build on: they must load and
    // make sense to a client.
    void shippedFixtures()
    {
        // Loads the simulator's default data folder. The checks cover audit history and error-log
        // posts, a non-empty access_token for the shipped account, other credentials refused with
        // error, error_description and a numeric error_code, and a message catalogue that is a
        // non-empty array of entries with string, number and bool fields.
        RouteTable routes;
        QString error;
        QVERIFY2(routes.load(cloudsim::CloudSim::defaultDataDir(), &error), qPrintable(error));

        // QCOMPARE ends in a bare return, which cannot compile inside a lambda that returns a
        // document, so it runs in a void lambda of its own. A mismatch is still recorded as a
        // failure, and the body is parsed anyway.
        const auto json = [&](const QByteArray& method, const QByteArray& path, const QByteArray& body, int status) {
            const cloudsim::Response response = routes.answer(makeRequest(method, path, {}, {}, body));
            [&] { QCOMPARE(response.status, status); }();
            return QJsonDocument::fromJson(response.body);
        };
        QVERIFY(json("POST", "/api/Pel/SetPelAuditHistory", "{}", 200).isObject());
        QCOMPARE(routes.answer(makeRequest("POST", "/TUAErrorLogs/TUAErrorLog.aspx", {}, {}, {})).status, 200);

        const QByteArray account = "grant_type=password&username=patient%2Btx%40example.com&password=Tessa+line%261%3D%25"
                                   "&client_id=pvx&client_secret=qmvxtr";
        QVERIFY(!json("POST", "/connect/token", account, 200).object().value(QStringLiteral("access_token")).toString().isEmpty());
        const QJsonObject refusal = json("POST", "/connect/token", "grant_type=password&username=x&password=y", 400).object();
        QVERIFY(refusal.value(QStringLiteral("error")).isString());
        QVERIFY(refusal.value(QStringLiteral("error_description")).isString());
        QVERIFY(refusal.value(QStringLiteral("error_code")).isDouble());

        // Each catalogue entry must carry four string fields, a numeric AppPlatform and a boolean
        // ShowCodeInUi.
        const QJsonArray catalogue = json("POST", "/api/OTW/GetTUAMessage", "{}", 200).array();
        QVERIFY(!catalogue.isEmpty());
        for (const QJsonValue& entry : catalogue) {
            const QJsonObject o = entry.toObject();
            for (const char* key : {"MessageCode", "Language", "MessageDescription", "MessagerDescriptionUserFriendly"})
                QVERIFY2(o.value(QLatin1String(key)).isString(), key);
            QVERIFY(o.value(QStringLiteral("AppPlatform")).isDouble());
            QVERIFY(o.value(QStringLiteral("ShowCodeInUi")).isBool());
        }
    }
};

// Runs the tests with a core application and no GUI; its event loop drives the sockets, signal
// spies and QTRY waits.
QTEST_GUILESS_MAIN(TestCloudSimServer)
#include "tst_cloudsim_server.moc"

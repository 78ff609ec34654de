/*
 * Drives the cloud simulator and the transmitter simulator together the way the app relays
 * register reads. The test asks the cloud for a command frame, writes that frame to the simulated
 * transmitter over its serial link, cuts the gathered reply as the app does, and posts those bytes
 * back to the cloud for interpretation. send is the single HTTP path, and it spins the event loop
 * until a reply finishes; exchange is the single serial path. Every test builds fresh fixtures, so
 * no state carries over between rows.
 */
#include "CloudSimFixture.h"
#include "TxControl.h"
#include "TxSimFixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

namespace {

// What send hands back. A status of 0 with an empty body means no reply finished within the wait,
// and since no row expects 0, every status comparison then fails.
struct Answer
{
    int status = 0;
    QByteArray body;
};

// The app's cuts of a gathered reply (n bytes): what it hands to the cloud for each command.
using Cut = std::function<QList<int>(const QByteArray&)>;

// Copies the bytes from..to as unsigned values 0–255. from is raised to 0 and to is clipped to the
// last byte, so a window that runs out of range shrinks instead of failing. If from lies beyond
// to, the list is empty.
QList<int> numbers(const QByteArray& bytes, qsizetype from, qsizetype to)  // from..to inclusive
{
    QList<int> list;
    for (qsizetype i = qMax<qsizetype>(from, 0); i <= to && i < bytes.size(); ++i)
        list.append(quint8(bytes.at(i)));
    return list;
}

// The cuts, for a reply of n bytes: afterHeader keeps bytes 3..n-1, betweenHeaderAndCheck keeps
// 3..n-3 and drops the last two, eightBeforeCheck keeps n-10..n-3, and lastThirteenPayload keeps
// n-15..n-3 but never starts below byte 3. For n = 10 they give 7, 5, 8 and 5 values (the last
// starts at 3, not -5).
const Cut afterHeader = [](const QByteArray& r) { return numbers(r, 3, r.size() - 1); };
const Cut betweenHeaderAndCheck = [](const QByteArray& r) { return numbers(r, 3, r.size() - 3); };
const Cut eightBeforeCheck = [](const QByteArray& r) { return numbers(r, r.size() - 10, r.size() - 3); };
const Cut lastThirteenPayload = [](const QByteArray& r) { return numbers(r, qMax<qsizetype>(3, r.size() - 15), r.size() - 3); };

// Renders the values as a JSON array without spaces, e.g. {0,2,130} becomes [0,2,130]; an empty
// list gives [].
QByteArray jsonBytes(const QList<int>& list)
{
    QStringList parts;
    for (const int number : list)
        parts.append(QString::number(number));
    return '[' + parts.join(QLatin1Char(',')).toUtf8() + ']';
}

} // namespace

// Registers the Cut function type as a Qt meta-type so it can be a data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Cut)

class TestCloudSimRelay : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_network;

    // Sends one request of any method to the cloud simulator and blocks the test until the reply
    // finishes or 10 s pass. An empty contentType or authorization leaves that header out.
    // contentType defaults to JSON, so only the refusal rows pass another.
    Answer send(CloudSimFixture& cloud, const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                const QByteArray& contentType = "application/json", const QByteArray& authorization = {})
    {
        QNetworkRequest request(cloud->url(pathAndQuery));
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
        bool done = false;
        // qWaitFor keeps running the event loop while it polls this flag, and that is what lets
        // the reply make progress at all.
        connect(reply, &QNetworkReply::finished, this, [&done] { done = true; });
        // On timeout the default Answer comes back, with status 0 and an empty body.
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return {};
        // deleteLater takes effect only when the event loop runs again, so the reply can still be
        // read for its status and body below.
        reply->deleteLater();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // Writes a frame to the transmitter and gathers its whole answer, as the reply timer does.
    static QByteArray exchange(TxSimFixture& tx, PortProbe& port, const QByteArray& frame)
    {
        // The replied signal's first argument is the complete reply the simulator produced; its
        // length tells how many bytes to wait for on the port.
        QSignalSpy replied(&tx.sim(), &txsim::TxSim::replied);
        // Clearing first keeps bytes left over from an earlier exchange out of this answer.
        port.received.clear();
        // A failed write, or no reply within 5 s, gives an empty result, which the callers' size
        // checks reject.
        if (!port.write(frame) || !QTest::qWaitFor([&] { return !replied.isEmpty(); }, 5000))
            return {};
        const QByteArray reply = replied.at(0).at(0).toByteArray();
        // The reply may reach the port in several reads, so waiting for at least its full length
        // gathers it whole.
        if (!QTest::qWaitFor([&] { return port.received.size() >= reply.size(); }, 5000))
            return {};
        return port.received;
    }

    // The frame of a relay answer, read as the app reads it: quotes removed, pieces split
    // at commas (empty ones dropped), the third piece as hexadecimal pairs.
    static QByteArray relayFrame(const QByteArray& body)
    {
        QByteArray text = body;
        text.replace('"', "");
        QList<QByteArray> pieces;
        // Empty pieces are dropped before counting, so doubled commas do not shift which piece is
        // taken as the frame.
        for (const QByteArray& piece : text.split(','))
            if (!piece.isEmpty())
                pieces.append(piece);
        // A body with fewer than three non-empty pieces gives an empty frame, as a quoted text
        // without commas does.
        return pieces.size() >= 3 ? QByteArray::fromHex(pieces.at(2)) : QByteArray();
    }

private slots:
    // Each row is one relay round trip: the address and byte count sent to the cloud, the exact
    // relay text expected back, the cut applied to the transmitter's reply, the interpretation
    // route it is posted to, a control line that sets up the transmitter simulator first, and the
    // exact JSON body expected from interpretation.
    void relaysARegisterReadAndReadsTheAnswer_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("relayAnswer");
        QTest::addColumn<Cut>("cut");
        QTest::addColumn<QString>("interpretation");
        QTest::addColumn<QString>("settings");  // a tx-sim control line, empty for the defaults
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("main version") << "000A" << 4 << "\"000A,4,55100000000A04DBBB\"" << afterHeader
                                      << "/api/GetVersionNumber" << "" << QByteArray("\"2\"");
        QTest::newRow("extended version") << "00A2" << 4 << "\"00A2,4,5510000000A2040C2F\"" << afterHeader
                                          << "/api/GetVersionExtNumber?mainversion=2&withDots=true" << ""
                                          << QByteArray("\"2.3.9\"");
        QTest::newRow("extended version, no dots") << "00A2" << 4 << "\"00A2,4,5510000000A2040C2F\"" << afterHeader
                                                   << "/api/GetVersionExtNumber?mainversion=2&withDots=false" << ""
                                                   << QByteArray("\"239\"");
        // With versions not loaded, the extended version reads as a JSON string of four NUL
        // characters, still with status 200.
        QTest::newRow("extended version not loaded")
            << "00A2" << 4 << "\"00A2,4,5510000000A2040C2F\"" << afterHeader
            << "/api/GetVersionExtNumber?mainversion=2&withDots=true" << "set versions-loaded off"
            << QByteArray("\"\\u0000\\u0000\\u0000\\u0000\"");
        // The single-byte flash read uses betweenHeaderAndCheck, so its two trailing bytes are not
        // posted.
        QTest::newRow("upgrade result") << "0488" << 1 << "\"0488,1,55100000048801444A\"" << betweenHeaderAndCheck
                                        << "/api/ReadSingleByteSerialFlashRegisterResponse" << "" << QByteArray("\"0\"");
        QTest::newRow("upgrade failed") << "0488" << 1 << "\"0488,1,55100000048801444A\"" << betweenHeaderAndCheck
                                        << "/api/ReadSingleByteSerialFlashRegisterResponse" << "set result 3"
                                        << QByteArray("\"3\"");
        QTest::newRow("model number") << "getmodelnumber" << 4 << "\"getmodelnumber,4,55110800F00004CFF0\""
                                      << eightBeforeCheck << "/api/ReadFourByteSerialFlashRegisterResponse" << ""
                                      << QByteArray("\"301\"");
        QTest::newRow("firmware version") << "getfirmwareversion" << 4 << "\"getfirmwareversion,4,55110800F004040B3C\""
                                          << eightBeforeCheck << "/api/ReadFourByteSerialFlashRegisterResponse" << ""
                                          << QByteArray("\"131849\"");
        // The shorter forms a transmitter may answer in: check bytes are not read, and a flash
        // register answered with one value byte is read as that value.
        QTest::newRow("main version, check of nothing") << "000A" << 4 << "\"000A,4,55100000000A04DBBB\"" << afterHeader
                                                        << "/api/GetVersionNumber" << "form check-of-nothing"
                                                        << QByteArray("\"2\"");
        QTest::newRow("model number, 3-byte answer") << "getmodelnumber" << 4 << "\"getmodelnumber,4,55110800F00004CFF0\""
                                                     << eightBeforeCheck << "/api/ReadFourByteSerialFlashRegisterResponse"
                                                     << "form register-3" << QByteArray("\"45\"");
        // With garbage on, interpretation answers a quoted text starting with invalid, which the
        // test pairs with status 400.
        QTest::newRow("garbage is refused") << "000A" << 4 << "\"000A,4,55100000000A04DBBB\"" << afterHeader
                                            << "/api/GetVersionNumber" << "garbage on" << QByteArray("\"invalid version bytes\"");
    }

    // The relay text is compared before it is used, so a wrong frame fails here and not later as a
    // puzzling transmitter answer.
    void relaysARegisterReadAndReadsTheAnswer()
    {
        QFETCH(QString, address);
        QFETCH(int, count);
        QFETCH(QString, relayAnswer);
        QFETCH(Cut, cut);
        QFETCH(QString, interpretation);
        QFETCH(QString, settings);
        QFETCH(QByteArray, expected);
        CloudSimFixture cloud;
        QVERIFY2(cloud.ok(), qPrintable(cloud.error()));
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        // runControlLine answers an empty string on success; the empty settings of the default
        // rows must pass this check too.
        QCOMPARE(txsim::runControlLine(tx.sim(), settings), QString());
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));

        const Answer relay =
            send(cloud, "GET", QStringLiteral("/api/GetCmdBytesByAddress?straddress=%1&numberofbytes=%2").arg(address).arg(count));
        QCOMPARE(relay.status, 200);
        QCOMPARE(QString::fromUtf8(relay.body), relayAnswer);

        // The frame comes from the relay body itself, so the transmitter receives exactly what the
        // cloud produced.
        const QByteArray reply = exchange(tx, port, relayFrame(relay.body));
        // An empty reply means the exchange timed out. Every cut starts at byte 3, and shorter
        // replies are stopped here as well.
        QVERIFY(reply.size() >= 3);
        const Answer read = send(cloud, "POST", interpretation, jsonBytes(cut(reply)));
        QCOMPARE(read.body, expected);
        // The expected status is derived from the body: only refusals start with a quoted invalid,
        // and those must come with 400.
        QCOMPARE(read.status, expected.startsWith("\"invalid") ? 400 : 200);
    }

    // The transmitter is asked for its information with a system frame, not a relayed one. Its
    // last thirteen payload bytes are posted to /api/values, which answers the identity as one
    // quoted, comma-joined string.
    void readsTheTransmitterInformation()
    {
        CloudSimFixture cloud;
        QVERIFY2(cloud.ok(), qPrintable(cloud.error()));
        TxSimFixture tx;
        QVERIFY2(tx.ok(), qPrintable(tx.error()));
        PortProbe port;
        QVERIFY2(port.open(tx->linkPath()), qPrintable(port.errorText()));
        const QByteArray reply = exchange(tx, port, txproto::systemFrame(txproto::SystemCommand::TransmitterInfo));
        const Answer identity = send(cloud, "POST", QStringLiteral("/api/values"), jsonBytes(lastThirteenPayload(reply)));
        QCOMPARE(identity.status, 200);
        QCOMPARE(identity.body, QByteArray("\"4711,TX4711\""));
    }

    // Rows the cloud must refuse without any transmitter: relay requests with an unknown register
    // name, a count of -1 or 256, or no count, and interpretation posts that are not JSON, hold
    // values above 255 or fractions, arrive form-encoded (415), or carry a non-numeric main
    // version, too few identity bytes, an unknown flash address or too many result bytes.
    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown register name") << QByteArray("GET") << "/api/GetCmdBytesByAddress?straddress=sensorid&numberofbytes=4"
                                               << QByteArray() << QByteArray() << 400;
        QTest::newRow("count -1") << QByteArray("GET") << "/api/GetCmdBytesByAddress?straddress=000A&numberofbytes=-1"
                                  << QByteArray() << QByteArray() << 400;
        QTest::newRow("count 256") << QByteArray("GET") << "/api/GetCmdBytesByAddress?straddress=000A&numberofbytes=256"
                                   << QByteArray() << QByteArray() << 400;
        QTest::newRow("no count") << QByteArray("GET") << "/api/GetCmdBytesByAddress?straddress=000A" << QByteArray()
                                  << QByteArray() << 400;
        QTest::newRow("not JSON") << QByteArray("POST") << "/api/values" << QByteArray("1,0,0") << QByteArray("application/json")
                                  << 400;
        QTest::newRow("a byte above 255") << QByteArray("POST") << "/api/GetVersionNumber" << QByteArray("[0,0,0,256,1,2]")
                                          << QByteArray("application/json") << 400;
        QTest::newRow("a fraction") << QByteArray("POST") << "/api/GetVersionNumber" << QByteArray("[0,0,0,2.5,1,2]")
                                    << QByteArray("application/json") << 400;
        QTest::newRow("version above 255") << QByteArray("POST") << "/api/GetVersionNumber"
                                           << QByteArray("[0,0,1,0,130,164]") << QByteArray("application/json") << 400;
        QTest::newRow("form body") << QByteArray("POST") << "/api/GetVersionNumber" << QByteArray("[0,0,0,2,130,164]")
                                   << QByteArray("application/x-www-form-urlencoded") << 415;
        QTest::newRow("main version not a number")
            << QByteArray("POST") << "/api/GetVersionExtNumber?mainversion=two&withDots=true"
            << QByteArray("[1,3,9,0,188,17]") << QByteArray("application/json") << 400;
        QTest::newRow("identity too short") << QByteArray("POST") << "/api/values" << QByteArray("[1,0,0,18,103]")
                                            << QByteArray("application/json") << 400;
        QTest::newRow("unknown flash address") << QByteArray("POST") << "/api/ReadFourByteSerialFlashRegisterResponse"
                                               << QByteArray("[8,0,240,8,0,0,0,1]") << QByteArray("application/json") << 400;
        QTest::newRow("two result bytes") << QByteArray("POST") << "/api/ReadSingleByteSerialFlashRegisterResponse"
                                          << QByteArray("[0,0]") << QByteArray("application/json") << 400;
    }

    void refusesWhatItCannotRead()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        CloudSimFixture cloud;
        QVERIFY2(cloud.ok(), qPrintable(cloud.error()));
        const Answer answer = send(cloud, method, path, body, contentType);
        QCOMPARE(answer.status, status);
        // Each refusal must be a single quoted text without a comma, so relayFrame would find
        // fewer than three pieces in it and never take it for a frame. The body is printed when
        // this fails.
        QVERIFY2(answer.body.startsWith('"') && !answer.body.contains(','), answer.body.constData());
    }

    // The push needs the bearer token the simulator expects. A missing or different token gives
    // 401; a body without the version, or with the serial as a JSON number, gives 400.
    void takesTheTransmitterValuesPush_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QByteArray token = "Bearer sim-access-token-8f3c2a9e41b7";
        // The body carries CRLF line breaks, which the recorded request must keep byte for byte.
        const QByteArray values = "{\r\n\"TransmitterSNo\":\"4711\",\r\n\"TransmitterVersionNo\":\"2.4.1\"\r\n}";
        QTest::newRow("signed in") << token << values << 200;
        QTest::newRow("no token") << QByteArray() << values << 401;
        QTest::newRow("another token") << QByteArray("Bearer someone-else") << values << 401;
        QTest::newRow("no version") << token << QByteArray("{\"TransmitterSNo\":\"4711\"}") << 400;
        QTest::newRow("serial as a number") << token
                                            << QByteArray("{\"TransmitterSNo\":4711,\"TransmitterVersionNo\":\"2.4.1\"}") << 400;
    }

    void takesTheTransmitterValuesPush()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        CloudSimFixture cloud;
        QVERIFY2(cloud.ok(), qPrintable(cloud.error()));
        const Answer answer = send(cloud, "POST", QStringLiteral("/api/care/PutTransmitterValues"), body, "application/json",
                                   authorization);
        QCOMPARE(answer.status, status);
        // Every row, refused ones included, must leave the request recorded with exactly the body
        // that was sent.
        QCOMPARE(cloud->lastRequest("/api/care/PutTransmitterValues").body, body);
    }
};

// Runs the tests with a core application and no GUI; its event loop is what qWaitFor spins while
// sockets and replies progress.
QTEST_GUILESS_MAIN(TestCloudSimRelay)
#include "tst_cloudsim_relay.moc"

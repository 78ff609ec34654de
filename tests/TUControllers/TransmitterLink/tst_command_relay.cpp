/*
 * Tests the cloud relay calls of CloudSession against a simulated cloud on loopback. Each test
 * makes its own CloudSimFixture, points the client at it with pointAt, and either installs a
 * canned answer with addRoute or keeps the simulator's own. It then drives one call through
 * relayOnce or readRegisterOnce, which block until the completion callback runs and then settle
 * the client. The checks cover the result, how many requests the simulator saw, and the query,
 * headers and body it recorded.
 */
#include "../CloudClient/CloudClientFixture.h"

#include "TUHelpers/CloudSession/CloudSession.h"
#include "TxProtocol.h"

#include <QtTest>

using namespace CloudClientFixture;

// The transmitter-command API as the home screen uses it: which relay answers give a frame to
// write (and which give nothing), the request forms, and the register-reply reading.

namespace {

// Held through a shared_ptr that each callback captures by value, so the callback still has
// somewhere to write if it runs after the helper has returned. calls counts completions, and only
// one of frame or text is used per call.
struct Outcome
{
    int calls = 0;
    std::optional<CallResult<QByteArray>> frame;
    std::optional<CallResult<QString>> text;
};

// Blocks for up to 10 s of real time for the first completion. On a timeout it returns a TimedOut
// error instead of dereferencing the empty optional; otherwise it settles the client before
// handing back the result.
CallResult<QByteArray> relayOnce(const QString& address, int count)
{
    auto outcome = std::make_shared<Outcome>();
    CloudSession::shared().GetCmdByteByAddress(address, count, nullptr, [outcome](const CallResult<QByteArray>& frame) {
        ++outcome->calls;
        outcome->frame = frame;
    });
    if (!QTest::qWaitFor([&] { return outcome->calls > 0; }, 10000))
        return CallError{CallErrorKind::TimedOut, QStringLiteral("no completion")};
    (void)settle();
    return *outcome->frame;
}

// Reports the completion count through calls, so the test can require exactly one. When nothing
// completes, the ignored wait is made up for by a TimedOut error with empty text.
CallResult<QString> readRegisterOnce(const QList<int>& bytes, int* calls)
{
    auto outcome = std::make_shared<Outcome>();
    CloudSession::shared().ReadFourByteSerialFlashRegisterResponse(
        QStringLiteral("getmodelnumber"), bytes, nullptr, [outcome](const CallResult<QString>& text) {
            ++outcome->calls;
            outcome->text = text;
        });
    (void)QTest::qWaitFor([&] { return outcome->calls > 0; }, 10000);
    (void)settle();
    *calls = outcome->calls;
    return outcome->calls ? *outcome->text : CallResult<QString>(CallError{CallErrorKind::TimedOut, {}});
}

} // namespace

class TestCommandRelay : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    // used says whether a frame comes out. By these rows, quotes around the answer are optional
    // and hex case does not matter. An empty piece between commas is passed over, pieces after the
    // third are ignored, and 201 counts like 200. Odd-length or non-hex data, a sign, fewer than
    // three pieces, an empty or non-UTF-8 body, and any non-2xx status give no frame.
    void answerTable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QByteArray>("frame");

        const QByteArray frame = QByteArray::fromHex("5501a0ff");
        QTest::newRow("quoted") << 200 << QByteArray(R"("000A,4,5501A0FF")") << true << frame;
        QTest::newRow("unquoted") << 200 << QByteArray("000A,4,5501A0FF") << true << frame;
        QTest::newRow("lower case") << 200 << QByteArray(R"("000A,4,5501a0ff")") << true << frame;
        QTest::newRow("double commas") << 200 << QByteArray(R"("000A,,4,5501A0FF")") << true << frame;
        QTest::newRow("extra pieces") << 200 << QByteArray(R"("000A,4,5501A0FF,99,x")") << true << frame;
        QTest::newRow("created") << 201 << QByteArray(R"("000A,4,5501A0FF")") << true << frame;
        QTest::newRow("odd length") << 200 << QByteArray(R"("000A,4,5501A0F")") << false << QByteArray();
        QTest::newRow("bad pair") << 200 << QByteArray(R"("000A,4,5501X0")") << false << QByteArray();
        QTest::newRow("sign in pair") << 200 << QByteArray(R"("000A,4,55-1")") << false << QByteArray();
        QTest::newRow("two pieces") << 200 << QByteArray(R"("000A,5501A0FF")") << false << QByteArray();
        QTest::newRow("commas only") << 200 << QByteArray(",,,") << false << QByteArray();
        QTest::newRow("empty") << 200 << QByteArray() << false << QByteArray();
        QTest::newRow("not utf-8") << 200 << QByteArray("000A,4,\xff\xfe") << false << QByteArray();
        QTest::newRow("not 2xx") << 400 << QByteArray(R"("000A,4,5501A0FF")") << false << QByteArray();
        QTest::newRow("error page") << 500 << QByteArray("<html><body>Server Error, try, later</body></html>")
                                    << false << QByteArray();
    }

    // Only an answer that plainly carries a whole frame is written to the transmitter.
    void answerTable()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        // The route replaces the simulator's own answer for this path with the row's status and
        // body.
        sim->addRoute("GET", "/api/GetCmdBytesByAddress", cloudsim::Response{status, "application/json", {}, body});

        const CallResult<QByteArray> frame = relayOnce(QStringLiteral("000A"), 4);
        // One request, also for refused answers, so a refusal is not retried.
        QCOMPARE(sim->requestCount("/api/GetCmdBytesByAddress"), 1);
        QTEST(frame.ok(), "used");
        if (frame)
            QTEST(frame.value(), "frame");
        else
            QVERIFY(frame.error().replyArrived());
    }

    // The simulator's own frame comes through byte for byte, asked for in the relay's form.
    void requestForm()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        const CallResult<QByteArray> frame = relayOnce(QStringLiteral("00A2"), 4);
        QVERIFY2(frame.ok(), qPrintable(frame ? QString() : frame.error().text()));
        // The expected frame is built from the read opcode, address 0x00A2 and a count of 4.
        QCOMPARE(frame.value(), txproto::readFrame(txproto::Opcode::ReadRegister, 0x00A2, 4));
        const cloudsim::Request got = sim->lastRequest("/api/GetCmdBytesByAddress");
        // The address goes as text, just as given, and the count as a number.
        QCOMPARE(got.query, QByteArray("straddress=00A2&numberofbytes=4"));
        QCOMPARE(got.header("User-Agent"), QByteArray("PostmanRuntime/7.19.0"));
        QCOMPARE(got.header("Accept"), QByteArray("*/*"));
        QCOMPARE(got.headerCount("Cache-Control"), 1);
        QCOMPARE(got.header("Cache-Control"), QByteArray("no-cache"));
        QVERIFY(got.header("Authorization").isEmpty());
    }

    // A lost connection is no frame either.
    void relayUnreachable()
    {
        // Loopback port 1, where the connection is expected to fail before any reply. g_internet
        // is set so that the call is attempted rather than refused as offline.
        hostCgmUploadApiUrl = QStringLiteral("http://127.0.0.1:1");
        g_internet = true;
        const CallResult<QByteArray> frame = relayOnce(QStringLiteral("000A"), 4);
        QVERIFY(!frame.ok());
        QVERIFY(!frame.error().replyArrived());
    }

    void registerReply_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("value");
        QTest::newRow("value") << 200 << QByteArray(R"("1234")") << true << QStringLiteral("1234");
        QTest::newRow("not 2xx") << 400 << QByteArray(R"("invalid register bytes")") << false << QString();
        QTest::newRow("error page") << 500 << QByteArray("<html>oops</html>") << false << QString();
    }

    // The reply bytes go as a compact JSON array; only a 2xx gives a value.
    void registerReply()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        const QByteArray path = "/api/ReadFourByteSerialFlashRegisterResponse";
        sim->addRoute("POST", path, cloudsim::Response{status, "application/json", {}, body});
        int calls = 0;
        // 0x10, 0xFF and 0x00 go as the decimals 16, 255 and 0, with no spaces.
        const CallResult<QString> value = readRegisterOnce({0x10, 0xFF, 0x00}, &calls);
        QCOMPARE(calls, 1);
        QCOMPARE(sim->lastRequest(path).body, QByteArray("[16,255,0]"));
        QCOMPARE(sim->lastRequest(path).header("Content-Type"), QByteArray("application/json"));
        QTEST(value.ok(), "ok");
        if (value)
            QTEST(value.value(), "value");
        else
            QCOMPARE(value.error().kind, CallErrorKind::HttpStatus);
    }

    // Offline, the call still completes exactly once, with an error, and never reaches the
    // simulator.
    void registerReplyOffline()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        g_internet = false;
        int calls = 0;
        const CallResult<QString> value = readRegisterOnce({1, 2, 3, 4}, &calls);
        QCOMPARE(calls, 1);
        QVERIFY(!value.ok());
        QCOMPARE(sim->requestCount("/api/ReadFourByteSerialFlashRegisterResponse"), 0);
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestCommandRelay)
#include "tst_command_relay.moc"

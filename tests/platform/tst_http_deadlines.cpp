#include "CloudSimFixture.h"
#include "TestEnvironment.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"

#include <QtTest>

using namespace std::chrono_literals;
using cloudsim::Control;
using cloudsim::Response;

Q_DECLARE_METATYPE(cloudsim::Control)

namespace {

constexpr int kWaitMs = 10000;  // real time, for loopback traffic only
const QByteArray kPath = "/api/Pel/SetPelAuditHistory";

QByteArray logText()
{
    const std::optional<QUrl> file = Logger::logFile();
    return file ? TestEnvironment::readAll(file->toLocalFile()) : QByteArray();
}

HttpRequest post(const QUrl& url, int timeoutMs)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.addHeader("Content-Type", "application/json");
    request.body = R"({"Status":1})";
    request.timeoutMs = timeoutMs;
    return request;
}

// Lets queued signals and socket events run, so that a second completion would show.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Every request ends by its total time-out on the app's clock, whatever the server does.
// The clock is manual here: the simulator works in real time on loopback, and only
// Clock::advance moves the session's deadline.
class TestHttpDeadlines : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    void endsAtTheDeadlineAndNotBefore_data()
    {
        QTest::addColumn<Control>("control");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("deadlineMs");

        // 4000 bytes at one per 50 ms would take 200 s: far past any deadline.
        QTest::newRow("body trickles one byte at a time")
            << Control{.body = QByteArray(4000, 'x'), .trickleMs = 50, .trickleAfter = 16} << 1000 << 1000;
        QTest::newRow("server reads and never answers") << Control{.silent = true} << 1000 << 1000;
        QTest::newRow("answer held back past the time-out") << Control{.delayMs = 60000} << 300 << 300;
        QTest::newRow("no time-out given: the default") << Control{.silent = true} << 0 << HttpRequest::kDefaultTimeoutMs;
    }

    void endsAtTheDeadlineAndNotBefore()
    {
        QFETCH(Control, control);
        QFETCH(int, timeoutMs);
        QFETCH(int, deadlineMs);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        sim->setControl("POST", kPath, control);
        HttpSession session;

        ReplyProbe probe;
        session.send(post(sim->url(QString::fromLatin1(kPath)), timeoutMs), nullptr, probe.completion());
        QTRY_COMPARE_WITH_TIMEOUT(sim->requestCount(kPath), 1, kWaitMs);
        if (control.trickleMs > 0)  // the answer is under way
            QTRY_VERIFY_WITH_TIMEOUT(sim->trickledBytes() >= 3, kWaitMs);

        Clock::advance(std::chrono::milliseconds(deadlineMs - 1));
        if (control.trickleMs > 0) {  // more bytes arrive, and they buy no time
            const int trickled = sim->trickledBytes();
            QTRY_VERIFY_WITH_TIMEOUT(sim->trickledBytes() >= trickled + 3, kWaitMs);
        }
        settle();
        QCOMPARE(probe.calls(), 0);
        QCOMPARE(session.inFlight(), 1);

        Clock::advance(1ms);
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(probe.reply().error, HttpErrorKind::TimedOut);
        QCOMPARE(probe.reply().status, 0);
        QVERIFY(probe.reply().body.isEmpty());
        QVERIFY(probe.allOnGuiThread());
        QCOMPARE(session.inFlight(), 0);
        QVERIFY(logText().contains("HTTP POST " + sim->url(QString::fromLatin1(kPath)).toEncoded() + " failed: timed out"));

        // Exactly once: neither the aborted reply nor more time brings a second completion.
        Clock::advance(std::chrono::milliseconds(deadlineMs * 2));
        settle();
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(sim->requestCount(kPath), 1);
    }

    void anAnswerInTimeDisarmsTheDeadline_data()
    {
        QTest::addColumn<Control>("control");
        QTest::addColumn<QByteArray>("body");
        const QByteArray saved = R"({"Status":1,"Message":"Audit history saved"})";
        QTest::newRow("whole answer at once") << Control{} << saved;
        QTest::newRow("answer trickles to its end") << Control{.trickleMs = 5, .trickleAfter = 30} << saved;
    }

    void anAnswerInTimeDisarmsTheDeadline()
    {
        QFETCH(Control, control);
        QFETCH(QByteArray, body);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        sim->setControl("POST", kPath, control);
        HttpSession session;

        ReplyProbe probe;
        session.send(post(sim->url(QString::fromLatin1(kPath)), 1000), nullptr, probe.completion());
        QTRY_COMPARE_WITH_TIMEOUT(probe.calls(), 1, kWaitMs);
        QCOMPARE(probe.reply().status, 200);
        QCOMPARE(probe.reply().body, body);

        Clock::advance(5000ms);
        settle();
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(session.inFlight(), 0);
    }

    // The deadline runs from send(), not from the last hop: a redirect buys no time.
    void theDeadlineCoversRedirects()
    {
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        sim->addRoute("POST", "/start", Response{});
        sim->setControl("POST", "/start", cloudsim::redirectTo(307, sim->url(QStringLiteral("/landing")).toEncoded()));
        sim->setControl("POST", "/landing", Control{.silent = true});
        // The first hop takes 700 ms of the app's time before its redirect goes out.
        connect(&sim.sim(), &cloudsim::CloudSim::requestReceived, this, [](const QByteArray&, const QByteArray& path) {
            if (path == "/start")
                Clock::advance(700ms);
        });
        HttpSession session;

        ReplyProbe probe;
        session.send(post(sim->url(QStringLiteral("/start")), 1000), nullptr, probe.completion());
        QTRY_COMPARE_WITH_TIMEOUT(sim->requestCount("/landing"), 1, kWaitMs);
        QCOMPARE(sim->lastRequest("/landing").body, QByteArray(R"({"Status":1})"));

        Clock::advance(299ms);
        settle();
        QCOMPARE(probe.calls(), 0);
        Clock::advance(1ms);
        QCOMPARE(probe.calls(), 1);
        QCOMPARE(probe.reply().error, HttpErrorKind::TimedOut);
        QCOMPARE(session.inFlight(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHttpDeadlines)
#include "tst_http_deadlines.moc"

#include "CloudClientFixture.h"

#include "TUHelpers/CloudSession/CloudSession.h"

#include <QtTest>

#include <memory>

using namespace CloudClientFixture;

// How long the cloud calls made for a set of contexts kept them waiting (CloudWaitMeter), the
// measure the transmitter link's allowances leave out: real calls to the simulated cloud, their
// answers held back and let go on the app's clock, second by second.

namespace {

const QByteArray kRelay = "/api/GetCmdBytesByAddress";
const QByteArray kIdentity = "/api/values";

} // namespace

class TestCloudWaits : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    void waitedIsTheTimeAnyCallWaited_data()
    {
        // Seconds of the app's clock; a call asked at -1 is not made, one answered at -1 still
        // waits when the meter is read at 30.
        QTest::addColumn<int>("aAsked");
        QTest::addColumn<int>("aAnswered");
        QTest::addColumn<int>("bAsked");
        QTest::addColumn<int>("bAnswered");
        QTest::addColumn<bool>("bWatched");   // made for the watched context, or another
        QTest::addColumn<int>("watchedFrom");
        QTest::addColumn<int>("contextGone");  // -1: it stays
        QTest::addColumn<int>("waited");
        QTest::newRow("one call") << 0 << 10 << -1 << -1 << true << 0 << -1 << 10;
        QTest::newRow("two calls at once count once") << 0 << 10 << 5 << 20 << true << 0 << -1 << 20;
        QTest::newRow("two calls apart") << 0 << 5 << 10 << 15 << true << 0 << -1 << 10;
        QTest::newRow("a call of another context") << 0 << 10 << 5 << 20 << false << 0 << -1 << 10;
        QTest::newRow("the context goes while its calls wait") << 0 << 10 << 5 << 20 << true << 0 << 8 << 8;
        QTest::newRow("watched while a call waits") << 0 << 10 << -1 << -1 << true << 4 << -1 << 6;
        QTest::newRow("a call still waiting") << 2 << -1 << -1 << -1 << true << 0 << -1 << 28;
    }

    void waitedIsTheTimeAnyCallWaited()
    {
        QFETCH(int, aAsked);
        QFETCH(int, aAnswered);
        QFETCH(int, bAsked);
        QFETCH(int, bAnswered);
        QFETCH(bool, bWatched);
        QFETCH(int, watchedFrom);
        QFETCH(int, contextGone);
        QFETCH(int, waited);
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        sim->setControl("GET", kRelay, cloudsim::Control{.held = true});
        sim->setControl("POST", kIdentity, cloudsim::Control{.held = true});

        CloudWaitMeter meter;
        auto watched = std::make_unique<QObject>();
        QObject other;
        // Calls asked and not let go yet.
        int out = 0;
        for (int second = 0; second <= 30; ++second) {
            if (second == watchedFrom)
                meter.watch(watched.get());
            if (second == aAsked) {
                ++out;
                CloudSession::shared().GetCmdByteByAddress(QStringLiteral("0x0800"), 4, watched.get(),
                                                           [](const CallResult<QByteArray>&) {});
            }
            if (second == bAsked) {
                ++out;
                CloudSession::shared().callApiGetTransmitterInfo({0x55, 0x01}, bWatched ? watched.get() : &other,
                                                                 [](const CallResult<QString>&) {});
            }
            for (const auto& [at, path, method] : {std::tuple{aAnswered, kRelay, QByteArray("GET")},
                                                   std::tuple{bAnswered, kIdentity, QByteArray("POST")}}) {
                if (second != at)
                    continue;
                QTRY_COMPARE(sim->heldCount(method, path), 1);
                sim->releaseHeld(method, path);
                // Its completion runs, or is dropped with its context.
                --out;
                QTRY_COMPARE(HttpSession::shared().inFlight(), out);
            }
            if (second == contextGone)
                watched.reset();
            if (second < 30)
                Clock::advance(std::chrono::seconds(1));
        }
        QCOMPARE(meter.waited(), std::chrono::milliseconds(waited * 1000));
        // The calls still held back go with the simulator.
    }
};

QTEST_MAIN(TestCloudWaits)
#include "tst_cloud_waits.moc"

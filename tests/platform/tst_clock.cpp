/*
 * Drives AppTimer and MainQueue under manual time, where callbacks run only inside Clock::advance.
 * init switches each test to manual time and cleanup restores real time. The tests cover equal due
 * times, timers armed during an advance, restarts, stops and deleted contexts.
 */
#include "platform/AppTimer.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <QTest>

using namespace std::chrono_literals;

// The app's clock in manual time: timers fire only when the test advances it, each at its
// own due time, in order.
class TestClock : public QObject
{
    Q_OBJECT
private slots:
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    void timersFireInDueOrderAtTheirOwnTime()
    {
        QStringList fired;
        QObject context;
        const qint64 start = Clock::monotonicMilliseconds();
        const QDateTime wallStart = Clock::now();
        auto note = [&](const QString& name) {
            fired << QStringLiteral("%1@%2").arg(name).arg(Clock::monotonicMilliseconds() - start);
        };
        // a and b both fall due at 1000 and fire in the order they were armed; tick, started
        // later, follows them.
        AppTimer::singleShot(3000ms, &context, [&] { note("c"); });
        AppTimer::singleShot(1000ms, &context, [&] { note("a"); });
        MainQueue::asyncAfter(1000, &context, [&] { note("b"); }); // same time, armed later
        AppTimer tick;
        tick.setInterval(1000ms);
        connect(&tick, &AppTimer::timeout, &context, [&] {
            note("tick");
            // Stopping after the second tick keeps tick@3000 out of the list; the size guard caps
            // a timer that never stops.
            if (fired.count(QStringLiteral("tick@2000")) || fired.size() > 10)
                tick.stop();
        });
        tick.start();

        Clock::advance(999ms);
        QVERIFY(fired.isEmpty());
        // 999 + 5001 = 6000 ms in one advance, so c at 3000 fires inside it, after both ticks.
        Clock::advance(5001ms);
        QCOMPARE(fired, (QStringList{"a@1000", "b@1000", "tick@1000", "tick@2000", "c@3000"}));
        QCOMPARE(Clock::monotonicMilliseconds() - start, 6000);
        // The wall clock moves by exactly the same 6000 ms as the monotonic one.
        QCOMPARE(wallStart.msecsTo(Clock::now()), 6000);
        QVERIFY(!tick.isActive());
    }

    void aTimerArmedWhileFiringFallsDueWithinTheSameAdvance()
    {
        QStringList fired;
        QObject context;
        AppTimer::singleShot(500ms, &context, [&] {
            fired << "first";
            AppTimer::singleShot(500ms, &context, [&] { fired << "second"; });
        });
        Clock::advance(1000ms);
        QCOMPARE(fired, (QStringList{"first", "second"}));
    }

    void stoppedRestartedAndOrphanedTimers()
    {
        int count = 0;
        auto* context = new QObject;
        AppTimer::singleShot(100ms, context, [&] { ++count; });
        delete context; // the call goes with its context
        AppTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &AppTimer::timeout, [&] { count += 10; });
        timer.start(100ms);
        Clock::advance(50ms);
        timer.start(100ms); // starts over from now
        // Restarted at 50, the timer falls due at 150: after 110 ms count is still 0, and after 40
        // more it is 10.
        Clock::advance(60ms);
        QCOMPARE(count, 0);
        Clock::advance(40ms);
        QCOMPARE(count, 10);
        QVERIFY(!timer.isActive());
        timer.start(10ms);
        timer.stop();
        Clock::advance(1000ms);
        QCOMPARE(count, 10);
    }

    void realTimeStillRuns()
    {
        // Needed here because init switched to manual time; cleanup restores real time again
        // afterwards.
        Clock::useRealTime();
        bool fired = false;
        QObject context;
        AppTimer::singleShot(1ms, &context, [&] { fired = true; });
        QTRY_VERIFY_WITH_TIMEOUT(fired, 5000);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"

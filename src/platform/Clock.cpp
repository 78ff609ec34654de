/*
 * Keeps the app's clock state in file-level globals under one mutex: an optional wall-clock
 * override, and a manual mode. In manual mode the monotonic reading moves only through advance(),
 * and wall time is the wall time at the start plus the manual milliseconds since then. advance()
 * walks the ManualSchedule of armed AppTimers, moving the manual reading to each timer's due time
 * before firing it.
 */
#include "platform/Clock.h"

#include "platform/AppTimer.h"
#include "platform/ClockSchedule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

namespace {
QMutex g_clockMutex;
std::function<QDateTime()> g_override;

// Manual time: the monotonic reading and the wall clock both stand still until advanced.
bool g_manual = false;
qint64 g_manualMs = 0;
QDateTime g_manualWallBase;
qint64 g_manualWallBaseMs = 0;

qint64 realMonotonicMs()
{
    // The timer starts on the first call, so real monotonic readings count from the process's
    // first reading.
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return timer.elapsed();
}

void assertGuiThread(const char* where)
{
    auto* app = QCoreApplication::instance();
    Q_ASSERT_X(!app || QThread::currentThread() == app->thread(), where, "manual time is driven from the GUI thread");
    Q_UNUSED(app);
    Q_UNUSED(where);
}
} // namespace

namespace Clock {

QDateTime now()
{
    QMutexLocker lock(&g_clockMutex);
    if (g_override)
        return g_override();
    if (g_manual)
        return g_manualWallBase.addMSecs(g_manualMs - g_manualWallBaseMs);
    return QDateTime::currentDateTime();
}

qint64 secondsSince1970()
{
    return now().toSecsSinceEpoch();
}

qint64 monotonicMilliseconds()
{
    QMutexLocker lock(&g_clockMutex);
    return g_manual ? g_manualMs : realMonotonicMs();
}

double monotonicSeconds()
{
    return double(monotonicMilliseconds()) / 1000.0;
}

void setWallClockOverride(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_clockMutex);
    g_override = std::move(clock);
}

void useManualTime()
{
    assertGuiThread("Clock::useManualTime");
    QMutexLocker lock(&g_clockMutex);
    if (g_manual)
        return;
    // Manual time starts where real time stood, so readings never go back.
    g_manualMs = realMonotonicMs();
    g_manualWallBase = QDateTime::currentDateTime();
    g_manualWallBaseMs = g_manualMs;
    g_manual = true;
}

void useRealTime()
{
    assertGuiThread("Clock::useRealTime");
    {
        QMutexLocker lock(&g_clockMutex);
        g_manual = false;
    }
    ManualSchedule::clear();
}

bool isManual()
{
    QMutexLocker lock(&g_clockMutex);
    return g_manual;
}

void advance(std::chrono::milliseconds by)
{
    assertGuiThread("Clock::advance");
    Q_ASSERT_X(isManual(), "Clock::advance", "call useManualTime() first");
    qint64 target = 0;
    {
        QMutexLocker lock(&g_clockMutex);
        // A negative step counts as zero, so manual time never goes back.
        target = g_manualMs + qMax<qint64>(0, by.count());
    }
    // Events posted before the advance are delivered first, so timers that those events arm are in
    // the schedule too.
    QCoreApplication::processEvents();
    while (AppTimer* next = ManualSchedule::nextDueBy(target)) {
        {
            QMutexLocker lock(&g_clockMutex);
            // qMax keeps the reading from going back when a timer was due earlier than the current
            // reading.
            g_manualMs = qMax(g_manualMs, ManualSchedule::dueMs(next));
        }
        // The lock is released before firing because the timer's handlers may read the clock,
        // which takes the same mutex.
        ManualSchedule::fire(next);
        QCoreApplication::processEvents();
    }
    QMutexLocker lock(&g_clockMutex);
    // The clock ends at target even when no timer fell due.
    g_manualMs = target;
}

} // namespace Clock

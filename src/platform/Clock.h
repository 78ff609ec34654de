#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>

// The app's one notion of time: the wall clock, the monotonic clock, and (through AppTimer)
// every delay, tick, countdown and watchdog.
//
// In a test the time can be made manual: from useManualTime() on it stands still, and only
// advance() moves it, firing on the way every AppTimer that falls due, each at its own time.
// A one-minute watchdog then takes a test microseconds, and what happens at which second
// is exact. Product code never calls useManualTime() or advance().
namespace Clock {
QDateTime now();
qint64 secondsSince1970();
// Time on a monotonic clock (never goes back), for timing serial replies and deadlines.
double monotonicSeconds();
qint64 monotonicMilliseconds();
// Replaces the wall clock alone (crossing midnight or a daylight-saving change at will).
void setWallClockOverride(std::function<QDateTime()> clock);

// Tests only. Freezes the app's time; the wall clock then runs on from where it stood,
// moved only by advance() (unless overridden). Call on the GUI thread.
void useManualTime();
// Back to real time (timers armed in manual time are dropped).
void useRealTime();
bool isManual();
// Moves manual time forward, firing each timer due on the way in order of its due time
// (ties in the order they were armed) with the clock standing at that time, and lets the
// event loop deliver what each firing posted before the next one.
void advance(std::chrono::milliseconds by);
} // namespace Clock

#pragma once

#include <QDateTime>

#include <functional>

// The wall clock and the monotonic clock. Tests replace the wall clock to cross
// midnight or daylight-saving changes at will.
namespace Clock {
QDateTime now();
qint64 secondsSince1970();
// Seconds on a monotonic clock (never goes back), for timing serial replies.
double monotonicSeconds();
void setWallClockOverride(std::function<QDateTime()> clock);
} // namespace Clock

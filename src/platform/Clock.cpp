#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QMutex>

namespace {
QMutex g_clockMutex;
std::function<QDateTime()> g_override;
} // namespace

namespace Clock {

QDateTime now()
{
    QMutexLocker lock(&g_clockMutex);
    return g_override ? g_override() : QDateTime::currentDateTime();
}

qint64 secondsSince1970()
{
    return now().toSecsSinceEpoch();
}

double monotonicSeconds()
{
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return double(timer.nsecsElapsed()) / 1e9;
}

void setWallClockOverride(std::function<QDateTime()> clock)
{
    QMutexLocker lock(&g_clockMutex);
    g_override = std::move(clock);
}

} // namespace Clock

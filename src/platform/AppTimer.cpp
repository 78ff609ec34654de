/*
 * A timer that runs on a QTimer in real time or, when the Clock is manual, sits in a process-wide
 * list that ManualSchedule scans, so an advance of the clock fires the due timers in order. Each
 * start chooses its mode afresh, and stop and the destructor take the timer out of both modes, so
 * the list never holds a destroyed timer.
 */
#include "platform/AppTimer.h"

#include "platform/Clock.h"
#include "platform/ClockSchedule.h"

#include <QPointer>
#include <QTimer>

#include <vector>

namespace {
// Holds each timer at most once, because arm disarms first; g_nextOrder breaks ties between equal
// due times.
std::vector<AppTimer*> g_armed;
quint64 g_nextOrder = 0;
} // namespace

void ManualSchedule::arm(AppTimer* timer, qint64 dueMs)
{
    disarm(timer);
    timer->m_dueMs = dueMs;
    timer->m_armedOrder = ++g_nextOrder;
    g_armed.push_back(timer);
}

void ManualSchedule::disarm(AppTimer* timer)
{
    std::erase(g_armed, timer);
}

AppTimer* ManualSchedule::nextDueBy(qint64 limitMs)
{
    AppTimer* best = nullptr;
    for (AppTimer* t : g_armed) {
        if (t->m_dueMs > limitMs)
            continue;
        // The earliest due time wins, then the earlier arming: two timers both due at 500, armed
        // third and fourth, fire in that order.
        if (!best || t->m_dueMs < best->m_dueMs || (t->m_dueMs == best->m_dueMs && t->m_armedOrder < best->m_armedOrder))
            best = t;
    }
    return best;
}

qint64 ManualSchedule::dueMs(const AppTimer* timer)
{
    return timer->m_dueMs;
}

void ManualSchedule::fire(AppTimer* timer)
{
    // Rescheduled before the signal, so a handler may stop or restart the timer. A repeating timer
    // counts from its last due time, not the clock: a 100 ms interval due at 200 next falls at
    // 300.
    if (timer->m_singleShot) {
        timer->m_active = false;
        disarm(timer);
    } else {
        // A zero interval would fire for ever within one advance: move on by at least 1 ms.
        arm(timer, timer->m_dueMs + qMax<qint64>(1, timer->m_interval.count()));
    }
    timer->fireManual();
}

void ManualSchedule::clear()
{
    for (AppTimer* t : g_armed)
        t->m_active = false;
    g_armed.clear();
}

AppTimer::AppTimer(QObject* parent)
    : QObject(parent)
{
}

AppTimer::~AppTimer()
{
    ManualSchedule::disarm(this);
}

void AppTimer::setInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
}

void AppTimer::start(std::chrono::milliseconds interval)
{
    m_interval = interval;
    start();
}

void AppTimer::start()
{
    // Stopping first cancels whichever mode ran before, so a restart never leaves two pending
    // fires.
    stop();
    m_active = true;
    if (Clock::isManual()) {
        ManualSchedule::arm(this, Clock::monotonicMilliseconds() + m_interval.count());
        return;
    }
    if (!m_realTimer) {
        m_realTimer = new QTimer(this);
        m_realTimer->setTimerType(Qt::PreciseTimer);
        connect(m_realTimer, &QTimer::timeout, this, [this] {
            if (m_singleShot)
                m_active = false;
            emit timeout();
        });
    }
    m_realTimer->setSingleShot(m_singleShot);
    m_realTimer->start(m_interval);
}

void AppTimer::stop()
{
    m_active = false;
    ManualSchedule::disarm(this);
    if (m_realTimer)
        m_realTimer->stop();
}

void AppTimer::fireManual()
{
    emit timeout();
}

void AppTimer::singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    // The timer is the context's child, so it goes when the context goes, call and all.
    auto* timer = new AppTimer(context);
    timer->setSingleShot(true);
    // With the context as receiver, fn is not called once the context has been destroyed.
    connect(timer, &AppTimer::timeout, context, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(delay);
}

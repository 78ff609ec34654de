/*
 * Schedules the next reading with one single-shot timer that serves two ends: in Trying it counts
 * the try's allowance, in Waiting the back-off. timedOut reads the state it leaves to choose
 * between tryOverdue and retryDue.
 */
#include "TUControllers/TransmitterLink/ReadingRetry.h"

#include "platform/AppTimer.h"
#include "platform/Clock.h"

#include <algorithm>
#include <utility>

namespace {
constexpr std::chrono::seconds kFirstDelay{5};
constexpr std::chrono::seconds kLongestDelay{60};
} // namespace

ReadingRetry::ReadingRetry(std::function<std::chrono::milliseconds()> cloudWaited, QObject* parent)
    : QObject(parent)
    , m_cloudWaited(std::move(cloudWaited))
    , m_timer(new AppTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &AppTimer::timeout, this, &ReadingRetry::timedOut);
}

std::chrono::seconds ReadingRetry::delayAfter(int failures)
{
    // Doubling from the first delay; the shift is capped long before it could overflow.
    const int doublings = std::clamp(failures - 1, 0, 8);
    // Worked: 1 failure gives 5 s, 2 gives 10, 3 gives 20, 4 gives 40, 5 gives 80 capped to 60; 0
    // or fewer clamp to 5 s.
    return std::min(kFirstDelay * (1 << doublings), kLongestDelay);
}

void ReadingRetry::tryStarted()
{
    m_state = State::Trying;
    m_tryStartedMs = Clock::monotonicMilliseconds();
    // Taken at the start so tryTook subtracts only cloud waits that accrued during this try.
    m_tryCloudFrom = m_cloudWaited();
    m_timer->start(kTryAllowance);
}

std::chrono::milliseconds ReadingRetry::tryTook() const
{
    const std::chrono::milliseconds since(Clock::monotonicMilliseconds() - m_tryStartedMs);
    // Example: 50 s elapsed with 15 s of cloud wait gives 35 s, under the 40 s allowance, so
    // timedOut restarts for 5 s.
    return since - (m_cloudWaited() - m_tryCloudFrom);
}

void ReadingRetry::tryFailed(TxReadingWait cause)
{
    m_cause = cause;
    ++m_failures;
    m_state = State::Waiting;
    m_timer->start(delayAfter(m_failures));
}

void ReadingRetry::putOff()
{
    m_state = State::Waiting;
    // The failure count is left unchanged, yet at least the first delay is waited.
    m_timer->start(delayAfter(std::max(m_failures, 1)));
}

void ReadingRetry::cloudAnswered()
{
    if (m_cause && *m_cause != TxReadingWait::transmitter && *m_cause != TxReadingWait::unexplained)
        m_cause.reset();
}

void ReadingRetry::reset()
{
    m_timer->stop();
    m_state = State::Idle;
    m_failures = 0;
    m_cause.reset();
}

void ReadingRetry::timedOut()
{
    // The allowance came on the app clock while the try waited for the cloud: it has what is
    // left of it still to go.
    if (m_state == State::Trying && tryTook() < kTryAllowance) {
        m_timer->start(kTryAllowance - tryTook());
        return;
    }
    // Idle is set before emitting, so a slot that starts the next try keeps the state it sets.
    const State was = std::exchange(m_state, State::Idle);
    if (was == State::Waiting)
        emit retryDue();
    else if (was == State::Trying)
        emit tryOverdue();
}

#pragma once

#include "TUAppdelegate/Globals.h"

#include <QObject>

#include <chrono>
#include <optional>

class AppTimer;

// When to read a plugged-in transmitter again that was not read through: a try that failed
// (the cloud away, the transmitter silent, an answer that reads as nothing) is followed by the
// next after a back-off that grows from a few seconds to a minute and stays there; a try that
// neither ends nor fails within its allowance counts as failed. Runs on the app's clock.
class ReadingRetry : public QObject
{
    Q_OBJECT
public:
    explicit ReadingRetry(QObject* parent = nullptr);

    // The wait before the next try after `failures` failed tries in a row (1 or more).
    static std::chrono::seconds delayAfter(int failures);
    // Longer than an honest reading takes, the version read's own watchdog included.
    static constexpr std::chrono::seconds kTryAllowance{40};

    // A try has begun: it has kTryAllowance to end.
    void tryStarted();
    // The try failed: the next comes after the back-off. The cause is what broke this try off,
    // judged from its own evidence: the cloud (a call of the reading got no answer or a 5xx,
    // or there is no network) or the transmitter (silent, a reply the cloud refused, an answer
    // that reads as nothing). A try's cause never carries over to the next.
    void tryFailed(TxReadingWait cause);
    // No try could be made (a run owns the port): the next comes after the same wait, and what
    // the reading waits for stays as it was.
    void putOff();
    // A call of the reading was answered: whatever else fails now, the cloud is there again, and
    // what it refused before (the sign-in, the account) is judged afresh by the next call.
    void cloudAnswered();
    // Read through, unplugged or signed out: nothing is pending, and the back-off starts over.
    void reset();

    bool waitingToRetry() const { return m_state == State::Waiting; }
    int failures() const { return m_failures; }
    // What the reading waits for: the cause of the last failed try, until the cloud answers a
    // call of the reading again (when that cause was the cloud) or the next reset.
    std::optional<TxReadingWait> waitsFor() const { return m_cause; }

signals:
    // The back-off is over: time for the next try.
    void retryDue();
    // The try begun has not ended within its allowance.
    void tryOverdue();

private:
    enum class State { Idle, Trying, Waiting };
    void timedOut();

    AppTimer* m_timer = nullptr;
    State m_state = State::Idle;
    int m_failures = 0;
    std::optional<TxReadingWait> m_cause;
};

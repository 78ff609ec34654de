#pragma once

#include "TUAppdelegate/Globals.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

class AppTimer;

// When to read a plugged-in transmitter again that was not read through: a try that failed
// (the cloud away, the transmitter silent, an answer that reads as nothing) is followed by the
// next after a back-off that grows from a few seconds to a minute and stays there; a try that
// neither ends nor fails within its allowance counts as failed. Runs on the app's clock; the
// allowance counts the transmitter's time only, the time the reading waited for the cloud left
// out.
class ReadingRetry : public QObject
{
    Q_OBJECT
public:
    // `cloudWaited`: how long the reading's cloud calls have kept it waiting so far, in all.
    explicit ReadingRetry(std::function<std::chrono::milliseconds()> cloudWaited, QObject* parent = nullptr);

    // The wait before the next try after `failures` failed tries in a row (1 or more).
    static std::chrono::seconds delayAfter(int failures);
    // Longer than an honest reading takes, the version read's own watchdog included, its cloud
    // calls' waits left out.
    static constexpr std::chrono::seconds kTryAllowance{40};

    // A try has begun: it has kTryAllowance of the transmitter's time to end.
    void tryStarted();
    // The try failed: the next comes after the back-off. The cause is what broke this try off,
    // judged from its own evidence: the network, the cloud (a call of the reading got no answer
    // or a 5xx), a refusal, the configuration, the transmitter (a reply overdue, its bytes the
    // cloud refused), or no one (unexplained: nothing showed who). A try's cause never carries
    // over to the next.
    void tryFailed(TxReadingWait cause);
    // No try could be made (a run owns the port): the next comes after the same wait, and what
    // the reading waits for stays as it was.
    void putOff();
    // A call of the reading was answered: whatever else fails now, the network and the cloud are
    // there again, and what it refused before (the sign-in, the account, a request) is judged
    // afresh by the next call.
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
    // The transmitter's time the try has taken so far.
    std::chrono::milliseconds tryTook() const;

    std::function<std::chrono::milliseconds()> m_cloudWaited;
    AppTimer* m_timer = nullptr;
    // When the try began (app clock, ms), and what m_cloudWaited said then.
    qint64 m_tryStartedMs = 0;
    std::chrono::milliseconds m_tryCloudFrom{0};
    State m_state = State::Idle;
    int m_failures = 0;
    std::optional<TxReadingWait> m_cause;
};

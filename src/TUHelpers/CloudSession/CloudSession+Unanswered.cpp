#include "TUHelpers/CloudSession/CloudSession.h"

#include "platform/Clock.h"

#include <QHash>

// Which calls a screen still waits for, and since when: a screen that waits long tells the
// user what it waits for instead of leaving it to the call's time-out.

namespace {

struct Waiting
{
    QPointer<QObject> context;
    qint64 sinceMs = 0;
};

QHash<quint64, Waiting>& unanswered()
{
    // Never destroyed: a completion still held by the HTTP session at exit forgets its call.
    static auto* calls = new QHash<quint64, Waiting>;
    return *calls;
}

quint64 s_lastCall = 0;

} // namespace

CloudSession::PendingAnswer::PendingAnswer(QObject* context)
    : m_id(++s_lastCall)
{
    unanswered().insert(m_id, Waiting{context, Clock::monotonicMilliseconds()});
}

CloudSession::PendingAnswer::~PendingAnswer()
{
    answered();
}

void CloudSession::PendingAnswer::answered()
{
    unanswered().remove(m_id);
}

std::optional<std::chrono::milliseconds> CloudSession::longestUnanswered(const QObject* context)
{
    std::optional<qint64> oldest;
    for (const Waiting& call : std::as_const(unanswered()))
        if (call.context && call.context == context && (!oldest || call.sinceMs < *oldest))
            oldest = call.sinceMs;
    if (!oldest)
        return std::nullopt;
    return std::chrono::milliseconds(Clock::monotonicMilliseconds() - *oldest);
}

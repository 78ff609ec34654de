#include "TUHelpers/CloudSession/CloudSession.h"

#include "platform/Clock.h"

#include <QHash>

// Which calls a screen still waits for, and since when: a screen that waits long tells the
// user what it waits for instead of leaving it to the call's time-out; and how long its calls
// have kept it waiting in all, so that its own allowances leave the cloud's time out.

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

QList<CloudWaitMeter*>& meters()
{
    static auto* all = new QList<CloudWaitMeter*>;
    return *all;
}

} // namespace

CloudWaitMeter::CloudWaitMeter(QObject* parent)
    : QObject(parent)
{
    meters().append(this);
}

CloudWaitMeter::~CloudWaitMeter()
{
    meters().removeOne(this);
}

void CloudWaitMeter::watch(QObject* context)
{
    if (!context || m_contexts.contains(context))
        return;
    m_contexts.insert(context);
    // Owned by the meter: the connection goes with whichever of the two goes first.
    connect(context, &QObject::destroyed, this, [this, context] { contextGone(context); });
    for (auto call = unanswered().cbegin(); call != unanswered().cend(); ++call)
        if (call->context == context)
            began(call.key(), context);
}

std::chrono::milliseconds CloudWaitMeter::waited() const
{
    const qint64 now = m_waiting.isEmpty() ? 0 : Clock::monotonicMilliseconds() - m_sinceMs;
    return std::chrono::milliseconds(m_totalMs + now);
}

void CloudWaitMeter::began(quint64 call, const QObject* context)
{
    if (m_waiting.isEmpty())
        m_sinceMs = Clock::monotonicMilliseconds();
    m_waiting.insert(call, context);
}

void CloudWaitMeter::ended(quint64 call)
{
    if (!m_waiting.remove(call) || !m_waiting.isEmpty())
        return;
    m_totalMs += Clock::monotonicMilliseconds() - m_sinceMs;
}

void CloudWaitMeter::contextGone(const QObject* context)
{
    m_contexts.remove(context);
    for (const quint64 call : m_waiting.keys(context))
        ended(call);
}

CloudSession::PendingAnswer::PendingAnswer(QObject* context)
    : m_id(++s_lastCall)
{
    unanswered().insert(m_id, Waiting{context, Clock::monotonicMilliseconds()});
    for (CloudWaitMeter* meter : std::as_const(meters()))
        if (meter->m_contexts.contains(context))
            meter->began(m_id, context);
}

CloudSession::PendingAnswer::~PendingAnswer()
{
    answered();
}

void CloudSession::PendingAnswer::answered()
{
    if (!unanswered().remove(m_id))
        return;
    for (CloudWaitMeter* meter : std::as_const(meters()))
        meter->ended(m_id);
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

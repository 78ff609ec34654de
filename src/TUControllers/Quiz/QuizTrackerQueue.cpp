/*
 * One shared instance runs the jobs in m_waiting one at a time. write, read and sendProgressThen
 * reshape the queue and then call startNext, which takes the head, stamps it with a fresh ticket
 * and sends it through CloudSession. Each reply first checks its ticket, then clears m_busy and
 * calls startNext again. dropStale runs ahead of every change, so a job of an earlier sign-in
 * never reaches the wire. Waiting sign-outs are released by startNext once the queue is idle, or
 * by the timer, whichever comes first.
 */
#include "TUControllers/Quiz/QuizTrackerQueue.h"

#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/AppTimer.h"

QuizTrackerQueue& QuizTrackerQueue::shared()
{
    // Made on first use with no parent; the shown code never deletes it, so replies arriving after
    // any screen has gone still find it.
    static auto* queue = new QuizTrackerQueue;
    return *queue;
}

QuizTrackerQueue::QuizTrackerQueue(QObject* parent) : QObject(parent), m_progressBound(new AppTimer(this))
{
    m_progressBound->setSingleShot(true);
    m_progressBound->setInterval(kProgressBeforeSignOut);
    // This fires only when the queue has not gone idle within kProgressBeforeSignOut; the
    // sign-outs then run with false, even though a write may still be on the wire.
    connect(m_progressBound, &AppTimer::timeout, this, [this] {
        Logger::log(QStringLiteral("Quiz tracker: the quiz progress was not answered in time; signing out all the same."));
        progressSent(false);
    });
}

void QuizTrackerQueue::sendProgressThen(SignOut then)
{
    dropStale();
    // A read only draws a question; the user is leaving, and the answers need not wait for it.
    m_waiting.removeIf([](const Job& job) { return job.isRead(); });
    // Abandoning a read on the wire frees the queue, so the waiting writes start at once.
    if (m_busy && m_onTheWireIsRead)
        letGoOfTheWire();
    m_afterProgressSent.append(std::move(then));
    // The bound starts once per wait: a second sign-out joins the first's timer. When nothing
    // waits, startNext below releases `then` at once.
    if (!isIdle() && !m_progressBound->isActive()) {
        Logger::log(QStringLiteral("Quiz tracker: the quiz progress goes out before the sign-out."));
        m_progressBound->start();
        emit sendingProgressBeforeSignOut();
    }
    startNext();
}

void QuizTrackerQueue::progressSent(bool saved)
{
    m_progressBound->stop();
    if (!saved)
        Logger::log(QStringLiteral("Quiz tracker: the cloud has not confirmed the newest quiz answers of the user signing out."));
    // The list is emptied before the calls, so a sign-out that asks again lands in a fresh list
    // instead of the one being walked.
    const QList<SignOut> signOuts = std::exchange(m_afterProgressSent, {});
    for (const SignOut& signOut : signOuts)
        signOut(saved);
}

bool QuizTrackerQueue::newestAnswersSaved() const
{
    // With no failure recorded, the empty optional differs from every sign-in, so the answers
    // count as saved.
    return m_newestWriteFailedUnder != CloudRequest::SignIn::current();
}

void QuizTrackerQueue::write(const Place& place, const QString& choiceSelectionJSON, WriteCompletion completion)
{
    dropStale();
    // A write still waiting at the end of the queue is overtaken by this one: it carries the
    // whole list as it is now. Its caller hears the newer write's outcome.
    if (!m_waiting.isEmpty() && !m_waiting.last().isRead() && m_waiting.last().place == place) {
        // Only the last job may be merged: a read behind a write must still come after it.
        // Example: [write A] then write B to the same place leaves one job sending B's text,
        // calling A's completion and then B's with B's result.
        Job& last = m_waiting.last();
        WriteCompletion earlier = std::move(last.written);
        last.selection = choiceSelectionJSON;
        last.written = [earlier = std::move(earlier), completion = std::move(completion)](const CallResult<>& result) {
            if (earlier)
                earlier(result);
            if (completion)
                completion(result);
        };
        return;
    }
    m_waiting.append(Job{place, choiceSelectionJSON, std::move(completion), {}, false, {}, CloudRequest::SignIn::current()});
    startNext();
}

void QuizTrackerQueue::read(const Place& place, QObject* context, ReadCompletion completion)
{
    dropStale();
    if (context) {
        // Only the newest display of a screen draws: its earlier reads would only keep it waiting.
        m_waiting.removeIf([context](const Job& job) { return job.isRead() && job.context == context; });
        if (m_busy && m_onTheWireIsRead && m_onTheWireContext == context)
            letGoOfTheWire();
    }
    // hasContext separates a read given no context, which is never dropped, from one whose context
    // was destroyed.
    m_waiting.append(Job{place, std::nullopt, {}, context, context != nullptr, std::move(completion), CloudRequest::SignIn::current()});
    startNext();
}

void QuizTrackerQueue::dropStale()
{
    const CloudRequest::SignIn signIn = CloudRequest::SignIn::current();
    const qsizetype before = m_waiting.size();
    m_waiting.removeIf([&signIn](const Job& job) {
        return job.signIn != signIn || (job.isRead() && job.contextGone());
    });
    if (m_waiting.size() != before)
        Logger::log(QStringLiteral("Quiz tracker: %1 request(s) of a sign-in or a screen that has gone dropped.")
                        .arg(before - m_waiting.size()));
    // The request on the wire is abandoned too when it belongs to an earlier sign-in, or is a read
    // whose screen has gone.
    if (m_busy && (m_onTheWireSignIn != signIn || (m_onTheWireIsRead && !m_onTheWireContext)))
        letGoOfTheWire();
}

void QuizTrackerQueue::letGoOfTheWire()
{
    // Its reply, when it comes, finds a newer ticket and calls nobody.
    ++m_ticket;
    // Bumping the ticket makes the reply's settled check fail, so it neither clears m_busy nor
    // calls anyone.
    m_busy = false;
}

void QuizTrackerQueue::startNext()
{
    dropStale();
    // Checked before the busy test, so sign-outs are released as soon as the last reply has
    // settled.
    if (isIdle() && !m_afterProgressSent.isEmpty())
        progressSent(newestAnswersSaved());
    if (m_busy || m_waiting.isEmpty())
        return;
    Job job = m_waiting.takeFirst();
    m_busy = true;
    // The reply keeps this ticket; a later letGoOfTheWire or start bumps m_ticket and silences it.
    const quint64 ticket = ++m_ticket;
    m_onTheWireSignIn = job.signIn;
    m_onTheWireIsRead = job.isRead();
    m_onTheWireContext = job.context;
    const auto settled = [this, ticket] {
        if (ticket != m_ticket)
            return false;
        m_busy = false;
        return true;
    };
    CloudSession& session = CloudSession::shared();
    if (job.selection) {
        session.CallApiSetUserQuizTracker(job.place.quizID, job.place.firmwareVersion, job.place.transmitterID,
                                          *job.selection, nullptr,
                                          [this, settled, done = job.written, signIn = job.signIn](const CallResult<>& r) {
                                              if (!settled())
                                                  return;
                                              // Each write carries the whole list: the newest
                                              // answered one says where the cloud stands.
                                              if (r)
                                                  m_newestWriteFailedUnder.reset();
                                              else
                                                  m_newestWriteFailedUnder = signIn;
                                              if (done)
                                                  done(r);
                                              startNext();
                                          });
        return;
    }
    session.callApiGetUserQuizTrackerNew(
        job.place.quizID, job.place.firmwareVersion, job.place.transmitterID, nullptr,
        [this, settled, job](const CallResult<QList<StructGetUserQuizTracker>>& r) {
            if (!settled())
                return;
            // The screen is checked again at the reply, since it may have closed while the request
            // was out.
            if (job.readDone && !job.contextGone())
                job.readDone(r);
            startNext();
        });
}

#include "TUControllers/Quiz/QuizTrackerQueue.h"

#include "TUHelpers/CloudSession/CloudSession.h"

QuizTrackerQueue& QuizTrackerQueue::shared()
{
    static auto* queue = new QuizTrackerQueue;
    return *queue;
}

QuizTrackerQueue::QuizTrackerQueue(QObject* parent) : QObject(parent) {}

void QuizTrackerQueue::write(const Place& place, const QString& choiceSelectionJSON, WriteCompletion completion)
{
    // A write still waiting at the end of the queue is overtaken by this one: it carries the
    // whole list as it is now. Its caller hears the newer write's outcome.
    if (!m_waiting.isEmpty() && m_waiting.last().selection && m_waiting.last().place == place) {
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
    m_waiting.append(Job{place, choiceSelectionJSON, std::move(completion), {}, false, {}});
    startNext();
}

void QuizTrackerQueue::read(const Place& place, QObject* context, ReadCompletion completion)
{
    m_waiting.append(Job{place, std::nullopt, {}, context, context != nullptr, std::move(completion)});
    startNext();
}

void QuizTrackerQueue::startNext()
{
    if (m_busy || m_waiting.isEmpty())
        return;
    m_busy = true;
    Job job = m_waiting.takeFirst();
    CloudSession& session = CloudSession::shared();
    if (job.selection) {
        session.CallApiSetUserQuizTracker(job.place.quizID, job.place.firmwareVersion, job.place.transmitterID,
                                          *job.selection, nullptr, [this, done = job.written](const CallResult<>& r) {
                                              if (done)
                                                  done(r);
                                              finished();
                                          });
        return;
    }
    session.callApiGetUserQuizTrackerNew(
        job.place.quizID, job.place.firmwareVersion, job.place.transmitterID, nullptr,
        [this, job](const CallResult<QList<StructGetUserQuizTracker>>& r) {
            if (job.readDone && (!job.hasContext || job.context))
                job.readDone(r);
            finished();
        });
}

void QuizTrackerQueue::finished()
{
    m_busy = false;
    startNext();
}

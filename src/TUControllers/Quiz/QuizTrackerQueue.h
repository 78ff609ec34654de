#pragma once

// The quiz tracker's requests, one on the wire at a time and in the order they were asked
// for: a read never overtakes a write made before it, so it never brings back the answers as
// they were before a click. Writes to one place that wait behind another request carry the
// whole answer list, so only the newest of them is sent. Process-wide, so a write still waiting when the
// quiz screen leaves is sent all the same. GUI thread only.

#include "TUModels/CallResult.h"
#include "TUModels/QuizRecords.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QuizTrackerQueue : public QObject
{
    Q_OBJECT
public:
    // Where the tracker keeps one user's progress: the quiz, the firmware and the transmitter.
    struct Place
    {
        qint64 quizID = 0;
        QString firmwareVersion;
        QString transmitterID;
        bool operator==(const Place&) const = default;
    };
    using ReadCompletion = std::function<void(const CallResult<QList<StructGetUserQuizTracker>>&)>;
    using WriteCompletion = std::function<void(const CallResult<>&)>;

    static QuizTrackerQueue& shared();

    void write(const Place& place, const QString& choiceSelectionJSON, WriteCompletion completion = {});
    // The completion is dropped when `context` has gone by the time the reply arrives.
    void read(const Place& place, QObject* context, ReadCompletion completion);

    bool isIdle() const { return !m_busy && m_waiting.isEmpty(); }

private:
    explicit QuizTrackerQueue(QObject* parent = nullptr);
    struct Job
    {
        Place place;
        std::optional<QString> selection;  // a write; none: a read
        WriteCompletion written;
        QPointer<QObject> context;
        bool hasContext = false;
        ReadCompletion readDone;
    };
    void startNext();
    void finished();

    QList<Job> m_waiting;
    bool m_busy = false;
};

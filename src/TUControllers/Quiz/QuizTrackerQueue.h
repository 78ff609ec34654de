#pragma once

// The quiz tracker's requests, one on the wire at a time and in the order they were asked
// for: a read never overtakes a write made before it, so it never brings back the answers as
// they were before a click. Writes to one place that wait behind another request carry the
// whole answer list, so only the newest of them is sent. A request belongs to the sign-in it
// was asked for under: once the user has signed out, what of it still waits is dropped and a
// reply still to come calls nobody, so one user's answers never go out under another's token.
// Only the newest display's read is wanted: a read waiting for a screen that has since asked
// again, or has gone, is dropped. A write still waiting when the quiz screen leaves is sent
// all the same (the user's last answers, as Save and Continue Later promises), and a sign-out
// sends it before it ends the sign-in (sendProgressThen), and hears whether the cloud took the
// newest answers. GUI thread only.

#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUModels/CallResult.h"
#include "TUModels/QuizRecords.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class AppTimer;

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
    // The newest read of `context` replaces its reads still waiting (and one on the wire is no
    // longer waited for); the completion is dropped when `context` has gone by the reply.
    void read(const Place& place, QObject* context, ReadCompletion completion);

    bool isIdle() const { return !m_busy && m_waiting.isEmpty(); }

    // How long a sign-out waits for the quiz progress, on the app's clock.
    static constexpr std::chrono::seconds kProgressBeforeSignOut{10};
    // A sign-out, told whether the user's newest answers are in the cloud: the cloud answered
    // their write with success (or the user wrote none). False when that write failed, or
    // was still unanswered when the sign-out stopped waiting.
    using SignOut = std::function<void(bool progressSaved)>;
    // Before a sign-out: the user's answers still waiting or on the wire go out under the
    // user's own token, and `then` (the sign-out) runs once they have been answered, or once
    // kProgressBeforeSignOut has passed, whichever comes first; at once when nothing waits.
    // Reads are given up: no screen of the leaving user draws them. `then` always runs.
    void sendProgressThen(SignOut then);

signals:
    // A sign-out waits for the quiz progress (the window says so); it ends with `then`.
    void sendingProgressBeforeSignOut();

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
        CloudRequest::SignIn signIn;  // the sign-in it was asked for under

        bool isRead() const { return !selection; }
        bool contextGone() const { return hasContext && !context; }
    };
    void dropStale();
    void letGoOfTheWire();
    void startNext();
    void progressSent(bool saved);
    bool newestAnswersSaved() const;

    QList<Job> m_waiting;
    bool m_busy = false;
    // The request on the wire: its reply counts only while this ticket is the newest.
    quint64 m_ticket = 0;
    CloudRequest::SignIn m_onTheWireSignIn;
    bool m_onTheWireIsRead = false;
    QPointer<QObject> m_onTheWireContext;
    // The sign-outs waiting for the progress to go out, and their bound.
    QList<SignOut> m_afterProgressSent;
    AppTimer* m_progressBound = nullptr;
    // The sign-in whose newest answered write the cloud did not take: its newest answers are
    // not in the cloud until a later write of it succeeds.
    std::optional<CloudRequest::SignIn> m_newestWriteFailedUnder;
};

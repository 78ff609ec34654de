#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QFile;
class QIODevice;
class QProcess;
class AppTimer;

// What a run is: a program and its argument list, never a shell line built from data.
struct ProcessRequest
{
    enum class Channels {
        Separate, // standard output and standard error kept apart
        Merged,   // standard error interleaved into standard output, in the order written
    };
    enum class OnContextGone {
        Kill,       // the owner went away: the program is killed (and still reaped)
        LetFinish,  // the program runs to its end (or its time-out); nobody is told
    };
    enum class Kind {
        // The app's own work: ended, with every process it started in its own process group,
        // at the time-out, on cancel(), when its owner goes (OnContextGone::Kill) and when the
        // application ends.
        Owned,
        // A hand-over to something that lives on its own, such as the desktop's handler of a
        // file (xdg-open waits while the installer it started is open): the app waits for the
        // program's answer but never ends it, nor anything it started. At the time-out and on
        // cancel() the completion comes with Outcome::StoppedWaiting (or Cancelled) and the
        // program runs on; when its owner or the application goes, the program runs on too and
        // is reaped while the app still runs. Its output goes to unnamed files rather than
        // pipes, so nothing it started dies writing to a pipe whose reader has gone;
        // onOutputLine is not called.
        HandOver,
    };

    QString program;
    QStringList arguments;
    Channels channels = Channels::Separate;
    Kind kind = Kind::Owned;
    // Every run ends: after this the program and every process it started in its own
    // process group are killed with SIGKILL (a hand-over: the app stops waiting for it).
    std::chrono::milliseconds timeout{60'000};
    // Set on top of the inherited environment.
    QMap<QString, QString> environment{};
    QString workingDirectory{};
    OnContextGone onContextGone = OnContextGone::Kill;
    // What the result keeps of each stream: the whole stream up to this many bytes; of a
    // longer one its first and its last half of this, around a line that says how many
    // bytes were left out. A program that prints without end costs the run no more than
    // this, per stream, and one unfinished line.
    static constexpr qsizetype kDefaultCaptureLimit = 64 * 1024;
    qsizetype captureLimit = kDefaultCaptureLimit;
    // Optional: each line of standard output (with Channels::Merged, of the merged output)
    // as soon as it is printed, without its terminator, on the GUI thread. "\n", "\r\n" and
    // a lone "\r" all end a line, so a progress figure redrawn in place ("45%\r") is a line
    // of its own; a line longer than 64 KiB comes in pieces. A last line without a
    // terminator comes when the program ends, before the completion. Text is read as UTF-8
    // (invalid bytes become U+FFFD). Every byte passes through here, also those the result
    // leaves out (captureLimit). Not called once the context object is gone.
    std::function<void(const QString& line)> onOutputLine{};
};

struct ProcessResult
{
    enum class Outcome {
        Exited,        // the program ended by itself; exitCode holds its status
        Crashed,       // the program was ended by a signal it did not get from us
        TimedOut,      // we killed it at the time-out
        Cancelled,     // we killed it on request (a hand-over: stopped waiting on request)
        FailedToStart, // it never ran (missing, not executable, ...)
        StoppedWaiting, // a hand-over still running at its time-out: left running, no answer
    };

    Outcome outcome = Outcome::FailedToStart;
    int exitCode = -1;
    // Standard output; with Channels::Merged also standard error, interleaved. Bounded by the
    // request's captureLimit: of a longer output, its beginning and its end around the line
    // "[<n> bytes left out]" (each part cut at a character boundary).
    QByteArray standardOutput;
    // Standard error, bounded the same way; always empty with Channels::Merged.
    QByteArray standardError;
    // How many bytes of each stream the result does not hold; 0 when it holds them all.
    qint64 outputBytesLeftOut = 0;
    qint64 errorBytesLeftOut = 0;
    // Why the program did not run or did not end by itself; empty when it exited.
    QString errorString;
    qint64 processId = 0;

    bool exited() const { return outcome == Outcome::Exited; }
    bool succeeded() const { return outcome == Outcome::Exited && exitCode == 0; }
    // The captured bytes as UTF-8 text; the empty text when they are not valid UTF-8.
    QString outputText() const { return decodeUtf8(standardOutput); }
    QString errorText() const { return decodeUtf8(standardError); }
    // One line for the log: "exit 0", "exit 3", "timed out after 30000 ms", ...
    QString describe() const;

    static QString decodeUtf8(const QByteArray& bytes);
};

// Runs one program asynchronously on the GUI thread. The completion is always called
// later from the event loop (never from inside run()), exactly once, after the program
// has been reaped, unless the context object was destroyed first. Nothing here blocks.
//
//     ProcessRunner::run({"/usr/bin/curl", {"--fail", url}}, this, [](const ProcessResult& r) {
//         if (!r.succeeded()) Logger::log("curl: " + r.describe());
//     });
class ProcessRunner : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const ProcessResult&)>;

    // Call on the GUI thread. The returned handle goes null once the run is over.
    static QPointer<ProcessRunner> run(ProcessRequest request, QObject* context, Completion completion);

    // Kills the program (and its process group); the completion gets Outcome::Cancelled.
    // A hand-over is not killed: only the waiting ends.
    void cancel();

    // The running program's process id; 0 when it did not start.
    qint64 processId() const { return m_pid; }
    // The output bytes the run holds right now: what the result will keep and the line not
    // yet ended. Bounded by the capture limits whatever the program prints.
    qsizetype retainedBytes() const;

    ~ProcessRunner() override;

private:
    ProcessRunner(ProcessRequest request, QObject* context, Completion completion);
    void start();
    bool redirectToFiles();
    void kill(ProcessResult::Outcome reason);
    void stopWaiting(ProcessResult::Outcome reason);
    void readFiles();
    void onFinished(int exitCode, int exitStatus);
    void readOutput();
    void readError();
    void deliverLines(bool atEnd);
    void onStartFailed();
    void complete(ProcessResult result);

    ProcessRequest m_request;
    Completion m_completion;
    QProcess* m_process = nullptr;
    AppTimer* m_timer = nullptr;
    // Keeps the head and the tail of a stream, never more than its limit (and one read).
    class Capture
    {
    public:
        explicit Capture(qsizetype limit);
        void append(const QByteArray& bytes);
        // What a file holds, read in pieces: the memory is this capture's bound,
        // whatever the file's size.
        void appendFile(QIODevice& file);
        // The bytes kept, with the marker line between head and tail when some were left out.
        QByteArray take(qint64* leftOut);
        qsizetype retained() const { return m_head.size() + m_tail.size(); }

    private:
        qsizetype m_limit;
        QByteArray m_head;
        QByteArray m_tail;
        qint64 m_total = 0;
        bool m_overflowed = false;
    };

    Capture m_outputCapture;
    Capture m_errorCapture;
    // A hand-over's output, in files that have no name once the program has them open.
    std::unique_ptr<QFile> m_outputFile;
    std::unique_ptr<QFile> m_errorFile;
    QByteArray m_pendingLine;  // output whose line has not ended yet (only with onOutputLine)
    bool m_afterCarriageReturn = false;
    bool m_delivering = false;
    qint64 m_pid = 0;
    ProcessResult::Outcome m_killedFor = ProcessResult::Outcome::Exited;
    bool m_done = false;
    bool m_completionPending = false;
    bool m_contextGone = false;
};

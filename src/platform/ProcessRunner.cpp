#include "platform/ProcessRunner.h"

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryFile>
#include "platform/AppTimer.h"

#include <algorithm>
#include <csignal>
#include <utility>
#include <sys/types.h>
#include <unistd.h>

QString ProcessResult::decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

QString ProcessResult::describe() const
{
    switch (outcome) {
    case Outcome::Exited:
        return QStringLiteral("exit %1").arg(exitCode);
    case Outcome::Crashed:
        return QStringLiteral("ended by a signal (%1)").arg(errorString);
    case Outcome::TimedOut:
        return QStringLiteral("killed at its time-out (%1)").arg(errorString);
    case Outcome::Cancelled:
        return QStringLiteral("cancelled");
    case Outcome::FailedToStart:
        return QStringLiteral("could not start (%1)").arg(errorString);
    case Outcome::StoppedWaiting:
        return QStringLiteral("no answer, left running (%1)").arg(errorString);
    }
    return {};
}

QPointer<ProcessRunner> ProcessRunner::run(ProcessRequest request, QObject* context, Completion completion)
{
    // QProcess reports through the event loop of the thread it lives in; the GUI thread
    // owns every run so that completions land where the globals live.
    Q_ASSERT_X(MainQueue::isMainThread(), "ProcessRunner::run", "call on the GUI thread");
    auto* runner = new ProcessRunner(std::move(request), context, std::move(completion));
    runner->start();
    return runner;
}

namespace {

// A capture keeps at least this much of a stream, whatever limit a request names.
constexpr qsizetype kSmallestCaptureLimit = 256;

bool isUtf8Continuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of `bytes` without a multi-byte character that its end cuts in two.
qsizetype wholeCharactersLength(const QByteArray& bytes)
{
    qsizetype start = bytes.size();
    while (start > 0 && bytes.size() - start < 4 && isUtf8Continuation(bytes.at(start - 1)))
        --start;
    if (start == 0)
        return bytes.size();
    const auto lead = static_cast<unsigned char>(bytes.at(start - 1));
    if (lead < 0xC0)
        return bytes.size(); // plain ASCII before the continuation bytes, or none at all
    const qsizetype needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return bytes.size() - (start - 1) >= needed ? bytes.size() : start - 1;
}

// Hand-overs the app went away from while they ran: QProcess would end its program as it is
// destroyed, so these are never destroyed; the system reaps the programs once the app is gone.
void keepBeyondTheApplication(QProcess* process)
{
    static auto* kept = new QList<QProcess*>;
    process->setParent(nullptr);
    kept->append(process);
}

// A file the program writes its output to and the runner reads it from: it has no name
// once both have it open, so nothing is left behind however the app ends.
std::unique_ptr<QFile> outputFile()
{
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/tessaline-output-XXXXXX"));
    if (!file->open())
        return nullptr;
    // Its name goes as soon as the program has the file open (unlinkName).
    file->setAutoRemove(false);
    return file;
}

void unlinkName(const std::unique_ptr<QFile>& file)
{
    if (file)
        ::unlink(QFile::encodeName(file->fileName()).constData());
}

} // namespace

ProcessRunner::Capture::Capture(qsizetype limit)
    : m_limit(std::max(limit, kSmallestCaptureLimit))
{
}

void ProcessRunner::Capture::append(const QByteArray& bytes)
{
    m_total += bytes.size();
    if (!m_overflowed) {
        if (m_head.size() + bytes.size() <= m_limit) {
            m_head += bytes;
            return;
        }
        // The head takes its half, the rest of what it held and of this read is the tail's.
        m_overflowed = true;
        const qsizetype half = m_limit / 2;
        if (m_head.size() < half) {
            const qsizetype taken = half - m_head.size();
            m_head += bytes.first(taken);
            m_tail = bytes.sliced(taken);
        } else {
            m_tail = m_head.sliced(half) + bytes;
            m_head.truncate(half);
        }
    } else {
        m_tail += bytes;
    }
    // Trimmed only once it holds twice what it keeps, so each byte is moved about once.
    const qsizetype keep = m_limit - m_limit / 2;
    if (m_tail.size() > 2 * keep)
        m_tail.remove(0, m_tail.size() - keep);
}

void ProcessRunner::Capture::appendFile(QIODevice& file)
{
    constexpr qint64 kPiece = 64 * 1024;
    const qint64 size = file.size();
    const qint64 keep = m_limit - m_limit / 2;
    qint64 at = 0;
    if (!file.seek(at))
        return;
    while (at < size) {
        // Once the head is full only the tail is kept: the bytes between are counted, not read.
        if (m_overflowed && size - at > keep) {
            m_total += size - keep - at;
            at = size - keep;
            if (!file.seek(at))
                return;
        }
        const QByteArray piece = file.read(std::min(kPiece, size - at));
        if (piece.isEmpty())
            return;
        append(piece);
        at += piece.size();
    }
}

QByteArray ProcessRunner::Capture::take(qint64* leftOut)
{
    *leftOut = 0;
    if (!m_overflowed)
        return std::exchange(m_head, {});
    QByteArray head = std::exchange(m_head, {});
    QByteArray tail = std::exchange(m_tail, {});
    const qsizetype keep = m_limit - m_limit / 2;
    if (tail.size() > keep)
        tail.remove(0, tail.size() - keep);
    head.truncate(wholeCharactersLength(head));
    qsizetype lead = 0;
    while (lead < tail.size() && lead < 3 && isUtf8Continuation(tail.at(lead)))
        ++lead;
    tail.remove(0, lead);
    *leftOut = m_total - head.size() - tail.size();
    return head + "\n[" + QByteArray::number(*leftOut) + " bytes left out]\n" + tail;
}

ProcessRunner::ProcessRunner(ProcessRequest request, QObject* context, Completion completion)
    // Parented to the application so a run still going at exit is killed and reaped.
    : QObject(QCoreApplication::instance())
    , m_request(std::move(request))
    , m_completion(std::move(completion))
    , m_outputCapture(m_request.captureLimit)
    , m_errorCapture(m_request.captureLimit)
{
    if (context) {
        // A flag, not a reset of the callbacks: the owner may be destroyed from inside one.
        connect(context, &QObject::destroyed, this, [this] {
            m_contextGone = true;
            if (m_request.onContextGone == ProcessRequest::OnContextGone::Kill
                && m_request.kind == ProcessRequest::Kind::Owned)
                kill(ProcessResult::Outcome::Cancelled);
        });
    }
}

ProcessRunner::~ProcessRunner()
{
    // Only reached with a program still running when the application itself goes away.
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    if (m_request.kind == ProcessRequest::Kind::HandOver) {
        keepBeyondTheApplication(m_process);
        return;
    }
    if (m_pid > 0)
        ::kill(-pid_t(m_pid), SIGKILL);
    m_process->kill();
}

bool ProcessRunner::redirectToFiles()
{
    m_outputFile = outputFile();
    if (!m_outputFile)
        return false;
    m_process->setStandardOutputFile(m_outputFile->fileName());
    if (m_request.channels == ProcessRequest::Channels::Separate) {
        m_errorFile = outputFile();
        if (!m_errorFile)
            return false;
        m_process->setStandardErrorFile(m_errorFile->fileName());
    }
    return true;
}

void ProcessRunner::readFiles()
{
    if (m_outputFile)
        m_outputCapture.appendFile(*m_outputFile);
    if (m_errorFile)
        m_errorCapture.appendFile(*m_errorFile);
}

void ProcessRunner::start()
{
    m_process = new QProcess(this);
    m_process->setProgram(m_request.program);
    m_process->setArguments(m_request.arguments);
    m_process->setProcessChannelMode(m_request.channels == ProcessRequest::Channels::Merged
                                         ? QProcess::MergedChannels
                                         : QProcess::SeparateChannels);
    // A GUI application has no input to give; a program that reads gets end of file
    // instead of waiting until its time-out.
    m_process->setStandardInputFile(QProcess::nullDevice());
    if (!m_request.workingDirectory.isEmpty())
        m_process->setWorkingDirectory(m_request.workingDirectory);
    if (!m_request.environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = m_request.environment.begin(); it != m_request.environment.end(); ++it)
            env.insert(it.key(), it.value());
        m_process->setProcessEnvironment(env);
    }
    // Its own process group, so that a time-out also ends whatever the program started (and
    // a hand-over is not hit by what the terminal sends the app's group).
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    const bool handOver = m_request.kind == ProcessRequest::Kind::HandOver;
    if (handOver && !redirectToFiles()) {
        unlinkName(m_outputFile);
        ProcessResult result;
        result.errorString = QStringLiteral("no file for its output in ") + QDir::tempPath();
        complete(std::move(result));
        return;
    }

    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) { onFinished(exitCode, int(status)); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ProcessRunner::readOutput);
    // Read as it comes, or QProcess would hold all of it until the end.
    connect(m_process, &QProcess::readyReadStandardError, this, &ProcessRunner::readError);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onStartFailed();
    });

    m_timer = new AppTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &AppTimer::timeout, this, [this, handOver] {
        if (handOver)
            stopWaiting(ProcessResult::Outcome::StoppedWaiting);
        else
            kill(ProcessResult::Outcome::TimedOut);
    });

    m_process->start();
    m_pid = m_process->processId();
    // The program has its files open now (or never will).
    unlinkName(m_outputFile);
    unlinkName(m_errorFile);
    if (m_process->state() != QProcess::NotRunning)
        m_timer->start(m_request.timeout);
}

void ProcessRunner::cancel()
{
    if (m_request.kind == ProcessRequest::Kind::HandOver)
        stopWaiting(ProcessResult::Outcome::Cancelled);
    else
        kill(ProcessResult::Outcome::Cancelled);
}

void ProcessRunner::stopWaiting(ProcessResult::Outcome reason)
{
    if (m_done || !m_process || m_process->state() == QProcess::NotRunning)
        return;
    ProcessResult result;
    result.outcome = reason;
    result.processId = m_pid;
    if (reason == ProcessResult::Outcome::StoppedWaiting)
        result.errorString = QStringLiteral("still running after %1 ms").arg(m_request.timeout.count());
    readFiles();
    result.standardOutput = m_outputCapture.take(&result.outputBytesLeftOut);
    result.standardError = m_errorCapture.take(&result.errorBytesLeftOut);
    complete(std::move(result));
}

void ProcessRunner::kill(ProcessResult::Outcome reason)
{
    if (m_done || !m_process || m_process->state() == QProcess::NotRunning)
        return;
    if (m_killedFor == ProcessResult::Outcome::Exited)
        m_killedFor = reason;
    if (m_pid > 0)
        ::kill(-pid_t(m_pid), SIGKILL);
    // The finished signal follows once the child has been reaped.
    m_process->kill();
}

void ProcessRunner::onStartFailed()
{
    if (m_done)
        return;
    ProcessResult result;
    result.outcome = ProcessResult::Outcome::FailedToStart;
    result.errorString = m_process->errorString();
    complete(std::move(result));
}

void ProcessRunner::onFinished(int exitCode, int exitStatus)
{
    if (m_done) {
        // A hand-over the app stopped waiting for has ended and is reaped now.
        if (!m_completionPending)
            deleteLater();
        return;
    }
    m_timer->stop();
    ProcessResult result;
    result.processId = m_pid;
    readOutput();
    readError();
    readFiles();
    deliverLines(true);
    result.standardOutput = m_outputCapture.take(&result.outputBytesLeftOut);
    result.standardError = m_errorCapture.take(&result.errorBytesLeftOut);
    if (m_killedFor != ProcessResult::Outcome::Exited) {
        result.outcome = m_killedFor;
        if (m_killedFor == ProcessResult::Outcome::TimedOut)
            result.errorString = QStringLiteral("no end after %1 ms").arg(m_request.timeout.count());
    } else if (exitStatus == QProcess::CrashExit) {
        result.outcome = ProcessResult::Outcome::Crashed;
        result.errorString = m_process->errorString();
    } else {
        result.outcome = ProcessResult::Outcome::Exited;
        result.exitCode = exitCode;
    }
    complete(std::move(result));
}

qsizetype ProcessRunner::retainedBytes() const
{
    return m_outputCapture.retained() + m_errorCapture.retained() + m_pendingLine.size();
}

void ProcessRunner::readOutput()
{
    const QByteArray bytes = m_process->readAllStandardOutput();
    m_outputCapture.append(bytes);
    if (m_request.onOutputLine) {
        m_pendingLine += bytes;
        deliverLines(false);
    }
}

void ProcessRunner::readError()
{
    if (m_request.channels == ProcessRequest::Channels::Separate)
        m_errorCapture.append(m_process->readAllStandardError());
}

void ProcessRunner::deliverLines(bool atEnd)
{
    // A line's receiver that lets the event loop run must not start a second pass over the
    // same bytes; what arrives meanwhile is appended and taken by this pass.
    if (m_delivering)
        return;
    m_delivering = true;
    // A program that never ends a line still gets its text seen, a piece at a time.
    constexpr qsizetype kLongestLine = 64 * 1024;
    qsizetype start = 0;
    while (start < m_pendingLine.size()) {
        const char* const bytes = m_pendingLine.constData();
        const qsizetype size = m_pendingLine.size();
        if (m_afterCarriageReturn && bytes[start] == '\n') {
            ++start; // the "\n" of a "\r\n" ends no second line
            m_afterCarriageReturn = false;
            continue;
        }
        const char* const stop =
            std::find_if(bytes + start, bytes + size, [](char c) { return c == '\n' || c == '\r'; });
        const qsizetype end = stop - bytes;
        const bool terminated = end < size;
        if (!terminated && !atEnd && end - start < kLongestLine)
            break;
        const QString line = QString::fromUtf8(bytes + start, end - start);
        m_afterCarriageReturn = terminated && bytes[end] == '\r';
        start = terminated ? end + 1 : end;
        // Checked before each call: a line may end the run or drop the owner.
        if (!m_contextGone)
            m_request.onOutputLine(line);
    }
    // Only the line not yet ended stays.
    m_pendingLine.remove(0, start);
    m_delivering = false;
}

void ProcessRunner::complete(ProcessResult result)
{
    m_done = true;
    m_completionPending = true;
    if (m_timer)
        m_timer->stop();
    // Always from the event loop, so a caller never sees its completion run inside run().
    QMetaObject::invokeMethod(this, [this, result = std::move(result)] {
        m_completionPending = false;
        if (m_completion && !m_contextGone)
            m_completion(result);
        // A hand-over left running stays until it ends, to be reaped.
        if (!m_process || m_process->state() == QProcess::NotRunning)
            deleteLater();
    }, Qt::QueuedConnection);
}

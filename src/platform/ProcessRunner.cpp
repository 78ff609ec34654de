#include "platform/ProcessRunner.h"

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringDecoder>
#include "platform/AppTimer.h"

#include <csignal>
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

ProcessRunner::ProcessRunner(ProcessRequest request, QObject* context, Completion completion)
    // Parented to the application so a run still going at exit is killed and reaped.
    : QObject(QCoreApplication::instance())
    , m_request(std::move(request))
    , m_completion(std::move(completion))
{
    if (context) {
        // A flag, not a reset of the callbacks: the owner may be destroyed from inside one.
        connect(context, &QObject::destroyed, this, [this] {
            m_contextGone = true;
            if (m_request.onContextGone == ProcessRequest::OnContextGone::Kill)
                kill(ProcessResult::Outcome::Cancelled);
        });
    }
}

ProcessRunner::~ProcessRunner()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Only reached when the application itself goes away with a run in progress.
        if (m_pid > 0)
            ::kill(-pid_t(m_pid), SIGKILL);
        m_process->kill();
    }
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
    // Its own process group, so that a time-out also ends whatever the program started.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });

    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) { onFinished(exitCode, int(status)); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ProcessRunner::readOutput);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onStartFailed();
    });

    m_timer = new AppTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &AppTimer::timeout, this, [this] { kill(ProcessResult::Outcome::TimedOut); });

    m_process->start();
    m_pid = m_process->processId();
    if (m_process->state() != QProcess::NotRunning)
        m_timer->start(m_request.timeout);
}

void ProcessRunner::cancel()
{
    kill(ProcessResult::Outcome::Cancelled);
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
    if (m_done)
        return;
    m_timer->stop();
    ProcessResult result;
    result.processId = m_pid;
    readOutput();
    deliverLines(true);
    result.standardOutput = std::move(m_output);
    if (m_request.channels == ProcessRequest::Channels::Separate)
        result.standardError = m_process->readAllStandardError();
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

void ProcessRunner::readOutput()
{
    m_output += m_process->readAllStandardOutput();
    deliverLines(false);
}

void ProcessRunner::deliverLines(bool atEnd)
{
    // A program that never ends a line still gets its text seen, a piece at a time.
    constexpr qsizetype kLongestLine = 64 * 1024;
    while (m_lineStart < m_output.size()) {
        if (m_afterCarriageReturn && m_output.at(m_lineStart) == '\n') {
            ++m_lineStart; // the "\n" of a "\r\n" ends no second line
            m_afterCarriageReturn = false;
            continue;
        }
        qsizetype end = m_lineStart;
        while (end < m_output.size() && m_output.at(end) != '\n' && m_output.at(end) != '\r')
            ++end;
        const bool terminated = end < m_output.size();
        if (!terminated && !atEnd && end - m_lineStart < kLongestLine)
            return;
        const QString line = QString::fromUtf8(m_output.constData() + m_lineStart, end - m_lineStart);
        m_afterCarriageReturn = terminated && m_output.at(end) == '\r';
        m_lineStart = terminated ? end + 1 : end;
        // Checked before each call: a line may end the run or drop the owner.
        if (m_request.onOutputLine && !m_contextGone)
            m_request.onOutputLine(line);
    }
}

void ProcessRunner::complete(ProcessResult result)
{
    m_done = true;
    if (m_timer)
        m_timer->stop();
    // Always from the event loop, so a caller never sees its completion run inside run().
    QMetaObject::invokeMethod(this, [this, result = std::move(result)] {
        if (m_completion && !m_contextGone)
            m_completion(result);
        deleteLater();
    }, Qt::QueuedConnection);
}

/*
 * Serializes every run of the programmer command-line tool through one process-wide queue kept in
 * file-level state on the GUI thread. run() builds a PendingRun with the program path, the library
 * environment, a shared excerpt and a line callback that cleans each line with plainLine(). It
 * then appends the run to g_waiting and calls startNext(). startNext() starts the front run only
 * when none is going, and that run's completion clears the running state, answers the asker and
 * starts the next run. cancel() either cancels the running process or removes a waiting run and
 * posts its Cancelled completion.
 */
#include "TUHelpers/ProgrammerTool.h"

#include "TUAppdelegate/Globals.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <deque>
#include <memory>

namespace {

struct PendingRun
{
    ProgrammerTool::Ticket ticket = 0;
    ProcessRequest request;
    QPointer<QObject> context;
    // Tells a run given no context apart from one whose context was destroyed, since a null
    // QPointer looks the same in both cases; runs without a context are never skipped or silenced.
    bool hasContext = false;
    ProgrammerTool::Completion completion;
    // Filled by the lines as they come; handed to the completion.
    std::shared_ptr<LineExcerpt> excerpt;

    bool contextGone() const { return hasContext && !context; }
};

// GUI thread only, like every run.
bool g_running = false;
bool g_runningWrites = false;
// Pre-incremented in run(), so the first ticket is 1 and 0 never names a run.
ProgrammerTool::Ticket g_lastTicket = 0;
ProgrammerTool::Ticket g_runningTicket = 0;
QPointer<ProcessRunner> g_runner;
std::deque<PendingRun> g_waiting;

// The ProcessResult part is assigned through the base-class cast and the excerpt is copied out of
// the shared one; nothing happens when there is no completion or the context is gone.
void complete(const PendingRun& run, const ProcessResult& result)
{
    if (!run.completion || run.contextGone())
        return;
    ProgrammerRun answer;
    static_cast<ProcessResult&>(answer) = result;
    answer.excerpt = *run.excerpt;
    run.completion(answer);
}

void startNext()
{
    // A loop because runs whose context died while waiting are dropped without starting and the
    // next is tried; it ends after one start, once g_running is true.
    while (!g_running && !g_waiting.empty()) {
        PendingRun next = std::move(g_waiting.front());
        g_waiting.pop_front();
        if (next.contextGone())
            continue;
        g_running = true;
        g_runningWrites = next.request.arguments.contains(QStringLiteral("-w"));
        g_runningTicket = next.ticket;
        // Taken into a local first, so moving `next` into the lambda in the same call cannot leave
        // the request empty, whatever order the arguments are evaluated in.
        ProcessRequest request = std::move(next.request);
        // No context for the runner itself: the tool is not killed when its asker goes.
        g_runner = ProcessRunner::run(std::move(request), nullptr, [next = std::move(next)](const ProcessResult& result) {
            // State is cleared before the asker's completion runs, so a completion that asks for
            // another run finds the tool idle and starts it at once; the startNext() that follows
            // then sees g_running set and does nothing.
            g_running = false;
            g_runningWrites = false;
            g_runningTicket = 0;
            complete(next, result);
            startNext();
        });
    }
}

} // namespace

ProgrammerReading::ProgrammerReading(QStringList expected)
    : m_expected(std::move(expected))
    , m_seen(m_expected.size(), false)
{
}

void ProgrammerReading::take(const QString& line)
{
    // Only the first "Error:" line is recorded, and its snapshot is taken before this line's texts
    // are marked: with expected {"A","B"} and lines "A" then "Error: B", m_completeAtFirstError
    // stays false.
    if (!m_errorLine && line.startsWith(QLatin1String("Error:"))) {
        m_errorLine = true;
        m_completeAtFirstError = sawEveryExpectedText();
        m_firstError = line.left(LineExcerpt::kLineChars);
    }
    // Flags only ever turn true; a text split over two lines is never found.
    for (qsizetype i = 0; i < m_expected.size(); ++i)
        m_seen[i] = m_seen[i] || line.contains(m_expected[i]);
}

bool ProgrammerReading::sawEveryExpectedText() const
{
    return !m_seen.contains(false);
}

bool ProgrammerReading::succeeded(const ProcessResult& result) const
{
    return result.succeeded() && !m_errorLine && sawEveryExpectedText();
}

QString ProgrammerTool::defaultPath()
{
    return QDir::homePath() + QStringLiteral("/STMicroelectronics/STM32Cube/STM32CubeProgrammer/bin/STM32_Programmer_CLI");
}

QString ProgrammerTool::path()
{
    const auto configured = defaults.string(QString::fromLatin1(kPathSetting));
    return configured && !configured->isEmpty() ? *configured : defaultPath();
}

QMap<QString, QString> ProgrammerTool::environment(const QString& programPath)
{
    // A program at /x/bin/tool gives /x/lib; a relative path is made absolute against the current
    // directory.
    QString libraries = QDir::cleanPath(QFileInfo(programPath).absolutePath() + QStringLiteral("/../lib"));
    const QString inherited = qEnvironmentVariable("LD_LIBRARY_PATH");
    if (!inherited.isEmpty())
        libraries += QLatin1Char(':') + inherited;
    return {{QStringLiteral("LD_LIBRARY_PATH"), libraries}};
}

QString ProgrammerTool::plainLine(const QString& line)
{
    constexpr char16_t kEscape = 0x1b;
    constexpr char16_t kControlSequence = 0x9b; // the one-character form of ESC [
    if (!line.contains(QChar(kEscape)) && !line.contains(QChar(kControlSequence)))
        return line.trimmed();
    QString plain;
    plain.reserve(line.size());
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t c = line.at(i).unicode();
        if (c != kEscape && c != kControlSequence) {
            plain.append(line.at(i++));
            continue;
        }
        const char16_t kind = c == kControlSequence ? u'[' : (i + 1 < size ? line.at(i + 1).unicode() : 0);
        // Skips the introducer. Trace "\x1b[31mOK": i moves to 2, the loop below stops at 'm'
        // (index 4), i becomes 5 and "OK" is copied. A kind matching no branch below loses just
        // these two characters.
        i += c == kControlSequence ? 1 : 2;
        if (kind == u'[') {
            // Parameters and intermediates up to the final byte (@ to ~).
            while (i < size && !(line.at(i).unicode() >= 0x40 && line.at(i).unicode() <= 0x7e))
                ++i;
            ++i;
        } else if (kind == u']' || kind == u'P' || kind == u'_' || kind == u'^') {
            // A string up to BEL or ESC \.
            while (i < size && line.at(i).unicode() != 0x07
                   && !(line.at(i).unicode() == kEscape && i + 1 < size && line.at(i + 1) == QLatin1Char('\\')))
                ++i;
            i += i < size && line.at(i).unicode() == kEscape ? 2 : 1;
        } else if (kind >= 0x20 && kind <= 0x2f) {
            // A character set choice and the like: one more byte ("ESC ( B").
            ++i;
        }
    }
    return plain.trimmed();
}

bool ProgrammerTool::isBusy()
{
    return g_running || !g_waiting.empty();
}

bool ProgrammerTool::isWriting()
{
    return g_running && g_runningWrites;
}

ProgrammerTool::Ticket ProgrammerTool::run(const QStringList& arguments, std::chrono::milliseconds timeout,
                                           ProcessRequest::Channels channels, QObject* context, Completion completion)
{
    return run(arguments, timeout, channels, context, OutputLine(), std::move(completion));
}

ProgrammerTool::Ticket ProgrammerTool::run(const QStringList& arguments, std::chrono::milliseconds timeout,
                                           ProcessRequest::Channels channels, QObject* context,
                                           OutputLine onOutputLine, Completion completion)
{
    PendingRun run;
    run.ticket = ++g_lastTicket;
    run.request.program = path();
    run.request.arguments = arguments;
    run.request.timeout = timeout;
    run.request.channels = channels;
    run.request.captureLimit = kCaptureLimit;
    run.request.environment = environment(run.request.program);
    run.context = context;
    run.hasContext = context != nullptr;
    run.excerpt = std::make_shared<LineExcerpt>(ProgrammerRun::kExcerptLines);
    // The runner itself has no context (see startNext), so it cannot tell when the asker
    // is gone; the lines stop here then.
    run.request.onOutputLine = [excerpt = run.excerpt, context = run.context, hasContext = run.hasContext,
                                onOutputLine = std::move(onOutputLine)](const QString& raw) {
        const QString line = plainLine(raw);
        if (line.isEmpty())
            return;
        excerpt->add(line);
        if (onOutputLine && (!hasContext || context))
            onOutputLine(line);
    };
    run.completion = std::move(completion);
    const Ticket ticket = run.ticket;
    g_waiting.push_back(std::move(run));
    startNext();
    return ticket;
}

bool ProgrammerTool::runIfIdle(const QStringList& arguments, std::chrono::milliseconds timeout,
                               ProcessRequest::Channels channels, QObject* context, Completion completion)
{
    if (isBusy())
        return false;
    run(arguments, timeout, channels, context, std::move(completion));
    return true;
}

void ProgrammerTool::cancel(Ticket ticket)
{
    if (ticket == 0)
        return;
    // A running ticket is ended only through its runner; the queue is not searched.
    if (ticket == g_runningTicket) {
        if (g_runner)
            g_runner->cancel();
        return;
    }
    for (auto it = g_waiting.begin(); it != g_waiting.end(); ++it) {
        if (it->ticket != ticket)
            continue;
        PendingRun dropped = std::move(*it);
        g_waiting.erase(it);
        // Like every completion, from the event loop and never from inside the call.
        MainQueue::async(QCoreApplication::instance(), [dropped = std::move(dropped)] {
            ProcessResult result;
            result.outcome = ProcessResult::Outcome::Cancelled;
            result.errorString = QStringLiteral("cancelled before it started");
            complete(dropped, result);
        });
        return;
    }
}

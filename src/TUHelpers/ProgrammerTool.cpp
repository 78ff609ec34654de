#include "TUHelpers/ProgrammerTool.h"

#include "TUAppdelegate/Globals.h"

#include <QDir>
#include <QFileInfo>

#include <deque>

namespace {

struct PendingRun
{
    ProcessRequest request;
    QPointer<QObject> context;
    bool hasContext = false;
    ProcessRunner::Completion completion;

    bool contextGone() const { return hasContext && !context; }
};

// GUI thread only, like every run.
bool g_running = false;
std::deque<PendingRun> g_waiting;

void startNext()
{
    while (!g_running && !g_waiting.empty()) {
        PendingRun next = std::move(g_waiting.front());
        g_waiting.pop_front();
        if (next.contextGone())
            continue;
        g_running = true;
        // No context for the runner itself: the tool is not killed when its asker goes.
        ProcessRunner::run(std::move(next.request), nullptr,
                           [context = next.context, hasContext = next.hasContext,
                            completion = std::move(next.completion)](const ProcessResult& result) {
            g_running = false;
            if (completion && (!hasContext || context))
                completion(result);
            startNext();
        });
    }
}

PendingRun pendingRun(const QStringList& arguments, std::chrono::milliseconds timeout,
                      ProcessRequest::Channels channels, QObject* context, ProgrammerTool::OutputLine onOutputLine,
                      ProcessRunner::Completion completion)
{
    PendingRun run;
    run.request.program = ProgrammerTool::path();
    run.request.arguments = arguments;
    run.request.timeout = timeout;
    run.request.channels = channels;
    run.request.environment = ProgrammerTool::environment(run.request.program);
    run.context = context;
    run.hasContext = context != nullptr;
    if (onOutputLine) {
        // The runner itself has no context (see startNext), so it cannot tell when the
        // asker is gone; the lines stop here then.
        run.request.onOutputLine = [context = run.context, hasContext = run.hasContext,
                                    onOutputLine = std::move(onOutputLine)](const QString& line) {
            if (!hasContext || context)
                onOutputLine(line);
        };
    }
    run.completion = std::move(completion);
    return run;
}

} // namespace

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
    QString libraries = QDir::cleanPath(QFileInfo(programPath).absolutePath() + QStringLiteral("/../lib"));
    const QString inherited = qEnvironmentVariable("LD_LIBRARY_PATH");
    if (!inherited.isEmpty())
        libraries += QLatin1Char(':') + inherited;
    return {{QStringLiteral("LD_LIBRARY_PATH"), libraries}};
}

bool ProgrammerTool::isBusy()
{
    return g_running || !g_waiting.empty();
}

void ProgrammerTool::run(const QStringList& arguments, std::chrono::milliseconds timeout,
                         ProcessRequest::Channels channels, QObject* context, ProcessRunner::Completion completion)
{
    run(arguments, timeout, channels, context, OutputLine(), std::move(completion));
}

void ProgrammerTool::run(const QStringList& arguments, std::chrono::milliseconds timeout,
                         ProcessRequest::Channels channels, QObject* context, OutputLine onOutputLine,
                         ProcessRunner::Completion completion)
{
    g_waiting.push_back(pendingRun(arguments, timeout, channels, context, std::move(onOutputLine), std::move(completion)));
    startNext();
}

bool ProgrammerTool::runIfIdle(const QStringList& arguments, std::chrono::milliseconds timeout,
                               ProcessRequest::Channels channels, QObject* context,
                               ProcessRunner::Completion completion)
{
    if (isBusy())
        return false;
    run(arguments, timeout, channels, context, std::move(completion));
    return true;
}

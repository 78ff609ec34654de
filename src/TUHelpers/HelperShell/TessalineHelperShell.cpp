#include "TUHelpers/HelperShell/TessalineHelperShell.h"

#include "TUHelpers/Logger/TessalineLogger.h"

QPointer<ProcessRunner> HelperShell::shell(const QString& launchPath, const QStringList& arguments,
                                           QObject* context, ProcessRunner::Completion completion,
                                           std::chrono::milliseconds timeout)
{
    TU_TRACE("shell(launchPath:arguments:)");
    ProcessRequest request;
    request.program = launchPath;
    request.arguments = arguments;
    request.channels = ProcessRequest::Channels::Merged;
    request.timeout = timeout;
    return ProcessRunner::run(std::move(request), context,
                              [completion = std::move(completion)](const ProcessResult& result) {
        if (!result.exited())
            TU_TRACE_ERROR("shell(launchPath:arguments:)", result.describe());
        if (completion)
            completion(result);
    });
}

QPointer<ProcessRunner> HelperShell::bash(ConstantCommand command, QObject* context,
                                          ProcessRunner::Completion completion, std::chrono::milliseconds timeout)
{
    ProcessRequest request;
    request.program = QStringLiteral("/bin/bash");
    request.arguments = {QStringLiteral("-c"), command.text()};
    request.timeout = timeout;
    return ProcessRunner::run(std::move(request), context, std::move(completion));
}

/*
 * Starts processes through ProcessRunner and returns the runner as a QPointer, which becomes null
 * once the runner is destroyed. shell runs a program with an argument list and merged channels,
 * and traces any run that did not exit. bash hands a command fixed in the source to "/bin/bash -c"
 * with no trace. stringFromTerminal reads one sysctl value and passes its standard output on as
 * text. Each passes `context` and the timeout to ProcessRunner::run.
 */
#include "TUHelpers/HelperShell/TessalineHelperShell.h"

#include "TUHelpers/ByteExtensions.h"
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
        // The failure is traced first, but the completion still gets the result in every case.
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
    // The command text is the single argument after "-c", so bash parses it. The completion is
    // handed over unwrapped.
    request.arguments = {QStringLiteral("-c"), command.text()};
    request.timeout = timeout;
    return ProcessRunner::run(std::move(request), context, std::move(completion));
}

QPointer<ProcessRunner> HelperShell::stringFromTerminal(const QString& sysctlName, QObject* context,
                                                        std::function<void(const QString&)> completion,
                                                        std::chrono::milliseconds timeout)
{
    ProcessRequest request;
    // The word "bash" after the script becomes $0, so the sysctl name arrives as $1 and is never
    // parsed as shell text.
    request.program = QStringLiteral("/bin/bash");
    // "$1" is the name, as one argument; sysctl lives in sbin, which a user's PATH may lack.
    request.arguments = {QStringLiteral("-c"), QStringLiteral("PATH=\"$PATH:/usr/sbin:/sbin\" exec sysctl -n -- \"$1\""),
                         QStringLiteral("bash"), sysctlName};
    request.timeout = timeout;
    return ProcessRunner::run(std::move(request), context,
                              [completion = std::move(completion)](const ProcessResult& result) {
        // Only standard output reaches the completion. The empty text stands in when
        // ByteExtensions::string gives none.
        if (completion)
            completion(ByteExtensions::string(result.standardOutput).value_or(QString()));
    });
}

/*
 * Runs a fixed bash command for the logger after writing its trace line, and passes the standard
 * output on as UTF-8 text, or the empty text when it cannot be decoded.
 */
#include "TUHelpers/Logger/TessalineLogger.h"

#include "TUHelpers/ByteExtensions.h"
#include "TUHelpers/HelperShell/TessalineHelperShell.h"

QPointer<ProcessRunner> Logger::shell(ConstantCommand command, QObject* context,
                                      std::function<void(const QString&)> completion)
{
    TU_TRACE("shell(_:)");
    return HelperShell::bash(command, context, [completion = std::move(completion)](const ProcessResult& result) {
        if (completion)
            completion(ByteExtensions::string(result.standardOutput).value_or(QString()));
    });
}

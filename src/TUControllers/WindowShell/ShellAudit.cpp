/*
 * Keeps one process-wide sender, replaced by each setSender call. send hands a code to it, or logs
 * the code as not sent while no sender is set.
 */
#include "TUControllers/WindowShell/ShellAudit.h"

#include "TUControllers/Logger/TessalineLogger.h"

namespace ShellAudit {

namespace {
Sender& sender()
{
    static Sender instance;
    return instance;
}
} // namespace

void setSender(Sender newSender)
{
    sender() = std::move(newSender);
}

void send(const QString& code)
{
    if (sender()) {
        sender()(code);
        return;
    }
    Logger::log(QStringLiteral("Audit %1 not sent: no audit trail is registered").arg(code));
}

} // namespace ShellAudit

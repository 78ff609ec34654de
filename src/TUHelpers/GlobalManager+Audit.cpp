#include "TUHelpers/GlobalManager.h"

#include "TUControllers/Logger/TessalineLogger.h"

// Interim: the audit trail's sender lands next; until then an audit is logged as not sent.
void GlobalManager::sendAudit(const QString& code, qint64 pelStateId, bool processPending)
{
    Logger::log(QStringLiteral("audit not sent (no audit trail yet): code %1 state %2%3")
                    .arg(code)
                    .arg(pelStateId)
                    .arg(processPending ? QStringLiteral(" replay") : QString()));
}

#include "TUHelpers/GlobalManager.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/LogUpload.h"

void GlobalManager::uploadLogFile(QObject* context, std::function<void()> completion)
{
    TU_TRACE("uploadLogFile()");
    LogUpload::shared().start(context, std::move(completion));
}

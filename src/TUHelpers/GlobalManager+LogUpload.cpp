#include "TUHelpers/GlobalManager.h"

#include "TUHelpers/LogUpload.h"

void GlobalManager::uploadLogFile(QObject* context, std::function<void()> completion)
{
    // No trace line of its own: each upload adds the runner's.
    LogUpload::shared().start(context, std::move(completion));
}

#include "TUHelpers/GlobalManager.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/MessageCatalogue.h"

GlobalManager& GlobalManager::shared()
{
    static GlobalManager instance;
    return instance;
}

QString GlobalManager::getTuaMessageDescription(const QString& code) const
{
    const auto entry = MessageCatalogue::lookup(code, MessageCatalogue::CodeMatch::withoutJ);
    return entry ? entry->messagerDescriptionUserFriendly : QString();
}

QPointer<ProcessRunner> GlobalManager::shell(ConstantCommand command, QObject* context,
                                             ProcessRunner::Completion completion,
                                             std::chrono::milliseconds timeout) const
{
    TU_TRACE("shell(_:)");
    return HelperShell::bash(command, context, std::move(completion), timeout);
}

QPointer<ProcessRunner> GlobalManager::shell(ProcessRequest request, QObject* context,
                                             ProcessRunner::Completion completion) const
{
    TU_TRACE("shell(_:)");
    return ProcessRunner::run(std::move(request), context, std::move(completion));
}

bool GlobalManager::checkInternetConnectionAndDisableOrEnableControls() const
{
    TU_TRACE("checkInternetConnectionAndDisableOrEnableControls()");
    return g_internet;
}

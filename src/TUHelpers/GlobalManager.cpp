#include "TUHelpers/GlobalManager.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Logger/TessalineLogger.h"
#include "TUModels/StructTuaMessage.h"

GlobalManager& GlobalManager::shared()
{
    static GlobalManager instance;
    return instance;
}

QString GlobalManager::getTuaMessageDescription(const QString& code) const
{
    QString wanted = code;
    wanted.remove(QLatin1Char('J'));
    for (const StructTuaMessage& entry : TuaMessage) {
        if (entry.messageCode == wanted)
            return entry.messagerDescriptionUserFriendly;
    }
    for (const StructTuaMessage& entry : TuaMessage) {
        if (entry.messageCode == u"100") {
            QString text = entry.messagerDescriptionUserFriendly;
            return text.replace(QStringLiteral("CCCC"), code);
        }
    }
    return {};
}

QPointer<ProcessRunner> GlobalManager::shell(ConstantCommand command, QObject* context,
                                             ProcessRunner::Completion completion,
                                             std::chrono::milliseconds timeout) const
{
    TU_TRACE("shell(_:)");
    return HelperShell::bash(command, context, std::move(completion), timeout);
}

bool GlobalManager::checkInternetConnectionAndDisableOrEnableControls() const
{
    TU_TRACE("checkInternetConnectionAndDisableOrEnableControls()");
    return g_internet;
}

#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/Clock.h"

// Hands the gathered reply to the handler of the awaited command once the line has been quiet
// long enough. The upgrade's own commands (unlock, hash, flash registers, result, DFU entry)
// go to the upgrade engine first (dispatchUpgradeReply); the identity chain's to its steps.
void TessalineHomeScreenViewController::dispatchReply()
{
    if (byteArray.size() < ReplyRows::kLeadingBytes)
        return;
    if (dispatchUpgradeReply())
        return;
    const QString command = g_cmdName;
    if (!ReplyRows::isKnown(command))
        return;
    if (Clock::monotonicSeconds() - lastdatareceivedon <= ReplyRows::quietSeconds(command))
        return;
    const std::optional<QList<int>> handed = ReplyRows::handedBytes(command, byteArray);
    const qsizetype received = byteArray.size();
    byteArray.clear();
    g_cmdName.clear();
    if (!handed) {
        Logger::log(QStringLiteral("The reply to %1 was dropped: %2 bytes, fewer than the %3 it needs")
                        .arg(command)
                        .arg(received)
                        .arg(ReplyRows::minimumBytes(command)));
        return;
    }
    if (command == ReplyRows::kTransmitterInfo) {
        callApiGetTransmitterInfo(*handed);
    } else if (command == ReplyRows::kMainVersion) {
        callApiGetGetVersionNumber(*handed);
    } else if (command == ReplyRows::kExtVersion) {
        callApiGetGetVersionExtNumber(*handed);
        g_zeroZeroAStartTime = 0;
    } else {
        Logger::log(QStringLiteral("The reply to %1 (%2 bytes) has no handler on this screen")
                        .arg(command)
                        .arg(received));
    }
}

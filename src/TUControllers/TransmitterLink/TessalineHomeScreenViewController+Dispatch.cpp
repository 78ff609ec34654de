#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/ReplyRows.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/Clock.h"
#include "platform/TransmitterPort.h"

// Hands the gathered reply to the handler of the awaited command once the line has been quiet
// long enough. The upgrade's own commands (unlock, hash, flash registers, result, DFU entry)
// go to the upgrade engine first (dispatchUpgradeReply); the identity chain's to its steps.
void TessalineHomeScreenViewController::dispatchReply()
{
    if (byteArray.size() < ReplyRows::kLeadingBytes)
        return;
    // A buffer filled to its bound holds no reply: the transmitter sent far more than any
    // answer, and what overflowed is gone. Once the line is quiet it is dropped whole, and the
    // command it would have answered is no longer awaited.
    if (byteArray.size() >= TransmitterPort::kMostReplyBytes) {
        if (Clock::monotonicSeconds() - lastdatareceivedon <= ReplyRows::quietSeconds(g_cmdName))
            return;
        Logger::log(QStringLiteral("The bytes gathered for %1 overflowed the reply buffer; they were dropped")
                        .arg(g_cmdName.isEmpty() ? QStringLiteral("no command") : g_cmdName));
        byteArray.clear();
        g_cmdName.clear();
        return;
    }
    if (dispatchUpgradeReply())
        return;
    const QString command = g_cmdName;
    if (!ReplyRows::isKnown(command))
        return;
    if (Clock::monotonicSeconds() - lastdatareceivedon <= ReplyRows::quietSeconds(command))
        return;
    const std::optional<ReplyRows::Taken> reply = ReplyRows::take(command, byteArray, byteArray.size());
    if (!reply)
        return;
    const qsizetype received = byteArray.size();
    byteArray = reply->remaining;
    g_cmdName.clear();
    const QList<int>& handed = reply->handed;
    if (command == ReplyRows::kTransmitterInfo) {
        callApiGetTransmitterInfo(handed);
    } else if (command == ReplyRows::kMainVersion) {
        callApiGetGetVersionNumber(handed);
    } else if (command == ReplyRows::kExtVersion) {
        callApiGetGetVersionExtNumber(handed);
        g_zeroZeroAStartTime = 0;
    } else if (command == ReplyRows::kAlgorithmParameterFormatVersion) {
        callApiGetAlgorithmParameterFormatVersionNumber(handed);
    } else {
        Logger::log(QStringLiteral("The reply to %1 (%2 bytes) has no handler on this screen")
                        .arg(command)
                        .arg(received));
    }
}

#include "TUControllers/TransmitterLink/ReplyRows.h"

namespace ReplyRows {

namespace {

// The payload between the leading bytes and `trailing` bytes from the end.
QList<int> inner(const QList<int>& reply, qsizetype trailing)
{
    return reply.mid(kLeadingBytes, reply.size() - kLeadingBytes - trailing);
}

bool isFlashRegister(const QString& command)
{
    return command == kModelNumber || command == kFirmwareVersion;
}

} // namespace

bool isKnown(const QString& command)
{
    for (const QString* known : {&kTransmitterInfo, &kAlgorithmParameterFormatVersion, &kMainVersion, &kExtVersion,
                                 &kHashVerification, &kUnlock, &kModelNumber, &kFirmwareVersion, &kUpgradeResult,
                                 &kGoToDfuMode})
        if (command == *known)
            return true;
    return false;
}

double quietSeconds(const QString& command)
{
    if (command == kMainVersion)
        return 1.0;
    if (command == kHashVerification)
        return 2.0;
    return 0.1;
}

qsizetype minimumBytes(const QString& command)
{
    // Readings between the leading and the check bytes need at least one payload byte.
    if (command == kTransmitterInfo || command == kUpgradeResult)
        return kLeadingBytes + 1 + 2;
    if (command == kMainVersion || command == kExtVersion || command == kAlgorithmParameterFormatVersion)
        return kLeadingBytes + 1;
    return kLeadingBytes;
}

std::optional<QList<int>> handedBytes(const QString& command, const QList<int>& reply)
{
    if (reply.size() < minimumBytes(command))
        return std::nullopt;
    const qsizetype n = reply.size();
    if (command == kTransmitterInfo) {
        const QList<int> payload = inner(reply, 2);
        return payload.mid(std::max<qsizetype>(0, payload.size() - kTransmitterInfoBytes));
    }
    if (command == kUpgradeResult)
        return inner(reply, 2);
    if (command == kMainVersion || command == kExtVersion || command == kAlgorithmParameterFormatVersion)
        return inner(reply, 0);
    if (command == kHashVerification)
        return reply.mid(n - 4 < 0 ? 0 : n - 4, 2);
    if (isFlashRegister(command)) {
        // The register value and its check bytes: bytes n-10 to n-3, fewer from byte 0 in a
        // shorter reply.
        const qsizetype first = std::max<qsizetype>(0, n - 10);
        return reply.mid(first, (n - 2) - first);
    }
    return QList<int>();
}

} // namespace ReplyRows

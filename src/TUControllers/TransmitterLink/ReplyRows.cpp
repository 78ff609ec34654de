#include "TUControllers/TransmitterLink/ReplyRows.h"

#include "platform/Crc16.h"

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
        return kLeadingBytes + 1 + kCheckBytes;
    return kLeadingBytes + kCheckBytes;
}

namespace {

// The row's slice of a reply long enough for it.
QList<int> slice(const QString& command, const QList<int>& reply)
{
    const qsizetype n = reply.size();
    if (command == kTransmitterInfo) {
        const QList<int> payload = inner(reply, kCheckBytes);
        return payload.mid(std::max<qsizetype>(0, payload.size() - kTransmitterInfoBytes));
    }
    if (command == kUpgradeResult)
        return inner(reply, kCheckBytes);
    if (command == kMainVersion || command == kExtVersion || command == kAlgorithmParameterFormatVersion)
        return inner(reply, 0);
    if (command == kHashVerification)
        return reply.mid(std::max<qsizetype>(0, n - 4), 2);
    if (isFlashRegister(command)) {
        // The address and the register value, the 8 bytes before the check bytes: bytes n-10
        // to n-3, fewer from byte 0 in a shorter reply.
        const qsizetype first = std::max<qsizetype>(0, n - 10);
        return reply.mid(first, (n - kCheckBytes) - first);
    }
    return {};
}

bool checkCovers(const QList<int>& covered, const QList<int>& reply)
{
    QByteArray bytes;
    bytes.reserve(covered.size());
    for (const int value : covered)
        bytes.append(char(value));
    const quint16 check = crc16CcittFalse(bytes);
    return reply.at(reply.size() - 2) == (check & 0xFF) && reply.at(reply.size() - 1) == (check >> 8);
}

} // namespace

QString whyNotHanded(const QString& command, const QList<int>& reply)
{
    if (reply.size() < minimumBytes(command))
        return QStringLiteral("%1 bytes, fewer than the %2 it needs").arg(reply.size()).arg(minimumBytes(command));
    // The check covers the payload. Rows that read their payload from the end of the buffer
    // (the identity, the hash answer, the flash registers) also take a reply whose check covers
    // just what they read, so that bytes left in front of the reply do not spoil it.
    const bool readsFromTheEnd =
        command == kTransmitterInfo || command == kHashVerification || isFlashRegister(command);
    if (!checkCovers(inner(reply, kCheckBytes), reply)
        && !(readsFromTheEnd && checkCovers(slice(command, reply), reply)))
        return QStringLiteral("%1 bytes whose check bytes are wrong (garbled on the line)").arg(reply.size());
    return {};
}

std::optional<QList<int>> handedBytes(const QString& command, const QList<int>& reply)
{
    if (!whyNotHanded(command, reply).isEmpty())
        return std::nullopt;
    return slice(command, reply);
}

} // namespace ReplyRows

#include "TUControllers/TransmitterLink/ReplyRows.h"

namespace ReplyRows {

namespace {

// The bytes at positions first to last of the buffer, both included; positions outside it
// do not exist.
QList<int> positions(const QList<int>& buffer, qsizetype first, qsizetype last)
{
    first = std::max<qsizetype>(first, 0);
    last = std::min<qsizetype>(last, buffer.size() - 1);
    return first > last ? QList<int>() : buffer.mid(first, last - first + 1);
}

bool isFlashRegister(const QString& command)
{
    return command == kModelNumber || command == kFirmwareVersion;
}

bool isVersionRegister(const QString& command)
{
    return command == kMainVersion || command == kExtVersion || command == kAlgorithmParameterFormatVersion;
}

// The commands of an upgrade run, whose frames are written into a buffer that may still hold
// an earlier answer: none of them is answered before a byte has come after its frame.
bool isRunCommand(const QString& command)
{
    return isFlashRegister(command) || command == kUnlock || command == kHashVerification
        || command == kUpgradeResult || command == kGoToDfuMode;
}

// The hash answer's two bytes are the first two of the buffer's last four: the two before
// its last two.
constexpr qsizetype kHashTail = 4;
// The result register's byte comes after three leading bytes and before two trailing ones: a
// shorter reply has not given it yet.
constexpr qsizetype kUpgradeResultBytes = 6;

} // namespace

bool isKnown(const QString& command)
{
    return command == kTransmitterInfo || isVersionRegister(command) || isRunCommand(command);
}

double quietSeconds(const QString& command)
{
    if (command == kMainVersion)
        return 1.0;
    if (command == kHashVerification)
        return 2.0;
    return 0.1;
}

std::optional<Taken> take(const QString& command, const QList<int>& buffer, qsizetype ownBytes)
{
    const qsizetype n = buffer.size();
    if (n < kLeadingBytes || !isKnown(command))
        return std::nullopt;
    if (isRunCommand(command) && ownBytes < 1)
        return std::nullopt;
    if (command == kTransmitterInfo) {
        const QList<int> payload = positions(buffer, kLeadingBytes, n - 3);
        return Taken{payload.mid(std::max<qsizetype>(0, payload.size() - kTransmitterInfoBytes)), {}};
    }
    // The version readings keep the two trailing bytes: the cloud reads them with the value.
    if (isVersionRegister(command))
        return Taken{positions(buffer, kLeadingBytes, n - 1), {}};
    // The address and the value, the 8 bytes before the last two; fewer in a shorter reply.
    if (isFlashRegister(command))
        return Taken{positions(buffer, n - 10, n - 3), {}};
    if (command == kHashVerification) {
        // Read from the end of a buffer that still holds the unlock answer, the two bytes must
        // be the hash answer's own: until they are, it has not come whole.
        const qsizetype tail = std::min(n, kHashTail);
        if (ownBytes < tail)
            return std::nullopt;
        const QList<int> answer = buffer.mid(n - tail, 2);
        return Taken{answer, answer};
    }
    if (command == kUpgradeResult) {
        if (n < kUpgradeResultBytes)
            return std::nullopt;
        return Taken{positions(buffer, kLeadingBytes, n - 3), {}};
    }
    // The unlock and the DFU entry hand nothing on; their answers stay, for the next step
    // reads from the end of the buffer.
    return Taken{{}, buffer};
}

} // namespace ReplyRows

#pragma once

// Which bytes of the reply buffer each awaited command hands to its handler, what stays in the
// buffer afterwards, and how long the line must have been quiet before the reply counts as
// whole. Positions are positions in the whole buffer, whatever earlier answers left in front:
// the hash answer is read from the end of a buffer that still holds the unlock answer, and the
// DFU entry's answer completes on the two bytes the hash step leaves. A reply's last two bytes
// are check bytes that nobody here can verify, since nothing says what they cover: the cloud,
// which is handed the bytes, judges them. Every slice stays inside the buffer, whatever its
// length.

#include <QList>
#include <QString>

#include <optional>

namespace ReplyRows {

// The command names the reply timer knows; any other name leaves the buffer alone.
inline const QString kTransmitterInfo = QStringLiteral("GetTransmitterInfo");
inline const QString kAlgorithmParameterFormatVersion = QStringLiteral("algorithmparameterformatversion");
inline const QString kMainVersion = QStringLiteral("000A");
inline const QString kExtVersion = QStringLiteral("00A2");
inline const QString kHashVerification = QStringLiteral("HashVerification");
inline const QString kUnlock = QStringLiteral("unlockTx");
inline const QString kModelNumber = QStringLiteral("getmodelnumber");
inline const QString kFirmwareVersion = QStringLiteral("getfirmwareversion");
inline const QString kUpgradeResult = QStringLiteral("0488");
inline const QString kGoToDfuMode = QStringLiteral("GoToDfuMode");

// No reply is looked at before the buffer holds this many bytes.
constexpr qsizetype kLeadingBytes = 3;
// The most bytes the transmitter-information reading takes: the last ones before the check.
constexpr qsizetype kTransmitterInfoBytes = 13;

bool isKnown(const QString& command);

// Seconds without new bytes that must be exceeded before the reply of `command` is handled.
double quietSeconds(const QString& command);

// A whole reply, taken: the bytes for the command's handler and the buffer that is left.
struct Taken
{
    QList<int> handed;
    QList<int> remaining;
    bool operator==(const Taken&) const = default;
};

// The reply of `command` taken from the quiet buffer, of whose bytes the last `ownBytes` came
// after the command's frame; none while the buffer does not yet hold a reply to it (the
// buffer then stays as it is and gathering goes on).
std::optional<Taken> take(const QString& command, const QList<int>& buffer, qsizetype ownBytes);

} // namespace ReplyRows

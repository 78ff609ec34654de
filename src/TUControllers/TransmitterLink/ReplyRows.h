#pragma once

// Which bytes of a gathered transmitter reply each awaited command hands to its handler, and
// how long the line must have been quiet before the reply counts as whole. A reply is three
// leading bytes, the payload and two check bytes: the CRC-16/CCITT-FALSE of the payload, low
// byte first. A reply too short for its command's slice is never read past its end, and a
// reply whose check bytes do not match the payload its command reads is garbled on the line:
// neither gives any bytes, and the caller drops it with a log line.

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

// No reply is looked at before it holds this many bytes.
constexpr qsizetype kLeadingBytes = 3;
constexpr qsizetype kCheckBytes = 2;
// The most payload bytes the transmitter-information reading takes: the last ones.
constexpr qsizetype kTransmitterInfoBytes = 13;

bool isKnown(const QString& command);

// Seconds without new bytes that must be exceeded before the reply of `command` is handled.
double quietSeconds(const QString& command);

// The fewest bytes a reply to `command` must hold for its slice.
qsizetype minimumBytes(const QString& command);

// The bytes of `reply` handed on for `command`; none when the reply is shorter than the
// command needs or its check bytes are wrong. Commands that hand on nothing give an empty list.
std::optional<QList<int>> handedBytes(const QString& command, const QList<int>& reply);

// Why handedBytes gives nothing for this reply, for the log; empty when it gives bytes.
QString whyNotHanded(const QString& command, const QList<int>& reply);

} // namespace ReplyRows

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Conversions between byte buffers, byte lists and texts that several helpers share.
namespace ByteExtensions {

// The bytes as UTF-8 text; none when they are not valid UTF-8 (nothing is replaced).
std::optional<QString> string(const QByteArray& bytes);

// A buffer's bytes as a list, and a list of bytes as a buffer.
QList<quint8> bytes(const QByteArray& data);
QByteArray data(const QList<quint8>& bytes);

// Standard Base64 (padding required, no other characters) read as UTF-8 text; none when
// either step fails.
std::optional<QString> base64Decoded(const QString& text);

} // namespace ByteExtensions

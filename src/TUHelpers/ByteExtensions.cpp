/*
 * Converts between byte buffers, byte lists and UTF-8 text, and gives no value rather than a
 * repaired one when the input is not valid UTF-8 or not standard Base64.
 */
#include "TUHelpers/ByteExtensions.h"

#include <QStringDecoder>

#include <algorithm>

namespace ByteExtensions {

std::optional<QString> string(const QByteArray& bytes)
{
    // Stateless: nothing is kept between calls, so a multi-byte sequence cut off at the end counts
    // as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QList<quint8> bytes(const QByteArray& data)
{
    return QList<quint8>(data.begin(), data.end());
}

QByteArray data(const QList<quint8>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.constData()), bytes.size());
}

std::optional<QString> base64Decoded(const QString& text)
{
    // Only ASCII can be Base64, and the standard form comes in whole groups of four.
    if (text.size() % 4 != 0 || std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 127; }))
        return std::nullopt;
    // With AbortOnBase64DecodingErrors, a character outside the alphabet or wrong padding makes
    // the result false instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Valid Base64 whose bytes are not UTF-8 also gives none.
    return string(*decoded);
}

} // namespace ByteExtensions

/*
 * Percent-encodes strings for form bodies and query strings, escapes text for use inside a JSON
 * string, and strips a URL down to what may be logged. formValue and queryValue share one byte
 * encoder and differ only in whether a blank becomes "+" or "%20", and formBody builds on
 * formValue.
 */
#include "platform/HttpEncoding.h"

namespace HttpEncoding {

namespace {

// Works on UTF-8 bytes, not characters: "é" is the two bytes C3 A9 and comes out as "%C3%A9".
QByteArray percentEncoded(const QString& value, bool blankAsPlus)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char byte : value.toUtf8()) {
        // Unsigned, so that a byte of 0x80 or more gives a high nibble of 8 to 15 and indexes kHex
        // within its sixteen digits: 0xC3 >> 4 is 12, "C".
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_') {
            out.append(char(c));
        } else if (c == ' ' && blankAsPlus) {
            out.append('+');
        } else {
            out.append('%');
            // For "&" (0x26): high nibble 2, low nibble 6, giving "%26".
            out.append(kHex[c >> 4]);
            out.append(kHex[c & 0x0F]);
        }
    }
    return out;
}

} // namespace

QByteArray formValue(const QString& value)
{
    return percentEncoded(value, true);
}

QByteArray queryValue(const QString& value)
{
    return percentEncoded(value, false);
}

QByteArray formBody(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray body;
    for (const auto& [name, value] : pairs) {
        // The "&" goes only between pairs; an empty list gives an empty body.
        if (!body.isEmpty())
            body.append('&');
        body.append(formValue(name)).append('=').append(formValue(value));
    }
    return body;
}

QString jsonEscaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar ch : value) {
        switch (ch.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (ch.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out;
}

QString loggableUrl(const QUrl& url)
{
    // Scheme, host, port and path stay.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace HttpEncoding

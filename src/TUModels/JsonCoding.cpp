#include "TUModels/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace JsonCoding {

namespace {

QString kindText(DecodingErrorKind kind)
{
    switch (kind) {
    case DecodingErrorKind::KeyNotFound:
        return QStringLiteral("missing key");
    case DecodingErrorKind::ValueNotFound:
        return QStringLiteral("missing value");
    case DecodingErrorKind::TypeMismatch:
        return QStringLiteral("type mismatch");
    case DecodingErrorKind::DataCorrupted:
        break;
    }
    return QStringLiteral("invalid data");
}

QString typeText(detail::JsonRef json)
{
    switch (json.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a truth value");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// The characters of a bare word outside strings: numbers, true, false, null, and garbage.
constexpr std::array<bool, 256> kWordChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.'
            || c == '+' || c == '-' || c == '_';
    }
    return table;
}();

bool isWordChar(char c)
{
    return kWordChars[static_cast<unsigned char>(c)];
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Index just past the string whose opening quote is at `open`: the first quote that is not
// escaped, that is not preceded by an odd run of backslashes. `size` when it never closes.
qsizetype pastString(const char* text, qsizetype size, qsizetype open)
{
    const char* from = text + open + 1;
    const char* const end = text + size;
    while (from < end) {
        const char* quote = static_cast<const char*>(std::memchr(from, '"', std::size_t(end - from)));
        if (!quote)
            break;
        const char* slash = quote;
        while (slash > text + open + 1 && slash[-1] == '\\')
            --slash;
        if ((quote - slash) % 2 == 0)
            return quote - text + 1;
        from = quote + 1;
    }
    return size;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? — the whole word, nothing else.
bool isJsonNumber(const char* word, qsizetype length, bool* plainDigits)
{
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype start = i;
        while (i < length && isDigit(word[i]))
            ++i;
        return i > start;
    };
    if (i < length && word[i] == '-')
        ++i;
    if (i < length && word[i] == '0')
        ++i;
    else if (!digits())
        return false;
    *plainDigits = i == length;
    if (i < length && word[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < length && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < length && (word[i] == '+' || word[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == length;
}

// True for a number Qt could hand to a whole-number field with a value other than the one
// written: a fraction or exponent (Qt keeps 2.0 and 9007199254740992.5 as integers), or
// digits beyond the signed 64-bit range.
bool misleadsWholeNumberField(const char* word, qsizetype length)
{
    bool plainDigits = false;
    if (!isJsonNumber(word, length, &plainDigits))
        return false;
    if (!plainDigits)
        return true;
    std::int64_t value = 0;
    const auto [end, status] = std::from_chars(word, word + length, value);
    return status != std::errc() || end != word + length;
}

void appendEscapedUtf16(QByteArray& out, char16_t unit)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\u";
    out += hex[(unit >> 12) & 0xF];
    out += hex[(unit >> 8) & 0xF];
    out += hex[(unit >> 4) & 0xF];
    out += hex[unit & 0xF];
}

} // namespace

QString DecodingError::pathText() const
{
    if (codingPath.isEmpty())
        return QStringLiteral("the top level");
    QString text;
    for (const QString& component : codingPath) {
        if (!component.startsWith(QLatin1Char('[')) && !text.isEmpty())
            text += QLatin1Char('.');
        text += component;
    }
    return text;
}

QString DecodingError::description() const
{
    return kindText(kind) + QStringLiteral(" at ") + pathText() + QStringLiteral(": ") + message;
}

namespace detail {

bool fail(DecodingError& error, DecodingErrorKind kind, const QString& message)
{
    error.kind = kind;
    error.message = message;
    error.codingPath.clear();
    return false;
}

bool mismatch(JsonRef json, const char* expected, DecodingError& error)
{
    const QString wanted = QString::fromLatin1(expected);
    if (json.isNull())
        return fail(error, DecodingErrorKind::ValueNotFound, QStringLiteral("expected %1, found null").arg(wanted));
    return fail(error, DecodingErrorKind::TypeMismatch,
                QStringLiteral("expected %1, found %2").arg(wanted, typeText(json)));
}

bool decodeValue(JsonRef json, QString& out, DecodingError& error)
{
    if (!json.isString())
        return mismatch(json, "text", error);
    out = json.toString();
    return true;
}

bool decodeValue(JsonRef json, qint64& out, DecodingError& error)
{
    if (!json.isDouble())
        return mismatch(json, "a whole number", error);
    // After screening, Qt holds every number as an exact integer, except the stand-in 0.5.
    const qint64 whole = json.toInteger(0);
    if (whole == 0 && json.toDouble() != 0.0) {
        return fail(error, DecodingErrorKind::TypeMismatch,
                    QStringLiteral("expected a whole number, found a number with a fraction or an exponent, or "
                                   "beyond the signed 64-bit range"));
    }
    out = whole;
    return true;
}

bool decodeValue(JsonRef json, bool& out, DecodingError& error)
{
    if (!json.isBool())
        return mismatch(json, "a truth value", error);
    out = json.toBool();
    return true;
}

bool decodeValue(JsonRef json, JSONNull&, DecodingError& error)
{
    if (!json.isNull())
        return fail(error, DecodingErrorKind::TypeMismatch, QStringLiteral("Wrong type for JSONNull"));
    return true;
}

QByteArray screenNumbers(const QByteArray& body)
{
    const char* text = body.constData();
    const qsizetype size = body.size();
    QByteArray screened;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < size) {
        const char c = text[i];
        if (c == '"') {
            i = pastString(text, size, i);
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < size && isWordChar(text[i]))
                ++i;
            // One number for another: the document's structure, and whether Qt accepts it, stay.
            if ((c == '-' || isDigit(c)) && misleadsWholeNumberField(text + start, i - start)) {
                if (screened.isNull())
                    screened.reserve(size);
                screened.append(text + copied, start - copied);
                screened.append("0.5");
                copied = i;
            }
        } else {
            ++i;
        }
    }
    if (screened.isNull())
        return body;
    screened.append(text + copied, size - copied);
    return screened;
}

bool parseBody(const QByteArray& body, QJsonArray& holder, DecodingError& error)
{
    const QByteArray screened = screenNumbers(body);
    QByteArrayView text(screened);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // Qt reads only an object or an array at the top level, so the body is read as the one
    // element of an array, whatever its top level is (null, a text, a number).
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(error, DecodingErrorKind::DataCorrupted,
                    QStringLiteral("the reply is not valid JSON (%1 at byte %2)")
                        .arg(parseError.errorString())
                        .arg(qMax(0, parseError.offset - 1)));
    }
    holder = document.array();
    if (holder.size() != 1)
        return fail(error, DecodingErrorKind::DataCorrupted, QStringLiteral("the reply is not one JSON value"));
    return true;
}

void encodeValue(QByteArray& out, const QString& text)
{
    out += '"';
    const QChar* chars = text.constData();
    const qsizetype size = text.size();
    qsizetype plainStart = 0;
    auto flushPlain = [&](qsizetype end) {
        if (end > plainStart)
            out += QStringView(chars + plainStart, end - plainStart).toUtf8();
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = chars[i].unicode();
        const char* escape = nullptr;
        switch (unit) {
        case u'"': escape = "\\\""; break;
        case u'\\': escape = "\\\\"; break;
        case u'\b': escape = "\\b"; break;
        case u'\f': escape = "\\f"; break;
        case u'\n': escape = "\\n"; break;
        case u'\r': escape = "\\r"; break;
        case u'\t': escape = "\\t"; break;
        default: break;
        }
        const bool paired = QChar::isHighSurrogate(unit) && i + 1 < size && chars[i + 1].isLowSurrogate();
        if (paired) {
            ++i;
            continue;
        }
        // Control characters and lone surrogates travel as \u escapes, so the text reads back
        // exactly as it was.
        const bool needsUnicodeEscape = !escape && (unit < 0x20 || QChar::isSurrogate(unit));
        if (!escape && !needsUnicodeEscape)
            continue;
        flushPlain(i);
        if (escape)
            out += escape;
        else
            appendEscapedUtf16(out, unit);
        plainStart = i + 1;
    }
    flushPlain(size);
    out += '"';
}

void encodeValue(QByteArray& out, qint64 number)
{
    out += QByteArray::number(number);
}

void encodeValue(QByteArray& out, bool flag)
{
    out += flag ? "true" : "false";
}

void encodeValue(QByteArray& out, const JSONNull&)
{
    out += "null";
}

} // namespace detail

} // namespace JsonCoding

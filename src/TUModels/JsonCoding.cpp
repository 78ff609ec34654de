#include "TUModels/JsonCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>
#include <cstdint>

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

QString typeText(const QJsonValue& json)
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

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The characters of a bare word outside strings: numbers, true, false, null, and garbage.
bool isWordChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+'
        || c == '-' || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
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

bool mismatch(const QJsonValue& json, const char* expected, DecodingError& error)
{
    const QString wanted = QString::fromLatin1(expected);
    if (json.isNull())
        return fail(error, DecodingErrorKind::ValueNotFound, QStringLiteral("expected %1, found null").arg(wanted));
    return fail(error, DecodingErrorKind::TypeMismatch,
                QStringLiteral("expected %1, found %2").arg(wanted, typeText(json)));
}

bool decodeValue(const QJsonValue& json, QString& out, DecodingError& error)
{
    if (!json.isString())
        return mismatch(json, "text", error);
    out = json.toString();
    return true;
}

bool decodeValue(const QJsonValue& json, qint64& out, DecodingError& error)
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

bool decodeValue(const QJsonValue& json, bool& out, DecodingError& error)
{
    if (!json.isBool())
        return mismatch(json, "a truth value", error);
    out = json.toBool();
    return true;
}

bool decodeValue(const QJsonValue& json, JSONNull&, DecodingError& error)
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
            for (++i; i < size && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            ++i;
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < size && isWordChar(text[i]))
                ++i;
            // One number for another: the document's structure, and whether Qt accepts it, stay.
            if (misleadsWholeNumberField(text + start, i - start)) {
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

bool parseBody(const QByteArray& body, QJsonValue& top, DecodingError& error)
{
    QByteArray text = screenNumbers(body);
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    qsizetype first = 0;
    while (first < text.size() && isJsonSpace(text.at(first)))
        ++first;
    // Qt reads only an object or an array at the top level; a bare value (null, a text, a
    // number) is read as the one element of an array.
    const bool bare = first == text.size() || (text.at(first) != '{' && text.at(first) != '[');
    if (bare)
        text = '[' + text + ']';

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(error, DecodingErrorKind::DataCorrupted,
                    QStringLiteral("the reply is not valid JSON (%1 at byte %2)")
                        .arg(parseError.errorString())
                        .arg(qMax(0, parseError.offset - (bare ? 1 : 0))));
    }
    if (bare) {
        const QJsonArray wrapper = document.array();
        if (wrapper.size() != 1)
            return fail(error, DecodingErrorKind::DataCorrupted, QStringLiteral("the reply is not one JSON value"));
        top = wrapper.at(0);
    } else if (document.isArray()) {
        top = document.array();
    } else {
        top = document.object();
    }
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

#include "TUModels/JsonCoding.h"

#include <simdjson.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace JsonCoding {

namespace detail {

// Puts a simdjson element into a JsonValue and takes it out again.
class ValueAccess
{
public:
    static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);
    static_assert(sizeof(simdjson::dom::element) <= sizeof(JsonValue::m_element));
    static_assert(alignof(simdjson::dom::element) <= alignof(JsonValue));

    static JsonValue make(const simdjson::dom::element& element)
    {
        JsonValue value;
        std::memcpy(value.m_element, &element, sizeof element);
        value.m_type = typeOf(element.type());
        return value;
    }

    static simdjson::dom::element element(const JsonValue& value)
    {
        simdjson::dom::element element;
        std::memcpy(&element, value.m_element, sizeof element);
        return element;
    }

private:
    static JsonValue::Type typeOf(simdjson::dom::element_type type)
    {
        using Kind = simdjson::dom::element_type;
        switch (type) {
        case Kind::ARRAY: return JsonValue::Type::List;
        case Kind::OBJECT: return JsonValue::Type::Object;
        case Kind::INT64: return JsonValue::Type::WholeNumber;
        case Kind::UINT64:
        case Kind::DOUBLE: return JsonValue::Type::OtherNumber;
        case Kind::STRING: return JsonValue::Type::Text;
        case Kind::BOOL: return JsonValue::Type::Bool;
        case Kind::NULL_VALUE: break;
        }
        return JsonValue::Type::Null;
    }
};

} // namespace detail

namespace {

using detail::JsonValue;
using detail::ValueAccess;

// The nesting Qt's reader allowed inside a body, kept as the bound.
constexpr std::size_t kMaxDepth = 1023;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

QString typeText(const JsonValue& json)
{
    switch (json.type()) {
    case JsonValue::Type::Null:
        return QStringLiteral("null");
    case JsonValue::Type::Bool:
        return QStringLiteral("a truth value");
    case JsonValue::Type::WholeNumber:
    case JsonValue::Type::OtherNumber:
        return QStringLiteral("a number");
    case JsonValue::Type::Text:
        return QStringLiteral("text");
    case JsonValue::Type::List:
        return QStringLiteral("a list");
    case JsonValue::Type::Object:
        return QStringLiteral("an object");
    case JsonValue::Type::Absent:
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

template <class Number>
bool readsWhole(const char* word, qsizetype length)
{
    Number value{};
    const auto [end, status] = std::from_chars(word, word + length, value);
    return status == std::errc() && end == word + length;
}

// A JSON number simdjson cannot hold, and for which it refuses the whole body: plain digits
// beyond both the signed and the unsigned 64-bit range, or a magnitude beyond a double's.
bool beyondParserRange(const char* word, qsizetype length)
{
    bool plainDigits = false;
    if (!isJsonNumber(word, length, &plainDigits))
        return false;
    if (plainDigits)
        return !readsWhole<std::int64_t>(word, length) && !readsWhole<std::uint64_t>(word, length);
    double value = 0;
    return std::from_chars(word, word + length, value).ec == std::errc::result_out_of_range;
}

// RFC 8259 allows any magnitude, and the reply stays readable as long as no field needs such a
// number: each is replaced by 0.5, a number that no whole-number field takes. A null array when
// the body holds none. Only a body simdjson refused for a number comes here.
QByteArray boundNumbers(const QByteArray& body)
{
    const char* text = body.constData();
    const qsizetype size = body.size();
    QByteArray bounded;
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
            if ((c == '-' || isDigit(c)) && beyondParserRange(text + start, i - start)) {
                bounded.append(text + copied, start - copied);
                bounded.append("0.5");
                copied = i;
            }
        } else {
            ++i;
        }
    }
    if (bounded.isNull())
        return bounded;
    bounded.append(text + copied, size - copied);
    return bounded;
}

// The buffers a parse needs (a padded copy of a body that has no room past its end, the
// structural index, the tape and the text buffer) take about fifteen times the body in
// address space. Made afresh for every reply they come straight from the system, and once the
// tape outgrows the allocator's reuse (32 MiB, from a body of 4 MiB on) every page of them is a
// new page the kernel has to zero, on every reply: a large body cost far more per byte than a
// small one. So each thread keeps its parser, and its buffers come back warm for the next body.
// The buffers of a body above kKeptCapacity are given back when a body within it comes, so a
// large reply does not hold them for the rest of the session.
constexpr std::size_t kKeptCapacity = std::size_t(1) << 20;

struct ThreadParser
{
    simdjson::dom::parser parser;
    bool busy = false;
};

// The parser of this thread for one body, or one of its own when the thread's parser is in
// use further up the stack (its document must stay as it is until that decoding is done).
class ParserLease
{
public:
    ParserLease() : m_kept(kept())
    {
        if (m_kept.busy)
            m_own.emplace();
        else
            m_kept.busy = true;
    }
    ~ParserLease()
    {
        if (!m_own)
            m_kept.busy = false;
    }
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;

    simdjson::dom::parser& parser() { return m_own ? *m_own : m_kept.parser; }

    static ThreadParser& kept()
    {
        thread_local ThreadParser parser;
        return parser;
    }

private:
    ThreadParser& m_kept;
    std::optional<simdjson::dom::parser> m_own;
};

// One body through simdjson, in place when the array has room for the padding its reads need
// past the end, from a padded copy otherwise. One byte-order mark at the very start is skipped
// (RFC 8259 lets a reader ignore it); anywhere else it is no JSON.
simdjson::error_code parseStrict(simdjson::dom::parser& parser, const QByteArray& body, simdjson::dom::element& top)
{
    std::string_view text(body.constData(), std::size_t(body.size()));
    const bool padded = body.capacity() - body.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    const std::size_t needed = std::max(text.size(), simdjson::dom::MINIMAL_DOCUMENT_CAPACITY);
    if (parser.capacity() > kKeptCapacity && needed <= kKeptCapacity)
        parser = simdjson::dom::parser();
    if (parser.capacity() < needed || parser.max_depth() != kMaxDepth) {
        if (const auto status = parser.allocate(needed, kMaxDepth))
            return status;
    }
    return parser.parse(text.data(), text.size(), !padded).get(top);
}

// The one grammar of every reply. simdjson refuses a whole body for a number it cannot hold,
// which RFC 8259 allows: only then the body is read once more with each such number bounded.
simdjson::error_code parseReply(simdjson::dom::parser& parser, const QByteArray& body, simdjson::dom::element& top)
{
    simdjson::error_code status = parseStrict(parser, body, top);
    if (status == simdjson::NUMBER_ERROR) {
        const QByteArray bounded = boundNumbers(body);
        if (!bounded.isNull())
            status = parseStrict(parser, bounded, top);
    }
    return status;
}

QJsonValue toQtJson(const simdjson::dom::element& element)
{
    // The type was read from the element, so each get() below succeeds.
    simdjson::dom::array array;
    simdjson::dom::object object;
    std::string_view text;
    std::int64_t whole = 0;
    std::uint64_t unsignedWhole = 0;
    double number = 0;
    bool flag = false;
    using Kind = simdjson::dom::element_type;
    switch (element.type()) {
    case Kind::ARRAY: {
        QJsonArray list;
        if (element.get(array) == simdjson::SUCCESS) {
            for (const simdjson::dom::element item : array)
                list.append(toQtJson(item));
        }
        return list;
    }
    case Kind::OBJECT: {
        QJsonObject members;
        if (element.get(object) == simdjson::SUCCESS) {
            for (const simdjson::dom::key_value_pair member : object)
                members.insert(QString::fromUtf8(member.key.data(), qsizetype(member.key.size())), toQtJson(member.value));
        }
        return members;
    }
    case Kind::INT64:
        return element.get(whole) == simdjson::SUCCESS ? QJsonValue(qint64(whole)) : QJsonValue();
    case Kind::UINT64:
        return element.get(unsignedWhole) == simdjson::SUCCESS ? QJsonValue(double(unsignedWhole)) : QJsonValue();
    case Kind::DOUBLE:
        return element.get(number) == simdjson::SUCCESS ? QJsonValue(number) : QJsonValue();
    case Kind::STRING:
        if (element.get(text) == simdjson::SUCCESS)
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        return QJsonValue();
    case Kind::BOOL:
        return element.get(flag) == simdjson::SUCCESS ? QJsonValue(flag) : QJsonValue();
    case Kind::NULL_VALUE:
        break;
    }
    return QJsonValue(QJsonValue::Null);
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

QJsonDocument parseDocument(const QByteArray& body)
{
    ParserLease parser;
    simdjson::dom::element top;
    if (parseReply(parser.parser(), body, top) != simdjson::SUCCESS)
        return QJsonDocument();
    if (top.is_object())
        return QJsonDocument(toQtJson(top).toObject());
    if (top.is_array())
        return QJsonDocument(toQtJson(top).toArray());
    return QJsonDocument();
}

namespace detail {

bool JsonValue::toBool() const
{
    bool flag = false;
    return ValueAccess::element(*this).get(flag) == simdjson::SUCCESS && flag;
}

qint64 JsonValue::toWholeNumber() const
{
    std::int64_t number = 0;
    return ValueAccess::element(*this).get(number) == simdjson::SUCCESS ? number : 0;
}

std::string_view JsonValue::utf8() const
{
    std::string_view text;
    return ValueAccess::element(*this).get(text) == simdjson::SUCCESS ? text : std::string_view();
}

qsizetype JsonValue::listSize() const
{
    simdjson::dom::array array;
    return ValueAccess::element(*this).get(array) == simdjson::SUCCESS ? qsizetype(array.size()) : 0;
}

bool JsonValue::forEachElement(Visitor<const JsonValue&> visit) const
{
    simdjson::dom::array array;
    if (ValueAccess::element(*this).get(array) != simdjson::SUCCESS)
        return false;
    for (const simdjson::dom::element element : array) {
        if (!visit(ValueAccess::make(element)))
            return false;
    }
    return true;
}

bool JsonValue::findMembers(const QLatin1String* keys, JsonValue* found, std::size_t count, std::size_t* repeated) const
{
    simdjson::dom::object object;
    if (ValueAccess::element(*this).get(object) != simdjson::SUCCESS)
        return true;
    // Replies list their members in table order, so the search starts after the last match.
    std::size_t next = 0;
    for (const simdjson::dom::key_value_pair member : object) {
        for (std::size_t tried = 0; tried < count; ++tried) {
            const std::size_t i = next + tried < count ? next + tried : next + tried - count;
            const QLatin1String key = keys[i];
            if (member.key.size() != std::size_t(key.size())
                || std::memcmp(member.key.data(), key.data(), member.key.size()) != 0)
                continue;
            if (found[i].isPresent()) {
                *repeated = i;
                return false;
            }
            found[i] = ValueAccess::make(member.value);
            next = i + 1 < count ? i + 1 : 0;
            break;
        }
    }
    return true;
}

bool fail(DecodingError& error, DecodingErrorKind kind, const QString& message)
{
    error.kind = kind;
    error.message = message;
    error.codingPath.clear();
    return false;
}

bool mismatch(const JsonValue& json, const char* expected, DecodingError& error)
{
    const QString wanted = QString::fromLatin1(expected);
    if (json.isNull())
        return fail(error, DecodingErrorKind::ValueNotFound, QStringLiteral("expected %1, found null").arg(wanted));
    return fail(error, DecodingErrorKind::TypeMismatch,
                QStringLiteral("expected %1, found %2").arg(wanted, typeText(json)));
}

bool decodeValue(const JsonValue& json, QString& out, DecodingError& error)
{
    if (json.type() != JsonValue::Type::Text)
        return mismatch(json, "text", error);
    out = json.toText();
    return true;
}

bool decodeValue(const JsonValue& json, qint64& out, DecodingError& error)
{
    if (json.type() == JsonValue::Type::OtherNumber) {
        return fail(error, DecodingErrorKind::TypeMismatch,
                    QStringLiteral("expected a whole number, found a number with a fraction or an exponent, or "
                                   "beyond the signed 64-bit range"));
    }
    if (json.type() != JsonValue::Type::WholeNumber)
        return mismatch(json, "a whole number", error);
    out = json.toWholeNumber();
    return true;
}

bool decodeValue(const JsonValue& json, bool& out, DecodingError& error)
{
    if (json.type() != JsonValue::Type::Bool)
        return mismatch(json, "a truth value", error);
    out = json.toBool();
    return true;
}

bool decodeValue(const JsonValue& json, JSONNull&, DecodingError& error)
{
    if (!json.isNull())
        return fail(error, DecodingErrorKind::TypeMismatch, QStringLiteral("Wrong type for JSONNull"));
    return true;
}

std::size_t keptParserCapacity()
{
    return ParserLease::kept().parser.capacity();
}

bool parseBody(const QByteArray& body, Visitor<const JsonValue&> decodeTop, DecodingError& error)
{
    ParserLease parser;
    simdjson::dom::element top;
    const simdjson::error_code status = parseReply(parser.parser(), body, top);
    if (status != simdjson::SUCCESS) {
        // simdjson's messages name the fault, never a byte of the body.
        return fail(error, DecodingErrorKind::DataCorrupted,
                    QStringLiteral("the reply is not valid JSON (%1)").arg(QLatin1String(simdjson::error_message(status))));
    }
    return decodeTop(ValueAccess::make(top));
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
        // Control characters travel as \u escapes. A lone surrogate is no character: the decoder
        // refuses it, escaped or not, so it is written as the replacement character U+FFFD.
        const bool lone = QChar::isSurrogate(unit);
        if (!escape && !lone && unit >= 0x20)
            continue;
        flushPlain(i);
        if (escape)
            out += escape;
        else if (lone)
            out += "\xEF\xBF\xBD";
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

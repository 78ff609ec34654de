#pragma once

// Strict JSON coding of the cloud records, over Qt's JSON reader.
//
// A record lists its fields once, each with its one JSON key, in an overload of
// `jsonFields(JsonCoding::Of<Record>)` found by argument-dependent lookup. From that table:
// - decoding takes the fields in table order; a required field (any type but std::optional)
//   fails on a missing key or a null, an optional one takes both as none; a value of another
//   JSON type fails; members the table does not name are ignored; a failure anywhere (a nested
//   record, any list element) fails the whole reply, so a caller's value is replaced whole or
//   not at all;
// - encoding writes compact JSON with the members in table order and leaves out optional
//   fields that are none.
// Whole numbers keep all 64 bits: Qt turns any number whose value looks whole into an integer
// (9007199254740992.5 becomes 9007199254740992, -9223372036854775809 becomes the minimum), so
// the body is screened before Qt reads it and only plain digits inside the signed 64-bit range
// reach a whole-number field.
//
// Depends on Qt Core only, so the fuzzer and the benchmark can build it on its own.

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

// The value of a field the cloud always sends as null. Every such field is optional, so after
// a successful decoding it is none; anything but null in it fails the whole reply.
class JSONNull
{
public:
    JSONNull() = default;
    std::size_t hashValue() const { return 0; }
    friend bool operator==(const JSONNull&, const JSONNull&) { return true; }
};

inline std::size_t qHash(const JSONNull& value, std::size_t seed = 0) noexcept
{
    return qHash(value.hashValue(), seed);
}

template <>
struct std::hash<JSONNull>
{
    std::size_t operator()(const JSONNull& value) const noexcept { return value.hashValue(); }
};

namespace JsonCoding {

enum class DecodingErrorKind {
    KeyNotFound,   // a required member is absent
    ValueNotFound, // a required value is null
    TypeMismatch,  // a value of another JSON type, or a number that is no 64-bit whole number
    DataCorrupted, // not JSON at all, or a text that is none of an enumeration's values
};

// Why a reply was rejected. Never carries a value from the reply (they may be personal data),
// only JSON types and where the fault sits, so callers can log it as it is.
class DecodingError
{
public:
    DecodingErrorKind kind = DecodingErrorKind::DataCorrupted;
    QString message;
    QStringList codingPath; // from the top level down: "[3]", "QuizQuestions", ...

    // "type mismatch at [3].AppPlatform: expected a whole number, found text"
    QString description() const;
    QString pathText() const;
};

template <class T>
class Decoded
{
public:
    Decoded(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Decoded(DecodingError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const DecodingError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, DecodingError> m_state;
};

template <class T>
struct Of
{
};

// One field of a record: its JSON key and where it lives.
template <class Record, class Member>
struct Field
{
    constexpr Field(const char* jsonKey, Member Record::*field) : key(jsonKey), member(field) {}
    QLatin1String key;
    Member Record::*member;
};

template <class T>
concept RecordType = requires { jsonFields(Of<T>{}); };

// An enumeration with text values lists them in `jsonEnumCases(JsonCoding::Of<E>)`.
template <class T>
concept EnumerationType = std::is_enum_v<T> && requires { jsonEnumCases(Of<T>{}); };

namespace detail {

template <class T>
struct IsOptional : std::false_type
{
};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type
{
};

// Values are read in place, through references into the parsed document, without copies.
using JsonRef = QJsonValueConstRef;

bool fail(DecodingError& error, DecodingErrorKind kind, const QString& message);
// Null is a missing value; anything else is a value of the wrong type.
bool mismatch(JsonRef json, const char* expected, DecodingError& error);

bool decodeValue(JsonRef json, QString& out, DecodingError& error);
bool decodeValue(JsonRef json, qint64& out, DecodingError& error);
bool decodeValue(JsonRef json, bool& out, DecodingError& error);
bool decodeValue(JsonRef json, JSONNull& out, DecodingError& error);
template <EnumerationType E>
bool decodeValue(JsonRef json, E& out, DecodingError& error);
template <class T>
bool decodeValue(JsonRef json, QList<T>& out, DecodingError& error);
template <RecordType R>
bool decodeValue(JsonRef json, R& out, DecodingError& error);

void encodeValue(QByteArray& out, const QString& text);
void encodeValue(QByteArray& out, qint64 number);
void encodeValue(QByteArray& out, bool flag);
void encodeValue(QByteArray& out, const JSONNull&);
template <EnumerationType E>
void encodeValue(QByteArray& out, E value);
template <class T>
void encodeValue(QByteArray& out, const QList<T>& list);
template <RecordType R>
void encodeValue(QByteArray& out, const R& record);
// A whole body that may be none; an optional field that is none is left out instead.
template <class T>
void encodeValue(QByteArray& out, const std::optional<T>& value);

// Reads a whole reply body. Its top-level value, whatever it is, is the one element of `holder`.
bool parseBody(const QByteArray& body, QJsonArray& holder, DecodingError& error);
// The body with every number a whole-number field could misread replaced by 0.5, which no such
// field accepts; a body without one is returned as it is, without a copy.
QByteArray screenNumbers(const QByteArray& body);

template <EnumerationType E>
bool decodeValue(JsonRef json, E& out, DecodingError& error)
{
    if (!json.isString())
        return mismatch(json, "text", error);
    const QString text = json.toString();
    for (const auto& [value, name] : jsonEnumCases(Of<E>{})) {
        if (text == QLatin1String(name)) {
            out = value;
            return true;
        }
    }
    return fail(error, DecodingErrorKind::DataCorrupted, QStringLiteral("the text is none of the enumeration's values"));
}

template <class T>
bool decodeValue(JsonRef json, QList<T>& out, DecodingError& error)
{
    if (!json.isArray())
        return mismatch(json, "list", error);
    const QJsonArray array = json.toArray();
    QList<T> list;
    list.reserve(array.size());
    qsizetype index = 0;
    for (auto it = array.constBegin(); it != array.constEnd(); ++it, ++index) {
        if (!decodeValue(*it, list.emplace_back(), error)) {
            error.codingPath.prepend(QLatin1Char('[') + QString::number(index) + QLatin1Char(']'));
            return false;
        }
    }
    out = std::move(list);
    return true;
}

template <class R, class M>
bool decodeField(const QJsonObject& object, const QJsonObject::const_iterator& absent, const Field<R, M>& field,
                 R& record, DecodingError& error)
{
    const auto member = object.constFind(field.key);
    M& target = record.*field.member;
    bool ok = true;
    if constexpr (IsOptional<M>::value) {
        if (member == absent || member->isNull())
            target.reset();
        else
            ok = decodeValue(*member, target.emplace(), error);
    } else if (member == absent) {
        ok = fail(error, DecodingErrorKind::KeyNotFound, QStringLiteral("no member with this key"));
    } else {
        ok = decodeValue(*member, target, error);
    }
    if (!ok)
        error.codingPath.prepend(QString(field.key));
    return ok;
}

template <RecordType R>
bool decodeValue(JsonRef json, R& out, DecodingError& error)
{
    static const auto fields = jsonFields(Of<R>{});
    if (!json.isObject())
        return mismatch(json, "object", error);
    const QJsonObject object = json.toObject();
    const auto absent = object.constEnd();
    return std::apply([&](const auto&... field) { return (decodeField(object, absent, field, out, error) && ...); },
                      fields);
}

template <class T>
bool decodeTop(JsonRef json, T& out, DecodingError& error)
{
    return decodeValue(json, out, error);
}

// A record-or-none reply: a null body is none.
template <class T>
bool decodeTop(JsonRef json, std::optional<T>& out, DecodingError& error)
{
    if (json.isNull()) {
        out.reset();
        return true;
    }
    return decodeValue(json, out.emplace(), error);
}

template <EnumerationType E>
void encodeValue(QByteArray& out, E value)
{
    for (const auto& [candidate, name] : jsonEnumCases(Of<E>{})) {
        if (candidate == value) {
            encodeValue(out, QString::fromLatin1(name));
            return;
        }
    }
}

template <class T>
void encodeValue(QByteArray& out, const QList<T>& list)
{
    out += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += ',';
        encodeValue(out, list.at(i));
    }
    out += ']';
}

template <class R, class M>
void encodeField(QByteArray& out, const Field<R, M>& field, const R& record, bool& first)
{
    const M& value = record.*field.member;
    if constexpr (IsOptional<M>::value) {
        if (!value.has_value())
            return;
    }
    if (!first)
        out += ',';
    first = false;
    encodeValue(out, QString(field.key));
    out += ':';
    if constexpr (IsOptional<M>::value)
        encodeValue(out, *value);
    else
        encodeValue(out, value);
}

template <RecordType R>
void encodeValue(QByteArray& out, const R& record)
{
    static const auto fields = jsonFields(Of<R>{});
    out += '{';
    bool first = true;
    std::apply([&](const auto&... field) { (encodeField(out, field, record, first), ...); }, fields);
    out += '}';
}

template <class T>
void encodeValue(QByteArray& out, const std::optional<T>& value)
{
    if (value)
        encodeValue(out, *value);
    else
        out += "null";
}

} // namespace detail

// Decodes a whole reply body (UTF-8 JSON) as T: a record, a list of records, or a record or
// none (std::optional, for which a null body is none).
template <class T>
Decoded<T> decode(const QByteArray& body)
{
    DecodingError error;
    QJsonArray holder;
    T value{};
    if (detail::parseBody(body, holder, error) && detail::decodeTop(*holder.constBegin(), value, error))
        return Decoded<T>(std::move(value));
    return Decoded<T>(std::move(error));
}

// Puts a decoded value into `target`, or leaves `target` as it was and returns why not.
template <class T, class Target>
std::optional<DecodingError> store(Decoded<T> decoded, Target& target)
{
    if (!decoded)
        return decoded.error();
    target = std::move(decoded).value();
    return std::nullopt;
}

// Replaces `target` with the decoded body, or leaves it as it was and returns why not. A
// std::optional target takes a null body as none.
template <class T>
std::optional<DecodingError> decodeInto(const QByteArray& body, T& target)
{
    return store(decode<T>(body), target);
}

// Compact JSON text of a record or a list of records.
template <class T>
QByteArray encode(const T& value)
{
    QByteArray out;
    detail::encodeValue(out, value);
    return out;
}

} // namespace JsonCoding

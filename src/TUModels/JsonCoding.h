#pragma once

// Strict JSON coding of the cloud records.
//
// A record lists its fields once, each with its one JSON key, in an overload of
// `jsonFields(JsonCoding::Of<Record>)` found by argument-dependent lookup. From that table:
// - decoding takes the fields in table order; a required field (any type but std::optional)
//   fails on a missing key or a null, an optional one takes both as none; a value of another
//   JSON type fails; members the table does not name are ignored, but a key the table names
//   may appear only once; a failure anywhere (a nested record, any list element) fails the
//   whole reply, so a caller's value is replaced whole or not at all;
// - encoding writes compact JSON with the members in table order and leaves out optional
//   fields that are none.
// A body is read by simdjson, which takes RFC 8259 JSON and nothing else (a UTF-8 byte-order
// mark at the very start is skipped), and holds every whole number as an exact 64-bit value.
// Each thread keeps one parser, whose buffers are reused from body to body.
// Its DOM stays inside JsonCoding.cpp: the templates here see it through JsonValue, so the
// files that include the records never compile simdjson's header.
//
// Depends on Qt Core and simdjson only, so the fuzzer and the benchmark can build it on its own.

#include <QByteArray>
#include <QHashFunctions>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

class QJsonDocument;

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

class JsonValue;

// A borrowed callable, called back from JsonCoding.cpp for each value of a list or a body;
// returning false stops the walk.
template <class... Args>
class Visitor
{
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cv_t<F>, Visitor>)
    Visitor(F& callable)
        : m_callable(&callable), m_call([](void* f, Args... args) -> bool { return (*static_cast<F*>(f))(args...); })
    {
    }
    bool operator()(Args... args) const { return m_call(m_callable, args...); }

private:
    void* m_callable;
    bool (*m_call)(void*, Args...);
};

// One value of a parsed reply, valid only while the reply is being decoded. A default-made
// value is absent: a member that is not there.
class JsonValue
{
public:
    enum class Type : unsigned char { Absent, Null, Bool, WholeNumber, OtherNumber, Text, List, Object };

    Type type() const { return m_type; }
    bool isPresent() const { return m_type != Type::Absent; }
    bool isNull() const { return m_type == Type::Null; }

    bool toBool() const;
    // A number written as plain digits within the signed 64-bit range.
    qint64 toWholeNumber() const;
    // The text as UTF-8, checked by the parser, escapes resolved (it may hold NUL characters).
    std::string_view utf8() const;
    QString toText() const
    {
        const std::string_view bytes = utf8();
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    }
    qsizetype listSize() const;
    // Calls `visit` on each element of a list in order; false when a call returned false.
    bool forEachElement(Visitor<const JsonValue&> visit) const;
    // For each key in `keys`, the value of the object's member with that key, or absent. False
    // when one of those keys appears twice: which of the two values counts would be a guess.
    bool findMembers(const QLatin1String* keys, JsonValue* found, std::size_t count, std::size_t* repeated) const;

private:
    friend class ValueAccess;
    // A simdjson::dom::element, kept by value without its header (checked in JsonCoding.cpp).
    alignas(std::uint64_t) unsigned char m_element[2 * sizeof(std::uint64_t)]{};
    Type m_type = Type::Absent;
};

bool fail(DecodingError& error, DecodingErrorKind kind, const QString& message);
// Null is a missing value; anything else is a value of the wrong type.
bool mismatch(const JsonValue& json, const char* expected, DecodingError& error);

bool decodeValue(const JsonValue& json, QString& out, DecodingError& error);
bool decodeValue(const JsonValue& json, qint64& out, DecodingError& error);
bool decodeValue(const JsonValue& json, bool& out, DecodingError& error);
bool decodeValue(const JsonValue& json, JSONNull& out, DecodingError& error);
template <EnumerationType E>
bool decodeValue(const JsonValue& json, E& out, DecodingError& error);
template <class T>
bool decodeValue(const JsonValue& json, QList<T>& out, DecodingError& error);
template <RecordType R>
bool decodeValue(const JsonValue& json, R& out, DecodingError& error);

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

// Parses a whole reply body and hands its top-level value to `decodeTop`; false with the
// error filled in when the body is not JSON or `decodeTop` failed.
bool parseBody(const QByteArray& body, Visitor<const JsonValue&> decodeTop, DecodingError& error);

// How many bytes of body the parser this thread keeps is sized for (0: none yet).
std::size_t keptParserCapacity();

template <EnumerationType E>
bool decodeValue(const JsonValue& json, E& out, DecodingError& error)
{
    if (json.type() != JsonValue::Type::Text)
        return mismatch(json, "text", error);
    const std::string_view text = json.utf8();
    for (const auto& [value, name] : jsonEnumCases(Of<E>{})) {
        if (text == std::string_view(name)) {
            out = value;
            return true;
        }
    }
    return fail(error, DecodingErrorKind::DataCorrupted, QStringLiteral("the text is none of the enumeration's values"));
}

template <class T>
bool decodeValue(const JsonValue& json, QList<T>& out, DecodingError& error)
{
    if (json.type() != JsonValue::Type::List)
        return mismatch(json, "list", error);
    QList<T> list;
    list.reserve(json.listSize());
    auto decodeElement = [&](const JsonValue& element) {
        if (decodeValue(element, list.emplace_back(), error))
            return true;
        error.codingPath.prepend(QLatin1Char('[') + QString::number(list.size() - 1) + QLatin1Char(']'));
        return false;
    };
    if (!json.forEachElement(decodeElement))
        return false;
    out = std::move(list);
    return true;
}

template <class R, class M>
bool decodeField(const JsonValue& member, const Field<R, M>& field, R& record, DecodingError& error)
{
    M& target = record.*field.member;
    bool ok = true;
    if constexpr (IsOptional<M>::value) {
        if (!member.isPresent() || member.isNull())
            target.reset();
        else
            ok = decodeValue(member, target.emplace(), error);
    } else if (!member.isPresent()) {
        ok = fail(error, DecodingErrorKind::KeyNotFound, QStringLiteral("no member with this key"));
    } else {
        ok = decodeValue(member, target, error);
    }
    if (!ok)
        error.codingPath.prepend(QString(field.key));
    return ok;
}

template <RecordType R>
bool decodeValue(const JsonValue& json, R& out, DecodingError& error)
{
    static const auto fields = jsonFields(Of<R>{});
    constexpr std::size_t count = std::tuple_size_v<std::remove_const_t<decltype(fields)>>;
    static const std::array<QLatin1String, count> keys =
        std::apply([](const auto&... field) { return std::array<QLatin1String, count>{field.key...}; }, fields);
    if (json.type() != JsonValue::Type::Object)
        return mismatch(json, "object", error);
    std::array<JsonValue, count> members;
    std::size_t repeated = 0;
    if (!json.findMembers(keys.data(), members.data(), count, &repeated)) {
        fail(error, DecodingErrorKind::DataCorrupted, QStringLiteral("the key appears more than once"));
        error.codingPath.prepend(QString(keys[repeated]));
        return false;
    }
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (decodeField(members[I], std::get<I>(fields), out, error) && ...);
    }(std::make_index_sequence<count>{});
}

template <class T>
bool decodeTop(const JsonValue& json, T& out, DecodingError& error)
{
    return decodeValue(json, out, error);
}

// A record-or-none reply: a null body is none.
template <class T>
bool decodeTop(const JsonValue& json, std::optional<T>& out, DecodingError& error)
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

// Decodes a whole reply body (UTF-8 JSON) as T: a record, a list of records, a record or
// none (std::optional, for which a null body is none), or a QString for a reply that is one
// JSON string (any other value, null included, fails).
template <class T>
Decoded<T> decode(const QByteArray& body)
{
    DecodingError error;
    T value{};
    auto decodeTop = [&](const detail::JsonValue& top) { return detail::decodeTop(top, value, error); };
    if (detail::parseBody(body, decodeTop, error))
        return Decoded<T>(std::move(value));
    return Decoded<T>(std::move(error));
}

// A reply that no record describes, read by the same strict grammar into Qt's JSON types: a
// null document unless the body is JSON with an object or a list at the top. A number beyond
// what a 64-bit whole number or a double holds is allowed, as in a record reply, and stands
// as 0.5 in the document, as it does for the records.
QJsonDocument parseDocument(const QByteArray& body);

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

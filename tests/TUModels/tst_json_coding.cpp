/*
 * Checks JsonCoding's rules on the generated record types. Whole numbers decode only from exact
 * integer literals within qint64, and every error carries a kind and a coding path. Whole bodies
 * are classified, decodeInto leaves its target untouched on failure, and empty optionals are left
 * out while a present JSONNull is written as null. Texts round-trip exactly. An embedded namespace
 * adds a decodeValue overload and a jsonFields mapping, through which one decode runs inside
 * another.
 */
#include "TUModels/TessalineModels.h"

#include <QJsonDocument>
#include <QtTest>

#include <limits>
#include <unordered_set>

// The coding rules every record follows, shown on the records themselves.
using JsonCoding::DecodingErrorKind;

// Registers the enum with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(DecodingErrorKind)

namespace {

// Encodes and decodes the value again. On failure it warns and returns a default T, so a broken
// round trip shows up as a QCOMPARE mismatch.
template <class T>
T roundTripped(const T& value)
{
    const auto decoded = JsonCoding::decode<T>(JsonCoding::encode(value));
    if (!decoded)
        qWarning() << decoded.error().description();
    return decoded ? decoded.value() : T{};
}

} // namespace

// A text that is itself JSON (as the audit history's choice selections are), read while the
// reply around it is being read.
namespace embedded {

// Holds the list read from a JSON text member; decoding reaches it through the decodeValue
// overload below.
struct Selection
{
    QList<Choice> choices;
};

// Accepts only a JSON string and decodes its content as a separate whole reply. An inner failure
// is copied into error, so the outer decode stops with it.
bool decodeValue(const JsonCoding::detail::JsonValue& json, Selection& out, JsonCoding::DecodingError& error)
{
    // A member that is not text is reported as a mismatch, with "text" as the expected type.
    if (json.type() != JsonCoding::detail::JsonValue::Type::Text)
        return JsonCoding::detail::mismatch(json, "text", error);
    auto inner = JsonCoding::decode<QList<Choice>>(json.toText().toUtf8());
    if (!inner) {
        error = inner.error();
        return false;
    }
    out.choices = std::move(inner).value();
    return true;
}

struct Row
{
    QString before;
    Selection selection;
    QString after;
};

// Maps the three JSON member names to Row's members, so Selection is read through the overload
// above.
auto jsonFields(JsonCoding::Of<Row>)
{
    return std::tuple{JsonCoding::Field{"Before", &Row::before}, JsonCoding::Field{"Selection", &Row::selection},
                      JsonCoding::Field{"After", &Row::after}};
}

} // namespace embedded

class TestJsonCoding : public QObject
{
    Q_OBJECT
private slots:
    void wholeNumbers_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("value");
        // 2^53 + 1 has no exact double, so getting this value back shows the digits are read as an
        // integer and never pass through a double.
        QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << true << Q_INT64_C(9007199254740993);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true << std::numeric_limits<qint64>::min();
        QTest::newRow("zero") << QByteArray("0") << true << qint64(0);
        QTest::newRow("minus zero") << QByteArray("-0") << true << qint64(0);
        QTest::newRow("fraction") << QByteArray("1.5") << false << qint64(0);
        // Where Qt's own conversion would round or clamp, this input is rejected instead.
        QTest::newRow("fraction Qt would round") << QByteArray("9007199254740992.5") << false << qint64(0);
        // Even a zero fraction makes a number not whole.
        QTest::newRow("zero fraction") << QByteArray("1.0") << false << qint64(0);
        QTest::newRow("exponent") << QByteArray("1e3") << false << qint64(0);
        QTest::newRow("above the range") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("below the range, Qt would clamp") << QByteArray("-9223372036854775809") << false << qint64(0);
        QTest::newRow("far beyond any double") << QByteArray("1e400") << false << qint64(0);
        // Quoted digits are text and are never converted.
        QTest::newRow("digits as text") << QByteArray("\"42\"") << false << qint64(0);
        QTest::newRow("truth value") << QByteArray("true") << false << qint64(0);
    }

    void wholeNumbers()
    {
        QFETCH(QByteArray, number);
        QFETCH(bool, accepted);
        QFETCH(qint64, value);
        const auto decoded = JsonCoding::decode<QuizChoice1>("{\"choiceID\":" + number + "}");
        QCOMPARE(decoded.ok(), accepted);
        if (accepted) {
            QCOMPARE(decoded.value().choiceID, value);
            // An accepted value encodes back to its plain digits, so "-0" comes back as 0.
            QCOMPARE(JsonCoding::encode(decoded.value()), "{\"choiceID\":" + QByteArray::number(value) + "}");
        } else {
            QCOMPARE(decoded.error().kind, DecodingErrorKind::TypeMismatch);
            // The coding path names only the member.
            QCOMPARE(decoded.error().codingPath, QStringList{QStringLiteral("choiceID")});
        }
    }

    void numbersElsewhereStayAsTheyAre()
    {
        // Odd numbers in members no field names are ignored, and number-like text stays text.
        const auto decoded = JsonCoding::decode<StructLoginAttemptError>(
            "{\"x\":[1.5,1e400,-9223372036854775809],\"error\":\"1.5e3 \\\"2.5\\\"\","
            "\"error_description\":\"-0.0\",\"error_code\":7}");
        QVERIFY2(decoded, qPrintable(decoded ? QString() : decoded.error().description()));
        QCOMPARE(decoded.value().error, QStringLiteral("1.5e3 \"2.5\""));
        QCOMPARE(decoded.value().errorDescription, QStringLiteral("-0.0"));
        QCOMPARE(decoded.value().errorCode, 7);
    }

    void topLevel_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<DecodingErrorKind>("record");
        QTest::addColumn<DecodingErrorKind>("list");
        // At the top, null means "value not found", a JSON value of the wrong kind is a type
        // mismatch, and anything that is not exactly one complete JSON value is corrupted data.
        QTest::newRow("null") << QByteArray("null") << DecodingErrorKind::ValueNotFound << DecodingErrorKind::ValueNotFound;
        QTest::newRow("text") << QByteArray(" \"x\" ") << DecodingErrorKind::TypeMismatch << DecodingErrorKind::TypeMismatch;
        QTest::newRow("number") << QByteArray("5") << DecodingErrorKind::TypeMismatch << DecodingErrorKind::TypeMismatch;
        QTest::newRow("false") << QByteArray("false") << DecodingErrorKind::TypeMismatch << DecodingErrorKind::TypeMismatch;
        QTest::newRow("empty") << QByteArray("") << DecodingErrorKind::DataCorrupted << DecodingErrorKind::DataCorrupted;
        QTest::newRow("blanks") << QByteArray(" \n") << DecodingErrorKind::DataCorrupted << DecodingErrorKind::DataCorrupted;
        QTest::newRow("two values") << QByteArray("1,2") << DecodingErrorKind::DataCorrupted << DecodingErrorKind::DataCorrupted;
        QTest::newRow("cut off") << QByteArray("[{\"error\":") << DecodingErrorKind::DataCorrupted << DecodingErrorKind::DataCorrupted;
        QTest::newRow("trailing garbage") << QByteArray("{}x") << DecodingErrorKind::DataCorrupted << DecodingErrorKind::DataCorrupted;
        QTest::newRow("html error page") << QByteArray("<html><body>502</body></html>") << DecodingErrorKind::DataCorrupted
                                         << DecodingErrorKind::DataCorrupted;
        QTest::newRow("array for a record") << QByteArray("[]") << DecodingErrorKind::TypeMismatch
                                            << DecodingErrorKind::TypeMismatch; // list: ok, checked below
    }

    void topLevel()
    {
        QFETCH(QByteArray, body);
        QFETCH(DecodingErrorKind, record);
        QFETCH(DecodingErrorKind, list);
        const auto one = JsonCoding::decode<StructLoginAttemptError>(body);
        QVERIFY(!one);
        QCOMPARE(one.error().kind, record);
        // Errors at the top level carry an empty coding path.
        QVERIFY(one.error().codingPath.isEmpty());
        const auto many = JsonCoding::decode<QList<StructLoginAttemptError>>(body);
        // The array body is the only row that the list form accepts.
        if (body == "[]") {
            QVERIFY(many && many.value().isEmpty());
        } else {
            QVERIFY(!many);
            QCOMPARE(many.error().kind, list);
        }
    }

    void recordOrNone()
    {
        // A top-level null decodes to an empty optional rather than failing.
        QVERIFY(!JsonCoding::decode<std::optional<StructPasswordResetEmailSuccess>>(" null ").value());
        const auto present = JsonCoding::decode<std::optional<StructPasswordResetEmailSuccess>>(
            R"({"Status":"Success","TokenCode":"t"})");
        QVERIFY(present && present.value());
        QCOMPARE(JsonCoding::decode<std::optional<StructPasswordResetEmailSuccess>>("5").error().kind,
                 DecodingErrorKind::TypeMismatch);
    }

    void failedReplyLeavesTheTarget()
    {
        QList<StructAppConfig> target{StructAppConfig{QStringLiteral("kept"), {}, {}, {}}};
        // The second element's ActiveFlag holds text where a truth value is expected, and the path
        // [1].ActiveFlag points to it.
        const auto failure = JsonCoding::decodeInto(R"([{"Name":"a"},{"Name":"b","ActiveFlag":"yes"}])", target);
        QVERIFY(failure);
        QCOMPARE(failure->kind, DecodingErrorKind::TypeMismatch);
        QCOMPARE(failure->pathText(), QStringLiteral("[1].ActiveFlag"));
        // The target keeps its one earlier element; even the already decoded first element is not
        // applied.
        QCOMPARE(target.size(), 1);
        QCOMPARE(target.first().Name, std::optional(QStringLiteral("kept")));

        // On success decodeInto returns no error and replaces the target, so "[]" empties it.
        QVERIFY(!JsonCoding::decodeInto("[]", target));
        QVERIFY(target.isEmpty());
    }

    void descriptionNamesThePlaceNotTheValue()
    {
        const auto decoded = JsonCoding::decode<QList<Quiz>>(
            R"([{"QuizID":1,"FirmwareQuizID":2,"FirmwareID":3,"QuizQuestions":[{"QuestionID":4,"QuestionTypeId":1,)"
            R"("QuizID":1,"ImageFlag":false,"VideoFlag":false,"QuizChoices":[{"ChoiceID":"secret-value"}]}]}])");
        QVERIFY(!decoded);
        const QString description = decoded.error().description();
        // The description gives the path and both kinds, but never the value that failed.
        QCOMPARE(description, QStringLiteral("type mismatch at [0].QuizQuestions[0].QuizChoices[0].ChoiceID: expected a "
                                             "whole number, found text"));
        QVERIFY(!description.contains(QStringLiteral("secret")));
    }

    void jsonNull()
    {
        const JSONNull a;
        const JSONNull b;
        QVERIFY(a == b);
        // All JSONNull values are equal and hash to 0, with std::hash and qHash agreeing, so a set
        // keeps only one.
        QCOMPARE(a.hashValue(), std::size_t(0));
        QCOMPARE(std::hash<JSONNull>()(b), std::size_t(0));
        QCOMPARE(qHash(a, 7), qHash(b, 7));
        QCOMPARE(std::unordered_set<JSONNull>({a, b}).size(), std::size_t(1));
    }

    void jsonNullFields_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("null") << QByteArray("null") << true;
        // An empty QByteArray means the member is left out of the body entirely.
        QTest::newRow("absent") << QByteArray() << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << false;
        QTest::newRow("zero") << QByteArray("0") << false;
        QTest::newRow("empty object") << QByteArray("{}") << false;
    }

    void jsonNullFields()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, accepted);
        QByteArray body = R"({"ChoiceID":1,"QuestionID":2,"ImageFlag":false,"VideoFlag":false)";
        // isNull tells the absent row apart from every row that has a value.
        if (!value.isNull())
            body += ",\"ImageURL\":" + value;
        body += '}';
        const auto decoded = JsonCoding::decode<QuizChoice2>(body);
        QCOMPARE(decoded.ok(), accepted);
        if (accepted) {
            // A null or absent ImageURL leaves the optional empty.
            QVERIFY(!decoded.value().imageURL);
        } else {
            QCOMPARE(decoded.error().kind, DecodingErrorKind::TypeMismatch);
            QCOMPARE(decoded.error().message, QStringLiteral("Wrong type for JSONNull"));
        }
    }

    void enumeration()
    {
        const QByteArray head = R"({"Id":1,"FirmwareComponentMessageHeaderId":2,"OrderNumber":3,"DetailText":"t",)";
        const auto ok = JsonCoding::decode<FirmwareComponentMessageDetail>(head + R"("Language":"en-US","CreatedDate":"d"})");
        QVERIFY(ok);
        // Language names must match exactly, case included. A wrong spelling is corrupted data,
        // and a value that is not text is a type mismatch.
        QCOMPARE(ok.value().language, Language::enUS);
        const auto otherCase = JsonCoding::decode<FirmwareComponentMessageDetail>(head + R"("Language":"en-us","CreatedDate":"d"})");
        QCOMPARE(otherCase.error().kind, DecodingErrorKind::DataCorrupted);
        const auto notText = JsonCoding::decode<FirmwareComponentMessageDetail>(head + R"("Language":1,"CreatedDate":"d"})");
        QCOMPARE(notText.error().kind, DecodingErrorKind::TypeMismatch);
    }

    void encodingLeavesOutNone()
    {
        // Empty optionals are left out, so only Name is written.
        QCOMPARE(JsonCoding::encode(StructAppConfig{QStringLiteral("PelAppVersion"), {}, {}, {}}),
                 QByteArray(R"({"Name":"PelAppVersion"})"));
        QCOMPARE(JsonCoding::encode(StructLatestFirmwarePathFromCloud{}), QByteArray("{}"));
        // Members in declaration order; a present null-only value is written as null.
        QCOMPARE(JsonCoding::encode(QuizChoice2{5, JSONNull(), 6, true, {}, false, {}}),
                 QByteArray(R"({"ChoiceID":5,"ChoiceText":null,"QuestionID":6,"ImageFlag":true,"VideoFlag":false})"));
        StructAuditHistory row;
        // Setting only ErrorCode still writes every whole-number field, while empty optional texts
        // such as OSDesc are left out.
        row.ErrorCode = 5000025;
        const QJsonObject written = QJsonDocument::fromJson(JsonCoding::encode(row)).object();
        QCOMPARE(written.size(), 9); // the whole numbers, always written
        QVERIFY(written.contains(QStringLiteral("PreviousFirmwareNO")));
        QVERIFY(!written.contains(QStringLiteral("OSDesc")));
    }

    void textsTravelExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes and backslash") << QStringLiteral("a \"b\" \\ c");
        // These controls are characters that JSON must escape.
        QTest::newRow("controls") << QString::fromUtf16(u"line\nnext\ttab\u0001\u001f\r\b\f");
        // Includes a character outside the Basic Multilingual Plane, which QString stores as a
        // surrogate pair.
        QTest::newRow("beyond ASCII") << QString::fromUtf16(u"Grüße \U0001F600 \u2028");
        QTest::newRow("empty") << QString();
    }

    void textsTravelExactly()
    {
        QFETCH(QString, text);
        const StructPasswordResetEmailSuccess record{text, QStringLiteral("t")};
        const QByteArray encoded = JsonCoding::encode(record);
        // The encoded bytes must also parse with Qt's own parser, which shows the escaping yields
        // valid JSON.
        QVERIFY(!QJsonDocument::fromJson(encoded).isNull());
        QCOMPARE(roundTripped(record), record);
    }

    // The inner reply is read while the outer one is still being read; neither disturbs the other.
    void replyInsideAReply()
    {
        // The Selection strings hold escaped JSON arrays, and the second one is an empty array.
        const QByteArray body = "[{\"Before\":\"a\",\"Selection\":\"[{\\\"ChoiceID\\\":1},{\\\"ChoiceID\\\":2}]\","
                                "\"After\":\"b\"},{\"Before\":\"c\",\"Selection\":\"[]\",\"After\":\"d\"}]";
        const auto decoded = JsonCoding::decode<QList<embedded::Row>>(body);
        QVERIFY2(decoded, qPrintable(decoded ? QString() : decoded.error().description()));
        QCOMPARE(decoded.value().size(), 2);
        QCOMPARE(decoded.value()[0].before, QStringLiteral("a"));
        QCOMPARE(decoded.value()[0].selection.choices, (QList<Choice>{Choice{1}, Choice{2}}));
        QCOMPARE(decoded.value()[0].after, QStringLiteral("b"));
        QCOMPARE(decoded.value()[1].before, QStringLiteral("c"));
        QVERIFY(decoded.value()[1].selection.choices.isEmpty());
        QCOMPARE(decoded.value()[1].after, QStringLiteral("d"));
    }

    // The parser's buffers serve the next reply of their size; a large reply's are given back
    // when a small one comes, so they are not held for the rest of the session.
    void largeReplyBuffersAreNotKept()
    {
        QByteArray large = "[";
        for (int i = 0; i < 150'000; ++i)
            large += "{\"ChoiceID\":" + QByteArray::number(i) + "},";
        // Replaces the final comma with the closing bracket.
        large.back() = ']';
        // Over 2 MB, so the parser's buffers must grow far beyond what a small reply needs.
        QVERIFY(large.size() > 2'000'000);
        QCOMPARE(JsonCoding::decode<QList<Choice>>(large).value().size(), 150'000);
        const std::size_t sized = JsonCoding::detail::keptParserCapacity();
        // After a large decode, the kept capacity is at least the size of the body.
        QVERIFY(sized >= std::size_t(large.size()));
        QCOMPARE(JsonCoding::decode<QList<Choice>>(large).value().size(), 150'000);
        // A second reply of the same size reuses the buffers without growing them.
        QCOMPARE(JsonCoding::detail::keptParserCapacity(), sized);

        QCOMPARE(JsonCoding::decode<QList<Choice>>("[{\"ChoiceID\":7}]").value(), QList<Choice>{Choice{7}});
        // A small reply makes the parser give back its large buffers.
        QVERIFY(JsonCoding::detail::keptParserCapacity() < std::size_t(large.size()));
    }

    void everyRecordRoundTrips()
    {
        const QuizChoice choice{1, QStringLiteral("c"), 2, true, {}, false, QStringLiteral("v")};
        const QuizQuestion question{2, {}, 3, 4, false, QStringLiteral("i"), true, {}, {choice}, {}, true, QStringLiteral("1")};
        QCOMPARE(roundTripped(QList<Quiz>{Quiz{4, QStringLiteral("t"), {}, 5, 6, {}, {question}}}).size(), 1);
        QCOMPARE(roundTripped(Quiz{4, QStringLiteral("t"), {}, 5, 6, {}, {question}}),
                 (Quiz{4, QStringLiteral("t"), {}, 5, 6, {}, {question}}));
        const QuizChoice2 wrong{7, {}, 8, false, JSONNull(), true, {}};
        // A present JSONNull is written as null and read back as none, so the expected choice has
        // that member empty.
        QCOMPARE(roundTripped(StructQuizResult{false, QList<QuizChoice2>{wrong}, {}}).wrongQuizChoices,
                 std::optional(QList<QuizChoice2>{QuizChoice2{7, {}, 8, false, {}, true, {}}}));
        QCOMPARE(roundTripped(StructQuizChoicesSubmit{1, 2, 3}), (StructQuizChoicesSubmit{1, 2, 3}));
        QCOMPARE(roundTripped(Welcome{{QuizQuestion1{1, 2, 3, {QuizChoice1{4}}}}}), (Welcome{{QuizQuestion1{1, 2, 3, {QuizChoice1{4}}}}}));
        QCOMPARE(roundTripped(QuizTracker{2, {Choice{9}}}), (QuizTracker{2, {Choice{9}}}));
        QCOMPARE(JsonCoding::encode(Choice{9}), QByteArray(R"({"ChoiceID":9})"));
        const FirmwareComponentType type{1, QStringLiteral("n"), QStringLiteral("r"), true, QStringLiteral("c"), {},
                                         QStringLiteral("u"), {}};
        QCOMPARE(roundTripped(type), type);
        const FirmwareComponentMessageDetail detail{1, 2, 3, QStringLiteral("d"), Language::enUS, QStringLiteral("c"), {}, {}, {}};
        QCOMPARE(roundTripped(detail), detail);
        const StructGetFromPelAppConfig entry{QStringLiteral("n"), QStringLiteral("v"), QStringLiteral("l"), false};
        QCOMPARE(roundTripped(entry), entry);
        QCOMPARE(roundTripped(StructLatestFirmwareVersionFromCloud{{}, QStringLiteral("v"), {}, true}),
                 (StructLatestFirmwareVersionFromCloud{{}, QStringLiteral("v"), {}, true}));
        QCOMPARE(roundTripped(StructReviewChanges{}), StructReviewChanges{});
        StructQuizFailAttempts attempt;
        // qint64's minimum must survive the round trip exactly.
        attempt.QuizID = std::numeric_limits<qint64>::min();
        attempt.OSVersion = QStringLiteral("6.1");
        QCOMPARE(roundTripped(attempt), attempt);
    }
};

// Starts a QCoreApplication only, since no GUI is needed here.
QTEST_GUILESS_MAIN(TestJsonCoding)
#include "tst_json_coding.moc"

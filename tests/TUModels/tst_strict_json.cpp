/*
 * Exercises the strict JSON decoder through JsonCoding::decode on a sign-in refusal record.
 * grammar_data builds a table of bodies. Each row says whether the body must be accepted, which
 * error kind is expected if not, and which text and code the decoded record must hold if so;
 * grammar checks each row. Further tests check that error reports give a location without quoting
 * the body, that a body without spare capacity decodes the same, and that the encoder never writes
 * a lone surrogate. documents checks that parseDocument accepts and refuses as the records do.
 */
#include "TUModels/TessalineModels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

// What the record decoder takes as JSON: RFC 8259 exactly, at its edges, and nothing of what
// a lenient reader lets through. A rejected body is invalid data, whichever member holds the
// fault, including members that no field reads.
using JsonCoding::DecodingErrorKind;

// Registers the enum with Qt's metatype system, so QTest data columns and QFETCH can hold it.
Q_DECLARE_METATYPE(DecodingErrorKind)

namespace {

// Fills the kind column for accepted rows; grammar compares kind only for rejected ones.
constexpr auto kAccepted = DecodingErrorKind::DataCorrupted; // not compared for an accepted body

// A sign-in refusal whose text field holds `text` as written.
QByteArray withText(const QByteArray& text)
{
    // For example, withText("\"e\"") gives a complete refusal whose error field decodes to e, so
    // any rejection comes from the inserted text alone.
    return R"({"error":)" + text + R"(,"error_description":"d","error_code":1})";
}

// A sign-in refusal whose whole-number field holds `number` as written.
QByteArray withCode(const QByteArray& number)
{
    return R"({"error":"e","error_description":"d","error_code":)" + number + '}';
}

// A sign-in refusal with `value` in a member no field reads.
QByteArray withExtra(const QByteArray& value)
{
    // The body is otherwise a valid refusal, so rows built with this show whether members that no
    // field reads are checked too.
    return R"({"error":"e","error_description":"d","error_code":1,"x":)" + value + '}';
}

QByteArray nested(int depth)
{
    // For example, nested(2) gives "[[]]". Placed inside the body's object, the total nesting is
    // one level more than depth.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

class TestStrictJson : public QObject
{
    Q_OBJECT
private slots:
    void grammar_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<DecodingErrorKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("code");

        // Rejected rows carry an empty text and a zero code, which grammar never reads; the kind
        // defaults to invalid data.
        auto reject = [](const char* name, const QByteArray& body, DecodingErrorKind kind = DecodingErrorKind::DataCorrupted) {
            QTest::newRow(name) << body << false << kind << QString() << qint64(0);
        };
        // Unless a row says otherwise, an accepted body must decode to text e and code 1, which is
        // what the helpers write.
        auto accept = [](const char* name, const QByteArray& body, const QString& text = QStringLiteral("e"),
                         qint64 code = 1) { QTest::newRow(name) << body << true << kAccepted << text << code; };

        // Numbers outside the grammar, where a lenient reader took them for whole numbers.
        for (const char* number : {"1.", "-2.", ".5", "2.e3", "01", "-01", "+1", "NaN", "Infinity", "-Infinity", "-",
                                   "1e", "1e+", "0x10", "1_000", "--1"}) {
            // Every one of these is invalid data rather than a type mismatch, because the body is
            // not JSON at all.
            reject(qPrintable(QStringLiteral("number %1").arg(QLatin1String(number))), withCode(number));
        }
        // The grammar is enforced on the whole body, so a bad number is refused even where the
        // record never looks.
        reject("number 1. where no field reads it", withExtra("[1.]"));
        reject("number .5 where no field reads it", withExtra("{\"y\":.5}"));

        // Texts outside the grammar.
        reject("raw tab", withText("\"a\tb\""));
        reject("raw newline", withText("\"a\nb\""));
        reject("raw carriage return", withText("\"a\rb\""));
        // The explicit length of 5 keeps the NUL byte; built from a plain literal alone, the array
        // would stop at it.
        reject("raw NUL", withText(QByteArray("\"a\0b\"", 5)));
        // The literal is split so the hex escape ends after 01; otherwise the compiler would read
        // b as another hex digit.
        reject("raw control 0x01", withText("\"a\x01""b\""));
        reject("raw control 0x1f", withText("\"a\x1f""b\""));
        reject("raw tab where no field reads it", withExtra("\"a\tb\""));
        reject("escape \\a", withText(R"("\a")"));
        reject("escape \\x00", withText(R"("\x00")"));
        reject("escape \\U0041", withText(R"("\U0041")"));
        reject("escape \\'", withText("\"\\'\""));
        reject("escape \\0", withText(R"("\0")"));
        // Only the escapes JSON lists may follow a backslash, so a backslash followed by a
        // multi-byte character is refused too.
        reject("backslash before a non-ASCII byte", withText("\"\\\xC3\xA9\""));
        reject("short \\u escape", withText(R"("\u12")"));
        reject("\\u escape without hex digits", withText(R"("\u00G0")"));
        reject("lone high surrogate escape", withText(R"("\ud800")"));
        reject("lone low surrogate escape", withText(R"("\udc00")"));
        // A high surrogate escape must be followed by a low one; any other code unit leaves it
        // lone.
        reject("high surrogate escape before a letter", withText(R"("\ud800\u0041")"));
        reject("two high surrogate escapes", withText(R"("\ud800\ud800")"));
        reject("unterminated text", withText("\"abc"));

        // Bytes that are not UTF-8.
        reject("stray continuation byte", withText("\"a\x80\""));
        reject("overlong encoding", withText("\"\xC0\xAF\""));
        reject("cut-off sequence", withText("\"\xE2\x82\""));
        reject("encoded surrogate", withText("\"\xED\xA0\x80\""));
        reject("beyond U+10FFFF", withText("\"\xF4\x90\x80\x80\""));
        reject("byte 0xFF", withText("\"\xFF\""));
        reject("not UTF-8 where no field reads it", withExtra("\"\xFF\""));

        // Byte-order marks anywhere but at the very start, and other encodings' marks.
        reject("two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + withText("\"e\""));
        reject("byte-order mark after a blank", " \xEF\xBB\xBF" + withText("\"e\""));
        reject("byte-order mark at the end", withText("\"e\"") + "\xEF\xBB\xBF");
        reject("byte-order mark between members", withExtra("\xEF\xBB\xBF" "1"));
        reject("UTF-16 byte-order mark", "\xFE\xFF" + withText("\"e\""));

        // Structure.
        reject("trailing comma in a list", withExtra("[1,2,]"));
        reject("trailing comma in an object", R"({"error":"e","error_description":"d","error_code":1,})");
        reject("empty element", withExtra("[1,,2]"));
        reject("trailing text", withText("\"e\"") + " x");
        reject("trailing NUL", withText("\"e\"") + QByteArray(1, '\0'));
        reject("two bodies", withText("\"e\"") + withText("\"e\""));
        reject("single-quoted text", withText("'e'"));
        reject("single-quoted key", R"({'error':"e","error_description":"d","error_code":1})");
        reject("unquoted key", R"({error:"e","error_description":"d","error_code":1})");
        reject("line comment", withText("\"e\"") + "// note");
        reject("block comment", "/* note */" + withText("\"e\""));
        reject("missing colon", R"({"error" "e","error_description":"d","error_code":1})");
        reject("capitalised literal", withExtra("True"));
        reject("form feed as a blank", withExtra("\f1"));
        // JSON blanks are only space, tab, line feed and carriage return, so form feed and a
        // Unicode no-break space are refused.
        reject("no-break space as a blank", withExtra("\xC2\xA0" "1"));
        // With the outer object this is 1024 levels; nested(1022) further down, at 1023 levels, is
        // accepted.
        reject("one level deeper than the bound", withExtra(nested(1023)));

        // A key a field reads, twice: which value counts would be a guess.
        reject("field key twice", R"({"error":"e","error":"f","error_description":"d","error_code":1})");
        // The escape spells the same key, so keys are compared after unescaping.
        reject("field key twice, once escaped", R"({"error":"e","err\u006fr":"f","error_description":"d","error_code":1})");

        // The edges of what is allowed.
        accept("minus zero", withCode("-0"), QStringLiteral("e"), 0);
        // Both ends of the qint64 range must come through exactly, with no rounding through a
        // double.
        accept("largest whole number", withCode("9223372036854775807"), QStringLiteral("e"),
               std::numeric_limits<qint64>::max());
        accept("smallest whole number", withCode("-9223372036854775808"), QStringLiteral("e"),
               std::numeric_limits<qint64>::min());
        // These two are well-formed JSON, so they fail as a type mismatch, not as invalid data:
        // 1e400 is out of range, and 1.0 has a fraction part.
        reject("1e400 in a whole-number field", withCode("1e400"), DecodingErrorKind::TypeMismatch);
        reject("1.0 in a whole-number field", withCode("1.0"), DecodingErrorKind::TypeMismatch);
        // Range is judged only where a field reads the value, so a huge or tiny number in an
        // unread member is fine.
        accept("numbers beyond every range where no field reads them",
               withExtra("[1e400,-1e400,1e-400,123456789012345678901234567890,-9223372036854775809]"));
        accept("exponent forms", withExtra("[1E+2,1e-2,0.5e3,-0.0,0e0]"));
        // The explicit length of 3 keeps the decoded NUL inside the expected text.
        accept("escaped NUL", withText(R"("a\u0000b")"), QString::fromUtf16(u"a\u0000b", 3));
        accept("only an escaped NUL", withText(R"("\u0000")"), QString(QChar(u'\0')));
        accept("escaped slash", withText(R"("\/")"), QStringLiteral("/"));
        accept("every short escape", withText("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\""), QStringLiteral("\"\\/\b\f\n\r\t"));
        accept("surrogate pair escape", withText(R"("\ud83d\ude00")"), QString::fromUtf16(u"\U0001F600"));
        accept("surrogate pair escape in capitals", withText(R"("\uD83D\uDE00")"), QString::fromUtf16(u"\U0001F600"));
        accept("largest code point", withText(R"("\uDBFF\uDFFF")"), QString::fromUtf16(u"\U0010FFFF"));
        accept("four-byte UTF-8", withText("\"\xF0\x9F\x98\x80\""), QString::fromUtf16(u"\U0001F600"));
        // DEL and U+2028 are not control characters in JSON's sense, so they may appear raw.
        accept("DEL and line separator as they are", withText("\"\x7F\xE2\x80\xA8\""), QString::fromUtf16(u"\u007F\u2028"));
        accept("byte-order mark inside a text", withText("\"\xEF\xBB\xBF\""), QString::fromUtf16(u"\uFEFF"));
        accept("byte-order mark at the very start", "\xEF\xBB\xBF" + withText("\"e\""));
        accept("every blank", " \t\r\n{ \"error\" :\t\"e\" ,\r\n\"error_description\":\"d\",\"error_code\":1 }\n ");
        accept("escaped key", R"({"err\u006fr":"e","error_description":"d","error_code":1})");
        // With withExtra this yields "x":1,"x":2; a repeated key is refused only when a field
        // reads it.
        accept("a key no field reads, twice", withExtra("1,\"x\":2"));
        accept("nesting at the bound", withExtra(nested(1022)));
    }

    void grammar()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(DecodingErrorKind, kind);
        QFETCH(QString, text);
        QFETCH(qint64, code);
        // The result converts to bool and offers ok(), value() and error().
        const auto decoded = JsonCoding::decode<StructLoginAttemptError>(body);
        // On a mismatch, the failure message shows the decoder's own error description.
        QVERIFY2(decoded.ok() == accepted, qPrintable(decoded ? QStringLiteral("accepted") : decoded.error().description()));
        if (accepted) {
            QCOMPARE(decoded.value().error, text);
            QCOMPARE(decoded.value().errorCode, code);
        } else {
            QCOMPARE(decoded.error().kind, kind);
        }
    }

    // A grammar failure has an empty coding path and describes itself as at the top level. A
    // repeated key is located by list index and key, as in [1].error_description. In both cases
    // the offending text never appears in the description.
    void failuresSayWhereNotWhat()
    {
        const auto malformed = JsonCoding::decode<StructLoginAttemptError>(withText("\"secret\tvalue\""));
        QVERIFY(!malformed);
        QVERIFY(malformed.error().codingPath.isEmpty());
        QVERIFY(!malformed.error().description().contains(QStringLiteral("secret")));
        QVERIFY(malformed.error().description().startsWith(QStringLiteral("invalid data at the top level: ")));

        const auto repeated = JsonCoding::decode<QList<StructLoginAttemptError>>(
            "[" + withText("\"e\"") + R"(,{"error":"e","error_description":"secret","error_description":"x","error_code":1}])");
        QVERIFY(!repeated);
        QCOMPARE(repeated.error().kind, DecodingErrorKind::DataCorrupted);
        QCOMPARE(repeated.error().pathText(), QStringLiteral("[1].error_description"));
        QVERIFY(!repeated.error().description().contains(QStringLiteral("secret")));
    }

    void bodyWithoutSpareCapacity()
    {
        // Bodies from outside rarely have room past their end; they are read from a copy.
        const QByteArray text = withText(R"("\u0041")");
        // fromRawData wraps the bytes without copying them, so the array has no capacity beyond
        // its last byte. The result must match one decoded from an array with spare room.
        const auto decoded = JsonCoding::decode<StructLoginAttemptError>(QByteArray::fromRawData(text.constData(), text.size()));
        QVERIFY(decoded);
        QCOMPARE(decoded.value().error, QStringLiteral("A"));
        QByteArray roomy = text;
        roomy.reserve(text.size() + 1024);
        QCOMPARE(JsonCoding::decode<StructLoginAttemptError>(roomy).value(), decoded.value());
    }

    void loneSurrogatesAreWrittenAsReplacementCharacters()
    {
        // The decoder refuses a lone surrogate, so the encoder never writes one.
        const StructPasswordResetEmailSuccess record{QString::fromUtf16(u"x\xD800y\xDC00"), QStringLiteral("t")};
        const QByteArray encoded = JsonCoding::encode(record);
        QVERIFY(!encoded.contains("\\ud"));
        const auto decoded = JsonCoding::decode<StructPasswordResetEmailSuccess>(encoded);
        QVERIFY(decoded);
        // Each lone surrogate comes back as U+FFFD, the replacement character.
        QCOMPARE(decoded.value().Status, std::optional(QString::fromUtf16(u"x\uFFFDy\uFFFD")));
    }

    // The reply no record describes goes by the records' grammar: what one takes, so does the
    // other.
    void documents_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonDocument>("document");  // null: refused
        // The expected documents come from Qt's own parser, so accepted bodies must parse to the
        // same document.
        const auto asQtReadsIt = [](const QByteArray& json) { return QJsonDocument::fromJson(json); };
        QTest::newRow("object") << QByteArray(R"({"access_token":"t","n":9007199254740993})")
                                << asQtReadsIt(R"({"access_token":"t","n":9007199254740993})");
        QTest::newRow("list") << QByteArray(R"([1,"two",null])") << asQtReadsIt(R"([1,"two",null])");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << asQtReadsIt("{}");
        QTest::newRow("numbers beyond every range")
            << QByteArray(R"({"access_token":"t","x":[1e400,-1e400,123456789012345678901234567890]})")
            << asQtReadsIt(R"({"access_token":"t","x":[0.5,0.5,0.5]})");
        // Each of these bodies must be refused with a null document: the grammar faults, a bare
        // text at the top level, and an empty body.
        QTest::newRow("trailing comma") << QByteArray(R"({"access_token":"t",})") << QJsonDocument();
        QTest::newRow("number 1.") << QByteArray(R"({"access_token":"t","expires_in":1.})") << QJsonDocument();
        QTest::newRow("raw tab") << QByteArray("{\"access_token\":\"t\tt\"}") << QJsonDocument();
        QTest::newRow("lone surrogate") << QByteArray(R"({"access_token":"\ud800"})") << QJsonDocument();
        QTest::newRow("text at the top") << QByteArray(R"("t")") << QJsonDocument();
        QTest::newRow("empty") << QByteArray() << QJsonDocument();
    }

    void documents()
    {
        QFETCH(QByteArray, body);
        const QJsonDocument document = JsonCoding::parseDocument(body);
        QTEST(document, "document");
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so this shows the
        // number is kept as a whole number.
        if (document.isObject() && document.object().contains(QStringLiteral("n")))
            QCOMPARE(document.object().value(QStringLiteral("n")).toInteger(), Q_INT64_C(9007199254740993));
    }
};

QTEST_GUILESS_MAIN(TestStrictJson)
#include "tst_strict_json.moc"

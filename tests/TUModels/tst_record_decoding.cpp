/*
 * Checks that every cloud reply record decodes from its JSON fixture and encodes back to the same
 * members. It then breaks one rule at a time and checks which error is reported. replies() maps a
 * name to a Reply, which bundles a fixture file with a decode function and a round-trip function,
 * both built by reply<T> for one record type. Data rows name a reply; the test functions look it
 * up, edit or replace the body, and compare the error description by prefix. In the edits, as the
 * rows show, "key!" removes a member, "key=value" sets one, "key>other" renames one, and "; "
 * separates edits.
 */
#include "RecordFixtures.h"

#include "TUModels/TessalineModels.h"

#include <QtTest>

#include <functional>
#include <map>

// Every cloud reply the app reads: its fixture decodes and encodes back to the same members,
// and each row breaks one rule (or a few, to show which fault is reported first).
namespace {

using JsonCoding::DecodingError;

// A Reply ties a fixture file to the record type it is decoded as, with the type erased behind two
// functions.
struct Reply
{
    QString fixture;
    // Returns no value when decoding succeeds, and otherwise the error.
    std::function<std::optional<DecodingError>(const QByteArray&)> decode;
    // The decoded body encoded again, or empty when it did not decode.
    std::function<QByteArray(const QByteArray&)> roundTrip;
};

// Both lambdas decode with T, so one template instance serves every record type in the table.
template <class T>
Reply reply(const char* fixture)
{
    return {QString::fromLatin1(fixture),
            [](const QByteArray& body) -> std::optional<DecodingError> {
                auto decoded = JsonCoding::decode<T>(body);
                // Success maps to nullopt, so callers test only whether an error came back.
                return decoded ? std::nullopt : std::optional(decoded.error());
            },
            [](const QByteArray& body) {
                auto decoded = JsonCoding::decode<T>(body);
                // An empty byte array marks a failed decode, and fixtureRoundTrips relies on that.
                return decoded ? JsonCoding::encode(decoded.value()) : QByteArray();
            }};
}

// The table is a function-local static, built once on first use. Being a std::map, it yields its
// rows in name order. app_config.json and audit_history.json are each decoded as two record types.
const std::map<QString, Reply>& replies()
{
    static const std::map<QString, Reply> table = {
        {QStringLiteral("catalogue"), reply<QList<StructTuaMessage>>("catalogue.json")},
        {QStringLiteral("loginError"), reply<StructLoginAttemptError>("login_attempt_error.json")},
        {QStringLiteral("comparison"), reply<FirmwareComponentMessage>("component_comparison.json")},
        {QStringLiteral("releaseNotes"), reply<QList<StructFirmwareReviewChange>>("release_notes.json")},
        {QStringLiteral("quizzes"), reply<QList<Quiz>>("quizzes.json")},
        {QStringLiteral("quizResult"), reply<QList<StructQuizResult>>("quiz_result.json")},
        {QStringLiteral("quizTracker"), reply<QList<StructGetUserQuizTracker>>("quiz_tracker.json")},
        {QStringLiteral("userFirmware"), reply<std::optional<StructUserFirmwareInfo>>("user_firmware_info.json")},
        {QStringLiteral("otw"), reply<StructOtwFirmwareInfoResult>("otw_firmware_info.json")},
        {QStringLiteral("passwordReset"), reply<StructPasswordResetEmailSuccess>("password_reset.json")},
        {QStringLiteral("appConfig"), reply<QList<StructAppConfig>>("app_config.json")},
        {QStringLiteral("pelAppVersion"), reply<QList<StructPelAppVersion>>("app_config.json")},
        {QStringLiteral("auditHistory"), reply<QList<StructAuditHistory>>("audit_history.json")},
        {QStringLiteral("quizFailAttempts"), reply<QList<StructQuizFailAttempts>>("audit_history.json")},
    };
    return table;
}

} // namespace

class TestRecordDecoding : public QObject
{
    Q_OBJECT
private slots:
    void fixtureRoundTrips_data()
    {
        QTest::addColumn<QString>("reply");
        // One row per table entry, named after its key.
        for (const auto& [name, entry] : replies()) {
            if (name != u"quizFailAttempts") // its fixture carries three columns it does not have
                QTest::newRow(qPrintable(name)) << name;
        }
    }

    // Every key of the fixture lands in a field and comes back under the same key: a key spelt
    // differently in the record would be missing from the encoded text or fail the decoding.
    void fixtureRoundTrips()
    {
        QFETCH(QString, reply);
        const Reply& entry = replies().at(reply);
        const QByteArray body = RecordFixtures::read(entry.fixture);
        // The fixture is decoded and encoded again, and the result is empty if decoding failed.
        const QByteArray encoded = entry.roundTrip(body);
        if (encoded.isEmpty())
            QFAIL(qPrintable(entry.decode(body)->description()));
        // Parsed JSON is compared rather than bytes, so key order and spacing do not count. The
        // fixture's null members are stripped first, so the encoded text must leave them out.
        QCOMPARE(RecordFixtures::parse(encoded), RecordFixtures::withoutNulls(RecordFixtures::parse(body)));
    }

    void faults_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("edits");
        QTest::addColumn<QString>("expected"); // "ok", or the start of the error's description

        // Each row fills the three columns: the reply name, the edit script, and "ok" or an
        // expected description prefix.
        auto row = [](const char* name, const char* reply, const char* edits, const char* expected) {
            QTest::newRow(name) << QString::fromLatin1(reply) << QString::fromUtf8(edits) << QString::fromUtf8(expected);
        };
        // Catalogue
        row("catalogue: entry without ShowCodeInUi", "catalogue", "[1].ShowCodeInUi!", "missing key at [1].ShowCodeInUi");
        row("catalogue: code null", "catalogue", "[0].MessageCode=null", "missing value at [0].MessageCode");
        row("catalogue: key differing in case only", "catalogue", "[0].MessageCode>messageCode",
            "missing key at [0].MessageCode");
        row("catalogue: platform as text", "catalogue", "[0].AppPlatform=\"1\"", "type mismatch at [0].AppPlatform");
        row("catalogue: flag as 1", "catalogue", "[0].ShowCodeInUi=1", "type mismatch at [0].ShowCodeInUi");
        row("catalogue: flag as text", "catalogue", "[0].ShowCodeInUi=\"true\"", "type mismatch at [0].ShowCodeInUi");
        // Members the record does not declare are ignored whatever their shape, nested null arrays
        // included.
        row("catalogue: unknown members ignored", "catalogue", "[0].Id=1.5; [1].Extra={\"a\":[null,\"x\"]}", "ok");
        // Sign-in refusal
        row("refusal without error_code", "loginError", "error_code!", "missing key at error_code");
        row("refusal with null description", "loginError", "error_description=null",
            "missing value at error_description");
        // Component comparison
        row("comparison without StatusCodeDesc", "comparison", "StatusCodeDesc!", "missing key at StatusCodeDesc");
        // The JSON key differs from the record's field name, and renaming the key to the field
        // name makes decoding fail.
        row("comparison under the field's name", "comparison", "ComponentResultMessages>firmwareComponentMessages",
            "missing key at ComponentResultMessages");
        row("comparison group without Messages", "comparison", "ComponentResultMessages[0].Messages!",
            "missing key at ComponentResultMessages[0].Messages");
        row("comparison line not a string", "comparison", "ComponentResultMessages[0].Messages=[\"a\",5]",
            "type mismatch at ComponentResultMessages[0].Messages[1]");
        row("comparison without groups", "comparison", "ComponentResultMessages=[]", "ok");
        // Release notes
        row("release notes: current firmware under another key", "releaseNotes",
            "[0].CurrentFirmwreId>CurrentFirmwareId", "missing key at [0].CurrentFirmwreId");
        // Some fields accept only null or absence. Any real value fails with "Wrong type for
        // JSONNull", as the later rows for UpdatedBy, ChoiceText, NextFwVersion and
        // Currentlanguage also show.
        row("release notes: CreatedBy holds text", "releaseNotes", "[0].CreatedBy=\"admin\"",
            "type mismatch at [0].CreatedBy: Wrong type for JSONNull");
        row("release notes: line UpdatedBy holds 0", "releaseNotes", "[0].FirmwareReviewChangeDetails[1].UpdatedBy=0",
            "type mismatch at [0].FirmwareReviewChangeDetails[1].UpdatedBy: Wrong type for JSONNull");
        row("release notes: line text null", "releaseNotes", "[0].FirmwareReviewChangeDetails[0].DetailText=null",
            "missing value at [0].FirmwareReviewChangeDetails[0].DetailText");
        // Quiz content
        row("quiz: client fields absent", "quizzes",
            "[0].QuizQuestions[0].QuizAnswers!; [0].QuizQuestions[0].incorrect!; [0].QuizQuestions[0].quiz1OfN!", "ok");
        row("quiz: question without choices", "quizzes", "[0].QuizQuestions[0].QuizChoices!",
            "missing key at [0].QuizQuestions[0].QuizChoices");
        row("quiz: choices null", "quizzes", "[0].QuizQuestions[0].QuizChoices=null",
            "missing value at [0].QuizQuestions[0].QuizChoices");
        row("quiz: choice without ImageFlag", "quizzes", "[0].QuizQuestions[1].QuizChoices[0].ImageFlag!",
            "missing key at [0].QuizQuestions[1].QuizChoices[0].ImageFlag");
        row("quiz: type key with capital D", "quizzes", "[0].QuizQuestions[0].QuestionTypeId>QuestionTypeID",
            "missing key at [0].QuizQuestions[0].QuestionTypeId");
        row("quiz: title as number", "quizzes", "[1].QuizTitle=5", "type mismatch at [1].QuizTitle");
        // Quiz result
        row("result: passed only", "quizResult", "[0].WrongQuizChoices!; [0].MissingMulticheckboxQuizChoices!; "
                                                 "[0].QuizResult=true", "ok");
        row("result: wrong choice without ChoiceText", "quizResult", "[0].WrongQuizChoices[0].ChoiceText!", "ok");
        row("result: wrong choice with a text", "quizResult", "[0].WrongQuizChoices[0].ChoiceText=\"A\"",
            "type mismatch at [0].WrongQuizChoices[0].ChoiceText: Wrong type for JSONNull");
        row("result: without QuizResult", "quizResult", "[0].QuizResult!", "missing key at [0].QuizResult");
        row("result: QuizResult null", "quizResult", "[0].QuizResult=null", "missing value at [0].QuizResult");
        row("result: wrong choice without QuestionID", "quizResult", "[0].WrongQuizChoices[0].QuestionID!",
            "missing key at [0].WrongQuizChoices[0].QuestionID");
        row("result: wrong choice without URLs", "quizResult",
            "[0].WrongQuizChoices[0].ImageURL!; [0].WrongQuizChoices[0].VideoURL!", "ok");
        // Quiz tracker
        row("tracker: UserID as number", "quizTracker", "[0].UserID=5", "type mismatch at [0].UserID");
        row("tracker: TransmitterID as text", "quizTracker", "[0].TransmitterID=\"4711\"",
            "type mismatch at [0].TransmitterID");
        row("tracker: without version and selections", "quizTracker", "[0].FirmwareVersion!; [0].ChoiceSelectionJSON!",
            "ok");
        // User firmware information
        row("user: PreviousFirmwareId spelt ID", "userFirmware", "PreviousFirmwareId>PreviousFirmwareID",
            "missing key at PreviousFirmwareId");
        row("user: TransmitterID as text", "userFirmware", "TransmitterID=\"4711\"", "type mismatch at TransmitterID");
        row("user: FirmwareID as number", "userFirmware", "FirmwareID=12", "type mismatch at FirmwareID");
        row("user: NextFwVersion absent", "userFirmware", "NextFwVersion!", "ok");
        row("user: NextFwVersion text", "userFirmware", "NextFwVersion=\"2.5\"",
            "type mismatch at NextFwVersion: Wrong type for JSONNull");
        row("user: LastSyncDate null", "userFirmware", "LastSyncDate=null", "missing value at LastSyncDate");
        row("user: extra members", "userFirmware", "Email=\"a@b.example\"; Roles=[1,2]", "ok");
        // Both SensorID and FirstName are wrong, but the error reported names FirstName.
        row("user: first fault in the cloud's key order", "userFirmware", "SensorID=\"x\"; FirstName=1",
            "type mismatch at FirstName");
        // OTW firmware information
        row("otw: empty entry list", "otw", "result=[]", "ok");
        row("otw: NextFWVersionID upper-case D", "otw", "result[0].NextFWVersionId>NextFWVersionID",
            "missing key at result[0].NextFWVersionId");
        row("otw: hex address without underscore", "otw", "result[0].NewFirmwareURL_HEX>NewFirmwareURLHEX",
            "missing key at result[0].NewFirmwareURL_HEX");
        row("otw: Currentlanguage text", "otw", "result[0].Currentlanguage=\"en\"",
            "type mismatch at result[0].Currentlanguage: Wrong type for JSONNull");
        // The key with a capital L is not a declared member, so it is ignored, while its
        // lower-case-l twin must be null.
        row("otw: CurrentLanguage ignored", "otw", "result[0].CurrentLanguage=\"en\"", "ok");
        row("otw: QuizFlag as 1", "otw", "result[0].QuizFlag=1", "type mismatch at result[0].QuizFlag");
        row("otw: FirmwareID as text", "otw", "result[0].FirmwareID=\"12\"", "type mismatch at result[0].FirmwareID");
        // JsonCoding::decode is called here directly, so a null result fails.
        // decodeOtwFirmwareInfoReply, tested below, accepts one exact null form.
        row("otw: result null without the rewrite", "otw", "result=null", "missing value at result");
        // Password reset
        row("reset: without TokenCode", "passwordReset", "TokenCode!", "missing key at TokenCode");
        row("reset: Status as number", "passwordReset", "Status=200", "type mismatch at Status");
        row("reset: further members", "passwordReset", "Message=\"sent\"", "ok");
        // Configuration values
        row("config: ActiveFlag null", "appConfig", "[0].ActiveFlag=null", "ok");
        row("config: ActiveFlag number", "appConfig", "[0].ActiveFlag=1", "type mismatch at [0].ActiveFlag");
        // The pelAppVersion record reads the same fixture as appConfig, so it is held to the same
        // flag rule.
        row("config: ActiveFlag text", "pelAppVersion", "[0].ActiveFlag=\"true\"", "type mismatch at [0].ActiveFlag");
        row("config: Name number", "appConfig", "[2].Name=5", "type mismatch at [2].Name");
        // Audit history and fail attempts
        row("audit: ErrorCode null", "auditHistory", "[1].ErrorCode=null", "missing value at [1].ErrorCode");
        row("audit: ErrorCode quoted", "auditHistory", "[0].ErrorCode=\"5000025\"", "type mismatch at [0].ErrorCode");
        row("audit: without FirmwareNO", "auditHistory", "[1].FirmwareNO!", "missing key at [1].FirmwareNO");
        row("audit: without PreviousFirmwareNO", "auditHistory", "[0].PreviousFirmwareNO!",
            "missing key at [0].PreviousFirmwareNO");
        row("audit: without OSDesc and dates", "auditHistory", "[0].OSDesc!; [0].CreatedDate!; [0].UpdatedDate!", "ok");
        row("audit: text field holding a number", "auditHistory", "[0].FailureDescription=5",
            "type mismatch at [0].FailureDescription");
        // The empty script leaves the fixture unedited: the fail-attempts record decodes it
        // despite the extra firmware columns. Those columns are why it is left out of the round
        // trips.
        row("fail attempts: firmware columns ignored", "quizFailAttempts", "", "ok");
        row("fail attempts: without firmware columns", "quizFailAttempts", "[1].FirmwareNO!; [1].PreviousFirmwareNO!",
            "ok");
        row("fail attempts: QuizID missing", "quizFailAttempts", "[1].QuizID!", "missing key at [1].QuizID");
    }

    void faults()
    {
        QFETCH(QString, reply);
        QFETCH(QString, edits);
        QFETCH(QString, expected);
        const Reply& entry = replies().at(reply);
        // Each row edits a fresh copy of the fixture, so rows do not affect one another.
        const std::optional<DecodingError> failure = entry.decode(RecordFixtures::edited(entry.fixture, edits));
        if (expected == u"ok") {
            QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
        } else {
            QVERIFY2(failure, "decoded although it should not");
            // Only the start of the description is checked, so the detail after it may vary.
            QVERIFY2(failure->description().startsWith(expected), qPrintable(failure->description()));
        }
    }

    void bodies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // The first row decodes an empty list. A list reply given an object fails at the top
        // level. Empty objects decode for appConfig, so none of its members is required. The
        // optional user record accepts null, while the refusal does not.
        QTest::newRow("empty list reply") << "catalogue" << QByteArray("[]") << "ok";
        QTest::newRow("object for a list reply") << "appConfig" << QByteArray("{\"Name\":\"x\"}")
                                                  << "type mismatch at the top level";
        QTest::newRow("empty objects") << "appConfig" << QByteArray("[{},{}]") << "ok";
        QTest::newRow("user record null") << "userFirmware" << QByteArray("null") << "ok";
        QTest::newRow("refusal null") << "loginError" << QByteArray("null") << "missing value at the top level";
    }

    void bodies()
    {
        QFETCH(QString, reply);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        const std::optional<DecodingError> failure = replies().at(reply).decode(body);
        if (expected == u"ok")
            QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
        else
            QVERIFY2(failure && failure->description().startsWith(expected),
                     failure ? qPrintable(failure->description()) : "decoded");
    }

    void decodedValues()
    {
        // Spot checks that each value lands in its own field, 64-bit numbers included.
        const auto user = JsonCoding::decode<std::optional<StructUserFirmwareInfo>>(
            RecordFixtures::read(QStringLiteral("user_firmware_info.json")));
        QVERIFY(user && user.value());
        // The transmitter id decodes as a number, while the two firmware ids decode as strings.
        QCOMPARE(user.value()->transmitterID, 4711);
        QCOMPARE(user.value()->previousFirmwareID, QStringLiteral("11"));
        QCOMPARE(user.value()->firmwareID, QStringLiteral("12"));
        QVERIFY(!user.value()->nextFwVersion);

        const auto tracker = JsonCoding::decode<QList<StructGetUserQuizTracker>>(
            RecordFixtures::read(QStringLiteral("quiz_tracker.json")));
        QVERIFY(tracker);
        // 2^53+1 comes out exact, so the number was never read as a double.
        QCOMPARE(tracker.value().first().TransmitterID, Q_INT64_C(9007199254740993));

        const auto audit = JsonCoding::decode<QList<StructAuditHistory>>(
            RecordFixtures::read(QStringLiteral("audit_history.json")));
        QVERIFY(audit);
        // The largest qint64 value decodes at full width, and a FailureDescription given as null
        // decodes to an empty optional.
        QCOMPARE(audit.value().at(1).TransmitterID, std::numeric_limits<qint64>::max());
        QVERIFY(!audit.value().at(1).FailureDescription);

        // The reply handler rewrites a null result into an empty list, with status 0 and no
        // upgrade.
        const auto otw = decodeOtwFirmwareInfoReply(R"({"result":null,"Status":0,"IsUpgradeAvailable":false})");
        QVERIFY(otw);
        QVERIFY(otw.value().result.isEmpty());
        QCOMPARE(otw.value().status, 0);
        QVERIFY(!otw.value().isUpgradeAvailable);
        // The rewrite takes the exact text only.
        QVERIFY(!decodeOtwFirmwareInfoReply(R"({"result": null,"Status":0,"IsUpgradeAvailable":false})"));

        // Two entries decode in order; readers take the first.
        QJsonObject reply = RecordFixtures::parse(RecordFixtures::read(QStringLiteral("otw_firmware_info.json"))).toObject();
        QJsonArray entries = reply.value(QStringLiteral("result")).toArray();
        QJsonObject second = entries.first().toObject();
        second.insert(QStringLiteral("NextFWVersion"), QStringLiteral("2.5.0"));
        entries.append(second);
        reply.insert(QStringLiteral("result"), entries);
        const auto twoEntries = decodeOtwFirmwareInfoReply(RecordFixtures::text(reply));
        QVERIFY(twoEntries);
        QCOMPARE(twoEntries.value().result.size(), 2);
        QCOMPARE(twoEntries.value().result.at(0).nextFWVersion, QStringLiteral("2.4.1"));
        QCOMPARE(twoEntries.value().result.at(1).nextFWVersion, QStringLiteral("2.5.0"));
        // The first entry keeps the fixture's version id.
        QCOMPARE(twoEntries.value().result.at(0).nextFWVersionID, 15);
    }
};

// The test builds its own main without a GUI. The moc include serves the Q_OBJECT class in this
// file.
QTEST_GUILESS_MAIN(TestRecordDecoding)
#include "tst_record_decoding.moc"

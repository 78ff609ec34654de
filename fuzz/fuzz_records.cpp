// Arbitrary bytes as every cloud reply the app decodes. Besides crashes, leaks and undefined
// behaviour, it checks what the decoders promise: a value that decodes encodes to text that
// decodes to the same value, and the handlers change their values whole or not at all.

#include "TUModels/TessalineModels.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "fuzz_records: %s\n", what);
    std::abort();
}

template <class T>
void decodeAndRoundTrip(const QByteArray& body)
{
    const JsonCoding::Decoded<T> decoded = JsonCoding::decode<T>(body);
    if (!decoded) {
        if (decoded.error().description().isEmpty())
            broken("a failure without a description");
        return;
    }
    const JsonCoding::Decoded<T> again = JsonCoding::decode<T>(JsonCoding::encode(decoded.value()));
    if (!again || !(again.value() == decoded.value()))
        broken("an encoded record does not decode to itself");
}

template <class... Records>
void everyRecord(const QByteArray& body)
{
    (decodeAndRoundTrip<Records>(body), ...);
    (decodeAndRoundTrip<QList<Records>>(body), ...);
}

// The reply no record describes is read by the records' grammar: a list the records take
// (whole, or up to an element of the wrong type), the document takes too, and the other way round.
void oneGrammar(const QByteArray& body)
{
    const auto list = JsonCoding::decode<QList<JSONNull>>(body);
    const bool recordsTakeList = list || !list.error().codingPath.isEmpty();
    if (recordsTakeList != JsonCoding::parseDocument(body).isArray())
        broken("the document and the records read a list by different grammars");
}

void handlers(const QByteArray& body)
{
    TuaMessage = {tuaMessageFallbackEntry(QStringLiteral("care@tessaline.example"), QString())};
    TuaMessageOriginal.clear();
    if (handleTuaMessageReply(body)) {
        if (TuaMessage.size() != 1 || !TuaMessageOriginal.isEmpty())
            broken("a rejected catalogue reply changed the catalogue");
    } else if (TuaMessage.size() != TuaMessageOriginal.size() + 1) {
        broken("the catalogue did not take every entry of the reply");
    }

    ReviewChanges = {StructFirmwareReviewChange{}};
    if (handleComponentComparisonReply(body) && ReviewChanges.size() != 1)
        broken("a rejected comparison reply added review changes");

    OtwFirmwareInfo.reset();
    if (handleOtwFirmwareInfoReply(body) && OtwFirmwareInfo)
        broken("a rejected offer reply was stored");

    LoginAttemptError.reset();
    handleLoginAttemptErrorReply(body);

    const auto choices = JsonCoding::decode<QList<StructQuizChoicesSubmit>>(body);
    if (choices) {
        const auto submitted = JsonCoding::decode<Welcome>(quizSubmissionBody(choices.value(), 7));
        if (!submitted || submitted.value().quizQuestions != quizSubmissionQuestions(choices.value(), 7))
            broken("the quiz submission body does not read back");
        if (!JsonCoding::decode<QList<Choice>>(quizTrackerChoiceSelectionJSON(choices.value()).toUtf8()))
            broken("the tracker selections are not JSON");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    everyRecord<StructTuaMessage, StructLoginAttemptError, FirmwareComponentMessage, StructFirmwareComponentMessage,
                FirmwareComponentMessageDetail, FirmwareComponentType, StructFirmwareReviewChange,
                FirmwareReviewChangeDetail, Quiz, QuizQuestion, QuizChoice, StructQuizResult, QuizChoice2,
                StructQuizChoicesSubmit, QuizQuestion1, QuizChoice1, StructGetUserQuizTracker, Welcome, QuizTracker,
                Choice, StructUserFirmwareInfo, StructOtwFirmwareInfo, StructOtwFirmwareInfoResult,
                StructPasswordResetEmailSuccess, StructGetFromPelAppConfig, StructPelAppVersion, StructAppConfig,
                StructReviewChanges, StructLatestFirmwareVersionFromCloud, StructLatestFirmwarePathFromCloud,
                StructAuditHistory, StructQuizFailAttempts>(body);
    decodeAndRoundTrip<std::optional<StructUserFirmwareInfo>>(body);
    decodeAndRoundTrip<QString>(body);
    oneGrammar(body);
    handlers(body);
    return 0;
}

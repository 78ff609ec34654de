/*
 * Turns a component comparison reply into review-change sections appended to the global list.
 */
#include "TUModels/FirmwareReviewChangeRecords.h"

QList<StructFirmwareReviewChange> ReviewChanges;
QList<StructFirmwareReviewChange> FirmwareReviewChanges;

StructFirmwareReviewChange reviewChangeFromComponentGroup(const StructFirmwareComponentMessage& group)
{
    QList<FirmwareReviewChangeDetail> details;
    details.reserve(group.messages.size());
    // Each message line becomes one detail with its text, so three lines give three details.
    for (const QString& line : group.messages)
        details.append(FirmwareReviewChangeDetail{1, 1, 1, line, QString(), QString(), {}, {}, {}});
    return StructFirmwareReviewChange{1, 1, 1, group.header, QString(), 1, details, QString(), {}, {}, {}};
}

std::optional<JsonCoding::DecodingError> handleComponentComparisonReply(const QByteArray& body)
{
    JsonCoding::Decoded<FirmwareComponentMessage> decoded = JsonCoding::decode<FirmwareComponentMessage>(body);
    if (!decoded)
        return decoded.error();
    // Decoding finishes before the first append, so a failed reply leaves ReviewChanges untouched.
    // It is not cleared here, so each reply adds to what is already there.
    for (const StructFirmwareComponentMessage& group : decoded.value().firmwareComponentMessages)
        ReviewChanges.append(reviewChangeFromComponentGroup(group));
    return std::nullopt;
}

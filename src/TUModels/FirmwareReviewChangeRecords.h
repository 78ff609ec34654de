#pragma once

// Release notes (review changes) and the firmware component comparison whose groups become
// further review changes.

#include "TUModels/JsonCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

// --- Component comparison ---

// One group of the comparison: a heading and its lines.
struct StructFirmwareComponentMessage
{
    QString header;
    QStringList messages;

    bool operator==(const StructFirmwareComponentMessage&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructFirmwareComponentMessage>)
{
    using JsonCoding::Field;
    using R = StructFirmwareComponentMessage;
    return std::tuple{Field{"Header", &R::header}, Field{"Messages", &R::messages}};
}

// The comparison reply. Its status is not read, but must be there for the reply to count.
struct FirmwareComponentMessage
{
    qint64 statusCode = 0;
    QString statusCodeDesc;
    QList<StructFirmwareComponentMessage> firmwareComponentMessages;

    bool operator==(const FirmwareComponentMessage&) const = default;
};

inline auto jsonFields(JsonCoding::Of<FirmwareComponentMessage>)
{
    using JsonCoding::Field;
    using R = FirmwareComponentMessage;
    return std::tuple{Field{"StatusCode", &R::statusCode}, Field{"StatusCodeDesc", &R::statusCodeDesc},
                      Field{"ComponentResultMessages", &R::firmwareComponentMessages}};
}

enum class Language {
    enUS,
};

inline constexpr auto jsonEnumCases(JsonCoding::Of<Language>)
{
    return std::array{std::pair{Language::enUS, "en-US"}};
}

// Declared with the comparison's family; nothing decodes or reads them.
struct FirmwareComponentMessageDetail
{
    qint64 id = 0;
    qint64 firmwareComponentMessageHeaderID = 0;
    qint64 orderNumber = 0;
    QString detailText;
    Language language = Language::enUS;
    QString createdDate;
    std::optional<JSONNull> createdBy;
    std::optional<JSONNull> updatedDate;
    std::optional<JSONNull> updatedBy;

    bool operator==(const FirmwareComponentMessageDetail&) const = default;
};

inline auto jsonFields(JsonCoding::Of<FirmwareComponentMessageDetail>)
{
    using JsonCoding::Field;
    using R = FirmwareComponentMessageDetail;
    return std::tuple{Field{"Id", &R::id},
                      Field{"FirmwareComponentMessageHeaderId", &R::firmwareComponentMessageHeaderID},
                      Field{"OrderNumber", &R::orderNumber},
                      Field{"DetailText", &R::detailText},
                      Field{"Language", &R::language},
                      Field{"CreatedDate", &R::createdDate},
                      Field{"CreatedBy", &R::createdBy},
                      Field{"UpdatedDate", &R::updatedDate},
                      Field{"UpdatedBy", &R::updatedBy}};
}

struct FirmwareComponentType
{
    qint64 id = 0;
    QString name;
    QString registerValue;
    bool isActive = false;
    QString createdDate;
    std::optional<JSONNull> createdBy;
    QString updatedDate;
    std::optional<JSONNull> updatedBy;

    bool operator==(const FirmwareComponentType&) const = default;
};

inline auto jsonFields(JsonCoding::Of<FirmwareComponentType>)
{
    using JsonCoding::Field;
    using R = FirmwareComponentType;
    return std::tuple{Field{"Id", &R::id},
                      Field{"Name", &R::name},
                      Field{"RegisterValue", &R::registerValue},
                      Field{"IsActive", &R::isActive},
                      Field{"CreatedDate", &R::createdDate},
                      Field{"CreatedBy", &R::createdBy},
                      Field{"UpdatedDate", &R::updatedDate},
                      Field{"UpdatedBy", &R::updatedBy}};
}

// --- Review changes ---

// One line of a release-notes section.
struct FirmwareReviewChangeDetail
{
    qint64 id = 0;
    qint64 firmwareReviewChangeHeaderID = 0;
    qint64 orderNumber = 0;
    QString detailText;
    QString language;
    QString createdDate;
    std::optional<JSONNull> createdBy;
    std::optional<JSONNull> updatedDate;
    std::optional<JSONNull> updatedBy;

    bool operator==(const FirmwareReviewChangeDetail&) const = default;
};

inline auto jsonFields(JsonCoding::Of<FirmwareReviewChangeDetail>)
{
    using JsonCoding::Field;
    using R = FirmwareReviewChangeDetail;
    return std::tuple{Field{"Id", &R::id},
                      Field{"FirmwareReviewChangeHeaderId", &R::firmwareReviewChangeHeaderID},
                      Field{"OrderNumber", &R::orderNumber},
                      Field{"DetailText", &R::detailText},
                      Field{"Language", &R::language},
                      Field{"CreatedDate", &R::createdDate},
                      Field{"CreatedBy", &R::createdBy},
                      Field{"UpdatedDate", &R::updatedDate},
                      Field{"UpdatedBy", &R::updatedBy}};
}

// One release-notes section: a heading and its lines.
struct StructFirmwareReviewChange
{
    qint64 id = 0;
    qint64 currentFirmwreID = 0;
    qint64 targetFirmwareID = 0;
    QString headerText;
    QString language;
    qint64 orderNumber = 0;
    QList<FirmwareReviewChangeDetail> firmwareReviewChangeDetails;
    QString createdDate;
    std::optional<JSONNull> createdBy;
    std::optional<JSONNull> updatedDate;
    std::optional<JSONNull> updatedBy;

    bool operator==(const StructFirmwareReviewChange&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructFirmwareReviewChange>)
{
    using JsonCoding::Field;
    using R = StructFirmwareReviewChange;
    return std::tuple{Field{"Id", &R::id},
                      Field{"CurrentFirmwreId", &R::currentFirmwreID},
                      Field{"TargetFirmwareId", &R::targetFirmwareID},
                      Field{"HeaderText", &R::headerText},
                      Field{"Language", &R::language},
                      Field{"OrderNumber", &R::orderNumber},
                      Field{"FirmwareReviewChangeDetails", &R::firmwareReviewChangeDetails},
                      Field{"CreatedDate", &R::createdDate},
                      Field{"CreatedBy", &R::createdBy},
                      Field{"UpdatedDate", &R::updatedDate},
                      Field{"UpdatedBy", &R::updatedBy}};
}

// The sections shown by the review-changes page, the welcome screen and the completion
// e-mail: the release notes, then one entry per comparison group.
extern QList<StructFirmwareReviewChange> ReviewChanges;
// Emptied at sign-out; nothing else uses it.
extern QList<StructFirmwareReviewChange> FirmwareReviewChanges;

// A comparison group as a review-change section; the numbers it lacks are all 1, its
// language and creation date empty.
StructFirmwareReviewChange reviewChangeFromComponentGroup(const StructFirmwareComponentMessage& group);

// A comparison reply: appends one section per group to ReviewChanges, in order; a reply that
// does not decode adds nothing and is returned for the log.
std::optional<JsonCoding::DecodingError> handleComponentComparisonReply(const QByteArray& body);

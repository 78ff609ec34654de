/*
 * Declares the user's firmware record and the upgrade offer as decoded from cloud replies, each
 * with a jsonFields tuple naming the cloud key of every member. An offer reply decodes into
 * StructOtwFirmwareInfoResult, whose result list holds StructOtwFirmwareInfo entries.
 * handleOtwFirmwareInfoReply stores the offer in OtwFirmwareInfo only when it decodes. Plain
 * QString, qint64 and bool members are taken only from a JSON value of exactly that kind.
 * std::optional<JSONNull> members hold nothing beyond null.
 */
#pragma once

// The signed-in user's transmitter and firmware as the cloud holds them, and the cloud's
// upgrade offer for that transmitter.

#include "TUModels/JsonCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Every text member is a plain QString, so a null sent for any of them fails as a missing value
// instead of leaving it empty.
struct StructUserFirmwareInfo
{
    QString id;
    qint64 userID = 0;
    qint64 sensorID = 0;
    QString insertionDateTime;
    QString warrantyDate;
    qint64 transmitterID = 0;
    QString firstName;
    QString lastName;
    QString appOS;
    QString appVersion;
    QString transmitterVersionNo;
    // The JSONNull decoder accepts only null and refuses any other value with a type mismatch, so
    // these two never carry version text.
    std::optional<JSONNull> nextFwVersion;
    std::optional<JSONNull> transmitterVersionExtnNo;
    QString lastSyncDate;
    QString firmwareID;
    QString previousFirmwareID;

    bool operator==(const StructUserFirmwareInfo&) const = default;
};

// The cloud's key order, not the field order: with several faulty members, the first of these
// is the one reported.
inline auto jsonFields(JsonCoding::Of<StructUserFirmwareInfo>)
{
    using JsonCoding::Field;
    using R = StructUserFirmwareInfo;
    // Keys differ from member names in case, as with Id and PreviousFirmwareId. Keys are compared
    // byte for byte, so these spellings must match the reply exactly.
    return std::tuple{Field{"Id", &R::id},
                      Field{"UserID", &R::userID},
                      Field{"FirstName", &R::firstName},
                      Field{"LastName", &R::lastName},
                      Field{"SensorID", &R::sensorID},
                      Field{"InsertionDateTime", &R::insertionDateTime},
                      Field{"WarrantyDate", &R::warrantyDate},
                      Field{"TransmitterID", &R::transmitterID},
                      Field{"AppOS", &R::appOS},
                      Field{"AppVersion", &R::appVersion},
                      Field{"TransmitterVersionNo", &R::transmitterVersionNo},
                      Field{"NextFwVersion", &R::nextFwVersion},
                      Field{"TransmitterVersionExtnNo", &R::transmitterVersionExtnNo},
                      Field{"LastSyncDate", &R::lastSyncDate},
                      Field{"FirmwareID", &R::firmwareID},
                      Field{"PreviousFirmwareId", &R::previousFirmwareID}};
}

// One entry of the upgrade offer; readers take the entry at position 0 only.
struct StructOtwFirmwareInfo
{
    qint64 userID = 0;
    qint64 transmitterID = 0;
    // This is a whole number here, while StructUserFirmwareInfo keeps FirmwareID as text. An offer
    // sending "12" for it fails with a type mismatch, while 12 is taken.
    qint64 firmwareID = 0;
    std::optional<JSONNull> appOS;
    QString firmwareVersionNo;
    QString memoryMapVersionNo;
    QString logVersionNo;
    QString glucoseAlgorithmVersionNo;
    QString calibrationFileVersionNo;
    QString bleVersionNo;
    // The flags take JSON true or false only. A value of 0 or 1, or the text "true", fails the
    // entry as a type mismatch.
    bool factoryDefaultFlag = false;
    bool linkSensorFlag = false;
    bool reInitFlag = false;
    bool quizFlag = false;
    QString supportedFirmwares;
    QString supportAppsIOS;
    QString supportedAppsAndroid;
    std::optional<JSONNull> language;
    std::optional<JSONNull> currentlanguage;
    std::optional<JSONNull> commercialStatus;
    // A count such as 365 decodes, but 365.0 is a number with a fraction and is refused.
    qint64 warrantyDays = 0;
    bool isUpgradeAvailable = false;
    QString nextFWVersion;
    qint64 nextFWVersionID = 0;
    QString newFirmwareURLHEX;
    QString newFirmwareURLDFU;
    QString quizStatus;

    bool operator==(const StructOtwFirmwareInfo&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructOtwFirmwareInfo>)
{
    using JsonCoding::Field;
    using R = StructOtwFirmwareInfo;
    // The left side is what the reply must carry; keys such as NewFirmwareURL_HEX and
    // NextFWVersionId map to differently spelled members.
    return std::tuple{Field{"UserID", &R::userID},
                      Field{"TransmitterID", &R::transmitterID},
                      Field{"FirmwareID", &R::firmwareID},
                      Field{"AppOS", &R::appOS},
                      Field{"FirmwareVersionNo", &R::firmwareVersionNo},
                      Field{"MemoryMapVersionNo", &R::memoryMapVersionNo},
                      Field{"LogVersionNo", &R::logVersionNo},
                      Field{"GlucoseAlgorithmVersionNo", &R::glucoseAlgorithmVersionNo},
                      Field{"CalibrationFileVersionNo", &R::calibrationFileVersionNo},
                      Field{"BLEVersionNo", &R::bleVersionNo},
                      Field{"FactoryDefaultFlag", &R::factoryDefaultFlag},
                      Field{"LinkSensorFlag", &R::linkSensorFlag},
                      Field{"ReInitFlag", &R::reInitFlag},
                      Field{"QuizFlag", &R::quizFlag},
                      Field{"SupportedFirmwares", &R::supportedFirmwares},
                      Field{"SupportAppsIOS", &R::supportAppsIOS},
                      Field{"SupportedAppsAndroid", &R::supportedAppsAndroid},
                      Field{"Language", &R::language},
                      Field{"Currentlanguage", &R::currentlanguage},
                      Field{"CommercialStatus", &R::commercialStatus},
                      Field{"WarrantyDays", &R::warrantyDays},
                      Field{"IsUpgradeAvailable", &R::isUpgradeAvailable},
                      Field{"NextFWVersion", &R::nextFWVersion},
                      Field{"NextFWVersionId", &R::nextFWVersionID},
                      Field{"NewFirmwareURL_HEX", &R::newFirmwareURLHEX},
                      Field{"NewFirmwareURL_DFU", &R::newFirmwareURLDFU},
                      Field{"QuizStatus", &R::quizStatus}};
}

struct StructOtwFirmwareInfoResult
{
    // Empty when the cloud wrote "result":null, so a reader taking entry 0 has to check that an
    // entry is there.
    QList<StructOtwFirmwareInfo> result;
    // 0, or the reason no upgrade can be offered.
    qint64 status = 0;
    // A top-level flag decoded on its own, beside each entry's isUpgradeAvailable; nothing here
    // ties the two together.
    bool isUpgradeAvailable = false;

    bool operator==(const StructOtwFirmwareInfoResult&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructOtwFirmwareInfoResult>)
{
    using JsonCoding::Field;
    using R = StructOtwFirmwareInfoResult;
    // The list key is a lower-case "result" while the others start with a capital, and it is
    // matched exactly as written.
    return std::tuple{Field{"result", &R::result}, Field{"Status", &R::status},
                      Field{"IsUpgradeAvailable", &R::isUpgradeAvailable}};
}

// The user's record; none until the first reply, and none again after a null reply.
extern std::optional<StructUserFirmwareInfo> UserFirmwareInfo;
// The last upgrade offer received.
extern std::optional<StructOtwFirmwareInfoResult> OtwFirmwareInfo;

// An offer reply as the cloud sends it: "result":null (exactly so written) means no entries.
JsonCoding::Decoded<StructOtwFirmwareInfoResult> decodeOtwFirmwareInfoReply(const QByteArray& body);

// Replaces OtwFirmwareInfo with the decoded offer, or leaves it and returns why not.
std::optional<JsonCoding::DecodingError> handleOtwFirmwareInfoReply(const QByteArray& body);

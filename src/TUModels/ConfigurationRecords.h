#pragma once

// Named configuration values, the idle latest-firmware records and the password-reset
// confirmation.

#include "TUModels/JsonCoding.h"

#include <QList>
#include <QString>

#include <optional>

// One name-and-value entry. Each kind below is a type of its own, so a list of one kind never
// takes entries of another; every field is optional and starts as none.
template <class Kind>
struct NameAndValueRecord
{
    std::optional<QString> Name;
    std::optional<QString> Value;
    std::optional<QString> Language;
    std::optional<bool> ActiveFlag;

    bool operator==(const NameAndValueRecord&) const = default;
};

template <class Kind>
auto jsonFields(JsonCoding::Of<NameAndValueRecord<Kind>>)
{
    using JsonCoding::Field;
    using R = NameAndValueRecord<Kind>;
    return std::tuple{Field{"Name", &R::Name}, Field{"Value", &R::Value}, Field{"Language", &R::Language},
                      Field{"ActiveFlag", &R::ActiveFlag}};
}

using StructGetFromPelAppConfig = NameAndValueRecord<struct GetFromPelAppConfigKind>;
using StructPelAppVersion = NameAndValueRecord<struct PelAppVersionKind>;
using StructAppConfig = NameAndValueRecord<struct AppConfigKind>;
using StructReviewChanges = NameAndValueRecord<struct ReviewChangesKind>;
using StructLatestFirmwareVersionFromCloud = NameAndValueRecord<struct LatestFirmwareVersionKind>;
using StructLatestFirmwarePathFromCloud = NameAndValueRecord<struct LatestFirmwarePathKind>;

// The cloud's confirmation of a password-reset request. The token code stays in memory: it is
// never shown, logged, written or sent.
struct StructPasswordResetEmailSuccess
{
    QString Status;
    QString TokenCode;

    bool operator==(const StructPasswordResetEmailSuccess&) const = default;
};

inline auto jsonFields(JsonCoding::Of<StructPasswordResetEmailSuccess>)
{
    using JsonCoding::Field;
    using R = StructPasswordResetEmailSuccess;
    return std::tuple{Field{"Status", &R::Status}, Field{"TokenCode", &R::TokenCode}};
}

// The help page's lookups (user guide, FAQ, support address).
extern QList<StructGetFromPelAppConfig> GetFromPelAppConfig;
// The newest application version.
extern QList<StructPelAppVersion> PelAppVersion;
// Whichever came last of the firmware MD5, the forgot-password link and the EULA lookups.
extern QList<StructAppConfig> AppConfig;
// Nothing fills or reads these two; emptied at sign-out.
extern QList<StructLatestFirmwareVersionFromCloud> LatestFirmwareVersionFromCloud;
extern QList<StructLatestFirmwarePathFromCloud> LatestFirmwarePathFromCloud;

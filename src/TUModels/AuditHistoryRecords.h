/*
 * Declares two audit row types and the global lists that hold them. The rows share most columns,
 * and one jsonFields template maps each member to its reply key through a tuple of Field entries.
 * It adds the three firmware columns only for the full history row. The decoding walks that tuple,
 * so its order sets where findMembers starts each search for the next key.
 */
#pragma once

// Rows of the audit trail read back: the user's audit history and a transmitter's failed quiz
// attempts. Keys are the field names exactly; texts are optional, whole numbers required.

#include "TUModels/JsonCoding.h"

#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

// Members follow the order in which jsonFields lists their keys.
struct StructAuditHistory
{
    std::optional<QString> PelAuditHistoryID;
    std::optional<QString> AuditDate;
    std::optional<QString> UserID;
    // A JSON number with a fraction, an exponent or a value beyond the signed 64-bit range is
    // refused here with a type mismatch, so 42.0 fails while 42 is taken.
    qint64 TransmitterID = 0;
    qint64 QuizID = 0;
    std::optional<QString> FirmwareID;
    qint64 FirmwareNO = 0;
    std::optional<QString> PreviousFirmwareID;
    qint64 PreviousFirmwareNO = 0;
    qint64 PelStateID = 0;
    qint64 ErrorCode = 0;
    std::optional<QString> FailureDescription;
    std::optional<QString> IncorrectChoiceSelectionJSON;
    qint64 UpgradeStatus = 0;
    qint64 OS = 0;
    std::optional<QString> OSDesc;
    std::optional<QString> OSVersion;
    std::optional<QString> AppVersion;
    qint64 QuizStatus = 0;
    std::optional<QString> CreatedDate;
    std::optional<QString> UpdatedDate;

    // Compares every member in declaration order, so a member added later joins the comparison
    // with no further change.
    bool operator==(const StructAuditHistory&) const = default;
};

// The same row without the three firmware-number columns.
struct StructQuizFailAttempts
{
    std::optional<QString> PelAuditHistoryID;
    std::optional<QString> AuditDate;
    std::optional<QString> UserID;
    qint64 TransmitterID = 0;
    qint64 QuizID = 0;
    std::optional<QString> FirmwareID;
    qint64 PelStateID = 0;
    qint64 ErrorCode = 0;
    std::optional<QString> FailureDescription;
    std::optional<QString> IncorrectChoiceSelectionJSON;
    qint64 UpgradeStatus = 0;
    qint64 OS = 0;
    std::optional<QString> OSDesc;
    std::optional<QString> OSVersion;
    std::optional<QString> AppVersion;
    qint64 QuizStatus = 0;
    std::optional<QString> CreatedDate;
    std::optional<QString> UpdatedDate;

    bool operator==(const StructQuizFailAttempts&) const = default;
};

// Only the two audit row types instantiate this. Any other Row is dropped from overload resolution
// rather than failing inside the body.
template <class Row>
    requires std::is_same_v<Row, StructAuditHistory> || std::is_same_v<Row, StructQuizFailAttempts>
auto jsonFields(JsonCoding::Of<Row>)
{
    using JsonCoding::Field;
    // Keys shared by both rows that come before the firmware-number columns. They are spelled
    // exactly as in the reply, since keys are compared byte for byte.
    const auto head = std::tuple{Field{"PelAuditHistoryID", &Row::PelAuditHistoryID},
                                 Field{"AuditDate", &Row::AuditDate},
                                 Field{"UserID", &Row::UserID},
                                 Field{"TransmitterID", &Row::TransmitterID},
                                 Field{"QuizID", &Row::QuizID},
                                 Field{"FirmwareID", &Row::FirmwareID}};
    const auto tail = std::tuple{Field{"PelStateID", &Row::PelStateID},
                                 Field{"ErrorCode", &Row::ErrorCode},
                                 Field{"FailureDescription", &Row::FailureDescription},
                                 Field{"IncorrectChoiceSelectionJSON", &Row::IncorrectChoiceSelectionJSON},
                                 Field{"UpgradeStatus", &Row::UpgradeStatus},
                                 Field{"OS", &Row::OS},
                                 Field{"OSDesc", &Row::OSDesc},
                                 Field{"OSVersion", &Row::OSVersion},
                                 Field{"AppVersion", &Row::AppVersion},
                                 Field{"QuizStatus", &Row::QuizStatus},
                                 Field{"CreatedDate", &Row::CreatedDate},
                                 Field{"UpdatedDate", &Row::UpdatedDate}};
    // Needed because StructQuizFailAttempts has no FirmwareNO member. The discarded branch is
    // never instantiated for it, and each branch's return deduces its own tuple type.
    if constexpr (std::is_same_v<Row, StructAuditHistory>) {
        const auto firmwareNumbers = std::tuple{Field{"FirmwareNO", &Row::FirmwareNO},
                                                Field{"PreviousFirmwareID", &Row::PreviousFirmwareID},
                                                Field{"PreviousFirmwareNO", &Row::PreviousFirmwareNO}};
        // Places the three columns between FirmwareID and PelStateID, as in the struct. This gives
        // 21 fields, against the 18 of the quiz-fail row.
        return std::tuple_cat(head, firmwareNumbers, tail);
    } else {
        return std::tuple_cat(head, tail);
    }
}

// The signed-in user's audit rows of the latest reply, in reply order.
extern QList<StructAuditHistory> AuditHistory;
// The failed quiz attempts of the latest reply; only their number is used.
extern QList<StructQuizFailAttempts> QuizFailAttempts;

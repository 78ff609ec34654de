#pragma once

#include <QDateTime>
#include <QString>

// The values of one audit record, as they go into its text.
struct AuditRecordValues
{
    QDateTime time;             // when the event happened
    QString userId;             // the cloud's id of the user's firmware record
    QString transmitterId;      // the transmitter's serial
    qint64 quizId = -1;         // -1 when no quiz is loaded
    QString firmwareId;         // the transmitter's firmware version as last read
    QString firmwareNo;         // the cloud's firmware id for the user
    qint64 pelStateId = 1;
    QString errorCode;          // without "J"
    QString failureDescription;
    QString incorrectChoiceSelectionJson;
    QString appVersion;
    qint64 previousFirmwareNo = 0;
};

// The audit record is a hand-laid text, not encoder output: the cloud reads it by its exact
// layout (line breaks, indentation, key order, the apostrophes around the choice JSON, the
// fixed "OS" values). Values are JSON-escaped inside their quotes, so a catalogue text with a
// double quote cannot break the record; ordinary values come out byte for byte as before.
namespace AuditRecord {

// US Eastern wall-clock time written like UTC ("2024-02-11T16:32:05Z"): the cloud's
// reports expect this form, the "Z" included.
QString auditDate(const QDateTime& time);

QString text(const AuditRecordValues& values);

// Whether the record text (as text() makes it) carries `userId` as its "UserID".
bool carriesUserId(const QString& record, const QString& userId);

} // namespace AuditRecord

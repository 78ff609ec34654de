/*
 * Builds the text of one audit record line by line in the layout the cloud parses, writes its date
 * as Eastern wall-clock time with a trailing "Z", and recognises a record's user by comparing one
 * whole line. text() and carriesUserId() both build their lines with pair() and quoted(), so the
 * "UserID" line that carriesUserId() rebuilds is the one text() wrote; a change to that line's
 * indent, key or position in text() must be made in carriesUserId() as well.
 */
#include "TUHelpers/AuditRecord.h"

#include "platform/HttpEncoding.h"

#include <QLocale>
#include <QStringList>
#include <QTimeZone>

namespace AuditRecord {

namespace {

QString quoted(const QString& value)
{
    // Every string value goes through here, so a double quote or backslash in it becomes a JSON
    // escape; numbers and null are passed to pair() bare.
    return QLatin1Char('"') + HttpEncoding::jsonEscaped(value) + QLatin1Char('"');
}

QString pair(const char* key, const QString& value)
{
    // The key is written unescaped, so only literal keys that need no escaping are passed in.
    return QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":") + value;
}

} // namespace

QString auditDate(const QDateTime& time)
{
    QTimeZone eastern("America/New_York");
    // Without the zone data for US Eastern the machine's own zone is used, so the written time is
    // then local time.
    if (!eastern.isValid())
        eastern = QTimeZone::systemTimeZone();
    // The C locale keeps the digits ASCII whatever the user's locale is.
    return QLocale::c().toString(time.toTimeZone(eastern), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char('Z');
}

QString text(const AuditRecordValues& v)
{
    // Most lines take four blanks; the "FirmwareNO" line takes two and the last line one, as the
    // layout requires.
    const QString four(4, QLatin1Char(' '));
    // An apostrophe would end the apostrophe-quoted value early; JSON knows it as \u0027.
    QString choices = HttpEncoding::jsonEscaped(v.incorrectChoiceSelectionJson);
    choices.replace(QLatin1Char('\''), QLatin1String("\\u0027"));

    // "UserID" must stay the fourth line (index 3, after "{", "PelAuditHistoryID" and
    // "AuditDate"): carriesUserId() looks only there.
    const QStringList lines{
        QStringLiteral("{"),
        four + pair("PelAuditHistoryID", QStringLiteral("null")) + QLatin1Char(','),
        four + pair("AuditDate", quoted(auditDate(v.time))) + QLatin1Char(','),
        four + pair("UserID", quoted(v.userId)) + QLatin1Char(','),
        four + pair("TransmitterID", quoted(v.transmitterId)) + QLatin1Char(','),
        four + pair("QuizID", QString::number(v.quizId)) + QLatin1Char(','),
        four + pair("FirmwareID", quoted(v.firmwareId)) + QLatin1Char(','),
        QStringLiteral("  ") + pair("FirmwareNO", quoted(v.firmwareNo)) + QLatin1Char(','),
        four + pair("PelStateID", quoted(QString::number(v.pelStateId))) + QLatin1Char(','),
        four + pair("ErrorCode", quoted(v.errorCode)) + QLatin1Char(','),
        four + pair("FailureDescription", quoted(v.failureDescription)) + QLatin1Char(','),
        four + pair("IncorrectChoiceSelectionJSON", QLatin1Char('\'') + choices + QLatin1Char('\'')) + QLatin1Char(','),
        four + pair("UpgradeStatus", quoted(QStringLiteral("1"))) + QLatin1Char(','),
        QStringLiteral(" ")
            + QStringList{pair("QuizStatus", quoted(QStringLiteral("1"))), pair("OS", quoted(QStringLiteral("2"))),
                          pair("OSVersion", quoted(QStringLiteral("Mac 14"))), pair("AppVersion", quoted(v.appVersion)),
                          pair("PreviousFirmwareID", quoted(QString())),
                          pair("PreviousFirmwareNO", QString::number(v.previousFirmwareNo))}
                  .join(QLatin1Char(','))
            + QStringLiteral(" }"),
    };
    // The lines are joined with CR LF and nothing follows the closing " }".
    return lines.join(QStringLiteral("\r\n"));
}

bool carriesUserId(const QString& record, const QString& userId)
{
    // An empty id matches no record, so a record whose "UserID" is empty is never claimed.
    if (userId.isEmpty())
        return false;
    // Its own line, whole: a longer id that begins with this one is another user's.
    return record.split(QStringLiteral("\r\n")).value(3) == QStringLiteral("    ") + pair("UserID", quoted(userId)) + u',';
}

} // namespace AuditRecord

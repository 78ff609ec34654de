/*
 * Builds the texts of the support e-mails: the system-information block, the local date with its
 * GMT offset and the CSV lines of the activity history, plus a trim of firmware names. The
 * templates in Helper.h feed systemInfoBlock and auditLogLine, and auditLogLine passes each text
 * field through csvField. The block reads process-wide state, including the programmer version
 * that getStmCubeVersion stores.
 */
#include "TUHelpers/Helper.h"

#include "TUAppdelegate/Globals.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"

QString Helper::systemInfoBlock(const QString& firmwareVersion, const QString& sensorSerialNumber,
                                const QString& insertionDate, const QString& mmaVersion)
{
    const QString appVersion = Bundle::main().object(QStringLiteral("CFBundleShortVersionString")).toString();
    // g_deviceIDFromTx only gets an empty text here when it holds none. The block prints
    // g_deviceIDFromCloud, which shows as empty when it holds none.
    if (!g_deviceIDFromTx)
        g_deviceIDFromTx = QString();
    return QStringLiteral("\n\nSystem Information:\n==============\nTransmitter Serial Number : ")
        + g_deviceIDFromCloud.value_or(QString()) + QStringLiteral(" \n Firmware Version: ") + firmwareVersion
        + QStringLiteral(" \n Sensor Serial Number: ") + sensorSerialNumber
        + QStringLiteral(" \n Insertion Date: ") + insertionDate + QStringLiteral(" \n MMA Version: ") + mmaVersion
        + QStringLiteral(" \n Tessaline upgrade app Version: ") + appVersion + QStringLiteral(" \n Computer Type: ")
        + ProcessInfo::operatingSystemName() + QStringLiteral(" \n STM Driver Version: ")
        + g_currentlyInstalledStmCubeVersion;
}

QString Helper::getGmtDateTimeString()
{
    return gmtDateTimeString(Clock::now(), QTimeZone::systemTimeZone(), QLocale());
}

QString Helper::gmtDateTimeString(const QDateTime& now, const QTimeZone& zone, const QLocale& locale)
{
    // The offset is in seconds for the instant `now`, so daylight saving counts. For -12600:
    // magnitude 12600, hours 12600/3600 = 3, minutes (12600 % 3600)/60 = 30. A positive or zero
    // offset gets no sign, as in "GMT 5:30" or "GMT 0:00".
    const int offset = zone.offsetFromUtc(now);
    // Sign and minutes both kept: St. John's is "-3:30", not "-3:00".
    const int magnitude = std::abs(offset);
    const QString sign = offset < 0 ? QStringLiteral("-") : QString();
    // The hour is not padded and the minutes are padded to two digits with '0'.
    return locale.toString(now.toTimeZone(zone), QStringLiteral("MMMM d yyyy 'at' h:mm AP"))
        + QStringLiteral("(GMT %1%2:%3)").arg(sign).arg(magnitude / 3600).arg((magnitude % 3600) / 60, 2, 10,
                                                                               QLatin1Char('0'));
}

QString Helper::csvField(const QString& value)
{
    // Only a comma, a double quote, CR or LF cause quoting. The text a"b becomes "a""b", and an
    // empty text stays empty and unquoted.
    static const QString special = QStringLiteral(",\"\r\n");
    const bool needsQuotes = std::any_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); });
    if (!needsQuotes)
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Helper::auditLogLine(const std::optional<QString>& auditDate, qint64 transmitterID,
                             const std::optional<QString>& firmwareID, qint64 errorCode,
                             const std::optional<QString>& failureDescription)
{
    // The two numbers are written bare. A missing optional field becomes an empty field, and every
    // line ends with its own "\n".
    return csvField(auditDate.value_or(QString())) + QLatin1Char(',') + QString::number(transmitterID)
        + QLatin1Char(',') + csvField(firmwareID.value_or(QString())) + QLatin1Char(',') + QString::number(errorCode)
        + QLatin1Char(',') + csvField(failureDescription.value_or(QString())) + QLatin1Char('\n');
}

QString Helper::modifyFirmwareVersionName(const QString& firmware)
{
    // For "601.B2" the lower text is "601.b2" and its first letter is at index 4, so "601." is
    // returned. Only ASCII a to z count as letters. A name with none comes back whole in lower
    // case, and one that starts with a letter gives the empty text.
    const QString lower = firmware.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower.at(i) >= QLatin1Char('a') && lower.at(i) <= QLatin1Char('z'))
            return lower.left(i);
    }
    return lower;
}

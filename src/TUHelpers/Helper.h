#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include "TUHelpers/ProgrammerTool.h"

#include <chrono>
#include <functional>
#include <optional>

// Static helpers that several screens share: the programmer tool's version and DFU
// probe, the battery gate, and the contents of the support e-mails.
class Helper
{
public:
    static constexpr int kMinimumBatteryPercent = 20;

    // Runs "<programmer> -version", standard output and error together, and cuts the
    // version out of its answer (stmCubeVersionInOutput). A version found is stored in
    // g_currentlyInstalledStmCubeVersion; the completion gets it, or the empty text. Waits
    // its turn behind any programmer run.
    static void getStmCubeVersion(QObject* context, std::function<void(const QString&)> completion);

    // The version in a "-version" answer: parseStmCubeVersion on the tool's version line
    // (the last line that holds "stm32cubeprogrammer version" in any case) with its line
    // break, so that whatever else the tool printed, on either channel, does not move it;
    // on the whole output when no line names it.
    static std::optional<QString> stmCubeVersionInOutput(const QString& output);

    // The word that ends just before the last blank of the output, its final character
    // (normally the line break) left aside; only the blank delimits words. None when the
    // output has no such blank; a word that reaches the start of the output counts whole.
    static std::optional<QString> parseStmCubeVersion(const QString& output);

    // The runner both programmer operations go through: logs its trace line, then runs the
    // programmer tool with the arguments as a list (its turn behind any other programmer
    // run, ended at `timeout`); the completion gets standard output and error together.
    static void shell(const QStringList& arguments, std::chrono::milliseconds timeout, QObject* context,
                      ProgrammerTool::Completion completion);

    // Runs "<programmer> -c port=USB1", logs its output and answers true whatever it
    // says. While another programmer run is going (a firmware write) the probe is not
    // run at all: the skip is logged and the answer is true, as it would have been.
    static void isDeviceInDfuModeAndConnected(QObject* context, std::function<void(bool)> completion);

    // True when the machine has no battery, or when its first battery holds at least 20
    // percent. A battery whose charge the kernel does not report passes, with a log line.
    static bool isBatteryOk();

    // The system-information block of the support e-mails, from the user's firmware
    // information (callers pass UserFirmwareInfo; without one its four lines stay empty),
    // the process-wide state and the bundle. Stores the empty text in g_deviceIDFromTx
    // when it is none.
    template <typename FirmwareInfo>
    static QString getSystemInfo(const std::optional<FirmwareInfo>& info)
    {
        if (!info)
            return systemInfoBlock({}, {}, {}, {});
        return systemInfoBlock(info->transmitterVersionNo, QString::number(info->sensorID), info->insertionDateTime,
                               info->appVersion);
    }
    static QString systemInfoBlock(const QString& firmwareVersion, const QString& sensorSerialNumber,
                                   const QString& insertionDate, const QString& mmaVersion);

    // "March 4 2024 at 9:05 AM(GMT -5:00)": now, in the system's time zone and locale.
    static QString getGmtDateTimeString();
    static QString gmtDateTimeString(const QDateTime& now, const QTimeZone& zone, const QLocale& locale);

    // The activity history as CSV ("Date, TransmitterID, FirmwareID, Code, Description"
    // and one line per row), in Base64 for the "ActivityHistoryLog.csv" attachment. A
    // field holding a comma, a quote or a line break is quoted (RFC 4180); every other
    // line is written as it is. Callers pass AuditHistory (any rows with the fields
    // AuditDate, TransmitterID, FirmwareID, ErrorCode and FailureDescription will do).
    template <typename Row>
    static QString getBase64AuditLog(const QList<Row>& rows)
    {
        QString csv = QStringLiteral("Date, TransmitterID, FirmwareID, Code, Description\n");
        for (const Row& row : rows)
            csv += auditLogLine(row.AuditDate, row.TransmitterID, row.FirmwareID, row.ErrorCode,
                                row.FailureDescription);
        return QString::fromLatin1(csv.toUtf8().toBase64());
    }
    static QString auditLogLine(const std::optional<QString>& auditDate, qint64 transmitterID,
                                const std::optional<QString>& firmwareID, qint64 errorCode,
                                const std::optional<QString>& failureDescription);
    static QString csvField(const QString& value);

    // Deletes the file of the application folder that has the last path component of `url`
    // as its name, when there is one ("File already exists [<path>]" on the console first;
    // "file remove error" when it cannot be deleted). Nothing outside the folder is touched.
    static void removeFileIfExists(const QUrl& url);
    // Now in GMT, "yyyy-MM-dd HH:mm:ss".
    static QString getGmtDateTimeString_Old();
    static QString gmtDateTimeString_Old(const QDateTime& now);
    // Prints "hey" on the console.
    static void hey();

    // The firmware name in lower case up to its first letter: "601.B2" gives "601.".
    static QString modifyFirmwareVersionName(const QString& firmware);

    Helper() = delete;
};

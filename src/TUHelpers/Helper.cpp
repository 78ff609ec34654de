/*
 * Runs the programmer tool for its version and for a DFU probe, checks the battery, deletes one
 * file of the application folder and formats an old-style GMT time. Both programmer operations log
 * their command line and go through Helper::shell into ProgrammerTool::run with standard output
 * and error merged. They then log the output in their completion with logOutput. The version probe
 * writes g_currentlyInstalledStmCubeVersion, which the e-mail block reads.
 */
#include "TUHelpers/Helper.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/Battery.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Each programmer probe is ended after 30 seconds.
constexpr std::chrono::milliseconds kProbeTimeout{30'000};

// Only for the log line: the arguments are joined with blanks and none is quoted.
QString commandLine(const QStringList& arguments)
{
    return ProgrammerTool::path() + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

// A second line is logged only when the run did not exit on its own, with describe() saying how it
// ended.
void logOutput(const ProgrammerRun& result)
{
    Logger::log(QStringLiteral("TX_LOG_OUTPUT: ") + result.excerpt.text());
    if (!result.exited())
        Logger::log(QStringLiteral("TX_LOG_OUTPUT: the programmer ") + result.describe());
}

} // namespace

void Helper::shell(const QStringList& arguments, std::chrono::milliseconds timeout, QObject* context,
                   ProgrammerTool::Completion completion)
{
    TU_TRACE("shell(_:)");
    // Both channels: a tool may give its answer on standard error.
    ProgrammerTool::run(arguments, timeout, ProcessRequest::Channels::Merged, context, std::move(completion));
}

void Helper::getStmCubeVersion(QObject* context, std::function<void(const QString&)> completion)
{
    const QStringList arguments{QStringLiteral("-version")};
    Logger::log(QStringLiteral("TX_LOG_COMMAND: ") + commandLine(arguments));
    shell(arguments, kProbeTimeout, context, [completion = std::move(completion)](const ProgrammerRun& result) {
        logOutput(result);
        // When no version is found, g_currentlyInstalledStmCubeVersion keeps its previous value.
        const std::optional<QString> version = stmCubeVersionInOutput(result.outputText());
        if (version)
            g_currentlyInstalledStmCubeVersion = *version;
        if (completion)
            completion(version.value_or(QString()));
    });
}

std::optional<QString> Helper::parseStmCubeVersion(const QString& output)
{
    if (output.isEmpty())
        return std::nullopt;
    // Trace for "a 2.14.0 \n": rest is "a 2.14.0 ", the last blank is at 8 and the blank before it
    // is at 1, so mid(2, 6) gives "2.14.0". Two blanks in a row at the end, or a blank at index 0,
    // give the empty word rather than none.
    const QString rest = output.left(output.size() - 1);
    const qsizetype blank = rest.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return std::nullopt;
    const qsizetype before = blank > 0 ? rest.lastIndexOf(QLatin1Char(' '), blank - 1) : -1;
    return rest.mid(before + 1, blank - before - 1);
}

std::optional<QString> Helper::stmCubeVersionInOutput(const QString& output)
{
    const QString marker = QString::fromLatin1(ProgrammerTool::kVersionMarker);
    // The search runs from the end in any case, so the last mention of kVersionMarker wins.
    const qsizetype at = output.lastIndexOf(marker, -1, Qt::CaseInsensitive);
    if (at < 0)
        return parseStmCubeVersion(output);
    static const QRegularExpression kLineEnd(QStringLiteral("[\r\n]"));
    // lastIndexOf returns -1 when no break precedes the marker, so begin is 0. With "\r\n" the
    // search stops at '\r', so neither character enters the line. The '\n' appended below is what
    // parseStmCubeVersion drops as the final character.
    const qsizetype begin = output.lastIndexOf(kLineEnd, at) + 1;
    qsizetype end = output.indexOf(kLineEnd, at);
    if (end < 0)
        end = output.size();
    return parseStmCubeVersion(output.mid(begin, end - begin) + QLatin1Char('\n'));
}

void Helper::isDeviceInDfuModeAndConnected(QObject* context, std::function<void(bool)> completion)
{
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("port=USB1")};
    // The answer is posted through MainQueue so that the completion never runs before this call
    // returns. The application object stands in when `context` is null.
    if (ProgrammerTool::isBusy()) {
        Logger::log(QStringLiteral("TX_LOG_COMMAND skipped while another programmer run is in progress: ")
                    + commandLine(arguments));
        MainQueue::async(context ? context : QCoreApplication::instance(), [completion = std::move(completion)] {
            if (completion)
                completion(true);
        });
        return;
    }
    Logger::log(QStringLiteral("TX_LOG_COMMAND: ") + commandLine(arguments));
    shell(arguments, kProbeTimeout, context, [completion = std::move(completion)](const ProgrammerRun& result) {
        logOutput(result);
        // Flushing makes the output appear at once even when stdout is a buffered pipe.
        std::fputs(result.outputText().toUtf8().constData(), stdout);
        std::fflush(stdout);
        if (completion)
            completion(true);
    });
}

bool Helper::isBatteryOk()
{
    TU_TRACE("isBatteryOk()");
    // Only the first power source is looked at. The threshold is inclusive: 20 percent passes and
    // 19 fails.
    const QList<Battery::PowerSource> batteries = Battery::systemBatteries();
    if (batteries.isEmpty())
        return true;
    const Battery::PowerSource& first = batteries.first();
    if (!first.capacity) {
        Logger::log(QStringLiteral("Battery ") + first.name + QStringLiteral(" reports no charge; the check passes"));
        return true;
    }
    return *first.capacity >= kMinimumBatteryPercent;
}

void Helper::removeFileIfExists(const QUrl& url)
{
    TU_TRACE("removeFileIfExists(url:)");
    // Only the name is taken from `url`, so the file is always one of the application folder.
    const QString name = QFileInfo(url.path()).fileName();
    // Nothing is done without an application folder, or when `url` has no usable file name. For
    // ".../a/b.log" the name is "b.log".
    if (!g_directoryURL || name.isEmpty() || name == u"." || name == u"..")
        return;
    const QString path = QDir(g_directoryURL->toLocalFile()).filePath(name);
    const QFileInfo file(path);
    // exists() follows links, so a dangling symlink reads as missing. The isSymLink test keeps
    // such a link so that it is removed too.
    if (!file.exists() && !file.isSymLink())
        return;
    StandardOutput::printLine(QStringLiteral("File already exists [") + path + QLatin1Char(']'));
    // A directory is removed only when empty (rmdir). A symlink, even one to a directory, goes
    // through QFile::remove, which removes the link and not its target.
    if (file.isDir() && !file.isSymLink() ? !QDir().rmdir(path) : !QFile::remove(path))
        StandardOutput::printLine(QStringLiteral("file remove error"));
}

QString Helper::getGmtDateTimeString_Old()
{
    return gmtDateTimeString_Old(Clock::now());
}

QString Helper::gmtDateTimeString_Old(const QDateTime& now)
{
    // The C locale keeps digits and month form independent of the user's settings. The hour runs
    // from 00 to 23.
    return QLocale::c().toString(now.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void Helper::hey()
{
    StandardOutput::printLine(QStringLiteral("hey"));
}

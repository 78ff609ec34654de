#include "TUHelpers/Logger/TessalineLogger.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/LineExcerpt.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/MainQueue.h"
#include "platform/ProcessInfo.h"
#include "platform/WholeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>

namespace {

// One guard around the whole of a line's write (existence test, header, append), so two
// lines never interleave and a file never gets two headers.
QMutex g_logMutex;

// The folder and serial as last seen on the GUI thread. Lines from other threads use
// these copies instead of reading the globals, which belong to the GUI thread.
std::optional<QUrl> g_lastFolder;
QString g_lastSerial;

struct Target
{
    std::optional<QUrl> folder;
    QString serial;
};

Target currentTarget()
{
    if (MainQueue::isMainThread()) {
        if (!g_deviceIDFromTx)
            g_deviceIDFromTx = QString();
        g_lastFolder = g_directoryURL;
        g_lastSerial = *g_deviceIDFromTx;
    }
    return {g_lastFolder, g_lastSerial};
}

QString fileNameFor(const QString& serial, const QDateTime& when)
{
    return QStringLiteral("Pel_DebugLog_") + Logger::fileNameSafeSerial(serial) + QLatin1Char('_')
        + when.toString(QStringLiteral("MMddyyyy")) + QStringLiteral(".txt");
}

// True only when the whole line reached the file. Unbuffered, so the count is the kernel's;
// a line the disk took only part of is cut off again, so the next line starts on its own.
bool appendTo(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const qint64 before = file.size();
    if (file.write(bytes) == bytes.size())
        return true;
    file.resize(before);
    return false;
}

} // namespace

QString Logger::fileNameSafeSerial(const QString& serial)
{
    QString safe;
    for (QChar c : serial) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
            safe.append(c);
    }
    return safe;
}

std::optional<QUrl> Logger::logFile()
{
    QMutexLocker lock(&g_logMutex);
    const Target target = currentTarget();
    if (!target.folder)
        return std::nullopt;
    return QUrl::fromLocalFile(target.folder->toLocalFile() + QLatin1Char('/') + fileNameFor(target.serial, Clock::now()));
}

QUrl Logger::eulaAccepted()
{
    const QString folder = g_directoryURL ? g_directoryURL->toLocalFile() : QString();
    return QUrl::fromLocalFile(folder + QStringLiteral("/eulaAccepted.log"));
}

QString Logger::headerBlock()
{
    const QString rule(70, QLatin1Char('='));
    const Bundle& bundle = Bundle::main();
    QString header;
    header += QStringLiteral("Debug Log for Tessaline Upgrade App\n");
    header += rule + QLatin1Char('\n');
    header += QStringLiteral("OS Name: ") + ProcessInfo::operatingSystemName() + QLatin1Char('\n');
    header += QStringLiteral("OS Architecture: 64-bit\n");
    header += QStringLiteral("Version: ") + ProcessInfo::operatingSystemVersionString() + QLatin1Char('\n');
    header += QStringLiteral("System Name: ") + ProcessInfo::hostName() + QLatin1Char('\n');
    header += QStringLiteral("Processor Name: ") + ProcessInfo::processor() + QLatin1Char('\n');
    header += QStringLiteral("Processor Description: ") + ProcessInfo::cores() + QStringLiteral(" Cores, ")
        + ProcessInfo::threads() + QStringLiteral(" Threads\n");
    header += QStringLiteral("TUA: Version ") + bundle.object(QStringLiteral("CFBundleShortVersionString")).toString()
        + QStringLiteral(" Build ") + bundle.object(QStringLiteral("CFBundleVersion")).toString() + QLatin1Char('\n');
    header += rule + QLatin1Char('\n');
    header += QLatin1Char('\n');
    return header;
}

void Logger::log(const QString& message)
{
    // One clock reading serves the file name, the date and the time, so a line written
    // at midnight is stamped with the day of the file it lands in.
    const QDateTime now = Clock::now();
    const QByteArray line = (now.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) + QStringLiteral(": ") + message
                             + QLatin1Char('\n')).toUtf8();

    QMutexLocker lock(&g_logMutex);
    const Target target = currentTarget();
    if (!target.folder)
        return;
    const QString path = target.folder->toLocalFile() + QLatin1Char('/') + fileNameFor(target.serial, now);
    if (!QFileInfo::exists(path)) {
        // The first lines of a first start come before the start-up creates the folder.
        QDir().mkpath(target.folder->toLocalFile());
        // A file without its header would never get one: no header, no line.
        if (!WholeFileWrite::writeFile(path, headerBlock().toUtf8()))
            return;
    }
    appendTo(path, line);
}

void Logger::log_eula_accepted(const QString& message)
{
    TU_TRACE("log_eula_accepted(_:)");
    const QDateTime now = Clock::now();
    const QByteArray line = (now.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) + QStringLiteral(": ") + message
                             + QLatin1Char('\n')).toUtf8();
    QMutexLocker lock(&g_logMutex);
    appendTo(eulaAccepted().toLocalFile(), line);
}

QString Logger::traceLine(const char* sourceFile, const QString& signature, int line)
{
    return QStringLiteral("file_name:TessalineUpgrade/") + QFileInfo(QString::fromUtf8(sourceFile)).fileName()
        + QStringLiteral(" | function: ") + signature + QStringLiteral(" | line: ") + QString::number(line);
}

QString Logger::takeFirstAndLastLines(const QString& text, qint64 count)
{
    // "\n", "\r\n" and a lone "\r" each end a line: a tool that redraws its progress in place
    // prints lines too. Empty pieces are not lines.
    LineExcerpt excerpt(count);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != QLatin1Char('\n') && text.at(i) != QLatin1Char('\r'))
            continue;
        excerpt.add(text.mid(start, i - start));
        if (i + 1 < text.size() && text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (2 * std::max<qint64>(count, 1) >= excerpt.lineCount())
        return text;
    return excerpt.text();
}

#include "TUHelpers/LogUpload.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/HttpEncoding.h"
#include "platform/ProcessRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

namespace {

QString lastLine(const QByteArray& output)
{
    const QString text = ProcessResult::decodeUtf8(output).trimmed();
    return text.section(QLatin1Char('\n'), -1).left(200);
}

} // namespace

LogUpload& LogUpload::shared()
{
    static LogUpload* instance = new LogUpload;
    return *instance;
}

LogUpload::LogUpload()
{
    if (auto* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

QString LogUpload::endpoint()
{
    QString base = Bundle::main().object(QLatin1String(kBaseAddressKey)).toString();
    base.replace(QStringLiteral("#()"), QStringLiteral("//"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base.isEmpty() ? QString() : base + QLatin1String(kPath);
}

QString LogUpload::curlProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("curl"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/curl") : found;
}

QStringList LogUpload::curlArguments(const QString& endpoint, const QString& filePath)
{
    // Inside the double quotes of a form value curl reads \" and \\ as escapes.
    QString quoted = filePath;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return {
        // Before anything else: no ~/.curlrc may add to or change this command.
        QStringLiteral("--disable"),
        QStringLiteral("--location"), endpoint,
        QStringLiteral("--form"), QStringLiteral("=@\"") + quoted + QLatin1Char('"'),
        // A redirect may not leave https, nor turn to another protocol.
        QStringLiteral("--proto-redir"), QStringLiteral("=https"),
        // An HTTP error is a failed upload, so the file is kept for the next pass.
        QStringLiteral("--fail"),
        QStringLiteral("--silent"), QStringLiteral("--show-error"),
        QStringLiteral("--connect-timeout"), QString::number(kConnectTimeoutSeconds),
        QStringLiteral("--max-time"), QString::number(kMaxTimeSeconds),
    };
}

void LogUpload::start(QObject* context, Completion completion)
{
    Waiter waiter{context != nullptr, context, std::move(completion)};
    if (m_running) {
        // The running pass may already have passed files written since; one more pass
        // answers this call.
        m_nextPass.append(std::move(waiter));
        return;
    }
    m_running = true;
    m_thisPass.append(std::move(waiter));
    beginPass();
}

void LogUpload::beginPass()
{
    // The folder is listed now, as it is named now; the uploads and deletions follow from
    // the event loop, so nothing is removed inside the caller's call.
    m_entries.clear();
    m_index = 0;
    m_endpoint = endpoint();
    if (!g_directoryURL || !g_directoryURL->isLocalFile()) {
        Logger::log(QStringLiteral("Log upload skipped: the application folder is not known"));
    } else {
        const QString folder = g_directoryURL->toLocalFile();
        const QFileInfo folderInfo(folder);
        if (folderInfo.isDir() && folderInfo.isReadable())
            m_entries = QDir(folder).entryInfoList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        else
            StandardOutput::printLine(QStringLiteral("Error while enumerating files ") + folder + QStringLiteral(": ")
                                      + (folderInfo.exists() ? QStringLiteral("not a readable folder")
                                                             : QStringLiteral("no such folder")));
    }
    if (m_endpoint.isEmpty() && !m_entries.isEmpty())
        Logger::log(QStringLiteral("Log upload: the bundle has no %1, log files stay")
                        .arg(QLatin1String(kBaseAddressKey)));
    QMetaObject::invokeMethod(this, &LogUpload::nextEntry, Qt::QueuedConnection);
}

void LogUpload::nextEntry()
{
    while (m_index < m_entries.size()) {
        const QFileInfo entry = m_entries.at(m_index++);
        const QString name = entry.fileName();
        // A link is never followed: its target may be any file of the user's.
        if (name.contains(QLatin1String("Pel_")) && entry.isFile() && !entry.isSymLink()) {
            if (m_endpoint.isEmpty()) {
                afterUpload(entry, false, QStringLiteral("no error-log address"));
                continue;
            }
            ProcessRequest request;
            request.program = curlProgram();
            request.arguments = curlArguments(m_endpoint, entry.absoluteFilePath());
            request.channels = ProcessRequest::Channels::Merged;
            request.timeout = std::chrono::seconds(kMaxTimeSeconds + 30);
            GlobalManager::shared().shell(std::move(request), this, [this, entry](const ProcessResult& result) {
                QString outcome = result.describe();
                const QString complaint = lastLine(result.standardOutput);
                if (!result.succeeded() && !complaint.isEmpty())
                    outcome += QStringLiteral(" (") + complaint + QLatin1Char(')');
                afterUpload(entry, result.succeeded(), outcome);
                nextEntry();
            });
            return;
        }
        if (!name.contains(QLatin1String("AppUserDefault")))
            remove(entry);
    }
    finishPass();
}

void LogUpload::afterUpload(const QFileInfo& entry, bool uploaded, const QString& outcome)
{
    const QDateTime now = Clock::now();
    const bool todays = entry.fileName().contains(QLocale::c().toString(now.date(), QStringLiteral("MMddyyyy")));
    const bool stale = entry.lastModified() < now.addDays(-kKeepDays);
    const bool goes = (uploaded && !todays) || stale;
    // A successful upload leaves only the runner's trace line; a failed one says why.
    if (!uploaded)
        Logger::log(QStringLiteral("Log upload of %1 to %2 failed: %3, %4")
                        .arg(entry.fileName(), HttpEncoding::loggableUrl(QUrl(m_endpoint)), outcome,
                             goes ? QStringLiteral("deleted") : QStringLiteral("kept")));
    if (goes)
        remove(entry);
}

void LogUpload::remove(const QFileInfo& entry)
{
    const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                             : QFile::remove(entry.absoluteFilePath());
    if (!removed)
        Logger::log(QStringLiteral("Could not delete %1 from the application folder").arg(entry.fileName()));
}

void LogUpload::finishPass()
{
    const QList<Waiter> done = std::exchange(m_thisPass, {});
    m_entries.clear();
    if (m_nextPass.isEmpty()) {
        m_running = false;
    } else {
        m_thisPass = std::exchange(m_nextPass, {});
        beginPass();
    }
    for (const Waiter& waiter : done)
        if (waiter.completion && (!waiter.hasContext || waiter.context))
            waiter.completion();
}

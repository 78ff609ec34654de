#include "TUHelpers/LogUpload.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/FileInUse.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/AppTimer.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/HttpEncoding.h"
#include "platform/ProcessRunner.h"
#include "platform/WholeFileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <sys/stat.h>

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
        // As every request of the app: curl would take HTTP/2 from a server that offers it.
        QStringLiteral("--http1.1"),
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
    Waiter waiter{++m_lastWaiterId, context != nullptr, context, std::move(completion)};
    if (waiter.completion)
        AppTimer::singleShot(kLongestWait, this, [this, id = waiter.id] { stopWaiting(id); });
    if (m_running) {
        // The running pass may already have passed files written since; one more pass
        // answers this call.
        m_passAgain = true;
        m_nextPass.append(std::move(waiter));
        return;
    }
    m_running = true;
    m_thisPass.append(std::move(waiter));
    beginPass();
}

void LogUpload::Waiter::complete() const
{
    if (completion && (!hasContext || context))
        completion();
}

void LogUpload::stopWaiting(quint64 id)
{
    for (QList<Waiter>* waiters : {&m_thisPass, &m_nextPass}) {
        for (qsizetype i = 0; i < waiters->size(); ++i) {
            if (waiters->at(i).id != id)
                continue;
            const Waiter waiter = waiters->takeAt(i);
            Logger::log(QStringLiteral("Log upload goes on in the background"));
            waiter.complete();
            return;
        }
    }
}

void LogUpload::beginPass()
{
    // The folder is listed now, as it is named now; the uploads and deletions follow from
    // the event loop, so nothing is removed inside the caller's call.
    m_entries.clear();
    m_index = 0;
    m_endpoint = endpoint();
    QFileInfoList listed;
    if (!g_directoryURL || !g_directoryURL->isLocalFile()) {
        Logger::log(QStringLiteral("Log upload skipped: the application folder is not known"));
    } else {
        const QString folder = g_directoryURL->toLocalFile();
        const QFileInfo folderInfo(folder);
        if (folderInfo.isDir() && folderInfo.isReadable())
            listed = QDir(folder).entryInfoList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        else
            StandardOutput::printLine(QStringLiteral("Error while enumerating files ") + folder + QStringLiteral(": ")
                                      + (folderInfo.exists() ? QStringLiteral("not a readable folder")
                                                             : QStringLiteral("no such folder")));
    }
    for (const QFileInfo& info : listed)
        m_entries.append({info, stateOf(info.absoluteFilePath())});
    if (m_endpoint.isEmpty() && !m_entries.isEmpty())
        Logger::log(QStringLiteral("Log upload: the bundle has no %1, log files stay")
                        .arg(QLatin1String(kBaseAddressKey)));
    QMetaObject::invokeMethod(this, &LogUpload::nextEntry, Qt::QueuedConnection);
}

void LogUpload::nextEntry()
{
    while (m_index < m_entries.size()) {
        const Entry entry = m_entries.at(m_index++);
        const QString name = entry.info.fileName();
        // A link is never followed: its target may be any file of the user's.
        const bool plainFile = entry.info.isFile() && !entry.info.isSymLink();
        // The copy a save writes beside its file is never a log nor the settings, whatever its
        // name holds: one a killed save left goes, one of a save on its way stays.
        if (plainFile && WholeFileWrite::hasCopyName(entry.info.absoluteFilePath())) {
            if (WholeFileWrite::isLeftoverCopy(entry.info.absoluteFilePath()))
                remove(entry);
            continue;
        }
        if (name.contains(QLatin1String("Pel_")) && plainFile) {
            if (m_endpoint.isEmpty()) {
                afterUpload(entry, false, QStringLiteral("no error-log address"));
                continue;
            }
            ProcessRequest request;
            request.program = curlProgram();
            request.arguments = curlArguments(m_endpoint, entry.info.absoluteFilePath());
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

void LogUpload::afterUpload(const Entry& entry, bool uploaded, const QString& outcome)
{
    const QDateTime now = Clock::now();
    const QString name = entry.info.fileName();
    const bool todays = name.contains(QLocale::c().toString(now.date(), QStringLiteral("MMddyyyy")));
    const bool stale = entry.info.lastModified() < now.addDays(-kKeepDays);
    const bool goes = (uploaded && !todays) || stale;
    // A successful upload leaves only the runner's trace line; a failed one says why.
    if (!uploaded)
        Logger::log(QStringLiteral("Log upload of %1 to %2 failed: %3, %4")
                        .arg(name, HttpEncoding::loggableUrl(QUrl(m_endpoint)), outcome,
                             goes ? QStringLiteral("deleted") : QStringLiteral("kept")));
    if (goes)
        remove(entry);
}

QByteArray LogUpload::stateOf(const QString& path)
{
    // The entry itself, never a link's target. Which file it is (device and inode) and when
    // it last changed: a file written again or put in its place under the same name
    // differs in one of them.
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    QByteArray state;
    for (const qint64 field : {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_mode), qint64(info.st_size),
                               qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec),
                               qint64(info.st_ctim.tv_nsec)})
        state += QByteArray::number(field) + ' ';
    return state;
}

void LogUpload::remove(const Entry& entry)
{
    const QString path = entry.info.absoluteFilePath();
    // Asked now, not at the listing: a pass queued behind a slow one lists the folder while a
    // run may be on its way to using what it finds.
    if (FileInUse::isInUse(path)) {
        Logger::log(QStringLiteral("%1 is in use; the log upload leaves it").arg(entry.info.fileName()));
        return;
    }
    if (entry.state.isEmpty() || stateOf(path) != entry.state) {
        Logger::log(QStringLiteral("%1 changed in the application folder during the log upload; it stays")
                        .arg(entry.info.fileName()));
        return;
    }
    const bool removed = entry.info.isDir() && !entry.info.isSymLink() ? QDir(path).removeRecursively()
                                                                       : QFile::remove(path);
    if (!removed)
        Logger::log(QStringLiteral("Could not delete %1 from the application folder").arg(entry.info.fileName()));
}

void LogUpload::finishPass()
{
    const QList<Waiter> done = std::exchange(m_thisPass, {});
    m_entries.clear();
    if (std::exchange(m_passAgain, false)) {
        m_thisPass = std::exchange(m_nextPass, {});
        beginPass();
    } else {
        m_running = false;
    }
    for (const Waiter& waiter : done)
        waiter.complete();
}

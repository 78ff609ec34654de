#include "TUControllers/Prerequisites/FileTransfer.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/HttpEncoding.h"
#include "platform/HttpSession.h"
#include "platform/WholeFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

QString DownloadFailure::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Transport:
        return QStringLiteral("transport");
    case Kind::HttpStatus:
        return QStringLiteral("httpStatus");
    case Kind::CutShort:
        return QStringLiteral("cutShort");
    case Kind::Write:
        return QStringLiteral("write");
    }
    return {};
}

FileTransfer::FileTransfer(QUrl url, QString destinationPath, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_destinationPath(std::move(destinationPath))
{
}

namespace {

// A file's last steps wait for the disk, seconds on a slow one: the flush on its way (up to
// BackgroundFlush's piece) and, for a complete download, the last sync and the replacing.
// They run on a worker, never on the window's thread. The file and its flush go with them,
// so that what the worker touches is its own even if the transfer is gone first; the file
// is let go back on the window's thread, where it was made (an uncommitted one takes its
// copy beside the destination with it). `settled` gets the error, empty when none.
void settleOnWorker(std::shared_ptr<WholeFileWrite> file, std::shared_ptr<BackgroundFlush> flush, bool commit,
                    std::function<void(const QString& error)> settled)
{
    QThreadPool::globalInstance()->start(
        [file = std::move(file), flush = std::move(flush), commit, settled = std::move(settled)]() mutable {
            QString error;
            if (!flush->finish())  // before the descriptor closes
                error = flush->errorString();
            else if (commit && !file->commit())  // synced, then renamed
                error = file->errorString();
            QMetaObject::invokeMethod(
                qApp, [file = std::move(file), settled = std::move(settled), error] {
                    if (settled)
                        settled(error);
                },
                Qt::QueuedConnection);
        });
}

} // namespace

FileTransfer::~FileTransfer()
{
    if (m_file)
        settleOnWorker(std::move(m_file), m_flush, false, {});
}

QString FileTransfer::destinationInFolder(const QString& folder, const QUrl& url)
{
    const QString name = url.fileName();
    // Only the last component is taken, so no address can name a file outside the folder;
    // and the app's own files there (the settings file, the logs: all ".txt") and hidden
    // files are never a download's name, so no address can replace them.
    if (folder.isEmpty() || name.isEmpty() || name.startsWith(QLatin1Char('.'))
        || name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        return {};
    return QDir(folder).filePath(name);
}

QString FileTransfer::applicationFolder()
{
    return g_directoryURL ? g_directoryURL->toLocalFile() : QString();
}

void FileTransfer::start()
{
    Logger::log(QStringLiteral("download of ") + HttpEncoding::loggableUrl(m_url) + QStringLiteral(" started"));
    if (m_destinationPath.isEmpty()) {
        QMetaObject::invokeMethod(this, [this] {
            fail({DownloadFailure::Kind::Write, HttpErrorKind::None, 0, QStringLiteral("the address names no file a download may write")});
        }, Qt::QueuedConnection);
        return;
    }
    m_destinationInUse = FileInUse(m_destinationPath);
    HttpRequest request;
    request.url = m_url;
    HttpSession::shared().sendStreaming(
        request, this, [this](const QByteArray& piece, qint64 expected) { return write(piece, expected); },
        [this](const HttpReply& reply) { done(reply); });
}

bool FileTransfer::openFile()
{
    if (m_file)
        return true;
    m_file = std::make_unique<WholeFileWrite>(m_destinationPath);
    if (m_file->open())
        return true;
    m_writeError = m_file->errorString();
    return false;
}

bool FileTransfer::write(const QByteArray& piece, qint64 expected)
{
    if (!openFile())
        return false;
    if (!m_file->write(piece)) {
        m_writeError = m_file->errorString();
        return false;
    }
    m_written += piece.size();
    m_flush->written(m_file->handle(), m_written);
    emit pieceWritten(piece.size(), m_written, expected);
    return true;
}

void FileTransfer::done(const HttpReply& reply)
{
    if (!m_writeError.isEmpty()) {
        fail({DownloadFailure::Kind::Write, HttpErrorKind::None, 0, m_writeError});
        return;
    }
    if (!reply.arrived()) {
        // A 2xx answer whose body had begun to come and whose connection then ended (neither
        // gone quiet nor the network gone): the server cut its own answer short.
        const bool cutShort = m_written > 0 && reply.error == HttpErrorKind::Other;
        fail({cutShort ? DownloadFailure::Kind::CutShort : DownloadFailure::Kind::Transport, reply.error, 0,
              httpErrorKindName(reply.error) + QStringLiteral(": ") + reply.errorText});
        return;
    }
    if (m_requiredStatus ? reply.status != *m_requiredStatus : !reply.isSuccess()) {
        fail({DownloadFailure::Kind::HttpStatus, HttpErrorKind::None, reply.status,
              QStringLiteral("HTTP status %1").arg(reply.status)});
        return;
    }
    // An empty body still makes its (empty) file.
    if (!openFile()) {
        fail({DownloadFailure::Kind::Write, HttpErrorKind::None, 0, m_writeError});
        return;
    }
    settleOnWorker(std::move(m_file), m_flush, true, [self = QPointer<FileTransfer>(this)](const QString& error) {
        if (self)
            self->committed(error);
    });
}

void FileTransfer::committed(const QString& error)
{
    if (!error.isEmpty()) {
        fail({DownloadFailure::Kind::Write, HttpErrorKind::None, 0, error});
        return;
    }
    m_over = true;
    Logger::log(QStringLiteral("download of ") + HttpEncoding::loggableUrl(m_url) + QStringLiteral(" saved"));
    emit finished(m_destinationPath);
    deleteLater();
}

void FileTransfer::fail(DownloadFailure failure)
{
    if (m_over)
        return;
    m_over = true;
    Logger::log(QStringLiteral("download of ") + HttpEncoding::loggableUrl(m_url) + QStringLiteral(" failed (")
                + DownloadFailure::kindName(failure.kind) + QStringLiteral("): ") + failure.description);
    if (!m_file) {
        announceFailure(failure);
        return;
    }
    // The failure is told once the half-written copy beside the destination is gone, as
    // success is told once the file is in place.
    settleOnWorker(std::move(m_file), m_flush, false, [self = QPointer<FileTransfer>(this), failure](const QString&) {
        if (self)
            self->announceFailure(failure);
    });
}

void FileTransfer::announceFailure(const DownloadFailure& failure)
{
    emit failed(failure);
    deleteLater();
}

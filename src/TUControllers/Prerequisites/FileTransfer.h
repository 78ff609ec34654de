#pragma once

#include "TUHelpers/FileInUse.h"
#include "platform/BackgroundFlush.h"
#include "platform/HttpRequest.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class WholeFileWrite;

// Why a download did not produce its file.
struct DownloadFailure
{
    enum class Kind {
        Transport,   // no complete reply: offline, timed out, connection lost, redirect refused
        HttpStatus,  // the server answered with a status other than 2xx
        CutShort,    // its 2xx answer began, then the connection ended before the whole body
        Write,       // the file could not be written
    };
    Kind kind = Kind::Transport;
    HttpErrorKind transport = HttpErrorKind::None;  // for Transport
    int status = 0;                                 // for HttpStatus
    QString description;                            // names no query

    static QString kindName(Kind kind);  // "transport", "httpStatus", "cutShort", "write"
};

Q_DECLARE_METATYPE(DownloadFailure)

// The one download of the app: a GET streamed over the shared HttpSession (its redirect
// rules; no total deadline, it ends when the line stalls), the body written straight into a
// copy beside the destination (WholeFileWrite: every piece's write checked), never held whole
// in memory, and put on the disk piece by piece as it comes (BackgroundFlush). The destination
// is replaced only once the whole body has arrived with a 2xx status and been written and
// synced; anything else leaves it as it was. An error body is never saved.
//
// The outcome comes exactly once, later, on the GUI thread: `finished` with the saved path,
// or `failed` once no partial copy is left. `pieceWritten` comes for every piece on the way.
// The object deletes itself after its outcome. The window's thread never waits for the
// disk: what must wait for it runs on a worker, also when the object is deleted mid-way.
class FileTransfer : public QObject
{
    Q_OBJECT
public:
    FileTransfer(QUrl url, QString destinationPath, QObject* parent = nullptr);
    ~FileTransfer() override;

    void start();
    // Only a reply with this status saves the file; without it, any 2xx does.
    void setRequiredStatus(int status) { m_requiredStatus = status; }

    QUrl url() const { return m_url; }
    QString destinationPath() const { return m_destinationPath; }

    // The application folder joined with the last path component of the address; none
    // when the address gives no file name, or one of a hidden or ".txt" file (the app's own).
    static QString destinationInFolder(const QString& folder, const QUrl& url);
    // The application folder the downloads go to (g_directoryURL).
    static QString applicationFolder();

signals:
    void pieceWritten(qint64 pieceBytes, qint64 written, qint64 expected);
    void finished(const QString& path);
    void failed(const DownloadFailure& failure);

private:
    bool write(const QByteArray& piece, qint64 expected);
    bool openFile();
    void done(const HttpReply& reply);
    void committed(const QString& error);  // the last sync's outcome, back on this thread
    void fail(DownloadFailure failure);
    void announceFailure(const DownloadFailure& failure);

    QUrl m_url;
    QString m_destinationPath;
    // From the start until the object goes: an earlier file of that name, and the copy
    // written beside it, are the download's.
    FileInUse m_destinationInUse;
    std::unique_ptr<WholeFileWrite> m_file;
    // Shared with the worker that settles the file (settleOnWorker): it is done with the
    // descriptor before the file closes.
    std::shared_ptr<BackgroundFlush> m_flush = std::make_shared<BackgroundFlush>();
    std::optional<int> m_requiredStatus;
    qint64 m_written = 0;
    QString m_writeError;
    bool m_over = false;
};

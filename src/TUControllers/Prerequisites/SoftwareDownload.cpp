/*
 * Downloads an installer into the application folder and reports on it by signals and, when its
 * address matches a known kind, by named notifications. `namesFor` picks the three notification
 * names once; `download` then builds a `FileTransfer` and wires its piece, finish and failure
 * signals to handlers that share those names. Progress passes through `m_meter`, which returns a
 * report only for some pieces. Either a finish or a failure ends the object through `deleteLater`,
 * which also takes the transfer, its child.
 */
#include "TUControllers/Prerequisites/SoftwareDownload.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "platform/HttpEncoding.h"
#include "platform/NotificationCenter.h"

std::optional<SoftwareDownload::Names> SoftwareDownload::namesFor(const QUrl& url)
{
    // The fully encoded, lower-cased text makes the match independent of letter case, and the
    // checks run in order. An address holding both "jre" and "pkg" therefore gets the Java names.
    const QString text = url.toString(QUrl::FullyEncoded).toLower();
    if (text.contains(QLatin1String("setupstm32")))
        return Names{QStringLiteral("updateStmDownloadProgress"), QStringLiteral("stmDownloadCompleted"),
                     QStringLiteral("stmDownloadFailed")};
    if (text.contains(QLatin1String("jre")))
        return Names{QStringLiteral("updateJavaDownloadProgress"), QStringLiteral("javaDownloadCompleted"),
                     QStringLiteral("javaDownloadFailed")};
    if (text.contains(QLatin1String("pkg")))
        return Names{QStringLiteral("updateNewVersionDownloadProgress"), QStringLiteral("newVersionDownloadCompleted"),
                     QStringLiteral("newVersionDownloadFailed")};
    return std::nullopt;
}

SoftwareDownload::SoftwareDownload(QObject* parent) : QObject(parent) {}

void SoftwareDownload::download(const QUrl& url)
{
    TU_TRACE("download(url:)");
    const std::optional<Names> names = namesFor(url);
    // The transfer is a child of this object, so the `deleteLater` in either ending handler
    // removes both. `names` is captured by value, so every handler posts under the same kind.
    auto* transfer = new FileTransfer(url, FileTransfer::destinationInFolder(FileTransfer::applicationFolder(), url), this);
    // The log lines support reads: one for every piece written, then the saved file and the
    // address (without its query).
    connect(transfer, &FileTransfer::pieceWritten, this, [this, names](qint64 piece, qint64 written, qint64 expected) {
        TU_TRACE("urlSession(_:downloadTask:didWriteData:totalBytesWritten:totalBytesExpectedToWrite:)");
        // No report means this piece is not one the meter reports, so neither the signal nor the
        // notification goes out for it.
        const std::optional<DownloadProgressReport> report = m_meter.record(piece, written, expected);
        if (!report)
            return;
        emit progressed(*report);
        if (names)
            NotificationCenter::defaultCenter().post(names->progress, report->toVariantMap());
    });
    // `url` is captured so the log and the notification can name the address the file came from.
    connect(transfer, &FileTransfer::finished, this, [this, names, url](const QString& path) {
        TU_TRACE("urlSession(_:downloadTask:didFinishDownloadingTo:)");
        Logger::log(QStringLiteral("download completed"));
        Logger::log(QStringLiteral("software downloaded to : ") + QUrl::fromLocalFile(path).toString());
        Logger::log(QStringLiteral("url is "));
        Logger::log(HttpEncoding::loggableUrl(url).toLower());
        emit finished(path);
        if (names)
            NotificationCenter::defaultCenter().post(
                names->completed, QVariantMap{{QStringLiteral("url"), url}, {QStringLiteral("path"), path}});
        // The object ends only after it has emitted and posted, so a receiver still gets a live
        // sender during `finished`.
        deleteLater();
    });
    connect(transfer, &FileTransfer::failed, this, [this, names, url](const DownloadFailure& failure) {
        emit failed(failure);
        if (names)
            NotificationCenter::defaultCenter().post(
                names->failed, QVariantMap{{QStringLiteral("url"), url},
                                           {QStringLiteral("kind"), DownloadFailure::kindName(failure.kind)},
                                           {QStringLiteral("status"), failure.status},
                                           {QStringLiteral("description"), failure.description}});
        // After a failure the object ends here; the transfer sends no completion, so nothing is
        // posted twice.
        deleteLater();
    });
    transfer->start();
}

/*
 * Wraps one FileTransfer per call into a single completion callback, turning the transfer's
 * failure kinds into the error codes that callers check.
 */
#include "TUControllers/Prerequisites/FileDownloader.h"

#include "TUHelpers/Logger/TessalineLogger.h"

void FileDownloader::loadFileAsync(const QUrl& url, QObject* context, Completion completion, Progress progress)
{
    TU_TRACE("loadFileAsync(url:completion:)");
    // An address with no usable file name gives an empty destination; the transfer then fails with
    // a Write failure, so the completion gets 1001.
    const QString destination = FileTransfer::destinationInFolder(FileTransfer::applicationFolder(), url);
    // A child of its context: a screen that goes takes its download with it, so nothing goes
    // on downloading and saving a file for no one.
    auto* transfer = new FileTransfer(url, destination, context);
    transfer->setRequiredStatus(200);
    if (progress)
        QObject::connect(transfer, &FileTransfer::pieceWritten, transfer,
                         [progress](qint64, qint64 written, qint64 expected) { progress(written, expected); });
    // Each connection uses the transfer as its context, so these lambdas and their copies of the
    // callbacks go when the transfer deletes itself or its context deletes it.
    QObject::connect(transfer, &FileTransfer::finished, transfer,
                     [completion](const QString& path) { completion(path, std::nullopt); });
    QObject::connect(transfer, &FileTransfer::failed, transfer, [completion, destination](const DownloadFailure& failure) {
        switch (failure.kind) {
        case DownloadFailure::Kind::Write:
            completion(destination, Error{1001, QStringLiteral("Error saving file"), failure});
            return;
        case DownloadFailure::Kind::HttpStatus:
        case DownloadFailure::Kind::CutShort:
            completion(destination, Error{1002, QStringLiteral("Error downloading file"), failure});
            return;
        case DownloadFailure::Kind::Transport:
            // A transport failure has no code of its own: the domain carries the transport's
            // description.
            completion(destination, Error{0, failure.description, failure});
            return;
        }
    });
    transfer->start();
}

#include "TUControllers/Prerequisites/FileDownloader.h"

#include "TUHelpers/Logger/TessalineLogger.h"

#include <QPointer>

void FileDownloader::loadFileAsync(const QUrl& url, QObject* context, Completion completion, Progress progress)
{
    TU_TRACE("loadFileAsync(url:completion:)");
    const QString destination = FileTransfer::destinationInFolder(FileTransfer::applicationFolder(), url);
    auto* transfer = new FileTransfer(url, destination);
    transfer->setRequiredStatus(200);
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    auto deliver = [hasContext, guard, completion](const QString& path, const std::optional<Error>& error) {
        if (hasContext && !guard) {
            Logger::log(QStringLiteral("file download ended after its receiver had gone"));
            return;
        }
        completion(path, error);
    };
    if (progress)
        QObject::connect(transfer, &FileTransfer::pieceWritten, transfer,
                         [hasContext, guard, progress](qint64, qint64 written, qint64 expected) {
                             if (!hasContext || guard)
                                 progress(written, expected);
                         });
    QObject::connect(transfer, &FileTransfer::finished, transfer,
                     [deliver](const QString& path) { deliver(path, std::nullopt); });
    QObject::connect(transfer, &FileTransfer::failed, transfer, [deliver, destination](const DownloadFailure& failure) {
        switch (failure.kind) {
        case DownloadFailure::Kind::Write:
            deliver(destination, Error{1001, QStringLiteral("Error saving file"), failure});
            return;
        case DownloadFailure::Kind::HttpStatus:
            deliver(destination, Error{1002, QStringLiteral("Error downloading file"), failure});
            return;
        case DownloadFailure::Kind::Transport:
            deliver(destination, Error{0, failure.description, failure});
            return;
        }
    });
    transfer->start();
}

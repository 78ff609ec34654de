#pragma once

#include "TUControllers/Prerequisites/FileTransfer.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Fetches one file (the firmware file of an upgrade) into the application folder under the
// last path component of its address. The completion runs exactly once, later, on the GUI
// thread, with the destination path and, when the file was not saved, why: error 1001
// "Error saving file" (the file or its copy beside it could not be written), 1002 "Error
// downloading file" (an answer that is not the file: a status other than 200, or a body cut
// short), or the transport's failure (no answer: offline, refused, dropped, timed out, stalled).
// A failure leaves an earlier file of that name in place.
class FileDownloader
{
public:
    struct Error
    {
        int code = 0;  // 1001, 1002, or 0 for a transport failure
        QString domain;
        DownloadFailure failure;
    };
    using Completion = std::function<void(const QString& path, const std::optional<Error>& error)>;
    // Bytes saved so far and the size the server announced (0 or less: none), as pieces come.
    using Progress = std::function<void(qint64 written, qint64 expected)>;

    // The download is `context`'s (when given) and ends with it: the line closed, a partial
    // copy removed, nothing saved, and neither callback runs.
    static void loadFileAsync(const QUrl& url, QObject* context, Completion completion, Progress progress = {});

    FileDownloader() = delete;
};

#pragma once

#include "TUControllers/Prerequisites/DownloadProgress.h"
#include "TUControllers/Prerequisites/FileTransfer.h"

#include <QObject>
#include <QUrl>

// A large installer download into the application folder that tells the waiting start-up
// flow about itself by notifications. Which notifications it posts is read from its
// address: "setupstm32" (the programmer tool), else "jre" (the Java runtime), else "pkg"
// (the application's update), in any letter case. An address with none of them is
// downloaded and tells no one.
//
// Progress: "update…Progress" with the report's map, one piece in twenty. Completion:
// "…Completed" with {"url", "path"} once the whole file is saved. Failure (posted by this
// app, where the platform original stayed silent): "…Failed" with {"url", "kind",
// "status", "description"}; no completion follows a failure.
class SoftwareDownload : public QObject
{
    Q_OBJECT
public:
    struct Names
    {
        QString progress;
        QString completed;
        QString failed;
    };
    // The notifications of a download from this address; none when it matches no kind.
    static std::optional<Names> namesFor(const QUrl& url);

    // The object deletes itself once its download has ended.
    explicit SoftwareDownload(QObject* parent = nullptr);
    void download(const QUrl& url);

signals:
    void progressed(const DownloadProgressReport& report);
    void finished(const QString& path);
    void failed(const DownloadFailure& failure);

private:
    DownloadProgressMeter m_meter;
};

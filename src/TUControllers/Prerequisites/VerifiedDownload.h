#pragma once

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Prerequisites/DownloadProgress.h"

#include <QObject>
#include <QString>
#include <QUrl>

// The chain every installer download goes through: the expected digest and the address
// from the public cloud configuration (stored in their globals), the download into the
// application folder with progress, and the MD5 check. Only a file whose digest matched is
// announced; a file that does not match is removed, so nothing unverified is left to run.
//
// The address must be https, or http to a loopback host (the simulator). The object
// deletes itself after `verified` or `failed`, which comes exactly once.
class VerifiedDownload : public QObject
{
    Q_OBJECT
public:
    enum class Stage { Configuration, Address, Transfer, Digest };

    VerifiedDownload(QString digestKey, OptString* digestGlobal, QString addressKey, OptString* addressGlobal,
                     QObject* parent = nullptr);
    void start();

    // https anywhere, or http on a loopback host.
    static bool isTrustedAddress(const QUrl& url);

signals:
    void progressed(const DownloadProgressReport& report);
    // The whole file is saved; its digest is checked next.
    void downloaded(const QString& path);
    void verified(const QString& path);
    // Configuration and transfer failures may be tried again; a bad address or digest not.
    void failed(VerifiedDownload::Stage stage, const QString& description);

private:
    void fetchAddress();
    void download();
    void verify(const QString& path);
    void fail(Stage stage, const QString& description);

    QString m_digestKey;
    OptString* m_digestGlobal;
    QString m_addressKey;
    OptString* m_addressGlobal;
};

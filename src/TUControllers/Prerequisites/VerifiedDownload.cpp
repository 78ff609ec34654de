/*
 * Runs an installer download as a chain of asynchronous steps. The digest value is fetched, then
 * the address value, then the file is downloaded, then its MD5 is checked. Each fetched value is
 * written into the global it was given before the next step starts, so later steps and other code
 * read it from there. Every failure goes through `fail`, which reports the stage and ends the
 * object, and so does success, after `verified`.
 */
#include "TUControllers/Prerequisites/VerifiedDownload.h"

#include "TUHelpers/FileInUse.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/Prerequisites/Md5Verification.h"
#include "TUControllers/Prerequisites/PublicConfigurationValue.h"
#include "TUControllers/Prerequisites/SoftwareDownload.h"
#include "platform/HttpEncoding.h"
#include "platform/HttpSession.h"

#include <QFile>

VerifiedDownload::VerifiedDownload(QString digestKey, OptString* digestGlobal, QString addressKey,
                                   OptString* addressGlobal, QObject* parent)
    : QObject(parent),
      m_digestKey(std::move(digestKey)),
      m_digestGlobal(digestGlobal),
      m_addressKey(std::move(addressKey)),
      m_addressGlobal(addressGlobal)
{
}

bool VerifiedDownload::isTrustedAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https")
            || (scheme == QLatin1String("http") && HttpSession::isLoopbackHost(url.host())));
}

void VerifiedDownload::start()
{
    // The digest comes first; without it there is nothing to check a file against, so the address
    // is never fetched.
    PublicConfigurationValue::fetch(m_digestKey, this, [this](const PublicConfigurationValue::Result& result) {
        if (!result.value) {
            fail(Stage::Configuration, result.error);
            return;
        }
        *m_digestGlobal = result.value;
        fetchAddress();
    });
}

void VerifiedDownload::fetchAddress()
{
    PublicConfigurationValue::fetch(m_addressKey, this, [this](const PublicConfigurationValue::Result& result) {
        if (!result.value) {
            fail(Stage::Configuration, result.error);
            return;
        }
        *m_addressGlobal = result.value;
        download();
    });
}

void VerifiedDownload::download()
{
    // A missing address becomes an empty URL, which is invalid, so it fails the address check
    // below instead of starting a download.
    const QUrl url(m_addressGlobal->value_or(QString()), QUrl::StrictMode);
    if (!isTrustedAddress(url)) {
        fail(Stage::Address, m_addressKey + QStringLiteral(" is not an https address: ") + HttpEncoding::loggableUrl(url));
        return;
    }
    // `SoftwareDownload` deletes itself when it ends, so only its signals matter here; its own
    // transfer error text becomes the `Transfer` stage description.
    auto* transfer = new SoftwareDownload(this);
    connect(transfer, &SoftwareDownload::progressed, this, &VerifiedDownload::progressed);
    connect(transfer, &SoftwareDownload::finished, this, &VerifiedDownload::verify);
    connect(transfer, &SoftwareDownload::failed, this,
            [this](const DownloadFailure& failure) { fail(Stage::Transfer, failure.description); });
    transfer->download(url);
}

void VerifiedDownload::verify(const QString& path)
{
    // `downloaded` is emitted before hashing starts, so a listener can show that the file is saved
    // while the check is still running.
    emit downloaded(path);
    // Held while it is hashed; whoever takes `verified` holds it from there on.
    Md5Verification::verify(path, m_digestGlobal->value_or(QString()), this,
                            [this, path, inUse = FileInUse(path)](const Md5Verification::Result& r) {
        if (!r.matches) {
            // The file is removed before `failed` is emitted, so a listener never sees a
            // mismatched file still on disk.
            QFile::remove(path);
            // An empty error from the check means it ran and found a different digest; otherwise
            // its own error text is passed on.
            fail(Stage::Digest, r.error.isEmpty() ? QStringLiteral("the digest of the download does not match") : r.error);
            return;
        }
        Logger::log(QStringLiteral("download verified: ") + path);
        emit verified(path);
        deleteLater();
    });
}

// This is the single exit for errors: it logs, emits once, and schedules deletion, so no further
// step runs for this object.
void VerifiedDownload::fail(Stage stage, const QString& description)
{
    Logger::log(QStringLiteral("installer download failed: ") + description);
    emit failed(stage, description);
    deleteLater();
}

/*
 * Computes a file's MD5 as lowercase hex and compares it with an expected digest. verify runs
 * fileDigest on the global thread pool through QtConcurrent and reports back through a watcher
 * made on the calling thread. Its Result holds the digest and whether it matched, or an error when
 * the file could not be read.
 */
#include "TUControllers/Prerequisites/Md5Verification.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <openssl/evp.h>

#include <memory>

namespace Md5Verification {

// Read in blocks of 1 MiB, past Qt's own buffer, and hashed by OpenSSL's MD5 (hand-tuned for
// the processor): a firmware file of 300 MB hashes as fast as md5sum does it
// (bench/bench_md5, scripts/test.d/50-md5-bench.sh).
std::optional<QString> fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return std::nullopt;
    QByteArray block(1 << 20, Qt::Uninitialized);
    qint64 count = 0;
    while ((count = file.read(block.data(), block.size())) > 0)
        if (EVP_DigestUpdate(context.get(), block.constData(), size_t(count)) != 1)
            return std::nullopt;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A negative count is a read error, which gives no digest rather than the digest of a partial
    // file.
    if (count < 0 || EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

bool sameDigest(const QString& actual, const QString& expected)
{
    const QString wanted = expected.trimmed();
    // An empty or blank expected digest never matches. Otherwise, letter case and surrounding
    // whitespace in it are ignored, so an uppercase digest followed by a newline equals the
    // computed lowercase text.
    return !wanted.isEmpty() && actual.compare(wanted, Qt::CaseInsensitive) == 0;
}

void verify(const QString& path, const QString& expectedDigest, QObject* context,
            std::function<void(const Result&)> completion)
{
    // The watcher has no parent; it deletes itself once the hash is done, whether or not the
    // completion runs.
    auto* watcher = new QFutureWatcher<std::optional<QString>>;
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, hasContext, guard, expectedDigest, completion] {
                         watcher->deleteLater();
                         // With a context that has since gone, the completion is skipped; with no
                         // context it always runs.
                         if (hasContext && !guard)
                             return;
                         const std::optional<QString> digest = watcher->result();
                         Result result;
                         if (digest) {
                             result.digest = *digest;
                             result.matches = sameDigest(*digest, expectedDigest);
                         } else {
                             result.error = QStringLiteral("the downloaded file cannot be read");
                         }
                         completion(result);
                     });
    watcher->setFuture(QtConcurrent::run([path] { return fileDigest(path); }));
}

} // namespace Md5Verification

#include "TUControllers/Prerequisites/Md5Verification.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

namespace Md5Verification {

std::optional<QString> fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

bool sameDigest(const QString& actual, const QString& expected)
{
    const QString wanted = expected.trimmed();
    return !wanted.isEmpty() && actual.compare(wanted, Qt::CaseInsensitive) == 0;
}

void verify(const QString& path, const QString& expectedDigest, QObject* context,
            std::function<void(const Result&)> completion)
{
    auto* watcher = new QFutureWatcher<std::optional<QString>>;
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, hasContext, guard, expectedDigest, completion] {
                         watcher->deleteLater();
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

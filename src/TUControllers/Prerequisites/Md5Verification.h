#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Checks a downloaded file against the digest the cloud gives for it before anything
// unpacks, runs or opens it. The file is hashed in pieces on a worker thread (installers
// are large); the completion runs later on the GUI thread, once, unless the context has gone.
namespace Md5Verification {

struct Result
{
    bool matches = false;
    QString digest;  // the file's MD5 as 32 lower-case hexadecimal digits; empty when unreadable
    QString error;   // why the file could not be read; empty otherwise
};

// The file's digest, read in pieces; none when it cannot be read. Blocks: not for the GUI thread.
std::optional<QString> fileDigest(const QString& path);
// Digests compare without regard to letter case; an empty expected digest matches nothing.
bool sameDigest(const QString& actual, const QString& expected);

void verify(const QString& path, const QString& expectedDigest, QObject* context,
            std::function<void(const Result&)> completion);

} // namespace Md5Verification

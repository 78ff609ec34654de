#include "TUControllers/Prerequisites/VerifiedFileOpener.h"

#include <QProcess>

VerifiedFileOpener::Opener VerifiedFileOpener::standard()
{
    // What Qt's desktop integrations run for a local file, without depending on which platform
    // plugin the app runs on (the offscreen and minimal ones open nothing). The path is
    // absolute, so it cannot be read as an option.
    return [](const QUrl& localFile) {
        return localFile.isLocalFile()
            && QProcess::startDetached(QStringLiteral("xdg-open"), {localFile.toLocalFile()});
    };
}

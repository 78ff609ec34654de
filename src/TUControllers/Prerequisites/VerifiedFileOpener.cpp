#include "TUControllers/Prerequisites/VerifiedFileOpener.h"

#include <QDesktopServices>

VerifiedFileOpener::Opener VerifiedFileOpener::standard()
{
    return [](const QUrl& localFile) { return localFile.isLocalFile() && QDesktopServices::openUrl(localFile); };
}

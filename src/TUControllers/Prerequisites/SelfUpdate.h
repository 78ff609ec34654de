#pragma once

#include "TUControllers/Prerequisites/DownloadProgress.h"
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"
#include "TUControllers/Prerequisites/VerifiedFileOpener.h"

#include <QObject>

// The update of the application itself, from the version gate's button: the new package
// ("MacNewVersionDownloadMd5", "MacNewVersionDownloadUrl"), the Debian package that
// `make package` builds, is downloaded into the application folder, verified against the
// digest, checked to be a Debian package, handed to the desktop (xdg-open, which opens it in
// the software centre that installs it), and the application ends so that it can be replaced.
// Never run as root: a package opened by a root process would install with no one asked.
class SelfUpdate : public QObject
{
    Q_OBJECT
public:
    SelfUpdate(PrerequisiteDialogs dialogs, VerifiedFileOpener::Opener opener, QObject* parent = nullptr);
    void start();

    // The process runs as root (tests replace the answer).
    std::function<bool()> runsAsRoot;

signals:
    void progressed(const DownloadProgressReport& report);
    void updateFailed(const QString& description);

private:
    void fail(const QString& description, bool retryAllowed);

    PrerequisiteDialogs m_dialogs;
    VerifiedFileOpener::Opener m_opener;
};

#pragma once

#include "TUControllers/Prerequisites/DownloadProgress.h"
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"
#include "TUControllers/Prerequisites/VerifiedFileOpener.h"

#include <QObject>

// The update of the application itself, from the version gate's button: the new package
// ("MacNewVersionDownloadMd5", "MacNewVersionDownloadUrl"), the Debian package that
// `make package` builds, is downloaded into the application folder, verified against the
// digest, checked to be a Debian package, handed to the desktop (xdg-open, which opens it in
// the software centre that installs it), and once the desktop has taken it the application
// ends so that it can be replaced. Where nothing opens it, or no answer comes from what did
// (an installer window the user leaves open), the application stays and says so, where the
// package is and how to install it; an installer that runs is never ended.
// Never run as root: a package opened by a root process would install with no one asked.
class SelfUpdate : public QObject
{
    Q_OBJECT
public:
    SelfUpdate(PrerequisiteDialogs dialogs, VerifiedFileOpener::Opener opener, QObject* parent = nullptr);
    void start();

    // The process runs as root (tests replace the answer).
    std::function<bool()> runsAsRoot;

    // What became of the package (nothing opened it, or no answer came from what did), where
    // it is and the command that installs it.
    static QString installByHandText(const QString& packagePath,
                                     VerifiedFileOpener::Handed handed = VerifiedFileOpener::Handed::NotOpened);
    // The path as one word of a shell command line (quoted where it needs to be).
    static QString shellQuoted(const QString& path);

signals:
    void progressed(const DownloadProgressReport& report);
    void updateFailed(const QString& description);
    // What the update does now, as the download screen's heading says it.
    void statusChanged(const QString& status);
    // The verified package was not installed through the desktop, or no word came that it
    // was: what is known, where it is and the command that installs it.
    void installByHand(const QString& instructions);

private:
    void fail(const QString& description, bool retryAllowed);

    PrerequisiteDialogs m_dialogs;
    VerifiedFileOpener::Opener m_opener;
};

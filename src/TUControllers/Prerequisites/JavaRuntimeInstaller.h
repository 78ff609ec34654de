#pragma once

#include "TUControllers/Prerequisites/DownloadProgress.h"
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"
#include "TUControllers/Prerequisites/VerifiedFileOpener.h"

#include <QObject>

// The Java runtime's installer, kept minimal on Linux: when `java -version` finds no Java 8,
// the user is told, the runtime package named by the cloud ("ArmJava…"/"IntelJava…" after
// g_cpuType) is downloaded and verified like every installer, and handed to the desktop's
// package installer. `finished` then lets the programmer tool check run. Nothing here mounts
// images or runs a program from the download itself.
class JavaRuntimeInstaller : public QObject
{
    Q_OBJECT
public:
    JavaRuntimeInstaller(PrerequisiteDialogs dialogs, VerifiedFileOpener::Opener opener, QObject* parent = nullptr);
    void installJavaIfNotInstalled();

signals:
    void progressed(const DownloadProgressReport& report);
    void finished();  // Java found, or its package handed over: the programmer tool check comes next

private:
    void javaSoftwareInstallation(bool result);

    PrerequisiteDialogs m_dialogs;
    VerifiedFileOpener::Opener m_opener;
};

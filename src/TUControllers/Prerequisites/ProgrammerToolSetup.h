#pragma once

#include "TUControllers/Prerequisites/DownloadProgress.h"
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"
#include "TUHelpers/FileInUse.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AppTimer;

// Makes sure the programmer tool is installed in a version the cloud accepts before the
// user may sign in, and installs it when it is not: the prompt, the verified download of
// its archive, unpacking into a fresh folder of the application folder, the tool's Linux
// setup program, and a once-a-second poll of the tool until it answers with the version the
// cloud requires (the tool it replaces answers meanwhile with its own). Once the setup program
// has ended, the next answer decides: a tool still older than required, or none, is said with
// the version needed, and the user may run the setup program again.
//
// The login window's start-up calls installCubeIfNotInstalled() once "MacStmVersion" and
// "MacValidStmVersions" have arrived, and goes on (viewDidLoadAfterSTMInstallation) on
// `prerequisitesReady`, which comes at most once per object.
class ProgrammerToolSetup : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kSetupPatternSetting = "programmerSetupProgramPattern";
    static constexpr const char* kDefaultSetupPattern = "SetupSTM32CubeProgrammer*.linux";

    explicit ProgrammerToolSetup(PrerequisiteDialogs dialogs, QObject* parent = nullptr);
    ~ProgrammerToolSetup() override;

    void installCubeIfNotInstalled();
    // The installed version against the required one (the version rule).
    static bool doesTheUserHasLowerStmVersionInstalled(const QString& currentlyInstalledStmCubeVersion,
                                                       const QString& stmVersionFromCloud);
    // The answer to the install prompt: true for "Cancel".
    void stmSoftwareInstallation(bool result);

    // The name pattern of the setup program inside the archive (a setting).
    static QString setupProgramPattern();
    // The folder an archive is unpacked into: the archive's path with a trailing ".zip"
    // removed (only there), made unique with a number when it exists already.
    static QString freshFolderFor(const QString& archivePath);

signals:
    void prerequisitesReady();
    // The download screen is to be shown (the prompt comes with it).
    void downloadScreenRequested();
    // The user agreed: the archive's download begins (from 0).
    void downloadStarted();
    void progressed(const DownloadProgressReport& report);
    // The whole archive has arrived.
    void downloadCompleted();
    // What the installation does now, as the download screen says it.
    void statusChanged(const QString& status);
    // The installation ended without the tool; the alert is up or answered.
    void installationFailed(const QString& description);

private:
    void checkOutput(const QString& output);
    void goOn();
    void askToInstall();
    void startDownload();
    void unpack(const QString& archivePath);
    void runSetupProgram(const QString& folder);
    void startPolling();
    void poll();
    void notInstalled(bool answers, const QString& installed);
    void startTheTool();
    // What "Retry" does after a failure, when it is offered.
    enum class Retry { None, Download, SetupProgram };
    void fail(const QString& description, Retry retry);
    void endInstallation();

    PrerequisiteDialogs m_dialogs;
    QPointer<AppTimer> m_pollTimer;
    // The unpacked archive, kept from the log upload while its setup program may run.
    FileInUse m_setupFolder;
    bool m_pollRunning = false;
    bool m_setupEnded = false;
    bool m_ready = false;
    bool m_installing = false;
};

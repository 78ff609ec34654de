/*
 * Decides at start-up, from the tool's -version output, whether the programmer tool must be
 * installed, and handles the steps around the installation: the prompt, its answer, the release of
 * the start-up and the failure alert with its Retry. The flags m_installing and m_ready, and the
 * global g_installingDrivers, are set and cleared here and by the install steps. goOn is the only
 * place prerequisitesReady is emitted.
 */
#include "TUControllers/Prerequisites/ProgrammerToolSetup.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/Prerequisites/VersionRule.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/ProgrammerTool.h"
#include "platform/AppTimer.h"

#include <QFileInfo>

namespace {

constexpr std::chrono::milliseconds kVersionQueryTimeout{30'000};

QString versionCommandLine()
{
    return ProgrammerTool::path() + QStringLiteral(" -version");
}

} // namespace

ProgrammerToolSetup::ProgrammerToolSetup(PrerequisiteDialogs dialogs, QObject* parent)
    : QObject(parent), m_dialogs(std::move(dialogs))
{
}

ProgrammerToolSetup::~ProgrammerToolSetup()
{
    // An object destroyed in the middle of an installation does not leave the global flag set.
    if (m_installing)
        g_installingDrivers = false;
}

void ProgrammerToolSetup::installCubeIfNotInstalled()
{
    // Without internet nothing runs, and this call never leads to prerequisitesReady.
    if (!g_internet)
        return;
    TU_TRACE("installCubeIfNotInstalled()");
    Logger::log(QStringLiteral("TX_LOG_COMMAND: ") + versionCommandLine());
    ProgrammerTool::run({QStringLiteral("-version")}, kVersionQueryTimeout, ProcessRequest::Channels::Merged, this,
                        [this](const ProgrammerRun& result) {
                            Logger::log(QStringLiteral("TX_LOG_OUTPUT: ") + result.excerpt.text());
                            checkOutput(result.outputText());
                        });
}

bool ProgrammerToolSetup::doesTheUserHasLowerStmVersionInstalled(const QString& currentlyInstalledStmCubeVersion,
                                                                 const QString& stmVersionFromCloud)
{
    return VersionRule::isLower(currentlyInstalledStmCubeVersion, stmVersionFromCloud);
}

void ProgrammerToolSetup::checkOutput(const QString& output)
{
    // Output with no version means there is no usable tool, so the prompt comes.
    if (!ProgrammerTool::reportsVersion(output)) {
        askToInstall();
        return;
    }
    const QString installed = Helper::stmCubeVersionInOutput(output).value_or(QString());
    g_currentlyInstalledStmCubeVersion = installed;
    // An exact string match with the required version goes on at once, without the version rule.
    if (installed == g_MacStmVersionFromCloud) {
        goOn();
        return;
    }
    // An older tool is replaced even when the cloud lists it among the accepted ones: the
    // required version is the least the cloud's firmware is written with.
    if (doesTheUserHasLowerStmVersionInstalled(installed, g_MacStmVersionFromCloud)) {
        askToInstall();
        return;
    }
    // A tool not lower than required but missing from the cloud's accepted list is kept, and the
    // global flag marks it as higher.
    if (!VersionRule::isAccepted(installed, g_MacValidStmVersionsFromCloud))
        g_installedStmHasHigherVersion = true;
    goOn();
}

void ProgrammerToolSetup::goOn()
{
    // At most once per object: later poll answers or callbacks find m_ready set.
    if (m_ready)
        return;
    m_ready = true;
    m_setupFolder.release();
    emit prerequisitesReady();
}

void ProgrammerToolSetup::askToInstall()
{
    emit downloadScreenRequested();
    // Behind the question nothing is downloading yet: the page says only what is missing.
    emit statusChanged(tr("Tessaline Upgrade needs the programmer tool STM32CubeProgrammer."));
    m_dialogs.askOkCancel(
        QStringLiteral("Tessaline Upgrade"),
        QStringLiteral("Tessaline Upgrade App requires STM32 Cube Program pre-installed. It will be installed now. It will "
                       "take a couple of minutes to download the software. Then, follow the prompts to install it."),
        [self = QPointer<ProgrammerToolSetup>(this)](bool cancelled) {
            if (self)
                self->stmSoftwareInstallation(cancelled);
        });
}

void ProgrammerToolSetup::stmSoftwareInstallation(bool result)
{
    TU_TRACE("stmSoftwareInstallation(result:)");
    // true is Cancel, which ends the application.
    if (result) {
        m_dialogs.quit();
        return;
    }
    g_installingDrivers = true;
    m_installing = true;
    emit downloadScreenRequested();
    startDownload();
}

void ProgrammerToolSetup::fail(const QString& description, Retry retry)
{
    Logger::log(QStringLiteral("programmer tool installation failed: ") + description);
    // Polling stops and the installation flags clear before the alert, so a poll answer arriving
    // later returns without effect.
    if (m_pollTimer)
        m_pollTimer->deleteLater();
    endInstallation();
    emit installationFailed(description);
    // The unpacked setup program stays while the question is open, for "Retry" to run it again.
    FileInUse setupFolder = std::exchange(m_setupFolder, {});
    // The folder is moved out of m_setupFolder. Only Retry::SetupProgram keeps it held, in the
    // answer's capture, until the alert is answered.
    if (retry != Retry::SetupProgram)
        setupFolder.release();
    m_dialogs.failure(QStringLiteral("Tessaline Upgrade"), description, retry != Retry::None,
                      [self = QPointer<ProgrammerToolSetup>(this), setupFolder](bool again) {
                          if (!self)
                              return;
                          if (!again) {
                              self->m_dialogs.quit();
                              return;
                          }
                          g_installingDrivers = true;
                          self->m_installing = true;
                          // When the kept path is still a directory, Retry runs its setup program
                          // again; otherwise the whole download starts over.
                          if (QFileInfo(setupFolder.path()).isDir())
                              self->runSetupProgram(setupFolder.path());
                          else
                              self->startDownload();
                      });
}

void ProgrammerToolSetup::endInstallation()
{
    m_installing = false;
    g_installingDrivers = false;
}

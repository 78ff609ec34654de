/*
 * Carries the programmer tool's installation from the user's "Ok" to its end. startDownload gets
 * and verifies the archive through VerifiedDownload, unpack extracts it with unzip into a fresh
 * folder, and runSetupProgram starts the tool's setup program while a one-second timer polls the
 * tool's -version. poll decides when the installation is done. The flags m_installing, m_ready,
 * m_setupEnded and m_pollRunning and the folder m_setupFolder are shared with
 * ProgrammerToolSetup.cpp. Every failure goes through fail and the one success through goOn.
 */
#include "TUControllers/Prerequisites/ProgrammerToolSetup.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/FileInUse.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/Prerequisites/VerifiedDownload.h"
#include "TUHelpers/Helper.h"
#include "TUHelpers/ProgrammerTool.h"
#include "platform/AppTimer.h"
#include "platform/ProcessRunner.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

// The installation after the user said "Ok": download, verify, unpack, set up, poll.

namespace {

// Unzip of the large archive may run up to ten minutes before it counts as failed.
constexpr std::chrono::milliseconds kUnzipTimeout{10 * 60'000};
// The tool's own installer asks the user questions; it may take its time.
constexpr std::chrono::milliseconds kSetupTimeout{2 * 60 * 60'000};
// A poll every second, each -version run allowed thirty seconds; polls never overlap because of
// m_pollRunning, so a slow answer only delays the next one.
constexpr std::chrono::milliseconds kPollInterval{1'000};
constexpr std::chrono::milliseconds kPollTimeout{30'000};

} // namespace

QString ProgrammerToolSetup::setupProgramPattern()
{
    // An absent setting and an empty one both fall back to the default pattern.
    const QString pattern = defaults.string(QString::fromLatin1(kSetupPatternSetting)).value_or(QString());
    return pattern.isEmpty() ? QString::fromLatin1(kDefaultSetupPattern) : pattern;
}

QString ProgrammerToolSetup::freshFolderFor(const QString& archivePath)
{
    QString base = archivePath;
    if (base.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        base.chop(4);
    QString folder = base;
    // Example: "/opt/app/tool.ZIP" gives "/opt/app/tool"; if that exists, "/opt/app/tool-2", then
    // "/opt/app/tool-3", until a name is free. A path without ".zip" keeps its whole path as the
    // base.
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = base + QLatin1Char('-') + QString::number(n);
    return folder;
}

void ProgrammerToolSetup::startDownload()
{
    emit downloadStarted();
    emit statusChanged(tr("Downloading the programmer tool…"));
    auto* download = new VerifiedDownload(QStringLiteral("StmCubeInstallAnywhereMd5"), &g_stmDownloadMd5,
                                          QStringLiteral("STMCubeInstallAnywhereUrl"), &g_stmDownloadUrl, this);
    connect(download, &VerifiedDownload::progressed, this, &ProgrammerToolSetup::progressed);
    connect(download, &VerifiedDownload::downloaded, this, [this] {
        emit downloadCompleted();
        emit statusChanged(tr("Checking the downloaded programmer tool…"));
    });
    connect(download, &VerifiedDownload::verified, this, &ProgrammerToolSetup::unpack);
    // A digest mismatch and an Address failure offer no Retry; a failure at any other stage offers
    // to download again.
    connect(download, &VerifiedDownload::failed, this, [this](VerifiedDownload::Stage stage, const QString& why) {
        if (stage == VerifiedDownload::Stage::Digest)
            fail(QStringLiteral("MD5 Checksum doesn't match for STM Cube Download."), Retry::None);
        else
            fail(QStringLiteral("The programmer software could not be downloaded (") + why + QStringLiteral(")."),
                 stage != VerifiedDownload::Stage::Address ? Retry::Download : Retry::None);
    });
    download->start();
}

void ProgrammerToolSetup::unpack(const QString& archivePath)
{
    // The archive's path is recorded globally before unpacking, whether or not the unpacking then
    // succeeds.
    g_stm32CubeSoftwarePath = archivePath;
    const QString folder = freshFolderFor(archivePath);
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("The programmer software could not be unpacked (no folder)."), Retry::None);
        return;
    }
    emit statusChanged(tr("Unpacking the programmer tool…"));
    // A fresh folder of its own: no entry of the archive can overwrite the settings or the logs.
    ProcessRequest request{QStringLiteral("unzip"), {QStringLiteral("-q"), archivePath, QStringLiteral("-d"), folder}};
    request.timeout = kUnzipTimeout;
    // The FileInUse copies live as long as the completion, so the archive and the folder stay
    // marked in use until unzip has ended.
    ProcessRunner::run(request, this, [this, folder, inUse = QList{FileInUse(archivePath), FileInUse(folder)}](
                                          const ProcessResult& result) {
        Logger::log(QStringLiteral("unzip: ") + result.describe());
        if (!result.succeeded()) {
            // A failed unzip leaves no half-filled folder behind.
            QDir(folder).removeRecursively();
            fail(QStringLiteral("The programmer software could not be unpacked (unzip: ") + result.describe()
                     + QStringLiteral(")."),
                 Retry::None);
            return;
        }
        runSetupProgram(folder);
    });
}

void ProgrammerToolSetup::runSetupProgram(const QString& folder)
{
    QString program;
    // Only the first file the iterator meets anywhere under the folder is taken, with symbolic
    // links skipped; among several matches the iterator's order decides.
    QDirIterator it(folder, {setupProgramPattern()}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    if (it.hasNext())
        program = it.next();
    if (program.isEmpty()) {
        QDir(folder).removeRecursively();
        fail(QStringLiteral("The programmer software has no setup program."), Retry::None);
        return;
    }
    // The owner gets execute and read permission here, added to whatever permissions the file came
    // out of the archive with.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    ProcessRequest request{program, {}};
    request.timeout = kSetupTimeout;
    request.workingDirectory = QFileInfo(program).absolutePath();
    request.onContextGone = ProcessRequest::OnContextGone::LetFinish;
    Logger::log(QStringLiteral("starting the programmer setup program ") + program);
    emit statusChanged(tr("Installing the programmer tool: follow the steps of its setup program…"));
    // The folder stays marked in use while the setup program may run; goOn releases it, and fail
    // releases it too unless Retry::SetupProgram keeps it.
    m_setupFolder = FileInUse(folder);
    m_setupEnded = false;
    // Polling starts before the program does: the new tool may answer while its setup program is
    // still open, and the first answer with the required version ends the installation.
    startPolling();
    // The setup program reads its folder for as long as it runs, the screen gone or not.
    ProcessRunner::run(request, this, [this, inUse = FileInUse(folder)](const ProcessResult& result) {
        Logger::log(QStringLiteral("programmer setup program: ") + result.describe());
        // A poll has already found the required version, so the setup program's own result no
        // longer changes anything.
        if (m_ready)
            return;
        if (!result.succeeded()) {
            fail(QStringLiteral("The programmer setup program did not succeed (") + result.describe() + QStringLiteral(")."),
                 Retry::None);
            return;
        }
        // The installation is as done as it will be: the next answer of the tool tells.
        m_setupEnded = true;
        emit statusChanged(tr("Waiting for the programmer tool to answer…"));
        // Asks at once rather than at the timer's next tick. If a poll is still in flight, this
        // call returns early, and that poll's answer, marked as asked before the end, asks again.
        poll();
    });
}

void ProgrammerToolSetup::startPolling()
{
    auto* timer = new AppTimer(this);
    timer->setInterval(kPollInterval);
    connect(timer, &AppTimer::timeout, this, &ProgrammerToolSetup::poll);
    m_pollTimer = timer;
    timer->start();
}

void ProgrammerToolSetup::poll()
{
    // One run at a time, nothing after success, and nothing once the installation has ended or
    // failed.
    if (m_pollRunning || m_ready || !m_installing)
        return;
    m_pollRunning = true;
    // Only an answer asked for after the setup program ended is the installation's outcome.
    const bool afterSetup = m_setupEnded;
    const bool started = ProgrammerTool::runIfIdle(
        {QStringLiteral("-version")}, kPollTimeout, ProcessRequest::Channels::Merged, this,
        [this, afterSetup](const ProgrammerRun& result) {
            m_pollRunning = false;
            Logger::log(QStringLiteral("TX_LOG_OUTPUT: ") + result.excerpt.text());
            if (!m_installing)
                return;
            // The tool that was there before answers as well, all the while its installer is
            // open: only the version the installation is for says that it is done.
            const bool answers = ProgrammerTool::reportsVersion(result.outputText());
            const QString installed =
                answers ? Helper::stmCubeVersionInOutput(result.outputText()).value_or(QString()) : QString();
            // Example: the old tool answers with a version lower than required. Before the setup
            // program has ended this waits for the next poll; asked after it ended, it becomes a
            // failure offering to run the setup program again.
            if (!answers || doesTheUserHasLowerStmVersionInstalled(installed, g_MacStmVersionFromCloud)) {
                if (afterSetup)
                    notInstalled(answers, installed);
                else if (m_setupEnded)
                    poll();  // asked while the setup program still ran: ask once more
                return;
            }
            g_currentlyInstalledStmCubeVersion = installed;
            // On success the timer is deleted and m_installing is cleared, so late answers return
            // early. The tool is then started once, and the start-up goes on.
            if (m_pollTimer)
                m_pollTimer->deleteLater();
            endInstallation();
            Logger::log(QStringLiteral("the programmer tool answers; the start-up goes on"));
            startTheTool();
            goOn();
        });
    // When the tool was busy, no run started; the flag is cleared so that the timer's next tick
    // tries again.
    if (!started)
        m_pollRunning = false;
    else
        Logger::log(QStringLiteral("TX_LOG_COMMAND: ") + ProgrammerTool::path() + QStringLiteral(" -version"));
}

void ProgrammerToolSetup::notInstalled(bool answers, const QString& installed)
{
    // One of three wordings: no answer, an answer without a version, or the version that was
    // found.
    const QString answer = !answers ? tr("the programmer tool does not answer")
        : installed.isEmpty()       ? tr("the programmer tool does not say its version")
                                    : tr("the programmer tool answers with version %1").arg(installed);
    const QString said = tr("The setup program has ended, but %1; Tessaline Upgrade needs version %2 or newer.")
                             .arg(answer, g_MacStmVersionFromCloud);
    emit statusChanged(said);
    // Retry::SetupProgram keeps the unpacked folder, so Retry skips the download.
    fail(said + QLatin1Char(' ') + tr("Retry runs the setup program again."), Retry::SetupProgram);
}

void ProgrammerToolSetup::startTheTool()
{
    // Once, as its installer leaves it; the start-up does not wait for it, and its output
    // only goes to the log. One argument, the blank inside it.
    ProgrammerTool::run({QStringLiteral("-c port=usb1")}, kPollTimeout, ProcessRequest::Channels::Merged, nullptr,
                        [](const ProgrammerRun& result) {
                            Logger::log(QStringLiteral("the programmer tool's first start: ") + result.describe());
                        });
}

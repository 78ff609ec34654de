/*
 * Builds one prerequisites test's world and lets the test drive it. The constructor points the
 * programmer-tool setting into the temporary home, registers the simulator's installer routes, and
 * sets the globals the installers read. serve() changes served values or files and registers the
 * routes again. installTool() puts a fake installed tool in place. dialogs() returns callbacks
 * that only record what they were shown and keep the answer function, so a test answers later by
 * calling pendingAnswer or pendingFailureAnswer.
 */
#pragma once

#include "CloudSimFixture.h"
#include "SimInstallerFiles.h"
#include "TestEnvironment.h"

#include "TUAppdelegate/Globals.h"
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"
#include "TUHelpers/ProgrammerTool.h"

#include <QDir>
#include <QFile>

// The installers' world for one test: a home folder, the cloud simulator serving the
// installer files and their configuration, the programmer tool's setting pointing into the
// home folder (where nothing is installed yet), and dialogs that record what they were asked.
struct PrerequisitesFixture
{
    TestEnvironment env;
    CloudSimFixture sim;
    cloudsim::InstallerFiles installers;
    QString toolPath;

    // Each askOkCancel adds "header | body" here. pendingAnswer keeps only the latest callback, so
    // a second question replaces an unanswered first one.
    QStringList questions;
    std::function<void(bool)> pendingAnswer;
    QStringList failures;
    // retryOffered runs parallel to failures: entry i tells whether failure i allowed a retry.
    QList<bool> retryOffered;
    std::function<void(bool)> pendingFailureAnswer;
    int quits = 0;

    PrerequisitesFixture()
    {
        toolPath = env.root() + QStringLiteral("/STMicroelectronics/STM32CubeProgrammer/bin/STM32_Programmer_CLI");
        defaults.set(toolPath, QString::fromLatin1(ProgrammerTool::kPathSetting));
        // Clearing PROGRAMMER_SIM_STATE means the tool has no state from an earlier fixture until
        // installTool sets it again.
        qunsetenv("PROGRAMMER_SIM_STATE");
        installers = cloudsim::installerFiles(sim->baseUrl(), toolPath, QStringLiteral(PROGRAMMER_SIM_EXE));
        cloudsim::addInstallerRoutes(sim.sim(), installers);
        hostApiUrl = sim->baseUrl();
        g_internet = true;
        g_installingDrivers = false;
        g_installedStmHasHigherVersion = false;
        // Both values are copied once from the served configuration. serve() does not update them,
        // so a test that changes these keys must set the globals itself.
        g_MacStmVersionFromCloud = installers.configuration.value(QStringLiteral("MacStmVersion"));
        g_MacValidStmVersionsFromCloud = installers.configuration.value(QStringLiteral("MacValidStmVersions"));
    }

    void serve(const QMap<QString, QString>& changedValues, const QMap<QByteArray, QByteArray>& changedFiles = {})
    {
        for (auto it = changedValues.cbegin(); it != changedValues.cend(); ++it)
            installers.configuration.insert(it.key(), it.value());
        for (auto it = changedFiles.cbegin(); it != changedFiles.cend(); ++it)
            installers.files.insert(it.key(), it.value());
        // The routes are registered again with the changed data so later requests see it.
        cloudsim::addInstallerRoutes(sim.sim(), installers);
    }

    // A tool already installed, answering with this version ("none": no version answer).
    void installTool(const QString& version)
    {
        const QString bin = QFileInfo(toolPath).absolutePath();
        QDir().mkpath(bin);
        // toolPath becomes a link to the simulator executable. The state file written next carries
        // its version line, and PROGRAMMER_SIM_STATE tells it where that file is.
        QFile::link(QStringLiteral(PROGRAMMER_SIM_EXE), toolPath);
        const QString state = env.root() + QStringLiteral("/programmer-state");
        QDir().mkpath(state);
        TestEnvironment::writeAll(state + QStringLiteral("/state"), "version: " + version.toUtf8() + "\n");
        qputenv("PROGRAMMER_SIM_STATE", state.toUtf8());
    }

    PrerequisiteDialogs dialogs()
    {
        PrerequisiteDialogs d;
        d.askOkCancel = [this](const QString& header, const QString& body, std::function<void(bool)> answer) {
            questions.append(header + QStringLiteral(" | ") + body);
            pendingAnswer = std::move(answer);
        };
        d.failure = [this](const QString&, const QString& body, bool retryAllowed, std::function<void(bool)> answer) {
            failures.append(body);
            retryOffered.append(retryAllowed);
            pendingFailureAnswer = std::move(answer);
        };
        d.quit = [this] { ++quits; };
        return d;
    }

    // Files the installation left in the application folder (the settings and logs aside).
    QStringList appFolderEntries() const
    {
        QStringList entries = QDir(env.appFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Hidden entries count. Only debug logs are dropped, matched by name prefix.
        entries.removeIf([](const QString& name) { return name.startsWith(QLatin1String("Pel_DebugLog")); });
        return entries;
    }
};

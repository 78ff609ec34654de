#pragma once

#include "SimMessage.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace cloudsim {

class CloudSim;

// A zip archive with its entries stored (not compressed), made in memory.
struct ZipEntry
{
    QString name;
    QByteArray data;
    bool executable = false;
};
QByteArray storedZip(const QList<ZipEntry>& entries);

// The programmer tool's installer archive: a setup program named like the tool's Linux
// installer that "installs" the tool by linking `programSim` (programmer-sim) at `toolPath`.
QByteArray programmerSetupArchive(const QString& toolPath, const QString& programSim);

// What the simulator serves for the installers: file path on the simulator → content, and
// the public configuration values (name → value) that point at them with their digests.
struct InstallerFiles
{
    QMap<QByteArray, QByteArray> files;
    QMap<QString, QString> configuration;
};

// A Debian package in form (an ar archive whose first member is "debian-binary") that holds
// only `content`: what the app takes for its update package; no installer would install it.
QByteArray debianShapedPackage(const QByteArray& content);

// Where the update package is served.
inline constexpr char kUpdatePackagePath[] = "/files/pkg/tessaline-upgrade_1.0.0_amd64.deb";

// The programmer archive at /files/SetupSTM32CubeProgrammer-lin.zip and the update package at
// kUpdatePackagePath, each with its MD5 in "StmCubeInstallAnywhereMd5" /
// "MacNewVersionDownloadMd5" and its address in "STMCubeInstallAnywhereUrl" /
// "MacNewVersionDownloadUrl"; "MacStmVersion" is 2.14.0 and "MacValidStmVersions" 2.13.0,2.14.0.
InstallerFiles installerFiles(const QString& baseUrl, const QString& toolPath, const QString& programSim);

// Serves the files and answers GET /api/public/GetTUAAppConfig?Name=<name> with the
// configuration's values as JSON strings (404 for other names). Replaces that route.
void addInstallerRoutes(CloudSim& sim, const InstallerFiles& installers);

} // namespace cloudsim

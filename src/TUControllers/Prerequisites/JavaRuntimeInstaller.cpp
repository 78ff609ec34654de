#include "TUControllers/Prerequisites/JavaRuntimeInstaller.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/Prerequisites/JavaRuntimeCheck.h"
#include "TUControllers/Prerequisites/VerifiedDownload.h"

#include <QPointer>

JavaRuntimeInstaller::JavaRuntimeInstaller(PrerequisiteDialogs dialogs, VerifiedFileOpener::Opener opener, QObject* parent)
    : QObject(parent), m_dialogs(std::move(dialogs)), m_opener(std::move(opener))
{
}

void JavaRuntimeInstaller::installJavaIfNotInstalled()
{
    TU_TRACE("installJavaIfNotInstalled()");
    JavaRuntimeCheck::isJavaAlreadyInstalled(this, [this](const JavaRuntimeCheck::Result& result) {
        if (result.installed()) {
            Logger::log(QStringLiteral("JAVA INSTALLED"));
            emit finished();
            return;
        }
        Logger::log(QStringLiteral("JAVA NOT INSTALLED"));
        m_dialogs.askOkCancel(QStringLiteral("Tessaline Upgrade"),
                              QStringLiteral("Tessaline Upgrade App needs Java and STM32CubeProgram pre-installed. Please "
                                             "follow the prompts to install those 2 Softwares."),
                              [self = QPointer<JavaRuntimeInstaller>(this)](bool cancelled) {
                                  if (self)
                                      self->javaSoftwareInstallation(!cancelled);
                              });
    });
}

void JavaRuntimeInstaller::javaSoftwareInstallation(bool result)
{
    TU_TRACE("javaSoftwareInstallation(result:)");
    if (!result) {
        m_dialogs.quit();
        return;
    }
    const bool arm = g_cpuType == QLatin1String("apple");
    auto* download = new VerifiedDownload(arm ? QStringLiteral("ArmJavaDownloadMd5") : QStringLiteral("IntelJavaDownloadMd5"),
                                          &g_javaDownloadMd5,
                                          arm ? QStringLiteral("ArmJavaDownloadUrl") : QStringLiteral("IntelJavaDownloadUrl"),
                                          &g_javaDownloadUrl, this);
    connect(download, &VerifiedDownload::progressed, this, &JavaRuntimeInstaller::progressed);
    connect(download, &VerifiedDownload::verified, this, [this](const QString& path) {
        if (!m_opener(QUrl::fromLocalFile(path)))
            Logger::log(QStringLiteral("the Java runtime package could not be opened: ") + path);
        emit finished();
    });
    connect(download, &VerifiedDownload::failed, this, [this](VerifiedDownload::Stage stage, const QString& why) {
        const QString body = stage == VerifiedDownload::Stage::Digest
            ? QStringLiteral("MD5 Checksum doesn't match for Java Download.")
            : QStringLiteral("The Java runtime could not be downloaded (") + why + QStringLiteral(").");
        m_dialogs.failure(QStringLiteral("Tessaline Upgrade"), body, false,
                          [self = QPointer<JavaRuntimeInstaller>(this)](bool) {
                              if (self)
                                  self->m_dialogs.quit();
                          });
    });
    download->start();
}

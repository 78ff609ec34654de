/*
 * Drives the Java prerequisite through asynchronous steps, each continuing in a callback: a
 * runtime check, then if needed a probe of the programmer tool, then a repeating Ok/Cancel prompt.
 * Success is told by finished and a cancel by the dialogs' quit. The candidate list given at
 * construction is used for every check.
 */
#include "TUControllers/Prerequisites/JavaRuntimeInstaller.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/StandardOutput.h"

#include <QPointer>

namespace {
constexpr std::chrono::milliseconds kToolTimeout{30'000};
} // namespace

JavaRuntimeInstaller::JavaRuntimeInstaller(PrerequisiteDialogs dialogs, QObject* parent, QStringList javaCandidates)
    : QObject(parent), m_dialogs(std::move(dialogs)), m_candidates(std::move(javaCandidates))
{
}

QString JavaRuntimeInstaller::promptText()
{
    return QStringLiteral("Tessaline Upgrade App needs Java and STM32CubeProgram pre-installed. Please follow the "
                          "prompts to install those 2 Softwares.\n\nInstall the Java runtime with your package "
                          "manager (sudo apt install %1), then press Ok.")
        .arg(QLatin1String(JavaRuntimeCheck::kDebianPackage));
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
        askProgrammerTool();
    }, m_candidates);
}

void JavaRuntimeInstaller::askProgrammerTool()
{
    // A programmer tool that answers needs no Java installed for it.
    Logger::log(QStringLiteral("TX_LOG_COMMAND: ") + ProgrammerTool::path() + QStringLiteral(" -version"));
    // Standard output and error are merged, so the version text is looked for in one stream, with
    // a 30 second limit.
    ProgrammerTool::run({QStringLiteral("-version")}, kToolTimeout, ProcessRequest::Channels::Merged, this,
                        [this](const ProgrammerRun& run) {
                            const QString output = run.outputText();
                            Logger::log(QStringLiteral("TX_LOG_OUTPUT: ") + run.excerpt.text());
                            if (!ProgrammerTool::reportsVersion(output)) {
                                ask();
                                return;
                            }
                            // Once the tool answers, a connection on port usb1 is requested
                            // through runIfIdle and its outcome is ignored; finished is emitted
                            // without waiting for it.
                            ProgrammerTool::runIfIdle({QStringLiteral("-c"), QStringLiteral("port=usb1")}, kToolTimeout,
                                                      ProcessRequest::Channels::Merged, this, [](const ProgrammerRun&) {});
                            emit finished();
                        });
}

void JavaRuntimeInstaller::ask()
{
    m_dialogs.askOkCancel(QStringLiteral("Tessaline Upgrade"), promptText(),
                          [self = QPointer<JavaRuntimeInstaller>(this)](bool cancelled) {
                              if (self)
                                  self->javaSoftwareInstallation(!cancelled);
                          });
}

void JavaRuntimeInstaller::javaSoftwareInstallation(bool result)
{
    TU_TRACE("javaSoftwareInstallation(result:)");
    StandardOutput::printLine(QStringLiteral("hey ") + (result ? QStringLiteral("true") : QStringLiteral("false")));
    if (!result) {
        m_dialogs.quit();
        return;
    }
    // Ok checks the same candidates again, and while none is found the prompt returns, so the user
    // stays in this loop until the runtime appears or they cancel.
    JavaRuntimeCheck::isJavaAlreadyInstalled(this, [this](const JavaRuntimeCheck::Result& found) {
        if (found.installed())
            emit finished();
        else
            ask();
    }, m_candidates);
}

#pragma once

#include "TUControllers/Prerequisites/JavaRuntimeCheck.h"
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"

#include <QObject>

// The Java runtime before the programmer tool. A runtime found, or a programmer tool that
// already answers, lets the programmer tool check run (`finished`). Otherwise the user is
// asked to install the Debian package that provides one; "Ok" looks again (and asks again
// while there is none), "Cancel" ends the application. Nothing is downloaded or run here but
// `java -version` and the programmer tool.
class JavaRuntimeInstaller : public QObject
{
    Q_OBJECT
public:
    explicit JavaRuntimeInstaller(PrerequisiteDialogs dialogs, QObject* parent = nullptr,
                                  QStringList javaCandidates = JavaRuntimeCheck::defaultCandidates());
    void installJavaIfNotInstalled();
    // The prompt's answer: true ("Ok") looks for the runtime again, false ends the application.
    void javaSoftwareInstallation(bool result);

    // What the prompt says: why, and the package to install.
    static QString promptText();

signals:
    void finished();

private:
    void askProgrammerTool();
    void ask();

    PrerequisiteDialogs m_dialogs;
    QStringList m_candidates;
};

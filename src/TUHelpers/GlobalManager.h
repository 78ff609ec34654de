#pragma once

#include "TUControllers/HelperShell/TessalineHelperShell.h"

#include <QString>

// The process-wide service object: message lookup, the internet query, and (as they are
// built) the audit trail, the log upload and a command runner. Holds no state of its own.
class GlobalManager
{
public:
    static GlobalManager& shared();

    // The user-facing text for a message code. Every "J" is removed from the code; the
    // first catalogue entry with that code wins; without one, the fallback entry "100"
    // with "CCCC" replaced by the code as passed in.
    QString getTuaMessageDescription(const QString& code) const;

    // Runs a command line fixed in the source through "/bin/bash -c". Asynchronous: the
    // completion gets the exit status, the standard output (what callers read) and the
    // standard error apart. The command line itself is not logged.
    QPointer<ProcessRunner> shell(ConstantCommand command, QObject* context, ProcessRunner::Completion completion,
                                  std::chrono::milliseconds timeout = HelperShell::kDefaultTimeout) const;

    // Reports an event to the cloud's audit trail under its message code. Returns at once.
    void sendAudit(const QString& code, qint64 pelStateId = 1, bool processPending = false);

    // The current internet flag (it enables or disables nothing itself).
    bool checkInternetConnectionAndDisableOrEnableControls() const;

private:
    GlobalManager() = default;
};

#pragma once

#include "TUHelpers/HelperShell/TessalineHelperShell.h"
#include "TUModels/MessageCatalogue.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The process-wide service object: message lookup, the internet query, the audit trail,
// the log upload and a command runner. The audit trail's pending records and the upload's
// progress live in AuditDelivery and LogUpload; this class only fronts them.
class GlobalManager
{
public:
    static GlobalManager& shared();

    // The user-facing text for a message code (catalogueEntry), every "J" removed from the
    // code first.
    QString getTuaMessageDescription(const QString& code) const;

    // The catalogue entry of a code: the first entry with that code; without one, the text
    // this application words itself for the few codes it has its own text for (the offline
    // message); else the fallback entry "100" with "CCCC" replaced by the code. None only
    // when even the fallback entry is missing.
    std::optional<StructTuaMessage> catalogueEntry(const QString& code, MessageCatalogue::CodeMatch match) const;

    // Runs a command line fixed in the source through "/bin/bash -c". Asynchronous: the
    // completion gets the exit status, the standard output (what callers read) and the
    // standard error apart. The command line itself is not logged.
    QPointer<ProcessRunner> shell(ConstantCommand command, QObject* context, ProcessRunner::Completion completion,
                                  std::chrono::milliseconds timeout = HelperShell::kDefaultTimeout) const;
    // The same runner for a command built from data (the log upload's curl): the program
    // and its arguments as a list, never through a shell; the same trace line.
    QPointer<ProcessRunner> shell(ProcessRequest request, QObject* context, ProcessRunner::Completion completion) const;

    // Reports an event to the cloud's audit trail under its message code, with the
    // catalogue's user-facing text as its description. A one-character code is an upgrade
    // result: "3" is reported as "5000003". Returns at once. With `processPending` the
    // arguments are not used and the pending records are sent instead (replayPendingAudits).
    void sendAudit(const QString& code, qint64 pelStateId = 1, bool processPending = false);

    // Who an audit record is about: the transmitter, the user's firmware record and the quiz
    // as they stood at one moment. An event whose record is made later (a cloud answer that
    // arrives after sign-out) keeps the subject of the moment it began.
    struct AuditSubject
    {
        QString transmitterId;
        QString firmwareId;
        QString userId;
        QString firmwareNo;
        qint64 quizId = -1;
        QString owner;  // the address of the signed-in user; empty when nobody was
    };
    // The subject as it stands now; none while the transmitter's serial or firmware version
    // or the user's firmware record is missing (`missing`, when given, says which).
    static std::optional<AuditSubject> currentAuditSubject(QString* missing = nullptr);
    // sendAudit for `subject` instead of the current state.
    void sendAudit(const QString& code, qint64 pelStateId, const AuditSubject& subject);

    // Makes one audit record from the arguments and the current transmitter, user and quiz,
    // and delivers it (AuditDelivery). Nothing is made while the transmitter's serial or
    // firmware version or the user's firmware record is missing. `upgradeStatus` and
    // `quizStatus` do not reach the record, which always says "1" for both.
    void callApiAudit(qint64 pelStateId, const QString& errorCode, const QString& description, qint64 upgradeStatus,
                      qint64 quizStatus, const QString& incorrectChoiceSelectionJson = QString(),
                      bool processPending = false);

    // Sends the records that wait in "pendingAudits", one at a time, oldest first. Called when
    // the network comes back and after every successful sign-in; before sign-in they wait.
    void replayPendingAudits();
    QStringList pendingAudits() const;

    // Uploads the daily log files and cleans the application folder (LogUpload). Returns at
    // once; `completion` runs on the GUI thread when the upload is done, unless `context`
    // has gone by then. The sign-in waits for it before it goes on.
    void uploadLogFile(QObject* context = nullptr, std::function<void()> completion = {});

    // The current internet flag (it enables or disables nothing itself).
    bool checkInternetConnectionAndDisableOrEnableControls() const;

private:
    GlobalManager() = default;
    void deliverAudit(const AuditSubject& subject, qint64 pelStateId, const QString& errorCode,
                      const QString& description, const QString& incorrectChoiceSelectionJson);
};

#pragma once

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// Sends the daily log files of the application folder to the error-log server and keeps the
// folder clean. One pass, entry by entry, judged by the entry's file name (never the folder's
// path):
// - a file whose name holds "Pel_" is uploaded with curl; it is deleted once the upload
//   succeeded, unless its name holds today's date ("MMddyyyy"): today's log is still growing;
// - a log file whose upload failed stays for the next pass, unless it was last written more
//   than kKeepDays ago: then it goes regardless, so a server that is never reached cannot
//   let the folder fill the disk;
// - every other entry is deleted (a folder with its contents, a link as a link), except
//   entries whose name holds "AppUserDefault" (the settings file);
// - before these rules, a file named as the copy a save writes beside its file
//   (WholeFileWrite: "<file>.<six letters or digits>") is never uploaded nor kept: it is
//   deleted, unless a save of its file is on its way.
//
// An entry that a download, an upgrade run or an installation holds (FileInUse) when its
// turn comes is never deleted, whatever its name.
//
// An entry goes only as the pass listed it: one written again, or replaced by another of
// the same name (a download), since the listing stays for the next pass.
//
// Asynchronous on the GUI thread; curl runs with an argument list. A start while a pass
// runs asks for one more pass after it. A caller waits kLongestWait at most: a server that
// takes connections and never answers holds each file for minutes, and the sign-in waits
// on its call; the pass goes on in the background.
class LogUpload : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void()>;

    static constexpr const char* kBaseAddressKey = "ERRORLOGURL";
    static constexpr const char* kPath = "/TUAErrorLogs/TUAErrorLog.aspx";
    static constexpr int kKeepDays = 30;
    static constexpr int kConnectTimeoutSeconds = 15;
    static constexpr int kMaxTimeSeconds = 120;
    static constexpr std::chrono::seconds kLongestWait{5};

    static LogUpload& shared();

    // The completion runs on the GUI thread once the pass that covers this call is done, or
    // kLongestWait (app clock) after the call when that comes first; not when `context`
    // (when given) has gone by then.
    void start(QObject* context, Completion completion);
    bool isRunning() const { return m_running; }

    // The endpoint from the bundle key, "#()" read as "//"; empty when the key is missing.
    static QString endpoint();
    // curl's arguments for one file: its form value quotes the path as curl's form parser
    // wants it, so no character of the path can end the quoting.
    static QStringList curlArguments(const QString& endpoint, const QString& filePath);
    static QString curlProgram();

private:
    LogUpload();
    struct Waiter
    {
        quint64 id = 0;
        bool hasContext = false;
        QPointer<QObject> context;
        Completion completion;
        void complete() const;
    };
    // An entry as the pass listed it, and what it was then.
    struct Entry
    {
        QFileInfo info;
        QByteArray state;
    };
    void beginPass();
    void nextEntry();
    void afterUpload(const Entry& entry, bool uploaded, const QString& outcome);
    void finishPass();
    void stopWaiting(quint64 id);
    static QByteArray stateOf(const QString& path);
    static void remove(const Entry& entry);

    bool m_running = false;
    bool m_passAgain = false;
    quint64 m_lastWaiterId = 0;
    QList<Waiter> m_thisPass;
    QList<Waiter> m_nextPass;
    QList<Entry> m_entries;
    qsizetype m_index = 0;
    QString m_endpoint;
};

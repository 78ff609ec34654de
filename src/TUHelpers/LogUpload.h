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
//   entries whose name holds "AppUserDefault" (the settings file and its temporary copies).
//
// Asynchronous on the GUI thread; curl runs with an argument list. A start while a pass
// runs asks for one more pass after it, and its completion waits for that pass.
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

    static LogUpload& shared();

    // The completion runs on the GUI thread once the pass that covers this call is done,
    // unless `context` (when given) has gone by then.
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
        bool hasContext = false;
        QPointer<QObject> context;
        Completion completion;
    };
    void beginPass();
    void nextEntry();
    void afterUpload(const QFileInfo& entry, bool uploaded, const QString& outcome);
    void finishPass();
    static void remove(const QFileInfo& entry);

    bool m_running = false;
    QList<Waiter> m_thisPass;
    QList<Waiter> m_nextPass;
    QFileInfoList m_entries;
    qsizetype m_index = 0;
    QString m_endpoint;
};

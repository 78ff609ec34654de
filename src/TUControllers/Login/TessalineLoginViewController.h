#pragma once

#include "TUAppdelegate/Globals.h"
#include "TUModels/ConfigurationRecords.h"
#include "TUProtocolClasses/LoginViewControllerProtocol.h"

#include <QWidget>

class QLabel;
struct Notification;

// The login window: the main window's first content and the content again after every
// sign-out. Its start-up fixes the application folder, reads the configuration and
// records the build date. Its concerns are spread over files of the same class:
// +AppFolder (configuration, folder, local log, PDF), +AppUserDefault (settings file),
// +SerialDelegate (received serial bytes).
class TessalineLoginViewController : public QWidget,
                                     public LoginViewControllerProtocol,
                                     public SerialPortDataRecievedDelegate
{
    Q_OBJECT
public:
    explicit TessalineLoginViewController(QWidget* parent = nullptr);

    // The start-up of every login window.
    void viewDidLoad();

    // The network monitor's handler: "Connected" or "Disconnected" on standard output,
    // `g_internet`, and on a path that came back the replay of the pending audit records.
    // Installed once per process (the login window goes when the home screen takes over,
    // the monitor must not); every start-up reports the current path through it.
    static void networkPathChanged(bool reachable);
    // The observer of "CallApiGetAuditHistory": the cloud client requests the history here.
    void CallApiGetAuditHistoryNotificationReceived(const Notification& notification);

    // Configuration and application folder
    OptString getValue(const QString& key) const;
    void getDirectoryUrl();
    void createFolderInsideApplicationSupportIfNotExist();
    void writeLocalLog(const QString& text);
    void createPDF(const QString& markup);
    void getCpuType();
    // Reads the eight configuration keys of the bundle into their globals.
    void readConfigurationValues();
    // "TX_LOG_OUTPUT_MSG_LINE_COUNT": decimal digits with an optional sign, else none.
    static OptInt parseLineCount(const QString& value);

    // Settings file
    void writeToAppUserDefaultFile(const QString& text);
    QString readFromAppUserDefault();
    std::optional<QMap<QString, QString>> convertToDictionary(const QString& text);
    void getAppUserDefaultFromFileToDictionary();
    void setAppUserDefault(const QString& key, const QString& value);
    QString getAppUserDefault(const QString& key);
    QString getBuildDate();
    void removeAllHexFiles();
    // Plain decimal, shortest digits that read back the same, at least one fraction digit.
    static QString formatBuildDate(double secondsSince1970);

    // Received serial bytes
    void didRecievedData(const std::optional<QList<qint64>>& byteArray, double lastDataRecievedOn) override;
    QList<qint64> byteArray;
    double lastdatareceivedon = 0;

    // The last password-reset confirmation; in memory only.
    std::optional<StructPasswordResetEmailSuccess> passwordResetEmailSuccess;

private:
    void buildPlaceholderView();
    QLabel* m_versionLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
};

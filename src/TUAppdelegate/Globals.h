#pragma once

// The process-wide state. Every screen, controller and helper reads and writes these by
// name. They belong to the GUI thread: network replies, serial I/O, timers and process
// runs all complete there, so no lock is needed. A worker thread gets copies of what it
// needs and hands its results back with a queued call; it never touches a global.
//
// "none" is std::nullopt, distinct from the empty text and from 0.

#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class QProgressBar;
class QTextEdit;
class QWidget;

using OptString = std::optional<QString>;
using OptInt = std::optional<qint64>;

// Configuration and environment
extern OptString hostWebUrl;
extern OptString hostApiUrl;
extern OptString hostAuthenticationUrl;
extern OptString hostCgmUploadApiUrl;
extern OptString ENV;
extern OptString g_HELPEMAILADDR;
extern OptString g_firmwareOutputInLogFile;
extern OptInt g_txLogoutputMsgLineCount;
extern QString g_currentAppVersion;
extern QString g_cpuType;
extern UserDefaults defaults;

// Cloud configuration values and links
extern QString g_MacStmVersionFromCloud;
extern QString g_MacValidStmVersionsFromCloud;
extern OptString g_stmDownloadUrl;
extern OptString g_stmDownloadMd5;
extern OptString g_newVersionDownloadUrl;
extern OptString g_newVersionDownloadMd5;
extern OptString g_javaDownloadUrl;
extern OptString g_javaDownloadMd5;
extern OptString g_javaVolumePath;
extern OptString eulaPathFromCloud;
extern OptString eulaVersionFromcloud;
extern OptString currentAppVersionFromCloud;
extern OptString g_UserGuideLink;
extern OptString g_FaqLink;
extern QString g_currentlyInstalledStmCubeVersion;
extern bool g_installedStmHasHigherVersion;

// User and sign-in
extern OptString g_accessToken;
extern OptString g_loggedInUser;
extern bool g_authenticated;
extern bool g_internet;
extern bool g_preloadedApiCalls;
extern OptString g_statusTextReason;
extern QString g_upgradeUnavailableReason;
extern bool g_installingDrivers;
extern qint64 selectedRowFromLeftMenu;
extern bool enableReviewChangesButton;
extern bool g_popupIsOpen;
extern bool g_upgradeFailedPopUpIsOpen;
extern bool g_isReturningFromUpgrade;
extern bool userFriendlyLogText;
extern OptString lastPrint;
extern QPointer<QTextEdit> g_logTextView;

// Transmitter identity and versions
extern OptString g_deviceID;
extern OptString g_deviceIDFromTx;
extern OptString g_mainVersion;
extern OptString g_fullVersion;
extern OptString g_fullVersionFromTx;
extern OptString g_previousFullVersionFromTx;
extern OptString g_fullVersionFromTxForAudit;
extern OptString g_modelNumber;
extern OptString g_firmwareVersion;
extern OptString g_deviceIDFromCloud;
extern OptString g_fullVersionApp;
extern OptString originalTxNo;
extern OptString targetFirmwareVersion;

// Connection and upgrade state (time stamps: whole seconds since 1970 UTC, 0 = not running)
extern bool g_TxIsPhysicallyConnectedToUsb;
extern bool g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis;
extern bool g_TxIsActive;
// What the reading of the transmitter in its cradle waits for while it is read again later:
// the network, the cloud not reached, the cloud that answered with an error, the sign-in whose
// token the cloud refused, the account the cloud refused, a call the configuration kept from
// going out, a request of the app's own the cloud refused, or the transmitter itself; or a
// reading that did not end with no evidence against anyone (unexplained); none once it is read
// through, unplugged, or the user signs out. The home screen keeps it; every refusal for a
// transmitter that is not active reads it, so none blames the transmitter for what another
// party failed to do.
enum class TxReadingWait {
    none, transmitter, cloud, cloudError, signIn, account, network, configuration, refused, unexplained
};
extern TxReadingWait g_txReadingWaitsFor;
extern bool g_TmTxSyncStarted;
extern qint64 g_txConnectingSecondsPassed;
extern bool g_TxRebootStartedManually;
extern bool g_TxRebootedByZeroZeroA;
extern bool g_upgradeInProgress;
extern bool g_upgradeAvailable;
extern bool g_dfuInProgress;
extern bool g_disconnectedInDfuMode;
extern bool g_upgradeFirmwareDone;
extern OptInt g_upgradeStartTime;
extern qint64 g_zeroZeroAStartTime;
extern qint64 g_zeroZeroASecondsAgo;
extern qint64 g_zeroZeroARetryCount;
extern qint64 g_dfuExitCommandSentStartTime;
extern qint64 g_dfuExitCommandSentSecondsAgo;
extern std::optional<QStringList> g_pendingAudits;

// Command relay
extern QString g_cmdName;
extern QStringList g_commands;
extern QList<QByteArray> dfuCommands;
extern qint64 dfuCommandsIndex;

// Quiz in progress
extern OptInt currentQuizQuestionIndex;
extern OptString g_quizQuestionCount;
extern qint64 g_quizFailAttempts;
extern bool g_resumeQuiz;
extern QList<qint64> g_incorrectQuestionIds;
extern QList<qint64> g_correctQuestionIds;
extern OptString g_GetUserQuizTrackerString;

// Paths and files
extern std::optional<QUrl> g_directoryURL;
extern std::optional<QUrl> g_appUserDefaultUrl;
extern QMap<QString, QString> AppUserDefault;
extern QString g_hexPath;
extern QString g_stm32CubeSoftwarePath;

// Globals that nothing reads; they keep their names and values.
extern OptString g_fullVersionFromCloudLatest;
extern OptString forgotPasswordLink;
extern OptString PelAuditHistoryID;
extern OptString AuditDate;
extern OptString UserID;
extern OptString TransmitterID;
extern OptString QuizID;
extern OptString FirmwareID;
extern OptString PelStateID;
extern OptString ErrorCode;
extern OptString FailureDescription;
extern OptString UpgradeStatus;
extern OptString QuizStatus;
extern OptString CreatedDate;
extern OptString UpdatedDate;
extern OptString g_fullVersionFromCloudCurrent;
extern OptString g_forgotPasswordLink;
extern OptString g_fullVersionFromTx_beforeUpgrade;

extern OptString g_userID;
extern OptString g_sgBytes;
extern OptString g_mgBytes;
extern OptString g_patientBytes;
extern OptString g_clickedButton;
extern OptString g_alertBytes;
extern OptString g_otwFullVersion;
extern OptString sensorGlucoseNoOfRecords;
extern OptString bloodGlucoseNoOfRecords;
extern OptString patientEventsNoOfRecords;
extern OptString alertEventsNoOfRecords;
extern OptString g_deviceName;
extern OptString g_algorithmParameterFormatVersion;

extern OptString g_deviceType;
extern OptString g_offsetBytes;
extern QString g_sensorId;
extern QString g_exePath;

extern bool g_oneTimeKzh;
extern bool g_showTargetFirmwareReviewChanges;
extern std::optional<bool> fromWaitigPage;
extern bool g_showTxReconnectCountDown;
extern bool g_timedOutDuringUpgrade;

extern qint64 g_functionJCode;
extern qint64 g_txReconnectCountDownSeconds;
extern qint64 g_upgradeFirmwareTryCount;
extern qint64 g_cmdIndex;
extern qint64 g_cmd_sub_Index;

extern OptInt g_algorithmVersion;
extern OptInt g_alertCommandNumber;
extern OptInt originalGCommandsCount;
extern std::optional<double> g_incrementValue;

extern QPointer<QProgressBar> g_progressBar;
extern QPointer<QWidget> g_currentView;

extern QStringList g_commands_sub;
extern QList<OptString> downloadCommandsArray;
extern QList<OptString> sensorGlucoseCommandsArray;
extern QList<OptString> bloodGlucoseCommandsArray;
extern QList<OptString> patientEventsCommandsArray;
extern QList<OptString> alertEventsCommandsArray;
extern QList<quint8> sensorGlucoseResponseBytesArray;
extern QList<quint8> bloodGlucoseResponseBytesArray;
extern QList<quint8> patientEventsResponseBytesArray;
extern QList<quint8> alertEventsResponseBytesArray;

extern QVariantMap g_commandsAndAddress_NumberOfBytes;
extern QVariantMap g_commandsAndResponseDict;

// The defaults suite's name and keys.
namespace DefaultsKeys {
inline constexpr const char* kSuiteName = "aur9937658596jq";
inline constexpr const char* kPendingAudits = "pendingAudits";
inline constexpr const char* kResumeQuiz = "g_resumeQuiz";
inline constexpr const char* kQuizChoices = "QuizChoices";
inline constexpr const char* kCurrentAppVersion = "currentAppVersion";
} // namespace DefaultsKeys

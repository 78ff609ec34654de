/*
 * Defines, with their starting values, the process-wide state the header declares: cloud hosts and
 * download links, login and quiz progress, the transmitter's identities and upgrade flags, command
 * lists and byte buffers, and the widgets that show progress. Each value is a namespace-scope
 * global, constructed during static initialisation before main runs, so the order among globals of
 * different files is not fixed. Nothing here guards them with a lock.
 */
#include "TUAppdelegate/Globals.h"

#include "platform/Crc16.h"

#include <QProgressBar>
#include <QTextEdit>
#include <QWidget>

OptString hostWebUrl;
OptString hostApiUrl;
OptString hostAuthenticationUrl;
OptString hostCgmUploadApiUrl;
OptString ENV;
OptString g_HELPEMAILADDR;
OptString g_firmwareOutputInLogFile;
OptInt g_txLogoutputMsgLineCount;
QString g_currentAppVersion;
QString g_cpuType;
// The settings store is built at static initialisation, under the suite name from DefaultsKeys,
// before main and before any QCoreApplication exists.
UserDefaults defaults{QString::fromLatin1(DefaultsKeys::kSuiteName)};

QString g_MacStmVersionFromCloud;
QString g_MacValidStmVersionsFromCloud;
OptString g_stmDownloadUrl;
OptString g_stmDownloadMd5;
OptString g_newVersionDownloadUrl;
OptString g_newVersionDownloadMd5;
OptString g_javaDownloadUrl;
OptString g_javaDownloadMd5;
OptString g_javaVolumePath;
OptString eulaPathFromCloud;
OptString eulaVersionFromcloud;
OptString currentAppVersionFromCloud;
OptString g_UserGuideLink;
OptString g_FaqLink;
QString g_currentlyInstalledStmCubeVersion;
bool g_installedStmHasHigherVersion = false;

OptString g_accessToken;
OptString g_loggedInUser;
bool g_authenticated = false;
// Starts out as online, and stays so until something sets it false.
bool g_internet = true;
bool g_preloadedApiCalls = false;
OptString g_statusTextReason;
QString g_upgradeUnavailableReason;
bool g_installingDrivers = false;
qint64 selectedRowFromLeftMenu = 0;
bool enableReviewChangesButton = true;
bool g_popupIsOpen = false;
bool g_upgradeFailedPopUpIsOpen = false;
bool g_isReturningFromUpgrade = false;
bool userFriendlyLogText = true;
OptString lastPrint;
// A QPointer turns null by itself once its widget is destroyed, so each use must check it rather
// than trust an address that may be stale.
QPointer<QTextEdit> g_logTextView;

// Starts out holding an empty string, where the other OptString values in this file start
// default-constructed.
OptString g_deviceID = QString();
OptString g_deviceIDFromTx;
OptString g_mainVersion;
OptString g_fullVersion;
OptString g_fullVersionFromTx;
OptString g_previousFullVersionFromTx;
OptString g_fullVersionFromTxForAudit;
OptString g_modelNumber;
OptString g_firmwareVersion;
OptString g_deviceIDFromCloud;
OptString g_fullVersionApp;
OptString originalTxNo;
OptString targetFirmwareVersion;

bool g_TxIsPhysicallyConnectedToUsb = false;
bool g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
bool g_TxIsActive = false;
// No reading is awaited at start.
TxReadingWait g_txReadingWaitsFor = TxReadingWait::none;
bool g_TmTxSyncStarted = false;
// Starts at -1, a value no count of elapsed seconds reaches, so an unstarted count stays distinct
// from one at zero.
qint64 g_txConnectingSecondsPassed = -1;
bool g_TxRebootStartedManually = false;
bool g_TxRebootedByZeroZeroA = false;
bool g_upgradeInProgress = false;
bool g_upgradeAvailable = false;
bool g_dfuInProgress = false;
bool g_disconnectedInDfuMode = false;
bool g_upgradeFirmwareDone = false;
OptInt g_upgradeStartTime;
qint64 g_zeroZeroAStartTime = 0;
qint64 g_zeroZeroASecondsAgo = 0;
qint64 g_zeroZeroARetryCount = 0;
qint64 g_dfuExitCommandSentStartTime = 0;
qint64 g_dfuExitCommandSentSecondsAgo = 0;
// An empty optional and an engaged empty list are two different states here: no list known,
// against a list with nothing in it.
std::optional<QStringList> g_pendingAudits;

QString g_cmdName;
QStringList g_commands;
// The one fixed frame that switches the transmitter to DFU mode: 0x55, 0x01 0x00 0x3A,
// then the checksum of those three bytes (0xB5 0x6C), computed rather than typed in.
QList<QByteArray> dfuCommands{makeFixedFrame(QByteArray::fromHex("01003a"))};
// Starts at 0, the position of the first and only frame in dfuCommands.
qint64 dfuCommandsIndex = 0;

OptInt currentQuizQuestionIndex;
OptString g_quizQuestionCount;
qint64 g_quizFailAttempts = 0;
bool g_resumeQuiz = false;
QList<qint64> g_incorrectQuestionIds;
QList<qint64> g_correctQuestionIds;
OptString g_GetUserQuizTrackerString;

std::optional<QUrl> g_directoryURL;
std::optional<QUrl> g_appUserDefaultUrl;
QMap<QString, QString> AppUserDefault;
QString g_hexPath;
QString g_stm32CubeSoftwarePath;

OptString g_fullVersionFromCloudLatest;
OptString forgotPasswordLink;
OptString PelAuditHistoryID;
OptString AuditDate;
OptString UserID;
OptString TransmitterID;
OptString QuizID;
OptString FirmwareID;
OptString PelStateID;
OptString ErrorCode;
OptString FailureDescription;
OptString UpgradeStatus;
OptString QuizStatus;
OptString CreatedDate;
OptString UpdatedDate;
OptString g_fullVersionFromCloudCurrent;
OptString g_forgotPasswordLink;
OptString g_fullVersionFromTx_beforeUpgrade;

OptString g_userID;
OptString g_sgBytes;
OptString g_mgBytes;
OptString g_patientBytes;
OptString g_clickedButton;
OptString g_alertBytes;
OptString g_otwFullVersion;
OptString sensorGlucoseNoOfRecords;
OptString bloodGlucoseNoOfRecords;
OptString patientEventsNoOfRecords;
OptString alertEventsNoOfRecords;
OptString g_deviceName;
OptString g_algorithmParameterFormatVersion;

// This and the next value start with fixed contents rather than empty, so they hold something
// before any reply or read sets them.
OptString g_deviceType = QStringLiteral("HLVQMeter");
OptString g_offsetBytes = QStringLiteral("eZg//a==");
QString g_sensorId;
QString g_exePath;

bool g_oneTimeKzh = true;
bool g_showTargetFirmwareReviewChanges = false;
std::optional<bool> fromWaitigPage;
bool g_showTxReconnectCountDown = false;
bool g_timedOutDuringUpgrade = false;

qint64 g_functionJCode = 400000;
qint64 g_txReconnectCountDownSeconds = 45;
qint64 g_upgradeFirmwareTryCount = 0;
// Starts at -1, one before the first position of a list, while g_cmd_sub_Index below starts at 0.
qint64 g_cmdIndex = -1;
qint64 g_cmd_sub_Index = 0;

OptInt g_algorithmVersion;
OptInt g_alertCommandNumber;
OptInt originalGCommandsCount;
std::optional<double> g_incrementValue;

// Same rule as g_logTextView: null once the widget is gone.
QPointer<QProgressBar> g_progressBar;
QPointer<QWidget> g_currentView;

QStringList g_commands_sub;
QList<OptString> downloadCommandsArray;
QList<OptString> sensorGlucoseCommandsArray;
QList<OptString> bloodGlucoseCommandsArray;
QList<OptString> patientEventsCommandsArray;
QList<OptString> alertEventsCommandsArray;
QList<quint8> sensorGlucoseResponseBytesArray;
QList<quint8> bloodGlucoseResponseBytesArray;
QList<quint8> patientEventsResponseBytesArray;
QList<quint8> alertEventsResponseBytesArray;

// Both maps are keyed by string and hold QVariant values, so a reader must convert each value to
// the type it expects.
QVariantMap g_commandsAndAddress_NumberOfBytes;
QVariantMap g_commandsAndResponseDict;

#include "TUControllers/WindowShell/TessalineCustomAlertView.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUModels/TessalineModels.h"

void TessalineCustomAlertView::resetGlobalVariables()
{
    // 1. Texts; the optional ones become the empty text, not none.
    for (OptString* text : {&g_accessToken, &g_deviceIDFromCloud, &g_GetUserQuizTrackerString, &g_deviceIDFromTx,
                            &g_fullVersionFromTx, &g_fullVersionApp, &g_previousFullVersionFromTx,
                            &g_fullVersionFromTxForAudit, &g_fullVersionFromCloudCurrent, &g_fullVersionFromCloudLatest,
                            &g_modelNumber, &g_firmwareVersion, &g_forgotPasswordLink, &g_UserGuideLink, &g_FaqLink,
                            &g_HELPEMAILADDR, &g_firmwareOutputInLogFile, &g_fullVersionFromTx_beforeUpgrade,
                            &eulaPathFromCloud, &forgotPasswordLink, &eulaVersionFromcloud, &currentAppVersionFromCloud,
                            &PelAuditHistoryID, &AuditDate, &UserID, &TransmitterID, &QuizID, &FirmwareID, &PelStateID,
                            &ErrorCode, &FailureDescription, &UpgradeStatus, &QuizStatus, &CreatedDate, &UpdatedDate,
                            &g_statusTextReason, &g_javaDownloadUrl, &g_javaDownloadMd5, &g_javaVolumePath,
                            &g_stmDownloadUrl, &g_stmDownloadMd5, &g_newVersionDownloadUrl, &g_newVersionDownloadMd5,
                            &g_quizQuestionCount})
        *text = QString();
    // Replies still due to the signed-out user are dropped as they come.
    CloudRequest::endSignIn();
    for (QString* text : {&g_upgradeUnavailableReason, &g_cpuType, &g_MacStmVersionFromCloud,
                          &g_MacValidStmVersionsFromCloud, &g_currentlyInstalledStmCubeVersion})
        text->clear();

    // 2. Truth values.
    g_installedStmHasHigherVersion = false;
    g_showTxReconnectCountDown = false;
    fromWaitigPage = false;
    g_oneTimeKzh = true;
    g_preloadedApiCalls = false;
    g_upgradeAvailable = false;
    g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
    g_TmTxSyncStarted = false;
    g_TxIsPhysicallyConnectedToUsb = false;
    g_TxIsActive = false;
    g_isReturningFromUpgrade = false;
    g_upgradeInProgress = false;
    g_dfuInProgress = false;
    g_resumeQuiz = false;
    g_internet = true;
    g_authenticated = false;
    g_upgradeFirmwareDone = false;
    g_installingDrivers = false;
    g_timedOutDuringUpgrade = false;

    // 3. Whole numbers; the optional ones become 0, not none.
    g_upgradeStartTime = 0;
    currentQuizQuestionIndex = 0;
    g_quizFailAttempts = 0;
    g_zeroZeroARetryCount = 0;
    g_upgradeFirmwareTryCount = 0;
    g_txReconnectCountDownSeconds = 45;
    g_functionJCode = 400000;

    // 4. Lists.
    g_pendingAudits = QStringList();
    g_incorrectQuestionIds.clear();
    g_correctQuestionIds.clear();

    // 5. Connection and upgrade watchdogs.
    g_disconnectedInDfuMode = false;
    g_txConnectingSecondsPassed = -1;
    g_TxRebootStartedManually = false;
    g_TxRebootedByZeroZeroA = false;
    g_upgradeFailedPopUpIsOpen = false;
    g_zeroZeroAStartTime = 0;
    g_zeroZeroASecondsAgo = 0;
    g_dfuExitCommandSentStartTime = 0;
    g_dfuExitCommandSentSecondsAgo = 0;

    // 6. The decoded cloud lists that belong to a session.
    QuizChoices.clear();
    GetUserQuizTracker.clear();
    FirmwareReviewChanges.clear();
    ReviewChanges.clear();
    LatestFirmwareVersionFromCloud.clear();
    LatestFirmwarePathFromCloud.clear();
    GetFromPelAppConfig.clear();
    PelAppVersion.clear();
    AppConfig.clear();
    QuizFailAttempts.clear();
    AuditHistory.clear();
    Quizzes.clear();
    QuizzesOriginal.clear();
    QuizResult.clear();
    // The previous user's records go as well: kept, they would show that user's refusal text
    // and put that user's IDs into audit records until the new replies arrive.
    UserFirmwareInfo.reset();
    OtwFirmwareInfo.reset();
    LoginAttemptError.reset();

    // 7. Sidebar.
    g_showTargetFirmwareReviewChanges = false;
    selectedRowFromLeftMenu = 0;
    enableReviewChangesButton = true;

    // 8. The running upgrade's identity.
    originalTxNo = QString();
    targetFirmwareVersion = QString();
}

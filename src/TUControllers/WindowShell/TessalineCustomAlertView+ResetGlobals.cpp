#include "TUControllers/WindowShell/TessalineCustomAlertView.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUModels/TessalineModels.h"

void TessalineCustomAlertView::resetGlobalVariables()
{
    // The user's sign-in and everything of the user, as every sign-out clears it.
    CloudSession::signOut();

    // The rest is the application's own start-up state, which the next login window's start-up
    // reads anew. 1. Texts; the optional ones become the empty text, not none.
    for (OptString* text : {&g_deviceIDFromTx, &g_fullVersionFromTx, &g_previousFullVersionFromTx,
                            &g_fullVersionFromTxForAudit, &g_fullVersionFromCloudLatest,
                            &g_modelNumber, &g_firmwareVersion, &g_forgotPasswordLink, &g_UserGuideLink, &g_FaqLink,
                            &g_HELPEMAILADDR, &g_firmwareOutputInLogFile, &g_fullVersionFromTx_beforeUpgrade,
                            &eulaPathFromCloud, &forgotPasswordLink, &eulaVersionFromcloud, &currentAppVersionFromCloud,
                            &PelAuditHistoryID, &AuditDate, &UserID, &TransmitterID, &QuizID, &FirmwareID, &PelStateID,
                            &ErrorCode, &FailureDescription, &UpgradeStatus, &QuizStatus, &CreatedDate, &UpdatedDate,
                            &g_statusTextReason, &g_javaDownloadUrl, &g_javaDownloadMd5, &g_javaVolumePath,
                            &g_stmDownloadUrl, &g_stmDownloadMd5, &g_newVersionDownloadUrl, &g_newVersionDownloadMd5})
        *text = QString();
    for (QString* text : {&g_cpuType, &g_MacStmVersionFromCloud,
                          &g_MacValidStmVersionsFromCloud, &g_currentlyInstalledStmCubeVersion})
        text->clear();

    // 2. Truth values.
    g_installedStmHasHigherVersion = false;
    g_showTxReconnectCountDown = false;
    fromWaitigPage = false;
    g_oneTimeKzh = true;
    g_preloadedApiCalls = false;
    g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis = false;
    g_TmTxSyncStarted = false;
    g_TxIsPhysicallyConnectedToUsb = false;
    g_TxIsActive = false;
    g_isReturningFromUpgrade = false;
    g_upgradeInProgress = false;
    g_dfuInProgress = false;
    g_internet = true;
    g_upgradeFirmwareDone = false;
    g_installingDrivers = false;
    g_timedOutDuringUpgrade = false;

    // 3. Whole numbers; the optional ones become 0, not none.
    g_upgradeStartTime = 0;
    g_zeroZeroARetryCount = 0;
    g_txReconnectCountDownSeconds = 45;
    g_functionJCode = 400000;

    // 4. Lists.
    g_pendingAudits = QStringList();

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

    // 6. The decoded cloud lists that belong to the application, not to the user.
    GetFromPelAppConfig.clear();
    PelAppVersion.clear();
    AppConfig.clear();

    // 7. Sidebar.
    g_showTargetFirmwareReviewChanges = false;
    selectedRowFromLeftMenu = 0;
    enableReviewChangesButton = true;

    // 8. The running upgrade's identity.
    originalTxNo = QString();
    targetFirmwareVersion = QString();
}

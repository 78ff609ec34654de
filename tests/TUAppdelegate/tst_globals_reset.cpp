/*
 * Checks the sign-out reset of the app's globals through a table of rows, each pairing a global's
 * name with a lambda that dirties it and one that tests the value it must hold afterwards. The
 * helpers text, flag and number add rows for text, boolean and numeric globals, and buildTable
 * fills the table once. reset_data turns each row's index into a data row, and reset dirties every
 * row, runs the reset and checks that one row. initialValues reads the globals before anything has
 * dirtied them, so it relies on QtTest running slots in declaration order.
 */
#include "TUAppdelegate/Globals.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"

#include <QtTest>

#include <functional>
#include <vector>

// Every global the sign-out reset must set, with the value it must leave, and a sample of
// the globals it must leave alone. Each row dirties its global, the reset runs twice (two
// sign-outs leave what one does), and the row checks the outcome.
namespace {

// One global under test. Both lambdas hold references or pointers to the global itself, which
// lives for the whole run, so the table never holds a copy of the value.
struct Row
{
    QString name;
    std::function<void()> dirty;
    std::function<bool()> holdsExpected;
};

std::vector<Row>& rows()
{
    // A function-local static, so the table built in reset_data is the one reset indexes into.
    static std::vector<Row> table;
    return table;
}

const QString kDirty = QStringLiteral("dirty");

template <class T>
void text(const char* name, T& global, bool reset)
{
    // A reset global must come back as T built from the empty QString: the empty text, which is
    // not the same as none, as the token rows below show. A kept global must still hold "dirty".
    rows().push_back({QString::fromLatin1(name), [&global] { global = kDirty; },
                      [&global, reset] { return reset ? global == T(QString()) : global == T(kDirty); }});
}

// The dirty value is the opposite of the expected one. With after false it is true; for a kept
// flag it is the opposite of the value the global holds when the table is built, before any row
// has dirtied it. For example, a kept flag starting false is set to true and must still be true
// after the reset.
void flag(const char* name, bool& global, std::optional<bool> after)
{
    // A kept flag is dirtied to the opposite of its start value and must stay so.
    const bool dirtyValue = after ? !*after : !global;
    rows().push_back({QString::fromLatin1(name), [&global, dirtyValue] { global = dirtyValue; },
                      [&global, after, dirtyValue] { return global == after.value_or(dirtyValue); }});
}

// Every number is dirtied to 777. With after 45, as for g_txReconnectCountDownSeconds, the reset
// must move it from 777 back to 45; with none, the global must still read 777.
template <class T>
void number(const char* name, T& global, std::optional<qint64> after)
{
    rows().push_back({QString::fromLatin1(name), [&global] { global = qint64(777); },
                      [&global, after] { return after ? global == T(*after) : global == T(qint64(777)); }});
}

// Rows are addressed by index from reset_data, so filling the table twice would duplicate rows.
// The early return keeps it to one filling.
void buildTable()
{
    if (!rows().empty())
        return;
    for (auto [name, g] : std::initializer_list<std::pair<const char*, OptString*>>{
             {"g_deviceIDFromCloud", &g_deviceIDFromCloud},
             {"g_GetUserQuizTrackerString", &g_GetUserQuizTrackerString}, {"g_deviceIDFromTx", &g_deviceIDFromTx},
             {"g_fullVersionFromTx", &g_fullVersionFromTx}, {"g_fullVersionApp", &g_fullVersionApp},
             {"g_previousFullVersionFromTx", &g_previousFullVersionFromTx},
             {"g_fullVersionFromTxForAudit", &g_fullVersionFromTxForAudit},
             {"g_fullVersionFromCloudCurrent", &g_fullVersionFromCloudCurrent},
             {"g_fullVersionFromCloudLatest", &g_fullVersionFromCloudLatest}, {"g_modelNumber", &g_modelNumber},
             {"g_firmwareVersion", &g_firmwareVersion}, {"g_forgotPasswordLink", &g_forgotPasswordLink},
             {"g_UserGuideLink", &g_UserGuideLink}, {"g_FaqLink", &g_FaqLink}, {"g_HELPEMAILADDR", &g_HELPEMAILADDR},
             {"g_firmwareOutputInLogFile", &g_firmwareOutputInLogFile},
             {"g_fullVersionFromTx_beforeUpgrade", &g_fullVersionFromTx_beforeUpgrade},
             {"eulaPathFromCloud", &eulaPathFromCloud}, {"forgotPasswordLink", &forgotPasswordLink},
             {"eulaVersionFromcloud", &eulaVersionFromcloud}, {"currentAppVersionFromCloud", &currentAppVersionFromCloud},
             {"PelAuditHistoryID", &PelAuditHistoryID}, {"AuditDate", &AuditDate}, {"UserID", &UserID},
             {"TransmitterID", &TransmitterID}, {"QuizID", &QuizID}, {"FirmwareID", &FirmwareID},
             {"PelStateID", &PelStateID}, {"ErrorCode", &ErrorCode}, {"FailureDescription", &FailureDescription},
             {"UpgradeStatus", &UpgradeStatus}, {"QuizStatus", &QuizStatus}, {"CreatedDate", &CreatedDate},
             {"UpdatedDate", &UpdatedDate}, {"g_statusTextReason", &g_statusTextReason},
             {"g_javaDownloadUrl", &g_javaDownloadUrl}, {"g_javaDownloadMd5", &g_javaDownloadMd5},
             {"g_javaVolumePath", &g_javaVolumePath}, {"g_stmDownloadUrl", &g_stmDownloadUrl},
             {"g_stmDownloadMd5", &g_stmDownloadMd5}, {"g_newVersionDownloadUrl", &g_newVersionDownloadUrl},
             {"g_newVersionDownloadMd5", &g_newVersionDownloadMd5}, {"g_quizQuestionCount", &g_quizQuestionCount},
             {"originalTxNo", &originalTxNo}, {"targetFirmwareVersion", &targetFirmwareVersion}})
        text(name, *g, true);
    // Signed out is no token and no address: none, not the empty text, so that no request
    // goes out with an empty bearer and no record names the user who left.
    for (auto [name, g] : std::initializer_list<std::pair<const char*, OptString*>>{
             {"g_accessToken", &g_accessToken}, {"g_loggedInUser", &g_loggedInUser}})
        rows().push_back({QString::fromLatin1(name), [g] { *g = kDirty; }, [g] { return !g->has_value(); }});
    // The template takes T from each global, so these globals need not be OptString like the ones
    // in the list above.
    text("g_upgradeUnavailableReason", g_upgradeUnavailableReason, true);
    text("g_cpuType", g_cpuType, true);
    text("g_MacStmVersionFromCloud", g_MacStmVersionFromCloud, true);
    text("g_MacValidStmVersionsFromCloud", g_MacValidStmVersionsFromCloud, true);
    text("g_currentlyInstalledStmCubeVersion", g_currentlyInstalledStmCubeVersion, true);

    for (auto [name, g] : std::initializer_list<std::pair<const char*, bool*>>{
             {"g_installedStmHasHigherVersion", &g_installedStmHasHigherVersion},
             {"g_showTxReconnectCountDown", &g_showTxReconnectCountDown}, {"g_preloadedApiCalls", &g_preloadedApiCalls},
             {"g_upgradeAvailable", &g_upgradeAvailable},
             {"g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis", &g_TxConnectedToUsbAndSuccessfullyCalledTxInfoApis},
             {"g_TmTxSyncStarted", &g_TmTxSyncStarted}, {"g_TxIsPhysicallyConnectedToUsb", &g_TxIsPhysicallyConnectedToUsb},
             {"g_TxIsActive", &g_TxIsActive}, {"g_isReturningFromUpgrade", &g_isReturningFromUpgrade},
             {"g_upgradeInProgress", &g_upgradeInProgress}, {"g_dfuInProgress", &g_dfuInProgress},
             {"g_resumeQuiz", &g_resumeQuiz}, {"g_authenticated", &g_authenticated},
             {"g_upgradeFirmwareDone", &g_upgradeFirmwareDone}, {"g_installingDrivers", &g_installingDrivers},
             {"g_timedOutDuringUpgrade", &g_timedOutDuringUpgrade}, {"g_disconnectedInDfuMode", &g_disconnectedInDfuMode},
             {"g_TxRebootStartedManually", &g_TxRebootStartedManually},
             {"g_TxRebootedByZeroZeroA", &g_TxRebootedByZeroZeroA},
             {"g_upgradeFailedPopUpIsOpen", &g_upgradeFailedPopUpIsOpen},
             {"g_showTargetFirmwareReviewChanges", &g_showTargetFirmwareReviewChanges}})
        flag(name, *g, false);
    // Expected true after the reset, so each of these is dirtied to false.
    flag("g_oneTimeKzh", g_oneTimeKzh, true);
    flag("g_internet", g_internet, true);
    flag("enableReviewChangesButton", enableReviewChangesButton, true);
    // Compared with an optional holding false, so a reset that leaves this global as none fails
    // the row as surely as one that leaves it true.
    rows().push_back({QStringLiteral("fromWaitigPage"), [] { fromWaitigPage = true; },
                      [] { return fromWaitigPage == std::optional<bool>(false); }});

    // The literal 0 becomes an optional holding 0, so this row also fails if the reset leaves the
    // global as none.
    number("g_upgradeStartTime", g_upgradeStartTime, 0);
    number("currentQuizQuestionIndex", currentQuizQuestionIndex, 0);
    number("g_quizFailAttempts", g_quizFailAttempts, 0);
    number("g_zeroZeroARetryCount", g_zeroZeroARetryCount, 0);
    number("g_upgradeFirmwareTryCount", g_upgradeFirmwareTryCount, 0);
    number("g_txReconnectCountDownSeconds", g_txReconnectCountDownSeconds, 45);
    number("g_functionJCode", g_functionJCode, 400000);
    number("g_txConnectingSecondsPassed", g_txConnectingSecondsPassed, -1);
    number("g_zeroZeroAStartTime", g_zeroZeroAStartTime, 0);
    number("g_zeroZeroASecondsAgo", g_zeroZeroASecondsAgo, 0);
    number("g_dfuExitCommandSentStartTime", g_dfuExitCommandSentStartTime, 0);
    number("g_dfuExitCommandSentSecondsAgo", g_dfuExitCommandSentSecondsAgo, 0);
    number("selectedRowFromLeftMenu", selectedRowFromLeftMenu, 0);

    // Must be a present, empty list. None and a list still holding "dirty" both fail.
    rows().push_back({QStringLiteral("g_pendingAudits"), [] { g_pendingAudits = QStringList{kDirty}; },
                      [] { return g_pendingAudits.has_value() && g_pendingAudits->isEmpty(); }});
    rows().push_back({QStringLiteral("g_incorrectQuestionIds"), [] { g_incorrectQuestionIds = {1, 2}; },
                      [] { return g_incorrectQuestionIds.isEmpty(); }});
    rows().push_back({QStringLiteral("g_correctQuestionIds"), [] { g_correctQuestionIds = {3}; },
                      [] { return g_correctQuestionIds.isEmpty(); }});

    // Left alone: configuration, version, file locations, the last transmitter.
    for (auto [name, g] : std::initializer_list<std::pair<const char*, OptString*>>{
             {"hostWebUrl", &hostWebUrl}, {"hostApiUrl", &hostApiUrl},
             {"hostAuthenticationUrl", &hostAuthenticationUrl}, {"hostCgmUploadApiUrl", &hostCgmUploadApiUrl},
             {"ENV", &ENV}, {"g_deviceID", &g_deviceID},
             {"g_deviceName", &g_deviceName}, {"g_mainVersion", &g_mainVersion}, {"g_fullVersion", &g_fullVersion},
             {"g_algorithmParameterFormatVersion", &g_algorithmParameterFormatVersion}, {"lastPrint", &lastPrint},
             {"g_userID", &g_userID}, {"g_otwFullVersion", &g_otwFullVersion}, {"g_deviceType", &g_deviceType}})
        text(name, *g, false);
    text("g_currentAppVersion", g_currentAppVersion, false);
    text("g_cmdName", g_cmdName, false);
    text("g_hexPath", g_hexPath, false);
    text("g_stm32CubeSoftwarePath", g_stm32CubeSoftwarePath, false);
    // None means kept: the reset must leave 777 here.
    number("g_txLogoutputMsgLineCount", g_txLogoutputMsgLineCount, std::nullopt);
    number("dfuCommandsIndex", dfuCommandsIndex, std::nullopt);
    number("g_cmdIndex", g_cmdIndex, std::nullopt);
    flag("g_popupIsOpen (kept)", g_popupIsOpen, std::nullopt);
    flag("userFriendlyLogText (kept)", userFriendlyLogText, std::nullopt);
    // Kept values not built from kDirty get rows of their own, each checking that the value it set
    // is still there.
    rows().push_back({QStringLiteral("g_directoryURL"), [] { g_directoryURL = QUrl(QStringLiteral("file:///x")); },
                      [] { return g_directoryURL == QUrl(QStringLiteral("file:///x")); }});
    rows().push_back({QStringLiteral("g_commands"), [] { g_commands = QStringList{kDirty}; },
                      [] { return g_commands == QStringList{kDirty}; }});
    rows().push_back({QStringLiteral("AppUserDefault"), [] { AppUserDefault = {{kDirty, kDirty}}; },
                      [] { return AppUserDefault.value(kDirty) == kDirty; }});
}

} // namespace

class TestGlobalsReset : public QObject
{
    Q_OBJECT
private slots:
    // Several globals start as none, which differs from both the empty text and 0. The later ones
    // start at fixed values the reset rows expect again, such as -1, 45 and 400000.
    void initialValues()
    {
        // None is distinct from the empty text and from 0 until a start-up or a sign-out.
        QVERIFY(!g_upgradeStartTime.has_value());
        QVERIFY(!currentQuizQuestionIndex.has_value());
        QVERIFY(!g_fullVersionFromTxForAudit.has_value());
        QVERIFY(!g_pendingAudits.has_value());
        QCOMPARE(g_deviceID, OptString(QString()));
        QCOMPARE(g_deviceType, OptString(QStringLiteral("HLVQMeter")));
        QCOMPARE(g_offsetBytes, OptString(QStringLiteral("eZg//a==")));
        QVERIFY(g_internet);
        QCOMPARE(g_txConnectingSecondsPassed, -1);
        QCOMPARE(g_txReconnectCountDownSeconds, 45);
        QCOMPARE(g_functionJCode, 400000);
        QCOMPARE(g_cmdIndex, -1);
        QVERIFY(enableReviewChangesButton);
    }

    // buildTable runs here because the data function runs before its test function. Each data row
    // carries only an index and is named after its global, so a failure names the global.
    void reset_data()
    {
        buildTable();
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(rows().size()); ++i)
            QTest::newRow(qPrintable(rows()[i].name)) << i;
    }

    void reset()
    {
        QFETCH(int, row);
        // The globals persist from one data row to the next, so every row is dirtied again each
        // time. Each run then starts from the same fully dirty state, whatever the earlier rows
        // left.
        for (const Row& r : rows())
            r.dirty();
        TessalineCustomAlertView sheet;
        sheet.resetGlobalVariables();
        // The second call starts from globals the first one has already reset. A reset that
        // derives a value from the current one, such as flipping a flag, shows up here.
        sheet.resetGlobalVariables();
        // Only this data row's global is checked, even though every global was dirtied and reset.
        QVERIFY(rows()[row].holdsExpected());
    }
};

QTEST_MAIN(TestGlobalsReset)
#include "tst_globals_reset.moc"

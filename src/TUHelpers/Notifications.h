#pragma once

// Every notification name of the application, spelled once, with a typed post for each
// notification that carries an object, so a name or an object type cannot drift between the
// poster and its observers. The serial-port names are the platform's (it posts them).

#include "TUAppdelegate/Globals.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialPortNotifications.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace Notifications {

// The cloud session reloads the upgrade offer (object: changeUi, a Bool) and the audit history.
inline const QString CallApiGetOtwFirmwareInformation = QStringLiteral("CallApiGetOtwFirmwareInformation");
inline const QString CallApiGetAuditHistory = QStringLiteral("CallApiGetAuditHistory");
// The split view and the sidebar.
inline const QString ShowWelcomeScreen = QStringLiteral("ShowWelcomeScreen");
inline const QString selectionChangedNotification = QStringLiteral("selectionChangedNotification");
inline const QString TabSwitchedLoadReviewChanges = QStringLiteral("TabSwitchedLoadReviewChanges");
inline const QString SetTranmitterSWandAppVersions = QStringLiteral("SetTranmitterSWandAppVersions");
inline const QString SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus =
    QStringLiteral("SetTranmitterSWandAppVersionsBasedOnTxConnectionStatus");
inline const QString EnableDisableMenuButtons = QStringLiteral("EnableDisableMenuButtons");          // Bool
inline const QString EnableDisableReviewChangesButtons = QStringLiteral("EnableDisableReviewChangesButtons");
inline const QString TransmitterConnectionFailed = QStringLiteral("TransmitterConnectionFailed");
inline const QString StartTransmitterConnectingButton = QStringLiteral("StartTransmitterConnectingButton");  // Bool
inline const QString StopTransmitterConnectingButton = QStringLiteral("StopTransmitterConnectingButton");    // Bool
// The plugged-in transmitter was not read and is read again later; object: what the reading
// waits for, as the screens show it (a QString). Which party it waits for is
// g_txReadingWaitsFor.
inline const QString TransmitterReadingWaits = QStringLiteral("TransmitterReadingWaits");
// The window's close button, when a screen asks first.
inline const QString CloseTheApp = QStringLiteral("CloseTheApp");
// The serial-port layer's.
inline const QString& SerialPortsWereConnected = SerialPortNotifications::portsConnected;
inline const QString& SerialPortsWereDisconnected = SerialPortNotifications::portsDisconnected;
// The quiz result alert's resume button: the quiz starts again on its (narrowed) questions.
inline const QString QuizRetry = QStringLiteral("QuizRetry");

// The upgrade progress screen starts its progress display again (no object).
inline const QString startProgressNotification = QStringLiteral("startProgressNotification");
// The firmware upgrade run: its start (no object), its progress (a number, the percent), its
// failure (none, or a map whose "code" is the message code) and the loss of the internet.
inline const QString StartFirmwareUpdate = QStringLiteral("StartFirmwareUpdate");
inline const QString UpdateFimwareProgress = QStringLiteral("UpdateFimwareProgress");
inline const QString firmwareUpgradeFailed = QStringLiteral("firmwareUpgradeFailed");
inline const QString internetDisconnectedDuringUpgrade = QStringLiteral("internetDisconnectedDuringUpgrade");
// The written transmitter waits for the connection to be read again (no object).
inline const QString upgradeWaitsForConnection = QStringLiteral("upgradeWaitsForConnection");
// A call of the run before the write has waited long for the cloud's answer (true), or the long
// wait is over (false).
inline const QString upgradeWaitsForCloud = QStringLiteral("upgradeWaitsForCloud");
// The written transmitter has left its port during the run (true) or is back in it (false).
inline const QString upgradeWaitsForTransmitter = QStringLiteral("upgradeWaitsForTransmitter");

inline void observe(QObject* observer, const QString& name, NotificationCenter::Handler handler)
{
    NotificationCenter::defaultCenter().addObserver(observer, name, std::move(handler));
}

// A post without an object.
inline void post(const QString& name)
{
    NotificationCenter::defaultCenter().post(name);
}

// The link's own re-plug, without ports named: every screen takes the transmitter in use as
// unplugged and plugged in again, and the home screen asks it for its identity afresh.
inline void postReplug()
{
    post(SerialPortsWereDisconnected);
    post(SerialPortsWereConnected);
}
// The same, with the home screen's own disconnect handler passing over the unplug
// (g_TxRebootedByZeroZeroA): the identity read so far stands until the transmitter, asked
// afresh, answers.
inline void postSimulatedReplug()
{
    g_TxRebootedByZeroZeroA = true;
    postReplug();
}

inline void postCallApiGetOtwFirmwareInformation(bool changeUi)
{
    NotificationCenter::defaultCenter().post(CallApiGetOtwFirmwareInformation, changeUi);
}
inline void postEnableDisableMenuButtons(bool enabled)
{
    NotificationCenter::defaultCenter().post(EnableDisableMenuButtons, enabled);
}
inline void postStartTransmitterConnectingButton(bool start)
{
    NotificationCenter::defaultCenter().post(StartTransmitterConnectingButton, start);
}
inline void postStopTransmitterConnectingButton(bool stop)
{
    NotificationCenter::defaultCenter().post(StopTransmitterConnectingButton, stop);
}

inline void postUpdateFimwareProgress(int percent)
{
    NotificationCenter::defaultCenter().post(UpdateFimwareProgress, percent);
}
inline void postUpdateFimwareProgress(double percent)
{
    NotificationCenter::defaultCenter().post(UpdateFimwareProgress, percent);
}
// A failure's notification holds its message code, and the folder that message names (its
// XXXX) where it names one.
inline const QString kFailedCodeKey = QStringLiteral("code");
inline const QString kFailedFolderKey = QStringLiteral("folder");
inline void postFirmwareUpgradeFailed(const std::optional<QString>& code, const QString& folder = {})
{
    if (!code) {
        NotificationCenter::defaultCenter().post(firmwareUpgradeFailed);
        return;
    }
    QVariantMap failure{{kFailedCodeKey, *code}};
    if (!folder.isEmpty())
        failure.insert(kFailedFolderKey, folder);
    NotificationCenter::defaultCenter().post(firmwareUpgradeFailed, failure);
}

} // namespace Notifications

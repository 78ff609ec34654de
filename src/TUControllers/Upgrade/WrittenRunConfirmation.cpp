/*
 * Waits on a window for the next transmitter version reading after a written but unconfirmed run.
 * The wait is a child QObject with a fixed name that observes SetTranmitterSWandAppVersions. The
 * first notification stops the observation and deletes the wait. A sheet titled kTitle opens over
 * the window only when UpgradeTarget reports that the reading reached the run's target. Because
 * the wait is the window's child, it goes away with the window.
 */
#include "TUControllers/Upgrade/WrittenRunConfirmation.h"

#include "TUAppdelegate/Globals.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/UpgradeTarget.h"

#include <QPointer>
#include <QWidget>

namespace WrittenRunConfirmation {

namespace {
const char kWaitName[] = "writtenRunConfirmation";
} // namespace

QString confirmedText(const QString& version)
{
    return QStringLiteral("Your transmitter was read again: it runs firmware version %1. The upgrade is confirmed.")
        .arg(version);
}

void awaitReading(QWidget* window)
{
    // With no window, nothing waits.
    if (!window)
        return;
    // Asked twice, the window waits once.
    delete window->findChild<QObject*>(QString::fromLatin1(kWaitName), Qt::FindDirectChildrenOnly);
    auto* wait = new QObject(window);
    wait->setObjectName(QString::fromLatin1(kWaitName));
    // The window is checked again before the sheet opens.
    const QPointer<QWidget> over(window);
    Notifications::observe(wait, Notifications::SetTranmitterSWandAppVersions, [wait, over](const Notification&) {
        // One reading answers.
        NotificationCenter::defaultCenter().removeObserver(wait);
        // The wait is deleted later rather than at once, because this callback is the wait's own
        // observation.
        wait->deleteLater();
        if (!UpgradeTarget::reachedByTransmitterRead()) {
            Logger::log(QStringLiteral("The transmitter read again does not show the written run's target: nothing is "
                                       "confirmed"));
            return;
        }
        Logger::log(QStringLiteral("The transmitter read again runs the written run's target: the upgrade is confirmed"));
        if (over)
            addAlertView(over, kTitle, std::nullopt, confirmedText(g_fullVersionFromTx.value_or(QString())), true);
    });
}

} // namespace WrittenRunConfirmation

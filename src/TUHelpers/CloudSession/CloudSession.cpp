#include "TUHelpers/CloudSession/CloudSession.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/Notifications.h"
#include "platform/MainQueue.h"

#include <QCoreApplication>

CloudSession& CloudSession::shared()
{
    Q_ASSERT_X(MainQueue::isMainThread(), "CloudSession::shared", "the cloud session belongs to the GUI thread");
    // Made on first use and owned by the application object, so it goes with the application.
    static QPointer<CloudSession> session;
    if (!session)
        session = new CloudSession(QCoreApplication::instance());
    return *session;
}

CloudSession::CloudSession(QObject* parent)
    : QObject(parent)
{
    registerObservers();
}

void CloudSession::registerObservers()
{
    // For as long as the process lives: a sign-in's later steps (a transmitter's values stored,
    // an audit record delivered) ask for the offer and the history through these.
    Notifications::observe(this, Notifications::CallApiGetOtwFirmwareInformation, [this](const Notification& note) {
        TU_TRACE("CallApiGetOtwFirmwareInformationNotificationReceived(notification:)");
        if (note.object.typeId() == QMetaType::Bool)
            CallApiGetOtwFirmwareInformation(note.object.toBool());
    });
    Notifications::observe(this, Notifications::CallApiGetAuditHistory, [this](const Notification&) {
        TU_TRACE("CallApiGetAuditHistoryNotificationReceived(notification:)");
        CallApiGetAuditHistory();
    });
}

void CloudSession::logDropped(const char* call)
{
    Logger::log(QString::fromLatin1(call) + QStringLiteral(": reply dropped, the screen that asked has gone"));
}

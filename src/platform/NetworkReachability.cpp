/*
 * Decides whether the cloud counts as reachable and announces each change of that answer through
 * reachabilityChanged and a log line. A test override comes first, then loopback-only
 * destinations, then the QNetworkInformation backend's report, where an unknown level counts as
 * reachable. Every setter and each backend change goes through announceIfChanged(), which compares
 * against the last announced answer.
 */
#include "platform/NetworkReachability.h"

#include "platform/HttpSession.h"
#include "platform/LogSink.h"

#include <QCoreApplication>
#include <QNetworkInformation>

namespace {

// Unknown falls out of the switch to the common return, so any value outside the enum also reads
// "unknown".
QString levelName(NetworkReachability::Level level)
{
    switch (level) {
    case NetworkReachability::Level::Disconnected:
        return QStringLiteral("disconnected");
    case NetworkReachability::Level::Local:
        return QStringLiteral("local network only");
    case NetworkReachability::Level::Site:
        return QStringLiteral("site only, no internet");
    case NetworkReachability::Level::Online:
        return QStringLiteral("online");
    case NetworkReachability::Level::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

NetworkReachability& NetworkReachability::shared()
{
    // Created on first call and never destroyed.
    static NetworkReachability* instance = new NetworkReachability;
    return *instance;
}

NetworkReachability::NetworkReachability()
{
    // Moves the object to the GUI thread when it is built elsewhere, so the backend's signal is
    // handled there.
    if (auto* app = QCoreApplication::instance())
        moveToThread(app->thread());
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        // A non-empty m_backend is the only mark that a backend loaded; reportedLevel() consults
        // QNetworkInformation only then.
        m_backend = info->backendName();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkReachability::announceIfChanged);
    }
    // Seeds the last answer so a later announceIfChanged() fires only on a real change, not for
    // the first state.
    m_lastAnnounced = isReachable();
    LogSink::write(QStringLiteral("Network reachability: ")
                   + (m_backend.isEmpty() ? QStringLiteral("no backend, the network counts as reachable")
                                          : QStringLiteral("backend ") + m_backend + QStringLiteral(", ")
                                                + levelName(reportedLevel())));
}

NetworkReachability::Level NetworkReachability::reportedLevel() const
{
    if (m_reportedForTesting)
        return *m_reportedForTesting;
    const QNetworkInformation* info = m_backend.isEmpty() ? nullptr : QNetworkInformation::instance();
    if (!info)
        return Level::Unknown;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return Level::Disconnected;
    case QNetworkInformation::Reachability::Local:
        return Level::Local;
    case QNetworkInformation::Reachability::Site:
        return Level::Site;
    case QNetworkInformation::Reachability::Online:
        return Level::Online;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return Level::Unknown;
}

bool NetworkReachability::destinationsAreLocal() const
{
    // With no destinations known the platform's report decides.
    if (m_destinations.isEmpty())
        return false;
    for (const QUrl& destination : m_destinations)
        if (!HttpSession::isLoopbackHost(destination.host()))
            return false;
    return true;
}

bool NetworkReachability::isReachable() const
{
    if (m_override)
        return *m_override;
    if (destinationsAreLocal())
        return true;
    const Level level = reportedLevel();
    return level == Level::Online || level == Level::Unknown;
}

void NetworkReachability::setDestinations(const QList<QUrl>& destinations)
{
    m_destinations.clear();
    // Only valid addresses with a host are kept; if none remain, destinationsAreLocal() is false.
    for (const QUrl& destination : destinations)
        if (destination.isValid() && !destination.host().isEmpty())
            m_destinations.append(destination);
    announceIfChanged();
}

void NetworkReachability::setOverride(std::optional<bool> reachable)
{
    m_override = reachable;
    announceIfChanged();
}

void NetworkReachability::setReportedLevelForTesting(std::optional<Level> level)
{
    m_reportedForTesting = level;
    announceIfChanged();
}

void NetworkReachability::announceIfChanged()
{
    const bool now = isReachable();
    // Repeated calls with an unchanged answer neither log nor emit.
    if (now == m_lastAnnounced)
        return;
    m_lastAnnounced = now;
    LogSink::write(QStringLiteral("Network reachability: ") + levelName(reportedLevel())
                   + (now ? QStringLiteral(", reachable") : QStringLiteral(", not reachable")));
    emit reachabilityChanged(now);
}

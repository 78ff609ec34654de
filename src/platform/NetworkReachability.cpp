#include "platform/NetworkReachability.h"

#include "platform/LogSink.h"

#include <QCoreApplication>
#include <QNetworkInformation>

NetworkReachability& NetworkReachability::shared()
{
    static NetworkReachability* instance = new NetworkReachability;
    return *instance;
}

NetworkReachability::NetworkReachability()
{
    if (auto* app = QCoreApplication::instance())
        moveToThread(app->thread());
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation* info = QNetworkInformation::instance();
        m_backend = info->backendName();
        connect(info, &QNetworkInformation::reachabilityChanged, this, &NetworkReachability::announceIfChanged);
    }
    m_lastAnnounced = isReachable();
    LogSink::write(QStringLiteral("Network reachability: ")
                + (m_backend.isEmpty() ? QStringLiteral("no backend, the network counts as reachable")
                                       : QStringLiteral("backend ") + m_backend)
                + (m_lastAnnounced ? QStringLiteral(", reachable") : QStringLiteral(", not reachable")));
}

bool NetworkReachability::backendSaysReachable() const
{
    const QNetworkInformation* info = m_backend.isEmpty() ? nullptr : QNetworkInformation::instance();
    // Only a definite "disconnected" counts: "unknown" must not block anything, and a
    // local-only or captive network may still reach the cloud through a route we cannot see.
    return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

bool NetworkReachability::isReachable() const
{
    return m_override.value_or(backendSaysReachable());
}

void NetworkReachability::setOverride(std::optional<bool> reachable)
{
    m_override = reachable;
    announceIfChanged();
}

void NetworkReachability::announceIfChanged()
{
    const bool now = isReachable();
    if (now == m_lastAnnounced)
        return;
    m_lastAnnounced = now;
    LogSink::write(now ? QStringLiteral("Network reachability: reachable") : QStringLiteral("Network reachability: not reachable"));
    emit reachabilityChanged(now);
}

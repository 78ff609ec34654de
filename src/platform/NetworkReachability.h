#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <optional>

// Whether the cloud can be reached, from what the platform reports through
// QNetworkInformation where a backend loads (NetworkManager or GLib on most desktops).
// Only "online" counts as a path to the cloud: a network that reaches the local subnet or a
// site but not the internet (a LAN without a route, a captive portal) does not. Where no
// backend loads, or it does not know, the network counts as reachable: a request is never
// held back on an unknown state; it fails on its own if the network is gone. Addresses on
// this machine need no network at all: while every destination the app talks to is a
// loopback address (the simulators), the platform's report stops nothing. Lives on the GUI
// thread.
class NetworkReachability : public QObject
{
    Q_OBJECT
public:
    // The platform's report, as QNetworkInformation words it.
    enum class Level { Unknown, Disconnected, Local, Site, Online };

    static NetworkReachability& shared();

    bool isReachable() const;
    Level reportedLevel() const;
    QString backendName() const { return m_backend; }  // empty when none loaded

    // The addresses the app talks to (the configured cloud hosts); invalid ones are ignored.
    void setDestinations(const QList<QUrl>& destinations);

    // Tests cannot unplug the machine: they force a state here, or give it back to the
    // backend with std::nullopt. Announced like a real change.
    void setOverride(std::optional<bool> reachable);
    // Tests cannot move the machine onto a LAN without a route either: they set what the
    // platform reports here (std::nullopt: the backend's report again).
    void setReportedLevelForTesting(std::optional<Level> level);

signals:
    void reachabilityChanged(bool reachable);

private:
    NetworkReachability();
    bool destinationsAreLocal() const;
    void announceIfChanged();

    QString m_backend;
    QList<QUrl> m_destinations;
    std::optional<bool> m_override;
    std::optional<Level> m_reportedForTesting;
    bool m_lastAnnounced = true;
};

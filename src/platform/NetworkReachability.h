#pragma once

#include <QObject>

#include <optional>

// Whether the machine has a network path, from QNetworkInformation where a backend loads
// (NetworkManager on most desktops). Where none loads, or the backend does not know,
// the network counts as reachable: a request is never held back on an unknown state;
// it fails on its own if the network is gone. Lives on the GUI thread.
class NetworkReachability : public QObject
{
    Q_OBJECT
public:
    static NetworkReachability& shared();

    bool isReachable() const;
    QString backendName() const { return m_backend; }  // empty when none loaded

    // Tests cannot unplug the machine: they force a state here, or give it back to the
    // backend with std::nullopt. Announced like a real change.
    void setOverride(std::optional<bool> reachable);

signals:
    void reachabilityChanged(bool reachable);

private:
    NetworkReachability();
    bool backendSaysReachable() const;
    void announceIfChanged();

    QString m_backend;
    std::optional<bool> m_override;
    bool m_lastAnnounced = true;
};

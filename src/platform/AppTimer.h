#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QTimer;

// A timer on the app's clock (platform/Clock.h): in real time a precise QTimer; in a test's
// manual time it fires only when the test advances the clock. Lives on the GUI thread.
// Use it (or MainQueue::asyncAfter) for every delay of the app, never a bare QTimer.
class AppTimer : public QObject
{
    Q_OBJECT
public:
    explicit AppTimer(QObject* parent = nullptr);
    ~AppTimer() override;

    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }

    // (Re)starts from now; a running timer starts over.
    void start();
    void start(std::chrono::milliseconds interval);
    void stop();
    bool isActive() const { return m_active; }

    // Calls fn once after the delay, unless context is destroyed first.
    static void singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn);

signals:
    void timeout();

private:
    friend struct ManualSchedule;
    void fireManual();

    std::chrono::milliseconds m_interval{0};
    bool m_singleShot = false;
    bool m_active = false;
    QTimer* m_realTimer = nullptr;
    qint64 m_dueMs = 0;       // manual time at which it fires next
    quint64 m_armedOrder = 0; // tie-break: earlier armed fires first
};

#pragma once

#include <QObject>
#include <QString>

#include <memory>

class AppTimer;
class QLocalServer;
class QLocalSocket;
class QLockFile;

// The application runs once per user session: one process owns the transmitter's port and
// the settings in use. The first start holds a lock file in the runtime folder
// ($XDG_RUNTIME_DIR) and listens on a local socket beside it; a later start finds the lock
// held, asks the holder through the socket to bring its window forward, and ends. A lock
// left by a killed instance names a process that no longer runs and is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `name` makes the file names: <runtime folder>/<name>.lock and <name>.socket.
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the instance or hands over to the one that holds it. Exactly one of claimed(),
    // handedOver() and failed() follows; claimed() may come before start() returns.
    void start();

    QString lockPath() const;
    QString socketPath() const;

    // How long a later start keeps trying to reach the holder, on the app clock.
    static constexpr int kHandOverLimitMs = 10'000;
    static constexpr int kRetryMs = 200;

signals:
    // This process is the instance: the start goes on.
    void claimed();
    // The running instance took the request: this process ends with status 0.
    void handedOver();
    // Neither; the reason is for standard error.
    void failed(const QString& reason);
    // In the instance: a later start asks for the window.
    void activationRequested();

private:
    void attempt();
    void listen();
    void serve(QLocalSocket* socket);
    void askHolder();
    void finish();

    QString m_folder;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QLocalSocket* m_client = nullptr;
    AppTimer* m_deadline = nullptr;
    bool m_done = false;
};

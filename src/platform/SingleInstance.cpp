#include "platform/SingleInstance.h"

#include "platform/AppTimer.h"
#include "platform/LogSink.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace {

// One line each way; anything else on the socket is not a start of this application.
constexpr char kRequest[] = "show\n";
constexpr char kAnswer[] = "shown\n";
constexpr qint64 kLineLimit = 64;

} // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), m_folder(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)), m_name(name)
{
}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: once the lock is free a next start listens on a socket
    // of its own under the same name, which closing this server afterwards would remove.
    delete m_server;
}

QString SingleInstance::lockPath() const
{
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".socket");
}

void SingleInstance::start()
{
    if (m_folder.isEmpty()) {
        m_done = true;
        emit failed(QStringLiteral("there is no runtime folder ($XDG_RUNTIME_DIR) to hold the instance lock"));
        return;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // The lock is held for as long as the instance runs, however long that is; only a holder
    // that no longer runs makes it stale (Qt's own flock already keeps a live holder's lock).
    m_lock->setStaleLockTime(0);
    m_deadline = new AppTimer(this);
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(std::chrono::milliseconds(kHandOverLimitMs));
    connect(m_deadline, &AppTimer::timeout, this, [this] {
        qint64 pid = 0;
        QString host;
        QString app;
        m_lock->getLockInfo(&pid, &host, &app);
        finish();
        emit failed(QStringLiteral("another instance (process %1) holds %2 but does not answer on %3")
                        .arg(pid)
                        .arg(lockPath(), socketPath()));
    });
    m_deadline->start();
    attempt();
}

void SingleInstance::attempt()
{
    if (m_lock->tryLock(0)) {
        finish();
        listen();
        emit claimed();
        return;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        finish();
        emit failed(QStringLiteral("cannot create the instance lock %1").arg(lockPath()));
        return;
    }
    askHolder();
}

void SingleInstance::finish()
{
    m_done = true;
    m_deadline->stop();
    if (m_client) {
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
        m_client = nullptr;
    }
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a killed holder; the lock says nobody else listens on it.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        LogSink::write(QStringLiteral("single instance: cannot listen on %1: %2").arg(socketPath(), m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            serve(socket);
    });
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kLineLimit)
                socket->abort();
            return;
        }
        if (socket->readLine(kLineLimit + 1) == kRequest) {
            emit activationRequested();
            socket->write(kAnswer);
        }
        socket->disconnectFromServer();
    });
}

void SingleInstance::askHolder()
{
    m_client = new QLocalSocket(this);
    QLocalSocket* client = m_client;
    connect(client, &QLocalSocket::connected, this, [client] { client->write(kRequest); });
    connect(client, &QLocalSocket::readyRead, this, [this, client] {
        if (client->canReadLine() && client->readLine(kLineLimit + 1) == kAnswer) {
            finish();
            emit handedOver();
        } else if (client->bytesAvailable() > kLineLimit) {
            client->abort();
        }
    });
    // Nobody listening yet (the holder is starting, or ending) or the line went wrong: the
    // lock is tried again, so a holder that has ended meanwhile leaves it to this start.
    const auto lost = [this, client] {
        if (m_done || m_client != client)
            return;
        m_client = nullptr;
        client->disconnect(this);
        client->deleteLater();
        AppTimer::singleShot(std::chrono::milliseconds(kRetryMs), this, [this] {
            if (!m_done)
                attempt();
        });
    };
    connect(client, &QLocalSocket::errorOccurred, this, lost);
    connect(client, &QLocalSocket::disconnected, this, lost);
    client->connectToServer(socketPath());
}

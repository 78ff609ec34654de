#pragma once

#include "SimConnection.h"
#include "SimMessage.h"
#include "SimPages.h"
#include "SimRouteTable.h"

#include <QHash>
#include <QHostAddress>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;

namespace cloudsim {

// What the simulator did with a request it read, as far as it has got: what a test reads to
// know that the failure it asked for was played on that call.
struct Outcome
{
    QByteArray method;
    QByteArray path;
    bool controlled = false;  // a control set by the test decided it, not the route's own answer
    bool held = false;        // its answer was kept back until let go
    bool silent = false;      // read and never to be answered
    bool dropped = false;     // the connection closed without an answer
    int status = 0;           // the status of the answer that went out; 0 while none has
    qint64 readMs = 0;        // on the simulator's clock (setClock)
    qint64 endedMs = -1;      // when its answer went out or its connection was dropped

    bool answered() const { return status != 0; }
};

// The maker's cloud service on a loopback port. Serves the routes of its data folder
// (routes.json, see RouteTable) and those added in code, records every request it
// received, and answers a route differently when told to (Control). Runs on the thread
// that created it, on that thread's event loop: tests start it in-process on port 0.
class CloudSim : public QObject
{
    Q_OBJECT
public:
    explicit CloudSim(const QString& dataDir = defaultDataDir(), QObject* parent = nullptr);
    ~CloudSim() override;

    static QString defaultDataDir();  // tools/cloud-sim/data of the source tree
    QString dataDir() const { return m_dataDir; }
    QString loadError() const { return m_loadError; }  // empty when routes.json loaded

    // HTTPS: call before listen().
    void setTls(const QSslCertificate& certificate, const QSslKey& key);
    bool setTlsFiles(const QString& certificatePath, const QString& keyPath, QString* error);

    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    void close();
    bool isListening() const;
    quint16 port() const;
    bool isTls() const { return m_tls.has_value(); }
    QString errorString() const;
    // "http://127.0.0.1:<port>" (or https), without a trailing "/": the form of a host setting.
    QString baseUrl() const;
    QUrl url(const QString& pathAndQuery) const { return QUrl(baseUrl() + pathAndQuery); }

    // Routes, in addition to the fixtures; a route added later replaces one with the same
    // method and path.
    void addRoute(const QByteArray& method, const QByteArray& path, RouteTable::Handler handler);
    void addRoute(const QByteArray& method, const QByteArray& path, const Response& response);
    std::optional<QByteArray> fixture(const QString& relativePath) const;

    // Every request with a bearer token answered 401, as once the token has expired.
    void setTokensRefused(bool refused) { m_tokensRefused = refused; }
    // The lifetime the token service's grants state ("expires_in") in place of the fixture's:
    // a number of seconds, or text as some token services send it ("300"); none: the fixture's.
    void setTokenLifetime(std::optional<QJsonValue> lifetime) { m_tokenLifetime = std::move(lifetime); }

    // Failure controls, per method and path.
    void setControl(const QByteArray& method, const QByteArray& path, const Control& control);
    void clearControls();
    // The answers a `held` control keeps back for this route, sent now, oldest first; and how
    // many it keeps.
    void releaseHeld(const QByteArray& method, const QByteArray& path);
    int heldCount(const QByteArray& method, const QByteArray& path) const;
    // Every answer kept back, as if each route had a `held` control of its own (a route's own
    // control still decides a drop or a silence); a slow cloud is played by releasing them one by
    // one, the oldest of a route first.
    void holdEveryAnswer(bool hold) { m_holdEveryAnswer = hold; }
    void releaseOldestHeld(const QByteArray& method, const QByteArray& path);
    // Requests read and not answered in full: answers kept back, requests left silent and
    // answers stalled mid-body, on a connection still open. A client's requests beyond these
    // are on their way or answered.
    int requestsKeptWaiting() const;
    // The answers of this route that stalled mid-body (Control::stallAfter) go on: the next
    // `bytes` of each body go out at once, and each stalls again there or ends with its body.
    // How many went on; a test meters out a slow line with it, in step with the app's clock.
    int resumeStalled(const QByteArray& method, const QByteArray& path, qsizetype bytes);

    // What was received, oldest first. An empty path means every path.
    QList<Request> requests(const QByteArray& path = {}) const;
    int requestCount(const QByteArray& path = {}) const;
    Request lastRequest(const QByteArray& path = {}) const;  // a default Request when none
    void clearRequests();
    // What became of each request received (oldest first), its times on the simulator's clock:
    // real time from the simulator's start unless setClock names another, such as the clock a
    // test moves on.
    QList<Outcome> outcomes() const;
    void setClock(std::function<qint64()> nowMs) { m_clock = std::move(nowMs); }
    int connectionCount() const { return m_connections; }  // TCP connections accepted so far
    // Body bytes sent at a pace (Control::trickleMs, bytesPerSecond) after those sent at once.
    int trickledBytes() const { return m_trickledBytes; }

    // The fixtures name the firmware file at the maker's file host; the running simulator
    // (make run) serves it itself, so its answers then name its own address instead.
    static constexpr const char* kFixtureFileHost = "https://files.tessaline.example";
    void serveFilesAtOwnAddress(bool on) { m_filesAtOwnAddress = on; }

signals:
    void requestReceived(const QByteArray& method, const QByteArray& path);

private:
    void acceptConnections();
    void dispatch(Request request, SimConnection* connection);
    std::optional<Control> takeControl(const QByteArray& method, const QByteArray& path);
    static std::optional<SimConnection::Pace> paceOf(const Control& control);

    QString m_dataDir;
    QString m_loadError;
    RouteTable m_routes;
    QHash<QByteArray, Control> m_controls;
    bool m_tokensRefused = false;
    std::optional<QJsonValue> m_tokenLifetime;
    struct Held
    {
        QPointer<SimConnection> connection;
        std::function<void()> answer;
    };
    QHash<QByteArray, QList<Held>> m_held;
    bool m_holdEveryAnswer = false;
    QList<QPointer<SimConnection>> m_silent;
    QHash<QByteArray, QList<QPointer<SimConnection>>> m_stallable;  // answers that stop mid-body
    QList<Request> m_requests;
    // Shared with the answers on their way, which fill in how each ended.
    QList<std::shared_ptr<Outcome>> m_outcomes;
    std::function<qint64()> m_clock;
    std::optional<QSslConfiguration> m_tls;
    QTcpServer* m_server = nullptr;
    int m_connections = 0;
    bool m_filesAtOwnAddress = false;
    int m_trickledBytes = 0;
};

} // namespace cloudsim

/*
 * Serves the simulated cloud: the constructor builds a route table from the data folder and from
 * code, listen() opens a plain or TLS server, and each accepted socket becomes a child
 * SimConnection that hands each parsed request to dispatch(). dispatch() records the request and a
 * shared Outcome, then picks a Control: the test's own for that route first, else the route's. The
 * request is then left silent, dropped, or answered at once, after a delay, paced, or kept in
 * m_held until a test releases it. Controls, held answers and stallable connections are keyed by
 * method and path joined by a space, such as "GET /a". setTls or setTlsFiles must run before
 * listen(), which reads m_tls when it creates the server.
 */
#include "CloudSim.h"

#include "SimConnection.h"
#include "SimQuiz.h"
#include "SimReviewHistoryHelp.h"
#include "SimUpgrade.h"
#include "SimTransmitterApi.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslKey>
#include <QSslServer>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QSet>
#include <QTimer>

namespace cloudsim {

// The clock starts at construction, so readMs and endedMs count milliseconds from here until
// setClock replaces it.
CloudSim::CloudSim(const QString& dataDir, QObject* parent) : QObject(parent), m_dataDir(dataDir)
{
    QElapsedTimer started;
    started.start();
    m_clock = [started] { return started.elapsed(); };
    addTransmitterApi(m_routes);
    // A load failure does not stop construction; it is only kept for loadError(), and the routes
    // added in code are still served.
    m_routes.load(m_dataDir, &m_loadError);
    addReviewHistoryHelpRoutes(m_routes, m_dataDir);
    addQuizRoutes(m_routes, m_dataDir);
    addUpgradeRoutes(m_routes);
}

CloudSim::~CloudSim() = default;

QString CloudSim::defaultDataDir()
{
    return QStringLiteral(CLOUD_SIM_DATA_DIR);
}

void CloudSim::setTls(const QSslCertificate& certificate, const QSslKey& key)
{
    // Starting from the default configuration keeps the library's protocol and cipher defaults;
    // only the identity and peer verification change.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients show no certificate
    m_tls = configuration;
}

bool CloudSim::setTlsFiles(const QString& certificatePath, const QString& keyPath, QString* error)
{
    // Every certificate in the PEM file is read; the first is served as the simulator's own and,
    // when there are more, the whole list goes out as the chain. `error` must not be null, as it
    // is written on failure.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    QFile keyFile(keyPath);
    if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate %1 or the key %2").arg(certificatePath, keyPath);
        return false;
    }
    const QByteArray pem = keyFile.readAll();
    // Whether the PEM key is EC or RSA is not known in advance, so EC is tried first and then RSA;
    // a key of any other kind fails.
    QSslKey key(pem, QSsl::Ec);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Rsa);
    if (key.isNull()) {
        *error = QStringLiteral("the key %1 is neither an EC nor an RSA key in PEM").arg(keyPath);
        return false;
    }
    setTls(chain.first(), key);
    // This must follow setTls(), which replaces m_tls with a fresh configuration that would lose
    // the chain.
    if (chain.size() > 1)
        m_tls->setLocalCertificateChain(chain);
    return true;
}

bool CloudSim::listen(const QHostAddress& address, quint16 port)
{
    // Closing first leaves no earlier server or connection behind on a second listen(); a server
    // that failed to listen is kept so errorString() can tell why.
    close();
    if (m_tls) {
        auto* server = new QSslServer(this);
        server->setSslConfiguration(*m_tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &CloudSim::acceptConnections);
    return m_server->listen(address, port);
}

void CloudSim::close()
{
    if (!m_server)
        return;
    m_server->close();
    // deleteLater() lets a call made from inside one of the server's own signals return before the
    // server is destroyed.
    m_server->deleteLater();
    m_server = nullptr;
    // A stopped service answers nothing more, on the connections it had as well.
    for (SimConnection* connection : findChildren<SimConnection*>(Qt::FindDirectChildrenOnly))
        delete connection;
}

bool CloudSim::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 CloudSim::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

QString CloudSim::errorString() const
{
    return m_server ? m_server->errorString() : QString();
}

QString CloudSim::baseUrl() const
{
    if (!m_server)
        return {};
    QUrl url;
    url.setScheme(isTls() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_server->serverAddress().toString());
    url.setPort(port());
    return url.toString();
}

void CloudSim::acceptConnections()
{
    // One signal may stand for several queued connections, so the queue is drained. Each
    // SimConnection is a direct child of this object, which is what close() deletes; m_connections
    // only grows.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        auto* connection = new SimConnection(socket, isTls(), [this](Request request, SimConnection* connection) {
            dispatch(std::move(request), connection);
        }, this);
        connect(connection, &SimConnection::bodyBytesPaced, this, [this](qsizetype bytes) { m_trickledBytes += int(bytes); });
    }
}

void CloudSim::addRoute(const QByteArray& method, const QByteArray& path, RouteTable::Handler handler)
{
    m_routes.add(method, path, std::move(handler));
}

void CloudSim::addRoute(const QByteArray& method, const QByteArray& path, const Response& response)
{
    m_routes.add(method, path, response);
}

std::optional<QByteArray> CloudSim::fixture(const QString& relativePath) const
{
    return readFixture(m_dataDir, relativePath);
}

void CloudSim::setControl(const QByteArray& method, const QByteArray& path, const Control& control)
{
    m_controls.insert(method + ' ' + path, control);
}

void CloudSim::clearControls()
{
    m_controls.clear();
}

void CloudSim::releaseHeld(const QByteArray& method, const QByteArray& path)
{
    // take() removes the route's list before answering, oldest first. Each answer checks its own
    // connection, so one whose client has left sends nothing.
    for (const Held& held : m_held.take(method + ' ' + path))
        held.answer();
}

int CloudSim::heldCount(const QByteArray& method, const QByteArray& path) const
{
    return int(m_held.value(method + ' ' + path).size());
}

void CloudSim::releaseOldestHeld(const QByteArray& method, const QByteArray& path)
{
    // The emptied list is erased so no empty entry lingers, and the answer is taken out before it
    // runs.
    const auto it = m_held.find(method + ' ' + path);
    if (it == m_held.end() || it->isEmpty())
        return;
    const Held held = it->takeFirst();
    if (it->isEmpty())
        m_held.erase(it);
    held.answer();
}

int CloudSim::requestsKeptWaiting() const
{
    int waiting = 0;
    // An answer kept back for a client that has left keeps nobody waiting.
    for (const QList<Held>& answers : m_held)
        for (const Held& held : answers)
            if (held.connection)
                ++waiting;
    for (const QPointer<SimConnection>& connection : m_silent)
        if (connection)
            ++waiting;
    // A connection answers one request at a time, and may have stalled for several routes in turn.
    QSet<const SimConnection*> stalled;
    for (const QList<QPointer<SimConnection>>& connections : m_stallable)
        for (const QPointer<SimConnection>& connection : connections)
            if (connection && connection->isStalled())
                stalled.insert(connection);
    // For example, two held answers on open connections, one silent request and one connection
    // listed under two routes but stalled once give 2 + 1 + 1 = 4.
    return waiting + int(stalled.size());
}

int CloudSim::resumeStalled(const QByteArray& method, const QByteArray& path, qsizetype bytes)
{
    // operator[] creates an empty list for a route never registered, so the result is then 0.
    // Closed connections are pruned first; a live one that is not stalled counts nothing.
    QList<QPointer<SimConnection>>& connections = m_stallable[method + ' ' + path];
    connections.removeIf([](const QPointer<SimConnection>& connection) { return !connection; });
    int resumed = 0;
    for (const QPointer<SimConnection>& connection : std::as_const(connections))
        resumed += connection->resumeStalled(bytes) ? 1 : 0;
    return resumed;
}

std::optional<Control> CloudSim::takeControl(const QByteArray& method, const QByteArray& path)
{
    // A test control comes first. With times 2, the first request leaves 1 and the second brings
    // it to 0 and removes it; times of 0 or less keeps the control until clearControls().
    const auto it = m_controls.find(method + ' ' + path);
    if (it != m_controls.end()) {
        const Control control = it.value();
        if (it->times > 0 && --it->times == 0)
            m_controls.erase(it);
        return control;
    }
    if (const RouteTable::Route* route = m_routes.find(method, path))
        return route->control;
    return std::nullopt;
}

namespace {

// A grant of the token service that states `lifetime`; any other body as it is.
Response withLifetime(Response response, const QJsonValue& lifetime)
{
    // The grant has to be parsed, so a file body is read into memory; an unreadable file gives an
    // empty body, which has no access_token and so is returned empty as it is.
    if (!response.bodyPath.isEmpty()) {
        QFile file(response.bodyPath);
        response.body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        response.bodyPath.clear();
    }
    QJsonObject grant = QJsonDocument::fromJson(response.body).object();
    if (grant.contains(QStringLiteral("access_token"))) {
        grant.insert(QStringLiteral("expires_in"), lifetime);
        response.body = QJsonDocument(grant).toJson(QJsonDocument::Compact);
    }
    return response;
}

} // namespace

void CloudSim::dispatch(Request request, SimConnection* connection)
{
    // Each request is recorded before anything else, so silent and dropped ones also appear in
    // requests() and outcomes(). `controlled` is worked out before takeControl(), which may erase
    // a test control whose times run out.
    m_requests.append(request);
    const auto outcome = std::make_shared<Outcome>();
    outcome->method = request.method;
    outcome->path = request.path;
    outcome->controlled = m_controls.contains(request.method + ' ' + request.path);
    outcome->readMs = m_clock();
    m_outcomes.append(outcome);
    emit requestReceived(request.method, request.path);

    Control control = takeControl(request.method, request.path).value_or(Control{});
    // A silent request is never answered; the connection stays busy, so no later request on it is
    // read. Closed connections are pruned before the new one is added.
    if (control.silent) {
        outcome->silent = true;
        m_silent.removeIf([](const QPointer<SimConnection>& open) { return !open; });
        m_silent.append(connection);
        return;
    }
    // Drop and silence are checked apart from `held`, so holdEveryAnswer never turns a drop or a
    // silence into a held answer.
    control.held = control.held || m_holdEveryAnswer;
    outcome->held = control.held;
    if (control.drop) {
        // The connection is the timer's context: if the client leaves before delayMs, nothing runs
        // and the outcome is never marked dropped.
        QTimer::singleShot(control.delayMs, connection, [this, connection, outcome] {
            outcome->dropped = true;
            outcome->endedMs = m_clock();
            connection->drop();
        });
        return;
    }
    // A cloud whose sign-in has expired refuses every request that carries its token; the
    // token service itself, which takes no token, still grants a new one.
    Response response = m_tokensRefused && request.header("Authorization").startsWith("Bearer ")
        ? Response{401, "application/json; charset=utf-8", {},
                   R"({"Message":"Authorization has been denied for this request."})"}
        : control.applyTo(m_routes.answer(request));
    // Only the in-memory body is rewritten; a body served from bodyPath goes out as the file holds
    // it.
    if (m_filesAtOwnAddress)
        response.body.replace(kFixtureFileHost, baseUrl().toUtf8());
    if (m_tokenLifetime && request.path == "/connect/token" && response.status == 200)
        response = withLifetime(std::move(response), *m_tokenLifetime);
    // A pace that stops mid-body without closing leaves its connection open and stalled, so it is
    // registered where resumeStalled() for this route can find it.
    const std::optional<SimConnection::Pace> pace = paceOf(control);
    if (pace && pace->stopAt >= 0 && !pace->closeAtStop)
        m_stallable[request.method + ' ' + request.path].append(connection);
    if (pace && !response.bodyPath.isEmpty()) {  // a slow answer is a small one: read it whole
        QFile file(response.bodyPath);
        response.body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        response.bodyPath.clear();
    }
    // The answer captures a guarded pointer and a copy of the response; status and endedMs are set
    // only when it goes out, so a held answer reads status 0 until released.
    const auto answer = [this, connection = QPointer<SimConnection>(connection), response, pace, outcome] {
        if (!connection)
            return;
        outcome->status = response.status;
        outcome->endedMs = m_clock();
        if (pace)
            connection->respondPaced(response, *pace);
        else
            connection->respond(response);
    };
    // `held` wins over delayMs: a held answer goes out only when a test releases it, with no delay
    // added.
    if (control.held)
        m_held[request.method + ' ' + request.path].append(Held{connection, answer});
    else if (control.delayMs <= 0)
        answer();
    else
        QTimer::singleShot(control.delayMs, connection, answer);
}

// Trickling wins over bytesPerSecond, which wins over stallAfter alone. At 5000 bytes per second,
// pieces are 50 bytes every 10 ms; at 150, pieces are 1 byte every 6 ms, since 1000 / 150 is cut
// to 6. With only stallAfter 300 on a body of 1000, the 300 bytes go out at once and the answer
// stalls there.
std::optional<SimConnection::Pace> CloudSim::paceOf(const Control& control)
{
    SimConnection::Pace pace;
    if (control.trickleMs > 0) {
        pace = {control.trickleAfter, 1, control.trickleMs};
    } else if (control.bytesPerSecond > 0) {
        pace.pieceBytes = std::max(1, control.bytesPerSecond / 100);
        pace.intervalMs = int(1000 * pace.pieceBytes / control.bytesPerSecond);
    } else if (control.stallAfter >= 0) {
        pace.upfront = control.stallAfter;
    } else {
        return std::nullopt;
    }
    pace.stopAt = control.stallAfter;
    pace.closeAtStop = control.closeAtStall;
    return pace;
}

QList<Request> CloudSim::requests(const QByteArray& path) const
{
    // Paths are compared exactly; an empty one matches every request.
    if (path.isEmpty())
        return m_requests;
    QList<Request> matching;
    for (const Request& request : m_requests)
        if (request.path == path)
            matching.append(request);
    return matching;
}

int CloudSim::requestCount(const QByteArray& path) const
{
    return int(requests(path).size());
}

Request CloudSim::lastRequest(const QByteArray& path) const
{
    const QList<Request> matching = requests(path);
    return matching.isEmpty() ? Request{} : matching.last();
}

void CloudSim::clearRequests()
{
    m_requests.clear();
    // Outcomes are cleared with the requests. An answer still on its way keeps its own shared
    // Outcome and fills it in, but it no longer shows.
    m_outcomes.clear();
}

QList<Outcome> CloudSim::outcomes() const
{
    QList<Outcome> outcomes;
    outcomes.reserve(m_outcomes.size());
    // Outcomes are copied, so the returned list does not change as answers still on their way fill
    // in theirs.
    for (const std::shared_ptr<Outcome>& outcome : m_outcomes)
        outcomes.append(*outcome);
    return outcomes;
}

} // namespace cloudsim

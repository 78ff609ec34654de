/*
 * Sets up what in-process tests need around the cloud simulator: a fixture that owns a simulator
 * on a free port, TLS material made with the openssl tool, and a probe that records request
 * completions. TestCertificates builds a CA and a server certificate signed by that CA in a
 * temporary folder, in three openssl steps. It stops at the first failure and keeps the reason in
 * m_error. Every completion a ReplyProbe hands out writes into one shared State record.
 */
#include "CloudSimFixture.h"

#include "ClockHold.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QProcess>

CloudSimFixture::CloudSimFixture(const QString& dataDir, const QHostAddress& address)
    : m_sim(std::make_unique<cloudsim::CloudSim>(dataDir))
{
    // Watched before it listens: once it is listening, a request may be kept waiting, and
    // ClockHold must know the simulator to count it.
    ClockHold::watch(*m_sim);
    m_sim->listen(address, 0);
}

CloudSimFixture::CloudSimFixture(const QSslCertificate& certificate, const QSslKey& key, const QHostAddress& address)
    : m_sim(std::make_unique<cloudsim::CloudSim>())
{
    ClockHold::watch(*m_sim);
    m_sim->setTls(certificate, key);
    m_sim->listen(address, 0);
}

QString CloudSimFixture::error() const
{
    // A load error comes first: the simulator may listen yet have failed to load its data, which
    // ok() also counts as a failure.
    if (!m_sim->loadError().isEmpty())
        return m_sim->loadError();
    return m_sim->errorString();
}

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString ext = m_dir.filePath(QStringLiteral("server.ext"));
    QFile extFile(ext);
    if (!extFile.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write ") + ext;
        return;
    }
    extFile.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                  "basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n");
    extFile.close();

    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Each step runs only if the one before succeeded: a self-signed CA with its key, then a
    // server key with a signing request, then the CA signs the request using the extension file.
    const bool made =
        openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey
                + QStringList{QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"),
                              caPath(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                              QStringLiteral("/CN=Tessaline Test CA"), QStringLiteral("-addext"),
                              QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                              QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && openssl(QStringList{QStringLiteral("req")} + ecKey
                   + QStringList{QStringLiteral("-keyout"), serverKeyPath(), QStringLiteral("-out"),
                                 m_dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-subj"),
                                 QStringLiteral("/CN=localhost")})
        && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    m_dir.filePath(QStringLiteral("server.csr")), QStringLiteral("-CA"), caPath(), QStringLiteral("-CAkey"),
                    m_dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    serverCertificatePath(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), ext});
    if (!made)
        return;

    const QList<QSslCertificate> cas = QSslCertificate::fromPath(caPath());
    const QList<QSslCertificate> servers = QSslCertificate::fromPath(serverCertificatePath());
    QFile keyFile(serverKeyPath());
    if (cas.isEmpty() || servers.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("openssl wrote no readable certificate");
        return;
    }
    ca = cas.first();
    server = servers.first();
    // The key was written unencrypted (-nodes), so it loads without a passphrase; a null key means
    // it did not parse as EC.
    serverKey = QSslKey(keyFile.readAll(), QSsl::Ec);
    if (serverKey.isNull())
        m_error = QStringLiteral("the server key does not load");
}

QString TestCertificates::caPath() const
{
    return m_dir.filePath(QStringLiteral("ca.crt"));
}

QString TestCertificates::serverCertificatePath() const
{
    return m_dir.filePath(QStringLiteral("server.crt"));
}

QString TestCertificates::serverKeyPath() const
{
    return m_dir.filePath(QStringLiteral("server.key"));
}

bool TestCertificates::openssl(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // A run fails if it does not finish within 30 s, does not exit normally, or exits nonzero; the
    // merged stdout and stderr become the error.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2").arg(arguments.first(), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

ReplyProbe::ReplyProbe() : m_state(std::make_shared<State>())
{
}

HttpSession::Completion ReplyProbe::completion() const
{
    // The lambda holds its own copy of the shared pointer, so the record stays alive while any
    // completion is pending.
    return [state = m_state](const HttpReply& reply) {
        ++state->calls;
        state->reply = reply;
        // Once any completion runs off the main thread, this stays false.
        state->allOnGuiThread = state->allOnGuiThread && MainQueue::isMainThread();
    };
}

#pragma once

#include "CloudSim.h"
#include "platform/HttpSession.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Starts a cloud simulator in-process on a free loopback port (127.0.0.1 unless told
// otherwise). `ok()` is false, and `error()` says why, when it could not start.
class CloudSimFixture
{
public:
    explicit CloudSimFixture(const QString& dataDir = cloudsim::CloudSim::defaultDataDir(),
                             const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    // The same over HTTPS with this certificate and key.
    CloudSimFixture(const QSslCertificate& certificate, const QSslKey& key,
                    const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));

    bool ok() const { return m_sim->isListening() && m_sim->loadError().isEmpty(); }
    QString error() const;
    cloudsim::CloudSim& sim() { return *m_sim; }
    cloudsim::CloudSim* operator->() { return m_sim.get(); }

private:
    std::unique_ptr<cloudsim::CloudSim> m_sim;
};

// A certificate authority made for one test run, and a server certificate it signed for
// "localhost" and 127.0.0.1, made with the openssl command-line tool in a temporary folder.
// The application never trusts it; a test that wants the simulator trusted adds `ca` to
// the session (HttpSession::addCaCertificates).
class TestCertificates
{
public:
    TestCertificates();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QString caPath() const;
    QString serverCertificatePath() const;
    QString serverKeyPath() const;

private:
    bool openssl(const QStringList& arguments);
    QTemporaryDir m_dir;
    QString m_error;
};

// Catches the completions of requests a test sends: how many, the last reply, and
// whether each ran on the GUI thread. Copies share one record, so a completion that
// comes after the test function has moved on writes nowhere harmful.
class ReplyProbe
{
public:
    ReplyProbe();
    HttpSession::Completion completion() const;
    int calls() const { return m_state->calls; }
    HttpReply reply() const { return m_state->reply; }
    bool allOnGuiThread() const { return m_state->allOnGuiThread; }

private:
    struct State
    {
        int calls = 0;
        HttpReply reply;
        bool allOnGuiThread = true;
    };
    std::shared_ptr<State> m_state;
};

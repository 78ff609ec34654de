#include "CloudClientFixture.h"

#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUControllers/Login/TessalineLoginViewController.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QtTest>

using namespace CloudClientFixture;

// Credentials and tokens travel only over https, or to this machine; a certificate nobody
// vouches for ends the sign-in before anything is sent.

namespace {

QString signInOnce()
{
    QStringList completions;
    TessalineLoginViewController login;
    login.authenticate(kEmail, kPassword, [&](QString text) { completions << text; });
    passSignInPause();
    (void)QTest::qWaitFor([&] { return !completions.isEmpty(); }, 15000);
    (void)settle();
    return completions.value(0);
}

} // namespace

class TestCloudTransportSafety : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    // Every request goes through the simulator as the session's proxy, so whatever left for
    // the remote host would show up there. Only the call without a secret leaves.
    void plainHttpToAnotherHost()
    {
        CloudSimFixture proxy;
        QVERIFY2(proxy.ok(), qPrintable(proxy.error()));
        pointAt(proxy.sim());
        const QString remote = QStringLiteral("http://cloud.example.test");
        hostApiUrl = hostAuthenticationUrl = remote;
        HttpSession::shared().manager().setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy->port()));

        QCOMPARE(signInOnce(), CloudRequest::kNoToken);
        TessalineLoginViewController login;
        login.CallApiGetUserFirmwareInformation(true);
        QVERIFY(settle());
        QCOMPARE(proxy->connectionCount(), 0);

        login.callPublicApiPelAppCong(QStringLiteral("MacStmVersion"), QString());
        QVERIFY(settle());
        QCOMPARE(proxy->requestCount("/api/public/GetTUAAppConfig"), 1);
        HttpSession::shared().manager().setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QVERIFY(logText().contains("refused before sending"));
    }

    void certificates()
    {
        TestCertificates certs;
        QVERIFY2(certs.ok(), qPrintable(certs.error()));
        CloudSimFixture sim(certs.server, certs.serverKey);
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        QVERIFY(hostAuthenticationUrl->startsWith(QLatin1String("https://")));

        // The test's own authority is nobody the application trusts.
        QCOMPARE(signInOnce(), CloudRequest::kNoToken);
        QCOMPARE(sim->requestCount(), 0);

        // Trusted from now on (a connection made before keeps the trust it was made with).
        HttpSession::shared().addCaCertificates({certs.ca});
        HttpSession::shared().manager().clearConnectionCache();
        QCOMPARE(signInOnce(), kToken);
        QVERIFY(sim->lastRequest("/connect/token").tls);
    }
};

QTEST_MAIN(TestCloudTransportSafety)
#include "tst_cloud_transport_safety.moc"

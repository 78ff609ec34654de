#include "CloudClientFixture.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUHelpers/GlobalManager.h"

#include <QDir>
#include <QtTest>

// After a successful sign-in the records that waited for the user go out, and the daily
// logs are uploaded before the user's firmware information is asked for.
using namespace CloudClientFixture;

class TestSignInSuccess : public QObject
{
    Q_OBJECT
private slots:
    void replaysAndUploadsBeforeTheUserRecord()
    {
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        pointAt(sim.sim());
        env.writeBundle({{QStringLiteral("ERRORLOGURL"), sim->baseUrl()}});
        const QString oldLog = QStringLiteral("Pel_DebugLog_4711_01022020.txt");
        TestEnvironment::writeAll(env.appFolder() + QLatin1Char('/') + oldLog, "an earlier day\n");

        // Made while nobody is signed in, the record has no owner: it belongs to the user whose
        // firmware record it carries, and goes once the sign-in has read that user's record.
        g_deviceID = QStringLiteral("4711");
        g_fullVersionFromTxForAudit = QStringLiteral("2.3.9");
        UserFirmwareInfo = simUser();
        UserFirmwareInfo->firmwareID = QStringLiteral("12");
        g_accessToken.reset();
        GlobalManager::shared().sendAudit(QStringLiteral("5000022"));
        QVERIFY(settle());
        QCOMPARE(GlobalManager::shared().pendingAudits().size(), 1);
        QCOMPARE(sim->requestCount("/api/Pel/SetPelAuditHistory"), 0);

        g_accessToken = kToken;
        TessalineLoginViewController login;
        login.LoginSuccess();
        QVERIFY(settle(20000));

        QList<QByteArray> paths;
        for (const auto& request : sim->requests())
            paths << request.path;
        const qsizetype audit = paths.indexOf("/api/Pel/SetPelAuditHistory");
        const qsizetype upload = paths.indexOf("/TUAErrorLogs/TUAErrorLog.aspx");
        const qsizetype user = paths.indexOf("/api/OTW/GetUserFirmwareInformation");
        QVERIFY2(audit >= 0 && upload >= 0 && user >= 0, paths.join(' ').constData());
        QVERIFY(upload < user);
        QVERIFY(user < audit);
        QVERIFY(GlobalManager::shared().pendingAudits().isEmpty());
        QVERIFY(sim->requests("/api/Pel/SetPelAuditHistory").first().body.contains("\"ErrorCode\":\"5000022\""));
        QVERIFY(!QFileInfo::exists(env.appFolder() + QLatin1Char('/') + oldLog));
    }
};

QTEST_MAIN(TestSignInSuccess)
#include "tst_sign_in_success.moc"

/*
 * Tests the login controller's start-up against a temporary bundle written by TestEnvironment:
 * configuration keys read into globals, the application folder and its debug log, the recorded
 * build date, the text language chosen by reachability, the audit trail and log upload, and the
 * app delegate's launch checks. Each test builds its own TestEnvironment and writes a bundle, then
 * creates a TessalineLoginViewController and calls readConfigurationValues or viewDidLoad before
 * reading globals. Tests that start the log upload wait for LogUpload to stop before they end.
 * Tests that change the locale, language, resources folder or reachability override set them back
 * afterwards. The missing-key case runs the real executable as a separate process because it
 * expects that process to exit.
 */
#include "TUAppdelegate/AppDelegate.h"
#include "TUAppdelegate/Globals.h"
#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/LogUpload.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "CloudSimFixture.h"
#include "TestEnvironment.h"
#include "platform/Bundle.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"

#include <QProcess>
#include "TUExtensions/BundleExtension.h"

#include <QtTest>

// The login window's start-up as far as the application core goes: configuration keys,
// the application folder, the first log lines and the recorded build date.
class TestLoginStartup : public QObject
{
    Q_OBJECT
private slots:
    void configurationKeys_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<OptString>("webUrl");
        QTest::addColumn<OptString>("firmwareOutput");
        QTest::addColumn<OptInt>("lineCount");

        // Every row starts from these two keys. with() copies base and adds or replaces one key,
        // so each row differs from base in a single value.
        const QVariantMap base{{QStringLiteral("FIRMWARE_OUTPUT_IN_LOG_FILE"), QStringLiteral("TRUE")},
                               {QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT"), QStringLiteral("20")}};
        auto with = [&](const QString& key, const QVariant& value) {
            QVariantMap keys = base;
            keys.insert(key, value);
            return keys;
        };
        const OptString on = QStringLiteral("true");
        QTest::newRow("#() twice") << with(QStringLiteral("HOSTWEBURL"), QStringLiteral("https:#()a.example#()b"))
                                   << QStringList() << OptString(QStringLiteral("https://a.example//b")) << on << OptInt(20);
        QTest::newRow("plain value") << with(QStringLiteral("HOSTWEBURL"), QStringLiteral("https://web.example"))
                                     << QStringList() << OptString(QStringLiteral("https://web.example")) << on << OptInt(20);
        // This row and the later ones list HOSTWEBURL in removed, so the bundle lacks it and
        // hostWebUrl is expected to stay empty.
        QTest::newRow("absent key") << base << QStringList{QStringLiteral("HOSTWEBURL")} << OptString() << on << OptInt(20);
        // A non-text value such as the integer 5 leaves hostWebUrl empty rather than being turned
        // into "5".
        QTest::newRow("not a text") << with(QStringLiteral("HOSTWEBURL"), 5) << QStringList() << OptString() << on
                                    << OptInt(20);
        // A leading sign is accepted: "-7" gives -7 and "+12" gives 12.
        QTest::newRow("signed count") << with(QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT"), QStringLiteral("-7"))
                                      << QStringList{QStringLiteral("HOSTWEBURL")} << OptString() << on << OptInt(-7);
        QTest::newRow("plus sign") << with(QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT"), QStringLiteral("+12"))
                                   << QStringList{QStringLiteral("HOSTWEBURL")} << OptString() << on << OptInt(12);
        // Any character besides the digits leaves the count empty: a letter, a leading blank, a
        // final line feed, or a tab. So does a value too large for 64 bits.
        QTest::newRow("non-numeric count") << with(QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT"), QStringLiteral("12a"))
                                           << QStringList{QStringLiteral("HOSTWEBURL")} << OptString() << on << OptInt();
        QTest::newRow("blank in count") << with(QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT"), QStringLiteral(" 12"))
                                        << QStringList{QStringLiteral("HOSTWEBURL")} << OptString() << on << OptInt();
        QTest::newRow("final line feed in count")
            << with(QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT"), QStringLiteral("20\n"))
            << QStringList{QStringLiteral("HOSTWEBURL")} << OptString() << on << OptInt();
        QTest::newRow("tab after count") << with(QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT"), QStringLiteral("20\t"))
                                         << QStringList{QStringLiteral("HOSTWEBURL")} << OptString() << on << OptInt();
        QTest::newRow("count beyond 64 bits")
            << with(QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT"), QStringLiteral("99999999999999999999"))
            << QStringList{QStringLiteral("HOSTWEBURL")} << OptString() << on << OptInt();
        // The switch is stored in lower case: "FaLsE" gives "false", and the base "TRUE" gives
        // "true".
        QTest::newRow("switch mixed case") << with(QStringLiteral("FIRMWARE_OUTPUT_IN_LOG_FILE"), QStringLiteral("FaLsE"))
                                           << QStringList{QStringLiteral("HOSTWEBURL")} << OptString()
                                           << OptString(QStringLiteral("false")) << OptInt(20);
    }

    void configurationKeys()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(QStringList, removed);
        TestEnvironment env;
        env.writeBundle(keys, false, removed);
        TessalineLoginViewController login;
        login.readConfigurationValues();
        QTEST(hostWebUrl, "webUrl");
        QTEST(g_firmwareOutputInLogFile, "firmwareOutput");
        QTEST(g_txLogoutputMsgLineCount, "lineCount");
        // No row sets the API host, so every row expects the same loopback address.
        QCOMPARE(hostApiUrl, OptString(QStringLiteral("http://127.0.0.1:8443")));
    }

    void startupCreatesFolderLogAndBuildDate()
    {
        TestEnvironment env;
        env.writeBundle({});
        // Removing the folder and resetting both globals means viewDidLoad starts from nothing, so
        // the checks below see only what it created and set.
        QDir(env.appFolder()).removeRecursively();
        g_directoryURL.reset();
        g_upgradeStartTime.reset();
        TessalineLoginViewController login;
        login.viewDidLoad();

        QCOMPARE(g_directoryURL->toLocalFile(), env.appFolder());
        QCOMPARE(g_upgradeStartTime, OptInt(0));
        // Exactly one Pel_DebugLog_*.txt file must exist. The second start below reads this same
        // file name again.
        const QStringList logs = QDir(env.appFolder()).entryList({QStringLiteral("Pel_DebugLog_*.txt")});
        QCOMPARE(logs.size(), 1);
        const QString log = QString::fromUtf8(TestEnvironment::readAll(env.appFolder() + QLatin1Char('/') + logs.first()));
        QVERIFY(log.startsWith(QStringLiteral("Debug Log for Tessaline Upgrade App\n")));
        QVERIFY(log.contains(QStringLiteral(": Tessaline Upgrade App Started\n")));
        // The logged path is percent-encoded with "/" left as is, which is the form it takes
        // inside a file URL.
        QVERIFY(log.contains(QStringLiteral(": g_appUserDefaultUrl is file://")
                             + QString::fromLatin1(QUrl::toPercentEncoding(env.appFolder(), "/"))
                             + QStringLiteral("/AppUserDefault.txt\n")));
        // On the first start, "builddate" is stored with the same text that getBuildDate returns.
        const QString buildDate = login.getAppUserDefault(QStringLiteral("builddate"));
        QVERIFY(!buildDate.isEmpty());
        QCOMPARE(buildDate, login.getBuildDate());

        // A second start finds the folder and keeps the recorded build date.
        login.setAppUserDefault(QStringLiteral("builddate"), QStringLiteral("1.5"));
        // The second start reuses the existing folder. It must leave the "1.5" set above in place,
        // and it appends its start line to the same log file, so that file holds two start lines.
        TessalineLoginViewController again;
        again.viewDidLoad();
        QCOMPARE(again.getAppUserDefault(QStringLiteral("builddate")), QStringLiteral("1.5"));
        QCOMPARE(QString::fromUtf8(TestEnvironment::readAll(env.appFolder() + QLatin1Char('/') + logs.first()))
                     .count(QStringLiteral("Tessaline Upgrade App Started")),
                 2);
        // viewDidLoad starts the log upload. Waiting up to 60 s for it to finish keeps it from
        // running into the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!LogUpload::shared().isRunning(), 60000);
    }

    // Online, the start-up fixes the language of the app's texts to English; offline the
    // user's preferred language keeps answering.
    void startupFixesEnglishWhenOnline_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("online") << true << QStringLiteral("Hello");
        QTest::newRow("offline") << false << QStringLiteral("Hallo");
    }

    void startupFixesEnglishWhenOnline()
    {
        QFETCH(bool, online);
        TestEnvironment env;
        env.writeBundle({});
        // An en and a de .lproj folder each map Greeting to a different word, so the returned text
        // shows which language was chosen.
        const QString resources = env.root() + QStringLiteral("/translations");
        for (const auto& [code, text] : {std::pair{"en", "Hello"}, std::pair{"de", "Hallo"}}) {
            const QString folder = resources + u'/' + QLatin1String(code) + QStringLiteral(".lproj");
            QVERIFY(QDir().mkpath(folder));
            TestEnvironment::writeAll(folder + QStringLiteral("/Localizable.json"),
                                      QByteArray("{\"Greeting\":\"") + text + "\"}");
        }
        BundleExtension::setResourcesFolder(resources);
        // "none" together with a German default locale makes lookups follow the preferred
        // language. The check before viewDidLoad proves German answers first, so in the online row
        // "Hello" can only come from the start-up.
        BundleExtension::setLanguage(QStringLiteral("none"));  // back to the preferred languages
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        NetworkReachability::shared().setOverride(online);
        QCOMPARE(BundleExtension::localizedString(QStringLiteral("Greeting")), QStringLiteral("Hallo"));

        TessalineLoginViewController login;
        login.viewDidLoad();
        // The greeting is read now but compared last. QTEST returns on failure, so comparing
        // before the language, locale and reachability are restored would leave them changed for
        // later tests.
        const QString greeting = BundleExtension::localizedString(QStringLiteral("Greeting"));
        QTRY_VERIFY_WITH_TIMEOUT(!LogUpload::shared().isRunning(), 60000);
        BundleExtension::setLanguage(QStringLiteral("none"));
        BundleExtension::setResourcesFolder(QStringLiteral(":/translations"));
        QLocale::setDefault(QLocale::c());
        NetworkReachability::shared().setOverride(std::nullopt);
        QTEST(greeting, "greeting");
    }

    // The start-up uploads the logs, observes "CallApiGetAuditHistory", and installs the
    // network handler that keeps `g_internet` and replays the pending audit records.
    void startupWiresTheAuditTrailAndTheUpload()
    {
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // ERRORLOGURL points at the simulator so the log upload's request can be counted there.
        env.writeBundle({{QStringLiteral("ERRORLOGURL"), sim->baseUrl()}});
        NetworkReachability::shared().setOverride(true);
        NotificationCenter& center = NotificationCenter::defaultCenter();
        TessalineLoginViewController login;
        login.viewDidLoad();
        // The cloud session observes it, once for the process however many start-ups run.
        QCOMPARE(center.observerCount(QStringLiteral("CallApiGetAuditHistory")), 1);
        QVERIFY(LogUpload::shared().isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!LogUpload::shared().isRunning(), 60000);
        // Exactly one request reaches the error-log endpoint.
        QCOMPARE(sim->requestCount("/TUAErrorLogs/TUAErrorLog.aspx"), 1);  // today's log

        // hostApiUrl now points at the simulator, so the audit records sent below land where
        // sim->requests can see them.
        hostApiUrl = sim->baseUrl();
        g_accessToken = QStringLiteral("startup-token");
        g_loggedInUser = QStringLiteral("startup@example.com");
        g_deviceID = QStringLiteral("8123456");
        g_fullVersionFromTxForAudit = QStringLiteral("1.6.5.82");
        UserFirmwareInfo = StructUserFirmwareInfo{};
        UserFirmwareInfo->firmwareID = QStringLiteral("1234");
        // Going offline clears g_internet through the handler installed by viewDidLoad. The two
        // audits are then held in pendingAudits instead of being sent.
        NetworkReachability::shared().setOverride(false);
        QVERIFY(!g_internet);
        GlobalManager::shared().sendAudit(QStringLiteral("5000051"), 2);
        GlobalManager::shared().sendAudit(QStringLiteral("5000053"), 4);
        QCOMPARE(GlobalManager::shared().pendingAudits().size(), 2);

        // Coming back online sets g_internet and replays the queue in order: the simulator gets
        // 5000051 first, then 5000053, and the queue empties.
        NetworkReachability::shared().setOverride(true);
        QVERIFY(g_internet);
        QTRY_VERIFY(GlobalManager::shared().pendingAudits().isEmpty());
        const QList<cloudsim::Request> audits = sim->requests("/api/Pel/SetPelAuditHistory");
        QCOMPARE(audits.size(), 2);
        QVERIFY(audits.at(0).body.contains("\"ErrorCode\":\"5000051\""));
        QVERIFY(audits.at(1).body.contains("\"ErrorCode\":\"5000053\""));
        // Waiting until no HTTP request is in flight comes before clearing the token and user, so
        // no request is still using them.
        QTRY_COMPARE(HttpSession::shared().inFlight(), 0);
        g_accessToken.reset();
        g_loggedInUser.reset();
    }

    void buildDateText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Whole seconds keep a ".0". Fractions use the shortest digits, so 1700000000.123 prints
        // as written.
        QTest::newRow("whole second") << 1700000000.0 << QStringLiteral("1700000000.0");
        QTest::newRow("milliseconds") << 1700000000.25 << QStringLiteral("1700000000.25");
        QTest::newRow("shortest digits") << 1700000000.123 << QStringLiteral("1700000000.123");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
    }

    void buildDateText()
    {
        QFETCH(double, seconds);
        QTEST(TessalineLoginViewController::formatBuildDate(seconds), "text");
    }

    void requiredKeysStopTheApp_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("named");
        QTest::newRow("short version") << QStringList{QStringLiteral("CFBundleShortVersionString")}
                                       << QStringLiteral("CFBundleShortVersionString");
        QTest::newRow("line count") << QStringList{QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT")}
                                    << QStringLiteral("TX_LOG_OUTPUT_MSG_LINE_COUNT");
    }

    // The real executable runs pointed at the test bundle through TESSALINE_BUNDLE, on the
    // offscreen platform. It must exit normally with a nonzero code, name the missing key on
    // stderr, and leave no AppUserDefault.txt behind, which shows it stopped before writing
    // settings.
    void requiredKeysStopTheApp()
    {
        QFETCH(QStringList, removed);
        QFETCH(QString, named);
        TestEnvironment env;
        env.writeBundle({}, false, removed);
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TESSALINE_BUNDLE"), env.bundleFolder());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(TU_APP_EXE), {});
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QVERIFY(app.exitCode() != 0);
        const QString err = QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(err.contains(named), qPrintable(err));
        QVERIFY(!QDir(env.appFolder()).exists(QStringLiteral("AppUserDefault.txt")));
    }

    void launchRecordsTheVersion()
    {
        TestEnvironment env;
        env.writeBundle({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.2.1")}});
        // An empty result confirms the bundle holds every required key before the launch runs in
        // this process.
        QVERIFY(AppDelegate::missingRequiredConfiguration(Bundle::main()).isEmpty());
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        QCOMPARE(g_currentAppVersion, QStringLiteral("3.2.1"));
        QVERIFY(delegate.applicationShouldTerminateAfterLastWindowClosed());
    }
};

QTEST_MAIN(TestLoginStartup)
#include "tst_login_startup.moc"

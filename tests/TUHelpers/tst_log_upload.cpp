// The error-log upload with the real curl against the cloud simulator: what is uploaded,
// what is deleted and what stays, judged by file names, whatever the folder's path holds.

#include "CloudSimFixture.h"
#include "TestEnvironment.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/FileInUse.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/LogUpload.h"
#include "platform/Clock.h"
#include "platform/WholeFileWrite.h"

#include <QDir>
#include <QScopeGuard>
#include <QSslConfiguration>

#include <optional>
#include <QtTest>

namespace {

constexpr const char* kPath = "/TUAErrorLogs/TUAErrorLog.aspx";

enum Answer { Saved, ServerError, RedirectToHttp, NoAddress };

QString dated(QString name)
{
    const QDate today = QDate::currentDate();
    for (int days : {0, 1, 31})
        name.replace(QStringLiteral("<-%1>").arg(days), today.addDays(-days).toString(QStringLiteral("MMddyyyy")));
    return name;
}

// "name" a file holding its name, "name/" a folder with a file in it, "name@" a link to a
// file outside the folder, "name~31" a file last written 31 days ago.
void makeEntry(const QString& folder, const QString& entry, const QString& outside)
{
    QString name = dated(entry);
    if (name.endsWith(QLatin1Char('/'))) {
        QVERIFY(QDir(folder).mkpath(name + QStringLiteral("bin")));
        TestEnvironment::writeAll(folder + QLatin1Char('/') + name + QStringLiteral("bin/tool"), "x");
        return;
    }
    if (name.endsWith(QLatin1Char('@'))) {
        name.chop(1);
        QVERIFY(QFile::link(outside, folder + QLatin1Char('/') + name));
        return;
    }
    int age = 0;
    if (name.endsWith(QStringLiteral("~31"))) {
        name.chop(3);
        age = 31;
    }
    QFile file(folder + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(name.toUtf8());
    file.flush();  // or closing would write, and date the file now
    if (age)
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-age), QFileDevice::FileModificationTime));
}

QStringList sorted(QStringList names)
{
    for (QString& name : names)
        name = dated(name);
    names.sort();
    return names;
}

} // namespace

class TestLogUpload : public QObject
{
    Q_OBJECT

    // The upload's own log lines go to today's log in the same folder: a log like any other,
    // uploaded and kept, but its bytes change while it is uploaded.
    static QString ownLog() { return QFileInfo(Logger::logFile()->toLocalFile()).fileName(); }

    static QStringList entriesBesideOwnLog(const QString& folder)
    {
        QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll(ownLog());
        return names;
    }

    static bool upload(int timeoutMs = 60000)
    {
        bool done = false;
        QObject context;
        GlobalManager::shared().uploadLogFile(&context, [&done] { done = true; });
        return QTest::qWaitFor([&] { return done; }, timeoutMs);
    }

private slots:
    // The pass itself runs on real processes; only the callers' wait is on the app clock.
    void init() { Clock::useManualTime(); }
    void cleanup() { Clock::useRealTime(); }

    void folder_data()
    {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("received");  // by the error-log endpoint
        QTest::addColumn<QStringList>("remaining");

        const QString plain = QStringLiteral("com.tessaline.upgrade");
        // The folder's own path must change nothing: not what is uploaded, not what stays.
        const QString tricky = QStringLiteral("Application Support/O'Neil \"Pel_\" AppUserDefault \\ x");
        const QString yesterday = QStringLiteral("Pel_DebugLog_8123456_<-1>.txt");
        const QString today = QStringLiteral("Pel_DebugLog_8123456_<-0>.txt");
        const QString settings = QStringLiteral("AppUserDefault.txt");

        QTest::newRow("earlier day uploaded and deleted, today's kept")
            << plain << QStringList{yesterday, today, settings} << int(Saved) << QStringList{yesterday, today}
            << QStringList{today, settings};
        QTest::newRow("blank, apostrophe, quote, backslash, Pel_ and AppUserDefault in the folder path")
            << tricky << QStringList{yesterday, today, settings, QStringLiteral("firmware.hex")} << int(Saved)
            << QStringList{yesterday, today} << QStringList{today, settings};
        QTest::newRow("failed upload keeps the earlier day")
            << plain << QStringList{yesterday, today, settings} << int(ServerError) << QStringList{yesterday, today}
            << QStringList{yesterday, today, settings};
        QTest::newRow("redirect to plain http is not followed")
            << plain << QStringList{yesterday} << int(RedirectToHttp) << QStringList{yesterday} << QStringList{yesterday};
        QTest::newRow("older than 30 days goes even when the upload fails")
            << plain << QStringList{QStringLiteral("Pel_DebugLog_8123456_<-31>.txt~31"), settings} << int(ServerError)
            << QStringList{QStringLiteral("Pel_DebugLog_8123456_<-31>.txt")} << QStringList{settings};
        QTest::newRow("no error-log address: logs stay, other entries go")
            << plain << QStringList{yesterday, QStringLiteral("STM32CubeProgrammer/")} << int(NoAddress)
            << QStringList{} << QStringList{yesterday};
        QTest::newRow("other entries go, the settings file stays, a copy a killed save left goes")
            << plain
            << QStringList{settings, QStringLiteral("AppUserDefault.txt.Ab12cD"), QStringLiteral("firmware.hex"),
                           QStringLiteral("installer/"), QStringLiteral(".hidden")}
            << int(Saved) << QStringList{} << QStringList{settings};
        QTest::newRow("a copy of a log's header a killed save left goes, never uploaded")
            << plain
            << QStringList{today + QStringLiteral(".Ab12cD"), yesterday + QStringLiteral(".qWeRtY")}
            << int(Saved) << QStringList{} << QStringList{};
        QTest::newRow("a name with Pel_ that is no log is uploaded like one")
            << plain << QStringList{QStringLiteral("notes_Pel_draft.txt")} << int(Saved)
            << QStringList{QStringLiteral("notes_Pel_draft.txt")} << QStringList{};
        QTest::newRow("a link is removed, never followed") << plain << QStringList{QStringLiteral("Pel_link.txt@")}
                                                           << int(Saved) << QStringList{} << QStringList{};
        QTest::newRow("empty folder") << plain << QStringList{} << int(Saved) << QStringList{} << QStringList{};
    }

    void folder()
    {
        QFETCH(QString, folderName);
        QFETCH(QStringList, entries);
        QFETCH(int, answer);
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        if (answer == NoAddress) {
            env.writeBundle({}, false, {QStringLiteral("ERRORLOGURL")});
        } else {
            QString base = sim->baseUrl();
            env.writeBundle({{QStringLiteral("ERRORLOGURL"), base.replace(QStringLiteral("//"), QStringLiteral("#()"))}});
        }
        if (answer == ServerError)
            sim->setControl("POST", kPath, {.status = 500, .body = cloudsim::htmlErrorPage(500), .contentType = "text/html"});
        if (answer == RedirectToHttp)
            sim->addRoute("POST", kPath,
                          cloudsim::Response{302, "text/html", {{"Location", sim->baseUrl().toUtf8() + "/elsewhere"}}, {}});

        const QString folder = env.root() + QLatin1Char('/') + folderName;
        QVERIFY(QDir().mkpath(folder));
        const QString outside = env.root() + QStringLiteral("/secret.txt");
        TestEnvironment::writeAll(outside, "not for upload");
        for (const QString& entry : entries)
            makeEntry(folder, entry, outside);
        g_directoryURL = QUrl::fromLocalFile(folder);

        QVERIFY(upload());

        QStringList got;
        for (const cloudsim::Request& request : sim->requests(kPath)) {
            QCOMPARE(request.parts.size(), 1);
            const cloudsim::FormPart& part = request.parts.first();
            QCOMPARE(part.name, QByteArray());
            const QString name = QString::fromUtf8(part.fileName.value_or(QByteArray()));
            if (name == ownLog())
                continue;
            QCOMPARE(part.data, name.toUtf8());  // each file holds its own name
            got << name;
        }
        got.sort();
        QFETCH(QStringList, received);
        QCOMPARE(got, sorted(received));
        QFETCH(QStringList, remaining);
        QCOMPARE(entriesBesideOwnLog(folder), sorted(remaining));
        QCOMPARE(TestEnvironment::readAll(outside), QByteArray("not for upload"));
        QCOMPARE(sim->requestCount("/elsewhere"), 0);

        // One runner trace line per upload and none of the upload's own; a line of its own
        // only for an upload that failed.
        const QString log = QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile()));
        QVERIFY(!log.contains(QStringLiteral("function: uploadLogFile()")));
        QCOMPARE(log.count(QStringLiteral("GlobalManager.cpp | function: shell(_:)")), sim->requestCount(kPath));
        const qsizetype failedLines = log.count(QRegularExpression(QStringLiteral("Log upload of \\S+ to .* failed: ")));
        if (answer == Saved)
            QCOMPARE(failedLines, 0);
        else if (answer == NoAddress)
            QVERIFY(failedLines >= qsizetype(remaining.size()));
        else
            QCOMPARE(failedLines, qsizetype(sim->requestCount(kPath)));
    }

    // A call while a pass runs gets a pass of its own, which sees files written since.
    void callDuringAPassGetsItsOwnPass()
    {
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        env.writeBundle({{QStringLiteral("ERRORLOGURL"), sim->baseUrl()}});
        const QString folder = env.appFolder();
        makeEntry(folder, QStringLiteral("Pel_DebugLog_1_<-1>.txt"), {});
        g_directoryURL = QUrl::fromLocalFile(folder);

        QStringList finished;
        QObject context;
        GlobalManager::shared().uploadLogFile(&context, [&] { finished << QStringLiteral("start-up"); });
        QVERIFY(LogUpload::shared().isRunning());
        makeEntry(folder, QStringLiteral("Pel_DebugLog_2_<-1>.txt"), {});
        GlobalManager::shared().uploadLogFile(&context, [&] { finished << QStringLiteral("sign-in"); });
        {
            QObject gone;
            GlobalManager::shared().uploadLogFile(&gone, [&] { finished << QStringLiteral("gone"); });
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished, (QStringList{"start-up", "sign-in"}), 60000);
        // The first pass lists the folder before today's own log exists (the upload writes no
        // line before its first run); the second pass sends that log too.
        QCOMPARE(sim->requestCount(kPath), 3);
        QVERIFY(entriesBesideOwnLog(folder).isEmpty());
        QVERIFY(!LogUpload::shared().isRunning());
    }

    // A server that takes the connection and never answers holds each upload for minutes:
    // a caller, the one during the pass too, waits a few seconds at most, and the pass goes
    // on behind it.
    void aCallerWaitsAFewSecondsAtMost()
    {
        TestEnvironment env;
        std::optional<CloudSimFixture> sim(std::in_place);
        QVERIFY2(sim->ok(), qPrintable(sim->error()));
        env.writeBundle({{QStringLiteral("ERRORLOGURL"), sim->sim().baseUrl()}});
        sim->sim().setControl("POST", kPath, {.silent = true});
        const QString folder = env.appFolder();
        const QString yesterday = dated(QStringLiteral("Pel_DebugLog_1_<-1>.txt"));
        makeEntry(folder, yesterday, {});
        g_directoryURL = QUrl::fromLocalFile(folder);

        QStringList finished;
        QObject context;
        GlobalManager::shared().uploadLogFile(&context, [&] { finished << QStringLiteral("start-up"); });
        QTRY_COMPARE_WITH_TIMEOUT(sim->sim().requestCount(kPath), 1, 20000);
        GlobalManager::shared().uploadLogFile(&context, [&] { finished << QStringLiteral("sign-in"); });
        Clock::advance(LogUpload::kLongestWait - std::chrono::milliseconds(1));
        QVERIFY(finished.isEmpty());
        Clock::advance(std::chrono::milliseconds(1));
        QCOMPARE(finished, (QStringList{"start-up", "sign-in"}));
        QVERIFY(LogUpload::shared().isRunning());

        // The server goes away: the upload fails, the log stays for a later pass, the passes
        // end, and no completion comes again.
        sim.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!LogUpload::shared().isRunning(), 60000);
        QCOMPARE(finished.size(), 2);
        QVERIFY(entriesBesideOwnLog(folder).contains(yesterday));
    }

    // The pass deletes an entry only as it listed it: a log written again while it was
    // being uploaded, and a file downloaded under a listed name, stay.
    void deletesOnlyWhatItListed()
    {
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        env.writeBundle({{QStringLiteral("ERRORLOGURL"), sim->baseUrl()}});
        const QString folder = env.appFolder();
        const QString yesterday = dated(QStringLiteral("Pel_DebugLog_1_<-1>.txt"));
        for (const QString& name : {yesterday, QStringLiteral("firmware.hex"), QStringLiteral("leftover.hex")})
            makeEntry(folder, name, {});
        g_directoryURL = QUrl::fromLocalFile(folder);

        QObject context;
        connect(&sim.sim(), &cloudsim::CloudSim::requestReceived, &context, [&] {
            const QList<cloudsim::FormPart> parts = sim->lastRequest(kPath).parts;
            if (parts.isEmpty() || parts.first().fileName != yesterday.toUtf8())
                return;
            QFile log(folder + QLatin1Char('/') + yesterday);
            QVERIFY(log.open(QIODevice::Append));
            log.write("one more line\n");
            QVERIFY(QFile::remove(folder + QStringLiteral("/firmware.hex")));
            TestEnvironment::writeAll(folder + QStringLiteral("/firmware.hex"), "the firmware downloaded again");
        });
        QVERIFY(upload());

        QCOMPARE(entriesBesideOwnLog(folder), (QStringList{yesterday, QStringLiteral("firmware.hex")}));
        QCOMPARE(TestEnvironment::readAll(folder + QStringLiteral("/firmware.hex")),
                 QByteArray("the firmware downloaded again"));
        QVERIFY(TestEnvironment::readAll(folder + QLatin1Char('/') + yesterday).endsWith("one more line\n"));
    }

    // What a download, a run or an installation holds stays, whatever its name: the file, the
    // copy a save writes beside it, a folder with a held file inside. Once let go, the next
    // pass clears them as any other entry.
    void entriesInUseStay()
    {
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        env.writeBundle({{QStringLiteral("ERRORLOGURL"), sim->baseUrl()}});
        const QString folder = env.appFolder();
        const QStringList held{QStringLiteral("2.4.1.hex"), QStringLiteral("2.4.1.hex.Ab12cD"), QStringLiteral("setup/")};
        for (const QString& name : held + QStringList{QStringLiteral("2.3.9.hex"), QStringLiteral("2.4.1.hexagon")})
            makeEntry(folder, name, {});
        g_directoryURL = QUrl::fromLocalFile(folder);

        std::optional<FileInUse> firmware(std::in_place, folder + QStringLiteral("/2.4.1.hex"));
        std::optional<FileInUse> installer(std::in_place, folder + QStringLiteral("/setup/bin/tool"));
        QVERIFY(upload());
        QCOMPARE(entriesBesideOwnLog(folder), (QStringList{QStringLiteral("2.4.1.hex"), QStringLiteral("2.4.1.hex.Ab12cD"),
                                                        QStringLiteral("setup")}));
        const QString log = QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile()));
        QVERIFY(log.contains(QStringLiteral("2.4.1.hex is in use; the log upload leaves it")));

        // A copy of a hold holds too.
        const FileInUse copy = *firmware;
        firmware.reset();
        installer.reset();
        QVERIFY(upload());
        QCOMPARE(entriesBesideOwnLog(folder), (QStringList{QStringLiteral("2.4.1.hex"), QStringLiteral("2.4.1.hex.Ab12cD")}));
    }

    // The copy beside a file whose save is on its way (a log's header on another thread, the
    // settings) is that save's: neither uploaded nor deleted. Once the save ended, a copy
    // left there is a leftover and goes.
    void copyOfASaveOnItsWayStays()
    {
        TestEnvironment env;
        CloudSimFixture sim;
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        env.writeBundle({{QStringLiteral("ERRORLOGURL"), sim->baseUrl()}});
        const QString folder = env.appFolder();
        const QString log = dated(QStringLiteral("Pel_DebugLog_1_<-1>.txt"));
        const QStringList copies{log + QStringLiteral(".qWeRtY"), QStringLiteral("AppUserDefault.txt.aSdFgH")};
        g_directoryURL = QUrl::fromLocalFile(folder);
        const auto uploaded = [&] {
            QStringList names;
            for (const cloudsim::Request& request : sim->requests(kPath))
                for (const cloudsim::FormPart& part : request.parts)
                    names << QString::fromUtf8(part.fileName.value_or(QByteArray()));
            names.removeAll(ownLog());
            return names;
        };

        std::optional<WholeFileWrite> logSave(std::in_place, folder + QLatin1Char('/') + log);
        std::optional<WholeFileWrite> settingsSave(std::in_place, folder + QStringLiteral("/AppUserDefault.txt"));
        QVERIFY(logSave->open());
        QVERIFY(settingsSave->open());
        // On a file system without unnamed files, these would be the saves' own copies.
        for (const QString& copy : copies)
            makeEntry(folder, copy, {});
        QVERIFY(upload());
        QCOMPARE(entriesBesideOwnLog(folder), sorted(copies));
        QCOMPARE(uploaded(), QStringList());

        logSave.reset();
        settingsSave.reset();
        QVERIFY(upload());
        QCOMPARE(entriesBesideOwnLog(folder), QStringList());
        QCOMPARE(uploaded(), QStringList());
    }

    // The upload speaks HTTP/1.1, as every other request of the app does: curl takes HTTP/2
    // from a server that offers it by ALPN, as one in front of the cloud may. Offered h2 and
    // http/1.1 over TLS, the upload reaches the cloud as an HTTP/1.1 request, and the log goes.
    void speaksHttp11WhereHttp2IsOffered()
    {
        TestEnvironment env;
        TestCertificates certificates;
        QVERIFY2(certificates.ok(), qPrintable(certificates.error()));
        // cloud-sim's TLS starts from Qt's default configuration, and curl trusts the test's
        // authority through its own variable.
        const QSslConfiguration qtDefault = QSslConfiguration::defaultConfiguration();
        const QByteArray curlCaBundle = qgetenv("CURL_CA_BUNDLE");
        const auto restore = qScopeGuard([&] {
            QSslConfiguration::setDefaultConfiguration(qtDefault);
            qputenv("CURL_CA_BUNDLE", curlCaBundle);
        });
        QSslConfiguration offer = qtDefault;
        offer.setAllowedNextProtocols({QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        QSslConfiguration::setDefaultConfiguration(offer);
        qputenv("CURL_CA_BUNDLE", QFile::encodeName(certificates.caPath()));
        CloudSimFixture sim(certificates.server, certificates.serverKey);
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        QVERIFY(sim->baseUrl().startsWith(QLatin1String("https:")));
        QString base = sim->baseUrl();
        env.writeBundle({{QStringLiteral("ERRORLOGURL"), base.replace(QStringLiteral("//"), QStringLiteral("#()"))}});
        const QString folder = env.appFolder();
        const QString yesterday = dated(QStringLiteral("Pel_DebugLog_1_<-1>.txt"));
        makeEntry(folder, yesterday, {});
        g_directoryURL = QUrl::fromLocalFile(folder);

        QVERIFY(upload());
        const QString log = QString::fromUtf8(TestEnvironment::readAll(Logger::logFile()->toLocalFile()));
        QVERIFY2(!log.contains(QStringLiteral("Log upload of")), qPrintable(log.right(1000)));
        QVERIFY(sim->requestCount(kPath) >= 1);
        for (const cloudsim::Request& request : sim->requests(kPath))
            QCOMPARE(request.httpVersion, QByteArray("HTTP/1.1"));
        QVERIFY(!entriesBesideOwnLog(folder).contains(yesterday));
    }

    void unreadableFolderEndsThePass()
    {
        TestEnvironment env;
        g_directoryURL = QUrl::fromLocalFile(env.root() + QStringLiteral("/no such folder"));
        QVERIFY(upload());
        QVERIFY(!LogUpload::shared().isRunning());
    }
};

QTEST_GUILESS_MAIN(TestLogUpload)
#include "tst_log_upload.moc"

// The audit trail against the cloud simulator: the record's exact bytes, what is delivered,
// what waits and what is refused for good, that records go out one at a time, oldest first
// unless the cloud failed one, and are stored before they are posted, how many posts a failing
// cloud gets, the bound of the pending list, a config folder that cannot be written, and that
// the bearer token reaches neither the log nor standard output.

#include "CloudSimFixture.h"
#include "FailingSync.h"
#include "FileSizeLimit.h"
#include "TestEnvironment.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/AuditDelivery.h"
#include "TUHelpers/AuditRecord.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "TUModels/QuizRecords.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<cloudsim::Control>)
Q_DECLARE_METATYPE(cloudsim::Control)

namespace {

using LineMap = QMap<int, QString>;  // 1-based line number, the line's text

// What an answer does to the record it was for.
enum Fate { RefusedForGood, TriedAgainLater, AllWait };

constexpr const char* kPath = "/api/Pel/SetPelAuditHistory";
constexpr const char* kHistoryPath = "/api/pel/GetPelAuditHistory";
const QString kToken = QStringLiteral("tok-7Qx93-never-print-me");
const QString kUser = QStringLiteral("jordan.rivera@example.com");

const QDateTime kWinter(QDate(2024, 2, 11), QTime(21, 32, 5), Qt::UTC);  // 16:32:05 in New York

// The record for "J5000058" in state 2 with ordinary values, byte for byte.
QStringList goldenLines()
{
    return {
        R"x({)x",
        R"x(    "PelAuditHistoryID":null,)x",
        R"x(    "AuditDate":"2024-02-11T16:32:05Z",)x",
        R"x(    "UserID":"6f1c2a9e-user",)x",
        R"x(    "TransmitterID":"8123456",)x",
        R"x(    "QuizID":-1,)x",
        R"x(    "FirmwareID":"1.6.5.82",)x",
        R"x(  "FirmwareNO":"1234",)x",
        R"x(    "PelStateID":"2",)x",
        R"x(    "ErrorCode":"5000058",)x",
        R"x(    "FailureDescription":"You did not pass the quiz. (M-5000058)",)x",
        R"x(    "IncorrectChoiceSelectionJSON":'',)x",
        R"x(    "UpgradeStatus":"1",)x",
        R"x( "QuizStatus":"1","OS":"2","OSVersion":"Mac 14","AppVersion":"1.0.3","PreviousFirmwareID":"","PreviousFirmwareNO":0 })x",
    };
}

StructTuaMessage entry(const QString& code, const QString& text)
{
    return StructTuaMessage{code, QStringLiteral("en"), QStringLiteral("DEV ") + code, text, 2, false};
}

QString errorCodeOf(const QByteArray& record)
{
    static const QRegularExpression code(QStringLiteral("\"ErrorCode\":\"([^\"]*)\""));
    return code.match(QString::fromUtf8(record)).captured(1);
}

// Records told apart by their description, "event <n>".
int eventOf(const QString& record)
{
    static const QRegularExpression event(QStringLiteral("\"FailureDescription\":\"event (\\d+)\""));
    return event.match(record).captured(1).toInt();
}

QList<int> eventsOf(const QStringList& records)
{
    QList<int> events;
    for (const QString& record : records)
        events << eventOf(record);
    return events;
}

// What the suite's file holds under a key, read as a new start would read it: the entries as
// they are stored, a record text or an object with the record and its owner.
QJsonArray storedEntries(const char* key)
{
    UserDefaults file(defaults.suiteName());
    const std::optional<QString> text = file.string(QLatin1String(key));
    return QJsonDocument::fromJson(text.value_or(QString()).toUtf8()).array();
}

QStringList storedRecords(const char* key)
{
    QStringList records;
    for (const QJsonValue& value : storedEntries(key))
        records << (value.isObject() ? value[QLatin1String("record")] : value).toString();
    return records;
}

// Standard output goes to a file while the tests run, so the token can be looked for in it.
class StandardOutputCapture
{
public:
    void start(const QString& path)
    {
        m_path = path;
        std::fflush(stdout);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    QByteArray stop()
    {
        if (m_saved < 0)
            return {};
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
        return TestEnvironment::readAll(m_path);
    }

private:
    QString m_path;
    int m_saved = -1;
};

// Why the suite cannot be saved.
enum class SaveFault { FolderCannotBeMade, DiskFull, SyncFails };

} // namespace

Q_DECLARE_METATYPE(SaveFault)

class TestAuditTrail : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    std::unique_ptr<CloudSimFixture> m_sim;
    StandardOutputCapture m_stdout;
    QObject m_observer;
    int m_historyRequests = 0;

    cloudsim::CloudSim& sim() { return m_sim->sim(); }
    static GlobalManager& manager() { return GlobalManager::shared(); }

    // As a sign-in leaves the globals: the token and the address it was given for.
    void signIn(const QString& user = kUser, const QString& token = kToken)
    {
        hostApiUrl = sim().baseUrl();
        g_accessToken = token;
        g_loggedInUser = user;
    }

    static void signOut()
    {
        g_accessToken.reset();
        g_loggedInUser.reset();
    }

    QList<int> eventsReceived()
    {
        QList<int> events;
        for (const cloudsim::Request& request : sim().requests(kPath))
            events << eventOf(QString::fromUtf8(request.body));
        return events;
    }

    static void makeEvent(int n)
    {
        manager().callApiAudit(1, QStringLiteral("5000012"), QStringLiteral("event %1").arg(n), 1, 1);
    }

    QByteArray logText() const
    {
        QByteArray text;
        QDirIterator files(m_env.appFolder(), QDir::Files);
        while (files.hasNext())
            text += TestEnvironment::readAll(files.next());
        return text;
    }

    QStringList codesReceived()
    {
        QStringList codes;
        for (const cloudsim::Request& request : sim().requests(kPath))
            codes << errorCodeOf(request.body);
        return codes;
    }

    // Until no request and no replay is under way.
    static bool settled()
    {
        return HttpSession::shared().inFlight() == 0 && !AuditDelivery::shared().isSending();
    }

    // Records made while offline wait, in order.
    void keepOffline(const QStringList& codes)
    {
        NetworkReachability::shared().setOverride(false);
        for (const QString& code : codes)
            manager().sendAudit(code);
        NetworkReachability::shared().setOverride(true);
        QCOMPARE(manager().pendingAudits().size(), codes.size());
    }

private slots:
    void initTestCase()
    {
        m_stdout.start(m_env.root() + QStringLiteral("/stdout.txt"));
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        NotificationCenter::defaultCenter().addObserver(&m_observer, QStringLiteral("CallApiGetAuditHistory"),
                                                        [this](const Notification&) { ++m_historyRequests; });
        // As in the app: the session reads the history again at each of these notifications.
        (void)CloudSession::shared();
    }

    void init()
    {
        Clock::setWallClockOverride([] { return kWinter; });
        NetworkReachability::shared().setOverride(true);
        TuaMessage = {entry("100", "This error message code (CCCC) is not configured."),
                      entry("5000058", "You did not pass the quiz. (M-5000058)"),
                      entry("5000051", "You passed the quiz."), entry("5000003", "Transmitter did not restart."),
                      entry("5000053", "Upgrade started."), entry("5000054", "Transmitter values sent."),
                      entry("5000099", "Press \"Start\" in C:\\Tools")};
        g_deviceID = QStringLiteral("8123456");
        g_fullVersionFromTxForAudit = QStringLiteral("1.6.5.82");
        UserFirmwareInfo = StructUserFirmwareInfo{};
        UserFirmwareInfo->id = QStringLiteral("6f1c2a9e-user");
        UserFirmwareInfo->firmwareID = QStringLiteral("1234");
        Quizzes.clear();
        g_currentAppVersion = QStringLiteral("1.0.3");
        signIn();
        QVERIFY(defaults.apply({{QLatin1String(DefaultsKeys::kPendingAudits), QVariant()},
                                {QLatin1String(AuditDelivery::kRejectedKey), QVariant()}}));
        AuditDelivery::shared().reloadForTesting();
        sim().clearControls();
        sim().clearRequests();
        m_historyRequests = 0;
    }

    void cleanup() { QTRY_VERIFY(settled()); }

    void cleanupTestCase()
    {
        const QByteArray out = m_stdout.stop();
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        // Both places were written to, so not finding the token means something.
        QVERIFY(out.contains("SetPelAuditHistory: HTTP 200"));
        QVERIFY(!out.contains(kToken.toUtf8()));
        bool logged = false;
        QDirIterator files(m_env.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const QByteArray bytes = TestEnvironment::readAll(path);
            logged = logged || bytes.contains("audit records wait (offline)");
            QVERIFY2(!bytes.contains(kToken.toUtf8()), qPrintable(path));
        }
        QVERIFY(logged);
    }

    void goldenRecord_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("choices");  // set: the quiz screen's direct call
        QTest::addColumn<qint64>("quizId");    // -1: no quiz loaded
        QTest::addColumn<QString>("firmwareID");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<LineMap>("changedLines");  // on top of the golden record

        const QString none;
        QTest::newRow("ordinary values, J removed") << "J5000058" << 2 << none << -1LL << "1234" << kWinter
                                                    << LineMap{};
        QTest::newRow("one-character code") << "3" << 5 << none << -1LL << "1234" << kWinter
                                            << LineMap{{9, R"x(    "PelStateID":"5",)x"},
                                                                  {10, R"x(    "ErrorCode":"5000003",)x"},
                                                                  {11, R"x(    "FailureDescription":"Firmware Upgrade Failed",)x"}};
        QTest::newRow("quiz loaded") << "5000051" << 2 << none << 17LL << "1234" << kWinter
                                     << LineMap{{6, R"x(    "QuizID":17,)x"},
                                                           {10, R"x(    "ErrorCode":"5000051",)x"},
                                                           {11, R"x(    "FailureDescription":"You passed the quiz.",)x"}};
        const QString valuesSent = R"x(    "FailureDescription":"Transmitter values sent.",)x";
        const QString lastLine =
            R"x( "QuizStatus":"1","OS":"2","OSVersion":"Mac 14","AppVersion":"1.0.3","PreviousFirmwareID":"","PreviousFirmwareNO":%1 })x";
        QTest::newRow("5000054 carries the firmware number")
            << "5000054" << 1 << none << -1LL << "1234" << kWinter
            << LineMap{{9, R"x(    "PelStateID":"1",)x"}, {10, R"x(    "ErrorCode":"5000054",)x"},
                                  {11, valuesSent}, {14, lastLine.arg(1234)}};
        QTest::newRow("5000054 with a firmware id that is no number")
            << "5000054" << 1 << none << -1LL << "12a" << kWinter
            << LineMap{{8, R"x(  "FirmwareNO":"12a",)x"}, {9, R"x(    "PelStateID":"1",)x"},
                                  {10, R"x(    "ErrorCode":"5000054",)x"}, {11, valuesSent}, {14, lastLine.arg(0)}};
        QTest::newRow("upgrade start in state 4, summer time")
            << "5000053" << 4 << none << -1LL << "1234" << QDateTime(QDate(2024, 7, 4), QTime(16, 0), Qt::UTC)
            << LineMap{{3, R"x(    "AuditDate":"2024-07-04T12:00:00Z",)x"}, {9, R"x(    "PelStateID":"4",)x"},
                                  {10, R"x(    "ErrorCode":"5000053",)x"},
                                  {11, R"x(    "FailureDescription":"Upgrade started.",)x"}};
        QTest::newRow("code missing from the catalogue")
            << "J7123456" << 1 << none << -1LL << "1234" << kWinter
            << LineMap{{9, R"x(    "PelStateID":"1",)x"}, {10, R"x(    "ErrorCode":"7123456",)x"},
                                  {11, R"x(    "FailureDescription":"This error message code (J7123456) is not configured.",)x"}};
        QTest::newRow("catalogue text with a quote and a backslash")
            << "5000099" << 1 << none << -1LL << "1234" << kWinter
            << LineMap{{9, R"x(    "PelStateID":"1",)x"}, {10, R"x(    "ErrorCode":"5000099",)x"},
                                  {11, "    \"FailureDescription\":\"Press \\\"Start\\\" in C:\\\\Tools\","}};
        QTest::newRow("quiz saved for later with choices")
            << "5000052" << 3 << "[{\"q\":1,\"a\":\"it's\"}]" << -1LL << "1234" << kWinter
            << LineMap{{9, R"x(    "PelStateID":"3",)x"}, {10, R"x(    "ErrorCode":"5000052",)x"},
                                  {11, R"x(    "FailureDescription":"Quiz saved for later.",)x"},
                                  {12, "    \"IncorrectChoiceSelectionJSON\":'[{\\\"q\\\":1,\\\"a\\\":\\\"it\\u0027s\\\"}]',"}};
    }

    void goldenRecord()
    {
        QFETCH(QString, code);
        QFETCH(int, state);
        QFETCH(QString, choices);
        QFETCH(qint64, quizId);
        QFETCH(QDateTime, when);
        QFETCH(LineMap, changedLines);
        QFETCH(QString, firmwareID);
        UserFirmwareInfo->firmwareID = firmwareID;
        if (quizId >= 0) {
            Quiz quiz;
            quiz.QuizID = quizId;
            Quizzes = {quiz, Quiz{}};
        }
        Clock::setWallClockOverride([when] { return when; });

        if (choices.isEmpty())
            manager().sendAudit(code, state);
        else
            manager().callApiAudit(state, code, QStringLiteral("Quiz saved for later."), 0, 7, choices);

        QTRY_COMPARE(sim().requestCount(kPath), 1);
        QStringList expected = goldenLines();
        for (auto it = changedLines.begin(); it != changedLines.end(); ++it)
            expected[it.key() - 1] = it.value();
        const cloudsim::Request got = sim().lastRequest(kPath);
        QCOMPARE(QString::fromUtf8(got.body), expected.join(QStringLiteral("\r\n")));
        QCOMPARE(got.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(got.header("Authorization"), "Bearer " + kToken.toUtf8());
        const QList<QByteArray> names = got.headerNames();
        QVERIFY(names.indexOf("Content-Type") < names.indexOf("Authorization"));
        QTRY_VERIFY(settled());
        QVERIFY(manager().pendingAudits().isEmpty());
    }

    void nothingMadeWithoutTransmitterOrUser_data()
    {
        QTest::addColumn<int>("missing");
        QTest::newRow("no user firmware record") << 0;
        QTest::newRow("empty firmware id") << 1;
        QTest::newRow("no transmitter serial") << 2;
        QTest::newRow("no transmitter version read yet") << 3;
    }

    void nothingMadeWithoutTransmitterOrUser()
    {
        QFETCH(int, missing);
        switch (missing) {
        case 0: UserFirmwareInfo.reset(); break;
        case 1: UserFirmwareInfo->firmwareID.clear(); break;
        case 2: g_deviceID.reset(); break;
        default: g_fullVersionFromTxForAudit.reset(); break;
        }
        manager().sendAudit(QStringLiteral("5000058"), 2);
        QCOMPARE(HttpSession::shared().inFlight(), 0);  // a post would count at once
        QVERIFY(manager().pendingAudits().isEmpty());
        QVERIFY(!defaults.string(QLatin1String(DefaultsKeys::kPendingAudits)));
    }

    // Only a 2xx delivers; everything else keeps the record, and one replay later delivers
    // the stored text unchanged.
    void deliveredOrKept_data()
    {
        QTest::addColumn<std::optional<cloudsim::Control>>("control");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("host");  // empty: the simulator
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<int>("historyRequests");
        QTest::addColumn<int>("internetQueries");  // only after a lost connection or the network gone

        using cloudsim::Control;
        using Opt = std::optional<Control>;
        QTest::newRow("200") << Opt() << true << true << "" << 1 << true << 1 << 0;
        QTest::newRow("201 without a body") << Opt(Control{.status = 201, .body = QByteArray()}) << true << true << ""
                                            << 1 << true << 1 << 0;
        QTest::newRow("401 with a body") << Opt(Control{.status = 401, .body = QByteArray(R"x({"Message":"expired"})x")})
                                         << true << true << "" << 1 << false << 1 << 0;
        QTest::newRow("500 error page")
            << Opt(Control{.status = 500, .body = cloudsim::htmlErrorPage(500), .contentType = "text/html"}) << true
            << true << "" << 1 << false << 1 << 0;
        // Qt sends it once more by itself before giving up.
        QTest::newRow("connection dropped") << Opt(Control{.drop = true}) << true << true << "" << 2 << false << 0 << 1;
        QTest::newRow("offline") << Opt() << false << true << "" << 0 << false << 0 << 0;
        QTest::newRow("not signed in") << Opt() << true << false << "" << 0 << false << 0 << 0;
        QTest::newRow("token refused for plain http to another host")
            << Opt() << true << true << "http://audit.example.invalid" << 0 << false << 0 << 0;
    }

    void deliveredOrKept()
    {
        QFETCH(std::optional<cloudsim::Control>, control);
        QFETCH(bool, reachable);
        QFETCH(bool, signedIn);
        QFETCH(QString, host);
        if (control)
            sim().setControl("POST", kPath, *control);
        NetworkReachability::shared().setOverride(reachable);
        if (!signedIn)
            signOut();
        if (!host.isEmpty())
            hostApiUrl = host;

        const QString query = QStringLiteral("function: checkInternetConnectionAndDisableOrEnableControls()");
        const auto queries = [&] {
            const std::optional<QUrl> log = Logger::logFile();
            return log ? QString::fromUtf8(TestEnvironment::readAll(log->toLocalFile())).count(query) : 0;
        };
        const qsizetype queriesBefore = queries();
        manager().sendAudit(QStringLiteral("J5000058"), 2);
        QTRY_VERIFY(settled());
        QTEST(int(queries() - queriesBefore), "internetQueries");
        QTEST(sim().requestCount(kPath), "requests");
        QTEST(m_historyRequests, "historyRequests");
        QFETCH(bool, delivered);
        const QStringList pending = manager().pendingAudits();
        QCOMPARE(pending.size(), delivered ? 0 : 1);
        if (delivered)
            return;
        QCOMPARE(pending.first(), goldenLines().join(QStringLiteral("\r\n")));

        // Network back, signed in, cloud well again, a minute later: the stored text goes out.
        sim().clearControls();
        sim().clearRequests();
        NetworkReachability::shared().setOverride(true);
        signIn();
        Clock::setWallClockOverride([] { return kWinter.addSecs(60); });
        // Made while nobody was signed in, it is the user's whose firmware record it carries.
        if (!signedIn)
            AuditDelivery::shared().claimFor(UserFirmwareInfo->id, kUser);
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(sim().requestCount(kPath), 1);
        QCOMPARE(sim().lastRequest(kPath).body, pending.first().toUtf8());
        QVERIFY(manager().pendingAudits().isEmpty());
    }

    void replayKeepsOrderAndLosesNothing()
    {
        keepOffline({QStringLiteral("5000051"), QStringLiteral("5000053"), QStringLiteral("5000058")});
        // The stored texts are complete: nothing of the transmitter or user is needed now.
        g_deviceID.reset();
        g_fullVersionFromTxForAudit.reset();
        UserFirmwareInfo.reset();

        // A server error on the first: the others go, and it goes with the next walk.
        sim().setControl("POST", kPath, {.status = 500, .body = cloudsim::htmlErrorPage(500), .times = 1});
        manager().sendAudit(QString(), 1, true);
        QTRY_VERIFY(settled());
        QCOMPARE(codesReceived(), (QStringList{"5000051", "5000053", "5000058"}));
        QCOMPARE(manager().pendingAudits().size(), 1);
        QCOMPARE(errorCodeOf(manager().pendingAudits().first().toUtf8()), QStringLiteral("5000051"));
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(codesReceived(), (QStringList{"5000051", "5000053", "5000058", "5000051"}));
        QVERIFY(manager().pendingAudits().isEmpty());

        // A lost connection ends the walk: the records behind it are not tried.
        g_deviceID = QStringLiteral("8123456");
        g_fullVersionFromTxForAudit = QStringLiteral("1.6.5.82");
        UserFirmwareInfo = StructUserFirmwareInfo{};
        UserFirmwareInfo->firmwareID = QStringLiteral("1234");
        keepOffline({QStringLiteral("5000053"), QStringLiteral("5000054")});
        sim().clearRequests();
        sim().setControl("POST", kPath, {.drop = true});
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(codesReceived(), (QStringList{"5000053", "5000053"}));
        QCOMPARE(manager().pendingAudits().size(), 2);
        sim().clearControls();
        sim().clearRequests();
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(codesReceived(), (QStringList{"5000053", "5000054"}));
        QVERIFY(manager().pendingAudits().isEmpty());
    }

    // A replay asked for while a post waits (a sign-in with a fresh token) walks the queue
    // once more when that walk leaves records behind; without one they wait for the next
    // trigger.
    void replayAskedDuringAPostTriesOnceMore_data()
    {
        QTest::addColumn<cloudsim::Control>("failure");
        QTest::addColumn<QStringList>("firstWalk");  // without the second replay
        QTest::newRow("401 on both") << cloudsim::Control{.status = 401, .body = QByteArray("{}"), .times = 2}
                                     << QStringList{"5000051", "5000053"};
        QTest::newRow("429") << cloudsim::Control{.status = 429, .body = QByteArray("{}"), .times = 1}
                             << QStringList{"5000051"};
    }

    void replayAskedDuringAPostTriesOnceMore()
    {
        QFETCH(cloudsim::Control, failure);
        QFETCH(QStringList, firstWalk);
        keepOffline({QStringLiteral("5000051"), QStringLiteral("5000053")});
        sim().setControl("POST", kPath, failure);
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(codesReceived(), firstWalk);
        QCOMPARE(manager().pendingAudits().size(), 2);

        sim().clearRequests();
        sim().setControl("POST", kPath, failure);
        manager().replayPendingAudits();
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(codesReceived(), firstWalk + QStringList({"5000051", "5000053"}));
        QVERIFY(manager().pendingAudits().isEmpty());
    }

    // Records wait for the user they were made for: none goes out under another user's
    // sign-in, and they go, in order, when their user signs in again.
    void recordsGoOnlyUnderTheirOwnUsersSignIn_data()
    {
        QTest::addColumn<QString>("returning");  // the address the first user signs in with again
        QTest::newRow("same address") << kUser;
        QTest::newRow("other letter case") << QStringLiteral("Jordan.Rivera@Example.COM");
    }

    void recordsGoOnlyUnderTheirOwnUsersSignIn()
    {
        QFETCH(QString, returning);
        const QString otherToken = QStringLiteral("tok-of-the-other-user");
        NetworkReachability::shared().setOverride(false);
        makeEvent(1);
        makeEvent(2);
        // A cloud answer that arrives after the sign-out reports for the moment it began.
        const std::optional<GlobalManager::AuditSubject> before = GlobalManager::currentAuditSubject();
        QVERIFY(before);
        makeEvent(3);
        signOut();
        NetworkReachability::shared().setOverride(true);
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(sim().requestCount(kPath), 0);

        signIn(QStringLiteral("sam.other@example.com"), otherToken);
        manager().replayPendingAudits();
        makeEvent(4);
        manager().sendAudit(QStringLiteral("5000054"), 1, *before);  // "event 0" below
        QTRY_VERIFY(settled());
        QCOMPARE(eventsReceived(), (QList<int>{4}));
        QCOMPARE(sim().lastRequest(kPath).header("Authorization"), "Bearer " + otherToken.toUtf8());
        // Stored with the address of their user; a new start reads them back with it.
        const QJsonArray stored = storedEntries(DefaultsKeys::kPendingAudits);
        QCOMPARE(stored.size(), 4);
        for (const QJsonValue& entry : stored)
            QCOMPARE(entry[QLatin1String("owner")].toString(), kUser);
        AuditDelivery::shared().reloadForTesting();

        signOut();
        signIn(returning);
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(eventsReceived(), (QList<int>{4, 1, 2, 3, 0}));
        const QList<cloudsim::Request> got = sim().requests(kPath);
        for (qsizetype i = 1; i < got.size(); ++i)
            QCOMPARE(got.at(i).header("Authorization"), "Bearer " + kToken.toUtf8());
        QVERIFY(manager().pendingAudits().isEmpty());
    }

    // Records an earlier version stored have no owner: each is the user's whose firmware
    // record id it carries, and goes once a sign-in has read that user's record.
    void recordsOfAnEarlierVersionWaitForTheirUser_data()
    {
        QTest::addColumn<bool>("oneText");        // the single slot of the oldest form
        QTest::addColumn<QList<int>>("sent");     // by the sign-in that read user record 6f1c2a9e-user
        QTest::addColumn<QList<int>>("waiting");  // still without an owner after it
        QTest::newRow("list of texts") << false << QList<int>{1, 3} << QList<int>{2};
        QTest::newRow("one text") << true << QList<int>{1} << QList<int>{};
    }

    void recordsOfAnEarlierVersionWaitForTheirUser()
    {
        QFETCH(bool, oneText);
        QFETCH(QList<int>, sent);
        QFETCH(QList<int>, waiting);
        const auto record = [](int event, const QString& userId) {
            AuditRecordValues values;
            values.time = kWinter;
            values.userId = userId;
            values.failureDescription = QStringLiteral("event %1").arg(event);
            return AuditRecord::text(values);
        };
        const QString mine = QStringLiteral("6f1c2a9e-user");
        // An id that begins like the user's is another user's.
        const QStringList texts{record(1, mine), record(2, mine + QStringLiteral("-2")), record(3, mine)};
        const QString stored = oneText ? texts.first()
                                       : QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson());
        QVERIFY(defaults.apply({{QLatin1String(DefaultsKeys::kPendingAudits), stored}}));
        AuditDelivery::shared().reloadForTesting();

        manager().replayPendingAudits();
        AuditDelivery::shared().claimFor(QStringLiteral("another-user"), kUser);
        QTRY_VERIFY(settled());
        QCOMPARE(sim().requestCount(kPath), 0);

        AuditDelivery::shared().claimFor(mine, kUser);
        QTRY_VERIFY(settled());
        QCOMPARE(eventsReceived(), sent);
        QCOMPARE(eventsOf(manager().pendingAudits()), waiting);
        for (const QJsonValue& entry : storedEntries(DefaultsKeys::kPendingAudits))
            QVERIFY(entry.isString());
    }

    // Records the cloud fails every time hold up none of the others: the others go, oldest
    // first, and the failed ones step aside behind them, each walk posting no more than a few
    // that fail, those failed longest ago first, so that none waits for ever behind others that
    // keep failing. The walks: the queue of events 1 to 6 replayed, replayed again, then event
    // 7 made.
    void recordsRefusedEveryTimeHoldUpNoOther_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<int>>("failing");
        QTest::addColumn<QList<QList<int>>>("walks");  // the events each walk posted
        QTest::newRow("500 to one") << 500 << QList<int>{2}
                                    << QList<QList<int>>{{1, 2, 3, 4, 5, 6}, {2}, {7, 2}};
        QTest::newRow("401 to one") << 401 << QList<int>{2}
                                    << QList<QList<int>>{{1, 2, 3, 4, 5, 6}, {2}, {7, 2}};
        QTest::newRow("500 to four") << 500 << QList<int>{1, 2, 3, 5}
                                     << QList<QList<int>>{{1, 2, 3}, {4, 5, 6, 1, 2}, {7, 3, 5, 1}};
    }

    void recordsRefusedEveryTimeHoldUpNoOther()
    {
        QFETCH(int, status);
        QFETCH(QList<int>, failing);
        QFETCH(QList<QList<int>>, walks);
        CloudSimFixture refusing;
        QVERIFY2(refusing.ok(), qPrintable(refusing.error()));
        refusing->addRoute("POST", kPath, [status, failing](const cloudsim::Request& request) {
            if (failing.contains(eventOf(QString::fromUtf8(request.body))))
                return cloudsim::Response{status, "application/json; charset=utf-8", {}, "{\"Message\":\"no\"}"};
            return cloudsim::Response{200, "application/json; charset=utf-8", {}, "true"};
        });
        hostApiUrl = refusing->baseUrl();
        const auto received = [&refusing] {
            QList<int> events;
            for (const cloudsim::Request& request : refusing->requests(kPath))
                events << eventOf(QString::fromUtf8(request.body));
            return events;
        };

        NetworkReachability::shared().setOverride(false);
        for (int n = 1; n <= 6; ++n)
            makeEvent(n);
        NetworkReachability::shared().setOverride(true);
        const QList<int> triggers{0, 0, 7};  // the event each trigger makes; 0: a replay
        QCOMPARE(triggers.size(), walks.size());
        // What waits: every record made that the cloud has not taken, in the order made.
        QList<int> waiting{1, 2, 3, 4, 5, 6};
        for (qsizetype walk = 0; walk < walks.size(); ++walk) {
            refusing->clearRequests();
            if (const int event = triggers.at(walk)) {
                waiting << event;
                makeEvent(event);
            } else {
                manager().replayPendingAudits();
            }
            QTRY_VERIFY(settled());
            QCOMPARE(received(), walks.at(walk));
            for (int event : walks.at(walk))
                if (!failing.contains(event))
                    waiting.removeAll(event);
            QCOMPARE(eventsOf(storedRecords(DefaultsKeys::kPendingAudits)), waiting);
        }
        QCOMPARE(eventsOf(manager().pendingAudits()), failing);
        QVERIFY(AuditDelivery::shared().rejected().isEmpty());
    }

    // A cloud that fails every record gets a few posts per trigger, and as many reads of the
    // history, never the whole queue; every record waits for the cloud to be well again.
    void aFailingCloudGetsAFewPostsPerTrigger_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<QList<int>>>("walks");  // the events each trigger posted
        const QList<QList<int>> first{{1}, {1}, {1}};
        QTest::newRow("502") << 502 << first;
        QTest::newRow("503") << 503 << first;
        QTest::newRow("504") << 504 << first;
        const QList<QList<int>> few{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        QTest::newRow("401 to every record") << 401 << few;
        QTest::newRow("500 to every record") << 500 << few;
    }

    void aFailingCloudGetsAFewPostsPerTrigger()
    {
        QFETCH(int, status);
        QFETCH(QList<QList<int>>, walks);
        const int made = 12;
        QList<int> all;
        NetworkReachability::shared().setOverride(false);
        for (int n = 1; n <= made; ++n) {
            makeEvent(n);
            all << n;
        }
        NetworkReachability::shared().setOverride(true);
        sim().setControl("POST", kPath,
                         {.status = status, .body = cloudsim::htmlErrorPage(status), .contentType = "text/html"});
        for (const QList<int>& walk : walks) {
            sim().clearRequests();
            manager().replayPendingAudits();
            QTRY_VERIFY(settled());
            QCOMPARE(eventsReceived(), walk);
            QCOMPARE(sim().requestCount(kHistoryPath), walk.size());
            QCOMPARE(eventsOf(storedRecords(DefaultsKeys::kPendingAudits)), all);
        }
        QVERIFY(AuditDelivery::shared().rejected().isEmpty());

        // The cloud well again: one walk takes every record, once.
        sim().clearControls();
        sim().clearRequests();
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QList<int> got = eventsReceived();
        std::sort(got.begin(), got.end());
        QCOMPARE(got, all);
        QVERIFY(manager().pendingAudits().isEmpty());
    }

    void pendingListIsBounded()
    {
        NetworkReachability::shared().setOverride(false);
        const int made = AuditDelivery::kMaxPending + 5;
        for (int i = 1; i <= made; ++i)
            manager().callApiAudit(1, QStringLiteral("5000012"), QStringLiteral("event %1").arg(i), 1, 1);
        const QStringList pending = manager().pendingAudits();
        QCOMPARE(pending.size(), AuditDelivery::kMaxPending);
        QVERIFY(pending.first().contains(QStringLiteral("\"event 6\"")));
        QVERIFY(pending.last().contains(QStringLiteral("\"event %1\"").arg(made)));

        NetworkReachability::shared().setOverride(true);
        manager().replayPendingAudits();
        QTRY_VERIFY_WITH_TIMEOUT(settled() && manager().pendingAudits().isEmpty(), 60000);
        const QList<cloudsim::Request> got = sim().requests(kPath);
        QCOMPARE(got.size(), AuditDelivery::kMaxPending);
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got.at(i).body, pending.at(i).toUtf8());
    }

    // The record is in the suite's file before the cloud sees it, and while its post waits
    // the records made after it wait behind it.
    void storedBeforePostedAndSentOneAtATime()
    {
        sim().setControl("POST", kPath, {.delayMs = 300, .times = 1});
        makeEvent(1);
        QCOMPARE(eventsOf(storedRecords(DefaultsKeys::kPendingAudits)), (QList<int>{1}));
        QTRY_COMPARE(sim().requestCount(kPath), 1);
        makeEvent(2);
        makeEvent(3);
        QCOMPARE(eventsOf(storedRecords(DefaultsKeys::kPendingAudits)), (QList<int>{1, 2, 3}));
        QCOMPARE(HttpSession::shared().inFlight(), 1);
        QTRY_VERIFY(settled());
        QCOMPARE(eventsReceived(), (QList<int>{1, 2, 3}));
        QVERIFY(storedRecords(DefaultsKeys::kPendingAudits).isEmpty());
        QVERIFY(manager().pendingAudits().isEmpty());
    }

    // A cloud that cannot be reached or asks to wait for a while, and then takes records
    // again: it gets every record, the oldest again and again until it took it, and never one
    // before an older one.
    void orderKeptWhileTheCloudFails_data()
    {
        QTest::addColumn<cloudsim::Control>("failure");
        QTest::newRow("connection lost") << cloudsim::Control{.drop = true, .times = 7};
        QTest::newRow("429") << cloudsim::Control{.status = 429, .body = QByteArray("{}"), .times = 5};
        QTest::newRow("408") << cloudsim::Control{.status = 408, .body = QByteArray("{}"), .times = 5};
        QTest::newRow("503") << cloudsim::Control{.status = 503, .body = cloudsim::htmlErrorPage(503), .times = 5};
    }

    void orderKeptWhileTheCloudFails()
    {
        QFETCH(cloudsim::Control, failure);
        sim().setControl("POST", kPath, failure);
        const int made = 6;
        for (int n = 1; n <= made; ++n) {
            makeEvent(n);
            if (n % 2 == 0)
                QTRY_VERIFY(settled());
        }
        for (int round = 0; round < 10 && !manager().pendingAudits().isEmpty(); ++round) {
            QTRY_VERIFY(settled());
            manager().replayPendingAudits();
            QTRY_VERIFY(settled());
        }
        QVERIFY(manager().pendingAudits().isEmpty());
        const QList<int> got = eventsReceived();
        QStringList order;
        for (int n : got)
            order << QString::number(n);
        QVERIFY2(std::is_sorted(got.begin(), got.end()), qPrintable(order.join(QLatin1Char(','))));
        QCOMPARE(QSet<int>(got.begin(), got.end()).size(), made);
        QCOMPARE(got.first(), 1);
        QCOMPARE(got.last(), made);
        QVERIFY(got.size() > made);  // the failures were met
    }

    // What the cloud's answer to the oldest record does to it and to the records behind it.
    void answerDecidesTheRecord_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("fate");
        QTest::newRow("400") << 400 << int(RefusedForGood);
        QTest::newRow("404") << 404 << int(RefusedForGood);
        QTest::newRow("422") << 422 << int(RefusedForGood);
        QTest::newRow("401") << 401 << int(TriedAgainLater);
        QTest::newRow("500") << 500 << int(TriedAgainLater);
        QTest::newRow("501") << 501 << int(TriedAgainLater);
        QTest::newRow("408") << 408 << int(AllWait);
        QTest::newRow("429") << 429 << int(AllWait);
        QTest::newRow("502") << 502 << int(AllWait);
        QTest::newRow("503") << 503 << int(AllWait);
        QTest::newRow("504") << 504 << int(AllWait);
    }

    void answerDecidesTheRecord()
    {
        QFETCH(int, status);
        QFETCH(int, fate);
        NetworkReachability::shared().setOverride(false);
        makeEvent(1);
        makeEvent(2);
        NetworkReachability::shared().setOverride(true);
        sim().setControl("POST", kPath, {.status = status, .body = QByteArray("{\"Message\":\"no\"}"), .times = 1});
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(m_historyRequests, fate == AllWait ? 1 : 2);
        switch (fate) {
        case RefusedForGood:
            QCOMPARE(eventsReceived(), (QList<int>{1, 2}));
            QVERIFY(manager().pendingAudits().isEmpty());
            QCOMPARE(eventsOf(AuditDelivery::shared().rejected()), (QList<int>{1}));
            QCOMPARE(eventsOf(storedRecords(AuditDelivery::kRejectedKey)), (QList<int>{1}));
            QVERIFY(logText().contains("moved to rejectedAudits"));
            return;
        case TriedAgainLater:
            QCOMPARE(eventsReceived(), (QList<int>{1, 2}));
            QCOMPARE(eventsOf(storedRecords(DefaultsKeys::kPendingAudits)), (QList<int>{1}));
            break;
        default:
            QCOMPARE(eventsReceived(), (QList<int>{1}));
            QCOMPARE(eventsOf(storedRecords(DefaultsKeys::kPendingAudits)), (QList<int>{1, 2}));
            break;
        }
        QVERIFY(AuditDelivery::shared().rejected().isEmpty());
        // The next walk tries what is left, oldest first.
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        const QList<int> left = fate == AllWait ? QList<int>({1, 2}) : QList<int>({1});
        QCOMPARE(eventsReceived().mid(fate == AllWait ? 1 : 2), left);
        QVERIFY(manager().pendingAudits().isEmpty());
    }

    // The suite cannot be saved (its folder cannot be made, the disk takes a few bytes fewer
    // than the new suite holds, or its write-back fails): the log says so, naming the folder,
    // and never that the record was stored; the suite's file is as it was; the record still
    // goes out while the app runs. On the full disk the log goes to a file of its own, which
    // has room for it; the log's lines are not synced, so a failing write-back spares them.
    void unsavedRecordIsHeldInMemory_data()
    {
        QTest::addColumn<SaveFault>("fault");
        QTest::newRow("folder cannot be made") << SaveFault::FolderCannotBeMade;
        QTest::newRow("disk full") << SaveFault::DiskFull;
        QTest::newRow("write-back fails") << SaveFault::SyncFails;
    }

    void unsavedRecordIsHeldInMemory()
    {
        QFETCH(SaveFault, fault);
        const QString config = m_env.root() + QStringLiteral("/config");
        const QString aside = m_env.root() + QStringLiteral("/config-aside");
        QByteArray why = "Audit records could not be saved (new record): ";
        std::optional<FileSizeLimit> full;
        std::optional<FailingSync> failing;
        if (fault == SaveFault::FolderCannotBeMade) {
            QVERIFY(QDir().rename(config, aside));
            // A file where the folder should be stops every write, whoever runs the test.
            TestEnvironment::writeAll(config, "not a folder");
            why += "cannot make the folder " + config.toUtf8();
        } else {
            if (fault == SaveFault::DiskFull) {
                QVERIFY(defaults.set(QString(20000, QLatin1Char('p')), QStringLiteral("padding")));
                g_deviceIDFromTx = QStringLiteral("FRESHLOG");
            } else {
                Logger::log(QStringLiteral("today's log has its header before the disk fails"));
            }
            why += QFileInfo(defaults.filePath()).fileName().toUtf8() + " could not be saved in the folder "
                + QDir::toNativeSeparators(config).toUtf8();
        }
        const QByteArray suiteBefore = TestEnvironment::readAll(defaults.filePath());
        const auto restore = qScopeGuard([&] {
            full.reset();
            failing.reset();
            if (fault == SaveFault::DiskFull) {
                g_deviceIDFromTx = QString();
                defaults.removeObject(QStringLiteral("padding"));
            } else if (fault == SaveFault::FolderCannotBeMade) {
                QFile::remove(config);
                QDir().rename(aside, config);
            }
        });
        const QByteArray logBefore = logText();
        const auto linesAdded = [&](const char* text) { return logText().count(text) - logBefore.count(text); };

        NetworkReachability::shared().setOverride(false);
        if (fault == SaveFault::DiskFull)
            full.emplace(suiteBefore.size() + 5);
        if (fault == SaveFault::SyncFails)
            failing.emplace();
        makeEvent(1);
        full.reset();
        failing.reset();
        QCOMPARE(linesAdded(why.constData()), 1);
        QCOMPARE(linesAdded("Audit record not stored, held in memory only; 1 waiting"), 1);
        QCOMPARE(linesAdded("Audit record stored"), 0);
        QCOMPARE(TestEnvironment::readAll(defaults.filePath()), suiteBefore);
        QCOMPARE(FileSizeLimit::copiesBeside(defaults.filePath()), QStringList());
        QVERIFY(!defaults.string(QLatin1String(DefaultsKeys::kPendingAudits)));
        QVERIFY(storedEntries(DefaultsKeys::kPendingAudits).isEmpty());

        NetworkReachability::shared().setOverride(true);
        manager().replayPendingAudits();
        QTRY_VERIFY(settled());
        QCOMPARE(eventsReceived(), (QList<int>{1}));
        QVERIFY(manager().pendingAudits().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAuditTrail)
#include "tst_audit_trail.moc"

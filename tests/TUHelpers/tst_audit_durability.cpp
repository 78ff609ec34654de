// Audit records outlive the app: a child process (this executable again, in child mode)
// makes records against the cloud simulator and is killed or quits at a chosen moment:
// before the post, while the cloud holds its answer, during a replay, in the middle of a
// save. A fresh start then sends what waits. Every record that was stored reaches the cloud,
// in the order it was made, and only the record on the wire at the end may arrive twice.

#include "ChildModeMain.h"
#include "CloudSimFixture.h"
#include "TestEnvironment.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/AuditDelivery.h"
#include "TUHelpers/GlobalManager.h"
#include "TUModels/FirmwareInformationRecords.h"
#include "platform/Bundle.h"
#include "platform/HttpSession.h"
#include "platform/NetworkReachability.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <numeric>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr const char* kChildVariable = "TU_AUDIT_TEST_CHILD";
constexpr const char* kPath = "/api/Pel/SetPelAuditHistory";

int eventOf(const QByteArray& record)
{
    static const QRegularExpression event(QStringLiteral("\"FailureDescription\":\"event (\\d+)\""));
    return event.match(QString::fromUtf8(record)).captured(1).toInt();
}

void mark(const QString& text)
{
    std::printf("MARK %s\n", qPrintable(text));
    std::fflush(stdout);
}

// The child: runs its steps in order, as the app would at those moments.
//   online, offline     the network as the app sees it
//   user:<address>      signed in as that user, with the token "token-of-<address>"
//   make:<n>            an audit record with the description "event <n>"
//   replay              what the network coming back or a sign-in does
//   idle                waits until no post is under way
//   mark:<text>         prints "MARK <text>"
//   hold-save           the next save of the defaults prints "MARK saving" and stops there
//   hang                waits to be killed
//   quit-on-input       quits normally when a line arrives on standard input
class ChildScript : public QObject
{
public:
    explicit ChildScript(QStringList steps) : m_steps(std::move(steps)) {}

    void next()
    {
        while (!m_steps.isEmpty())
            if (!run(m_steps.takeFirst()))
                return;
        QCoreApplication::exit(0);
    }

private:
    bool run(const QString& step)
    {
        const QString argument = step.section(QLatin1Char(':'), 1);
        if (step == u"online" || step == u"offline") {
            NetworkReachability::shared().setOverride(step == u"online");
        } else if (step.startsWith(u"user:")) {
            g_loggedInUser = argument;
            g_accessToken = QStringLiteral("token-of-") + argument;
        } else if (step.startsWith(u"make:")) {
            GlobalManager::shared().callApiAudit(1, QStringLiteral("5000012"), QStringLiteral("event ") + argument, 1, 1);
        } else if (step == u"replay") {
            GlobalManager::shared().replayPendingAudits();
        } else if (step == u"idle") {
            if (!AuditDelivery::shared().isSending() && HttpSession::shared().inFlight() == 0)
                return true;
            m_steps.prepend(step);
            QTimer::singleShot(10, this, [this] { next(); });
            return false;
        } else if (step.startsWith(u"mark:")) {
            mark(argument);
        } else if (step == u"hold-save") {
            UserDefaults::setBeforeCommitForTesting([] {
                mark(QStringLiteral("saving"));
                for (;;)
                    ::pause();
            });
        } else if (step == u"hang") {
            return false;
        } else if (step == u"quit-on-input") {
            auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
            connect(input, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
            return false;
        } else {
            std::fprintf(stderr, "unknown step %s\n", qPrintable(step));
            QCoreApplication::exit(2);
            return false;
        }
        return true;
    }

    QStringList m_steps;
};

int childMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // As the app after its start-up and a sign-in, in the folders the test gave it.
    hostApiUrl = Bundle::main().object(QStringLiteral("HOSTAPIURL")).toString().replace(QStringLiteral("#()"),
                                                                                          QStringLiteral("//"));
    g_accessToken = QStringLiteral("child-token");
    g_loggedInUser = QStringLiteral("child@example.com");
    const QString appFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
                              + QLatin1String(Bundle::kIdentifier);
    QDir().mkpath(appFolder);
    g_directoryURL = QUrl::fromLocalFile(appFolder);
    g_deviceID = QStringLiteral("8123456");
    g_fullVersionFromTxForAudit = QStringLiteral("1.6.5.82");
    UserFirmwareInfo = StructUserFirmwareInfo{};
    UserFirmwareInfo->id = QStringLiteral("6f1c2a9e-user");
    UserFirmwareInfo->firmwareID = QStringLiteral("1234");
    g_currentAppVersion = QStringLiteral("1.0.3");

    ChildScript script(app.arguments().mid(1));
    QTimer::singleShot(0, &script, [&script] { script.next(); });
    return app.exec();
}

} // namespace

class TestAuditDurability : public QObject
{
    Q_OBJECT

    std::unique_ptr<CloudSimFixture> m_sim;
    std::unique_ptr<TestEnvironment> m_env;
    int m_postsSeen = 0;
    int m_holdPost = 0;  // the cloud holds its answer to this post (1-based) and never sends it
    QByteArray m_childOutput;

    cloudsim::CloudSim& sim() { return m_sim->sim(); }

    std::unique_ptr<QProcess> startChild(const QStringList& steps)
    {
        m_childOutput.clear();
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(child.get(), &QProcess::readyReadStandardOutput, this,
                [this, process = child.get()] { m_childOutput += process->readAllStandardOutput(); });
        child->start(QCoreApplication::applicationFilePath(), steps);
        return child;
    }

    bool marked(const QByteArray& text) const { return m_childOutput.contains("MARK " + text + '\n'); }

    QList<int> eventsReceived()
    {
        QList<int> events;
        for (const cloudsim::Request& request : sim().requests(kPath))
            events << eventOf(request.body);
        return events;
    }

    QString configFolder() const { return m_env->root() + QStringLiteral("/config"); }

    // Runs the child to its end.
    void runChild(const QStringList& steps)
    {
        const std::unique_ptr<QProcess> child = startChild(steps);
        QTRY_VERIFY_WITH_TIMEOUT(child->state() == QProcess::NotRunning, 20000);
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->exitCode(), 0);
    }

    QList<int> eventsReceivedWith(const QByteArray& token)
    {
        QList<int> events;
        for (const cloudsim::Request& request : sim().requests(kPath))
            if (request.header("Authorization") == "Bearer " + token)
                events << eventOf(request.body);
        return events;
    }

private slots:
    void initTestCase()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        // Emitted before the simulator picks its answer, so a control set here holds this post.
        connect(&sim(), &cloudsim::CloudSim::requestReceived, this, [this](const QByteArray&, const QByteArray& path) {
            if (path == kPath && ++m_postsSeen == m_holdPost)
                sim().setControl("POST", kPath, {.delayMs = 600'000, .times = 1});
        });
    }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_env->writeBundle({{QStringLiteral("HOSTAPIURL"), sim().baseUrl()}});
        sim().clearControls();
        sim().clearRequests();
        m_postsSeen = 0;
        m_holdPost = 0;
    }

    void everyStoredRecordArrivesInOrder_data()
    {
        QTest::addColumn<QStringList>("firstRun");
        QTest::addColumn<int>("holdPost");
        QTest::addColumn<QByteArray>("endMark");  // the first run ends once it printed this
        QTest::addColumn<int>("endPosts");        // and the cloud received this many posts
        QTest::addColumn<bool>("quit");           // ends by quitting normally, not by SIGKILL
        QTest::addColumn<int>("stored");          // records made and stored before the end

        QTest::newRow("killed before the post")
            << QStringList{"offline", "make:1", "make:2", "make:3", "mark:made", "hang"} << 0 << QByteArray("made") << 0
            << false << 3;
        QTest::newRow("killed while the cloud holds the answer")
            << QStringList{"online", "make:1", "make:2", "make:3", "mark:made", "hang"} << 1 << QByteArray("made") << 1
            << false << 3;
        QTest::newRow("quit while the cloud holds the answer")
            << QStringList{"online", "make:1", "make:2", "mark:made", "quit-on-input"} << 1 << QByteArray("made") << 1
            << true << 2;
        QTest::newRow("killed during a replay")
            << QStringList{"offline", "make:1", "make:2", "make:3", "make:4", "make:5", "online", "replay", "mark:made", "hang"}
            << 3 << QByteArray("made") << 3 << false << 5;
        QTest::newRow("killed while a new record is saved")
            << QStringList{"offline", "make:1", "make:2", "hold-save", "make:3", "hang"} << 0 << QByteArray("saving") << 0
            << false << 2;
        QTest::newRow("killed while a delivery is saved")
            << QStringList{"offline", "make:1", "make:2", "online", "hold-save", "replay", "hang"} << 0
            << QByteArray("saving") << 1 << false << 2;
    }

    void everyStoredRecordArrivesInOrder()
    {
        QFETCH(QStringList, firstRun);
        QFETCH(int, endPosts);
        QFETCH(QByteArray, endMark);
        QFETCH(bool, quit);
        QFETCH(int, stored);
        QFETCH(int, holdPost);
        m_holdPost = holdPost;

        const std::unique_ptr<QProcess> first = startChild(firstRun);
        QTRY_VERIFY_WITH_TIMEOUT(marked(endMark) && m_postsSeen >= endPosts, 20000);
        // One at a time: while the head waits, nothing behind it is on the wire.
        QCOMPARE(m_postsSeen, endPosts);
        if (quit)
            first->write("quit\n");
        else
            ::kill(pid_t(first->processId()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(first->state() == QProcess::NotRunning, 20000);
        QCOMPARE(first->exitStatus(), quit ? QProcess::NormalExit : QProcess::CrashExit);

        const std::unique_ptr<QProcess> fresh = startChild({"online", "replay", "idle", "mark:done"});
        QTRY_VERIFY_WITH_TIMEOUT(fresh->state() == QProcess::NotRunning, 20000);
        QCOMPARE(fresh->exitStatus(), QProcess::NormalExit);
        QCOMPARE(fresh->exitCode(), 0);
        QVERIFY(marked("done"));

        const QList<int> got = eventsReceived();
        QList<int> firsts;
        for (int event : got)
            if (!firsts.contains(event))
                firsts << event;
        QList<int> expected(stored);
        std::iota(expected.begin(), expected.end(), 1);
        QCOMPARE(firsts, expected);
        QVERIFY(std::is_sorted(got.begin(), got.end()));
        QVERIFY2(got.size() <= stored + 1, "only the record on the wire at the end may come twice");

        // Nothing waits any more, and no half-written save is left beside the suite.
        UserDefaults suite(QLatin1String(DefaultsKeys::kSuiteName));
        QVERIFY(QFile::exists(suite.filePath()));
        QVERIFY(!suite.string(QLatin1String(DefaultsKeys::kPendingAudits)));
        const QStringList besides = QDir(configFolder()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(besides, QStringList{QFileInfo(suite.filePath()).fileName()});
    }

    // Records made for one user outlive the app and wait for that user's sign-in: another
    // user signed in after a restart sends only their own.
    void recordsWaitAcrossRestartsForTheirUser()
    {
        runChild({"user:ana@example.com", "offline", "make:1", "make:2", "make:3"});
        if (QTest::currentTestFailed())
            return;
        runChild({"user:ben@example.com", "online", "replay", "make:4", "idle"});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(eventsReceived(), (QList<int>{4}));
        QCOMPARE(eventsReceivedWith("token-of-ben@example.com"), (QList<int>{4}));

        runChild({"user:ana@example.com", "online", "replay", "idle"});
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(eventsReceived(), (QList<int>{4, 1, 2, 3}));
        QCOMPARE(eventsReceivedWith("token-of-ana@example.com"), (QList<int>{1, 2, 3}));
        QVERIFY(!UserDefaults(QLatin1String(DefaultsKeys::kSuiteName)).string(QLatin1String(DefaultsKeys::kPendingAudits)));
    }
};

TU_CHILD_MODE_TEST_MAIN(TestAuditDurability, kChildVariable, childMain)

#include "tst_audit_durability.moc"

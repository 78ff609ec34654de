#include "ChildModeMain.h"
#include "ProcessTree.h"
#include "RoadSteps.h"

#include "TUHelpers/LogUpload.h"
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

// What the real executable promises as it ends, seen from outside it: a quit ends what its
// children started too, and lets go of its instance (lock and socket) only once its children
// have ended and the transmitter's port is closed; a signal ignored at its start stays ignored.
// And what the test driver promises: the app it starts ends with the test.

namespace {

constexpr char kChildVariable[] = "TU_QUIT_PROMISES_CHILD";
const QString kUploadNeverAnswered = QStringLiteral("POST %1 silent").arg(QLatin1String(LogUpload::kPath));

// A `curl` first on the PATH of the apps started from now on: it runs the real curl as its
// child, so that the log upload leaves a process of the app's child behind it, and holds the
// marker file open for as long as it runs itself (the real curl does not inherit it).
class CurlStandIn
{
public:
    CurlStandIn() : m_real(QStandardPaths::findExecutable(QStringLiteral("curl"))), m_path(qgetenv("PATH"))
    {
        const QString script = m_dir.filePath(QStringLiteral("curl"));
        TestEnvironment::writeAll(script, QStringLiteral("#!/bin/sh\nexec 3>>'%1'\n'%2' \"$@\" 3>&-\n")
                                              .arg(marker(), m_real)
                                              .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_path);
    }
    ~CurlStandIn() { qputenv("PATH", m_path); }
    CurlStandIn(const CurlStandIn&) = delete;
    CurlStandIn& operator=(const CurlStandIn&) = delete;

    bool ok() const { return !m_real.isEmpty() && m_dir.isValid(); }
    QString real() const { return m_real; }
    QString marker() const { return m_dir.filePath(QStringLiteral("stand-in.running")); }

private:
    QTemporaryDir m_dir;
    const QString m_real;
    const QByteArray m_path;
};

void endIfRunning(pid_t pid)
{
    if (pid > 0 && !processIsGone(pid))
        ::kill(pid, SIGKILL);
}

// The log upload under way: the stand-in the app started, and the real curl the stand-in
// started. Whatever became of the test's checks, neither outlives it.
struct Upload
{
    Upload() = default;
    ~Upload()
    {
        endIfRunning(curl);
        endIfRunning(standIn);
    }
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    // Both found among the app's descendants.
    bool find(AppUnderTest& app, const CurlStandIn& curlStandIn)
    {
        for (const pid_t pid : ProcessTree::descendants(pid_t(app.appPid()))) {
            const QByteArray command = TestEnvironment::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (!command.contains(LogUpload::kPath))
                continue;
            if (command.split('\0').first() == QFile::encodeName(curlStandIn.real()))
                curl = pid;
            else
                standIn = pid;
        }
        return standIn != 0 && curl != 0;
    }

    pid_t standIn = 0;
    pid_t curl = 0;
};

// Signed in, the transmitter identified (its port open) and a log upload under way through the
// stand-in, to a cloud that never answers it.
void signedInWithUploadUnderWay(AppUnderTest& app, const CurlStandIn& curl, Upload* upload)
{
    QVERIFY(curl.ok());
    QVERIFY2(app.start(false, {QStringLiteral("--control"), kUploadNeverAnswered}), qPrintable(app.error()));
    ROAD_STEP(road::acceptLicence(app));
    ROAD_STEP(road::signIn(app));
    QVERIFY2(app.advanceUntil([&] { return upload->find(app, curl); }, 60000),
             qPrintable(app.environment().dailyLogs().right(2000)));
}

bool quitsOnTerm(AppUnderTest& app)
{
    return app.signalApp(SIGTERM) && QTest::qWaitFor([&] { return !app.appRunning(); }, 30000)
        && app.appExitCode() == 0;
}

// The pseudo-terminal that tx-sim links into the serial folder: the transmitter's port.
QString transmitterTerminal(AppUnderTest& app)
{
    for (const QFileInfo& entry : QDir(app.serialDir()).entryInfoList(QDir::AllEntries | QDir::System))
        if (entry.isSymLink() && entry.symLinkTarget().startsWith(QLatin1String("/dev/pts/")))
            return entry.symLinkTarget();
    return {};
}

bool holdsOpen(qint64 pid, const QString& path)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& descriptor : descriptors.entryInfoList(QDir::AllEntries | QDir::System))
        if (descriptor.symLinkTarget() == path)
            return true;
    return false;
}

// What happened to a few files, in the order it happened across all of them: one inotify
// queue takes the events of every watch as they come.
class FileEvents
{
public:
    FileEvents() : m_queue(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~FileEvents() { ::close(m_queue); }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    // Each event on `path` is told as `what`; one on a file in the folder `path`, as `what` and
    // the file's name.
    bool watch(const QString& path, uint32_t mask, const QString& what)
    {
        const int watch = ::inotify_add_watch(m_queue, QFile::encodeName(path).constData(), mask);
        m_what.insert(watch, what);
        return watch >= 0;
    }

    QStringList happened()
    {
        QStringList events;
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t got = 0;
        while ((got = ::read(m_queue, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (m_what.contains(event->wd))
                    events << (event->len > 0 ? m_what.value(event->wd) + u' ' + QFile::decodeName(event->name)
                                              : m_what.value(event->wd));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

private:
    const int m_queue;
    QHash<int, QString> m_what;
};

// Whether `signal` is in the process's mask `field` of /proc/<pid>/status: "SigIgn" (ignored),
// "SigCgt" (caught by a handler).
bool inSignalMask(qint64 pid, const QByteArray& field, int signal)
{
    for (const QByteArray& line : TestEnvironment::readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith(field + ':'))
            return (line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1U;
    return false;
}

// A test of its own that starts the app as every road test does, says which process it is, and
// waits to be ended.
int childMain(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    AppUnderTest app;
    if (!app.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(app.error()));
        return 1;
    }
    std::printf("app %lld\n", app.appPid());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

class TestRoadQuitPromises : public QObject
{
    Q_OBJECT

private slots:
    // A TERM with a log upload under way whose curl has started a process of its own: that
    // process ends with the app too (the app ends each child's whole process group).
    void quitEndsWhatItsChildrenStarted()
    {
        CurlStandIn curl;
        AppUnderTest app;
        Upload upload;
        ROAD_STEP(signedInWithUploadUnderWay(app, curl, &upload));

        QVERIFY(quitsOnTerm(app));
        QVERIFY2(processIsGone(upload.standIn), "the app's child outlived it");
        QVERIFY2(QTest::qWaitFor([&] { return processIsGone(upload.curl); }, 10000),
                 "the process the app's child started outlived the app");
    }

    // A TERM with a log upload under way and the transmitter's port open: the upload's process
    // has ended and the port is closed before the instance's socket goes, then its lock. A next
    // start may take over only once this one has let go of the cradle, and a socket it makes
    // is never removed by this one.
    void quitLetsGoOfTheInstanceLast()
    {
        CurlStandIn curl;
        AppUnderTest app;
        Upload upload;
        ROAD_STEP(signedInWithUploadUnderWay(app, curl, &upload));
        const QString port = transmitterTerminal(app);
        QVERIFY2(holdsOpen(app.appPid(), port), qPrintable(port));
        const SingleInstance instance(QLatin1String(Bundle::kIdentifier));
        QVERIFY(QFileInfo::exists(instance.lockPath()) && QFileInfo::exists(instance.socketPath()));
        FileEvents events;
        QVERIFY(events.watch(curl.marker(), IN_CLOSE_WRITE, QStringLiteral("the upload's process ended")));
        QVERIFY(events.watch(port, IN_CLOSE_WRITE | IN_CLOSE_NOWRITE, QStringLiteral("the port closed")));
        QVERIFY(events.watch(app.environment().runtimeFolder(), IN_DELETE, QStringLiteral("removed")));

        QVERIFY(quitsOnTerm(app));
        const QString socketRemoved = QStringLiteral("removed ") + QFileInfo(instance.socketPath()).fileName();
        const QString lockRemoved = QStringLiteral("removed ") + QFileInfo(instance.lockPath()).fileName();
        QStringList seen = events.happened();
        // The test driver's socket goes as it may.
        seen.removeIf([&](const QString& event) {
            return event.startsWith(u"removed ") && event != socketRemoved && event != lockRemoved;
        });
        const QString order = seen.join(QStringLiteral(", then "));
        QCOMPARE(seen.size(), 4);
        const QSet<QString> first{seen.at(0), seen.at(1)};
        QVERIFY2((first == QSet<QString>{"the upload's process ended", "the port closed"}), qPrintable(order));
        QVERIFY2(seen.mid(2) == (QStringList{socketRemoved, lockRemoved}), qPrintable(order));
    }

    // Started as `nohup` starts it (HUP ignored), or as a shell's background job (INT ignored),
    // the app leaves that signal ignored: it comes, and the app works on. A TERM still ends it.
    void ignoredAtStartStaysIgnored_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("HUP, as under nohup") << SIGHUP << "HUP";
        QTest::newRow("INT, as a background job") << SIGINT << "INT";
    }

    void ignoredAtStartStaysIgnored()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        AppUnderTest app;
        app.ignoreAtStart(signal);
        QVERIFY2(app.start(), qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        QVERIFY2(!inSignalMask(app.appPid(), "SigCgt", signal),
                 "the app caught a signal that was ignored at its start");
        QVERIFY(inSignalMask(app.appPid(), "SigIgn", signal));

        QVERIFY(app.signalApp(signal));
        ROAD_STEP(road::signIn(app));
        QVERIFY(app.appRunning());
        QVERIFY2(!app.environment().dailyLogs().contains(name + QStringLiteral(" received")),
                 qPrintable(app.environment().dailyLogs().right(2000)));
        QVERIFY(quitsOnTerm(app));
        QVERIFY2(app.environment().dailyLogs().contains(QStringLiteral("TERM received: the app quits")),
                 qPrintable(app.environment().dailyLogs().right(2000)));
    }

    // A test killed where it stands (a failed check's fatal end, CTest's time-out) takes the
    // app and the simulators it started with it.
    void appEndsWithItsTest()
    {
        QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/tu-XXXXXX"));  // what the killed test leaves
        QVERIFY(scratch.isValid());
        QProcess test;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("TMPDIR"), scratch.path());
        test.setProcessEnvironment(environment);
        test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        test.start(QCoreApplication::applicationFilePath(), {});
        QList<pid_t> started;
        const auto endAll = qScopeGuard([&] {
            test.kill();
            test.waitForFinished(10000);
            for (const pid_t pid : std::as_const(started))
                endIfRunning(pid);
        });
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += test.readAllStandardOutput();
                return said.contains('\n') || test.state() == QProcess::NotRunning;
            },
            60000));
        QVERIFY2(said.startsWith("app "), said.constData());
        const pid_t appPid = pid_t(said.mid(4).trimmed().toLongLong());
        started = ProcessTree::descendants(pid_t(test.processId()));
        // The test's own children: the app, cloud-sim and tx-sim. What the app started in turn
        // is the app's to end.
        QList<pid_t> children = started;
        children.removeIf([&](pid_t pid) { return processStatFields(pid).value(1).toLongLong() != test.processId(); });
        QCOMPARE(children.size(), 3);
        QVERIFY(children.contains(appPid));

        test.kill();
        QVERIFY(test.waitForFinished(10000));
        for (const pid_t pid : std::as_const(children)) {
            const QByteArray command = TestEnvironment::readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
            const QString program = QString::fromLocal8Bit(command.split('\0').first());
            QVERIFY2(QTest::qWaitFor([pid] { return processIsGone(pid); }, 20000),
                     qPrintable(program + QStringLiteral(" outlived its test")));
        }
    }
};

TU_CHILD_MODE_TEST_MAIN(TestRoadQuitPromises, kChildVariable, childMain)
#include "tst_road_quit_promises.moc"

// `make run`'s script against this build: the app under Xvfb with a cloud simulator of its
// own, and a stop that leaves nothing behind, however it comes, also from a terminal whose
// window was closed: the app quits as its close would, and ends the log upload it has on its
// way to a cloud that never answers, with the upload's own children.
#include "ProcessGone.h"
#include "TestEnvironment.h"

#include "TUHelpers/LogUpload.h"
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct RunProcess
{
    pid_t pid;
    QByteArray command;
};

// Every process whose environment holds `mark`: what the run started, and what those
// started in turn, wherever its parent went since.
QList<RunProcess> processesMarked(const QByteArray& mark)
{
    QList<RunProcess> found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& name : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = pid_t(name.toInt(&isPid));
        if (!isPid)
            continue;
        const QByteArray environment = TestEnvironment::readAll(proc.filePath(name + QStringLiteral("/environ")));
        if (!environment.split('\0').contains(mark))
            continue;
        QByteArray command = TestEnvironment::readAll(proc.filePath(name + QStringLiteral("/cmdline")));
        found.append({pid, command.replace('\0', ' ').trimmed()});
    }
    return found;
}

QByteArray describe(const QList<RunProcess>& processes)
{
    QByteArray text;
    for (const RunProcess& process : processes)
        text += QByteArray::number(process.pid) + ": " + process.command + '\n';
    return text;
}

pid_t markedPid(const QByteArray& mark, const QByteArray& commandStart)
{
    for (const RunProcess& process : processesMarked(mark))
        if (process.command.startsWith(commandStart))
            return process.pid;
    return 0;
}

// Whether `signal` waits, not yet taken, for process `pid` (the kernel's pending masks).
bool signalPending(pid_t pid, int signal)
{
    const QByteArray status = TestEnvironment::readAll(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray& line : status.split('\n'))
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
            if (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (signal - 1)))
                return true;
    return false;
}

char processState(pid_t pid)
{
    const QList<QByteArray> fields = processStatFields(pid);
    return fields.isEmpty() || fields.first().isEmpty() ? '\0' : fields.first().at(0);
}

// A terminal window for the run: a pseudo-terminal that the script's session takes as its
// controlling terminal, as the window's shell does, and, for `make run | tee`, a pipe that takes
// the run's standard output to a reader in the window. What the run writes is kept until the
// window closes, which hangs up the run's side of the terminal and ends the pipe's reader.
class TerminalWindow
{
public:
    explicit TerminalWindow(bool outputThroughPipe)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const char* name = ::ptsname(m_master);
        m_terminal = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        // Lines as the run writes them, without a carriage return before each line feed.
        termios mode{};
        if (m_terminal >= 0 && ::tcgetattr(m_terminal, &mode) == 0) {
            mode.c_oflag &= ~tcflag_t(ONLCR);
            ::tcsetattr(m_terminal, TCSANOW, &mode);
        }
        int pipe[2] = {-1, -1};
        if (!outputThroughPipe) {
            m_output = m_terminal;
        } else if (::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            m_pipeReader = pipe[0];
            m_pipeWriter = pipe[1];
            m_output = m_pipeWriter;
        }
        // Read as it comes: a full terminal or pipe would hold the run's writers.
        for (const int reader : {m_master, m_pipeReader})
            if (reader >= 0) {
                m_readers.push_back(std::make_unique<QSocketNotifier>(reader, QSocketNotifier::Read));
                QObject::connect(m_readers.back().get(), &QSocketNotifier::activated, [this] { drain(); });
            }
    }
    ~TerminalWindow()
    {
        close();
        for (const int side : {m_terminal, m_pipeWriter})
            if (side >= 0)
                ::close(side);
    }
    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;

    bool isOpen() const { return m_master >= 0 && m_terminal >= 0 && m_output >= 0; }
    // The run's standard input and error, and the terminal it takes as its own.
    int terminal() const { return m_terminal; }
    int standardOutput() const { return m_output; }
    QByteArray takeOutput()
    {
        drain();
        return std::exchange(m_text, {});
    }
    void close()
    {
        drain();
        m_readers.clear();
        for (int* reader : {&m_master, &m_pipeReader})
            if (*reader >= 0) {
                ::close(*reader);
                *reader = -1;
            }
    }

private:
    void drain()
    {
        char buffer[4096];
        for (const int reader : {m_master, m_pipeReader}) {
            ssize_t count = 0;
            while (reader >= 0 && (count = ::read(reader, buffer, sizeof buffer)) > 0)
                m_text.append(buffer, count);
        }
    }

    int m_master = -1;
    int m_terminal = -1;
    int m_pipeReader = -1;
    int m_pipeWriter = -1;
    int m_output = -1;
    std::vector<std::unique_ptr<QSocketNotifier>> m_readers;
    QByteArray m_text;
};

// The app's daily logs in the run's home folder, one after another.
QByteArray appLog(const QString& home)
{
    QByteArray text;
    const QDir logs(home + QStringLiteral("/data/com.tessaline.upgrade"));
    for (const QString& name : logs.entryList({QStringLiteral("Pel_DebugLog_*.txt")}))
        text += TestEnvironment::readAll(logs.filePath(name));
    return text;
}

} // namespace

class RunAppTest : public QObject
{
    Q_OBJECT

private slots:
    void stopLeavesNothingOfTheRun_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("toGroup");      // the script's whole process group, as Ctrl-C does
        QTest::addColumn<bool>("appStarted");   // or as soon as the script names the serial folder
        QTest::addColumn<int>("duringStop");    // a second signal while Xvfb is slow to stop
        // On a terminal whose window closes before the signal: the terminal hangs up, which
        // sends its own HUP to the script, its session's leader; the signal is the shell's.
        QTest::addColumn<bool>("windowClosed");
        QTest::addColumn<bool>("throughPipe");  // `make run | tee`: its reader goes with the window
        QTest::newRow("TERM to the script") << SIGTERM << false << true << 0 << false << false;
        QTest::newRow("INT to the script") << SIGINT << false << true << 0 << false << false;
        QTest::newRow("Ctrl-C") << SIGINT << true << true << 0 << false << false;
        QTest::newRow("TERM to the group") << SIGTERM << true << true << 0 << false << false;
        QTest::newRow("INT, then TERM during the stop") << SIGINT << false << true << SIGTERM << false << false;
        QTest::newRow("TERM while starting") << SIGTERM << false << false << 0 << false << false;
        QTest::newRow("Ctrl-C while starting") << SIGINT << true << false << 0 << false << false;
        QTest::newRow("terminal window closed") << SIGHUP << true << true << 0 << true << false;
        QTest::newRow("terminal window closed, output through a pipe") << SIGHUP << true << true << 0 << true << true;
    }

    void stopLeavesNothingOfTheRun()
    {
        QFETCH(int, signal);
        QFETCH(bool, toGroup);
        QFETCH(bool, appStarted);
        QFETCH(int, duringStop);
        QFETCH(bool, windowClosed);
        QFETCH(bool, throughPipe);
        TestEnvironment env;
        const QString home = env.root() + QStringLiteral("/run-home");
        const QString temp = env.root() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temp));
        QVERIFY(QDir().mkpath(home));
        // The runtime folder is the script's, the app's and ours.
        const QStringList foldersBefore = QDir(env.runtimeFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Marks every process of this run, whatever becomes of its parent.
        const QString markName = QStringLiteral("TU_RUN_APP_TEST_RUN");
        const QByteArray mark = markName.toUtf8() + '=' + env.root().toUtf8();

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("TMPDIR"), temp);
        environment.insert(QStringLiteral("TESSALINE_RUN_HOME"), home);
        environment.insert(QStringLiteral("TESSALINE_RUN_BUILD"), QStringLiteral(TU_BUNDLE_DIR "/.."));
        environment.insert(markName, env.root());
        // The log upload, the app's own child process (curl), is under way when the stop comes.
        environment.insert(QStringLiteral("TESSALINE_RUN_CLOUD_CONTROL"), QStringLiteral("POST %1 silent").arg(QLatin1String(LogUpload::kPath)));
        // The upload's process is a stand-in with children of its own, the real curl and a
        // helper, which only an end of its whole process group takes with it.
        const QString curlStandIn = QStringLiteral(TU_TESTS_DIR "/scripts/curl-stand-in");
        environment.insert(QStringLiteral("PATH"), curlStandIn + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        std::optional<TerminalWindow> window;
        if (windowClosed) {
            window.emplace(throughPipe);
            QVERIFY(window->isOpen());
            run.setStandardInputFile(QProcess::nullDevice());
            run.setStandardOutputFile(QProcess::nullDevice());
        }
        const int terminal = window ? window->terminal() : -1;
        const int standardOutput = window ? window->standardOutput() : -1;
        // A session of its own: a signal to its process group reaches the run and not this test.
        run.setChildProcessModifier([terminal, standardOutput] {
            ::setsid();
            if (terminal >= 0) {
                ::ioctl(terminal, TIOCSCTTY, 0);
                ::dup2(terminal, STDIN_FILENO);
                ::dup2(standardOutput, STDOUT_FILENO);
                ::dup2(terminal, STDERR_FILENO);
            }
        });
        run.start(QStringLiteral(TU_SOURCE_DIR "/scripts/run-app"), {});
        QVERIFY(run.waitForStarted());
        const pid_t script = pid_t(run.processId());
        // A check that fails half way still stops the run, and what a failed stop left.
        const auto stopAnyway = qScopeGuard([&] {
            if (run.state() != QProcess::NotRunning) {
                ::kill(script, SIGTERM);
                run.waitForFinished(30000);
            }
            for (const RunProcess& left : processesMarked(mark)) {
                ::kill(left.pid, SIGKILL);
                ::kill(left.pid, SIGCONT);
            }
        });
        QByteArray output;
        const auto readOutput = [&] { output += window ? window->takeOutput() : run.readAll(); };
        const auto reached = [&] {
            readOutput();
            if (run.state() == QProcess::NotRunning)
                return true;
            if (!appStarted)
                return output.contains("run-app: simulated transmitter's serial folder: ");
            return appLog(home).contains("Tessaline Upgrade App Started");
        };
        QVERIFY(QTest::qWaitFor(reached, 120000));
        QVERIFY2(run.state() == QProcess::Running, output.constData());

        QRegularExpressionMatch served;
        if (appStarted) {
            // The app talks to the simulator the script started, wherever that listens.
            served = QRegularExpression(QStringLiteral("run-app: the cloud simulator serves (http://127\\.0\\.0\\.1:(\\d+))"))
                         .match(QString::fromUtf8(output));
            QVERIFY2(served.hasMatch(), output.constData());
            const QString plist = QString::fromUtf8(TestEnvironment::readAll(home + QStringLiteral("/bundle/Info.plist")));
            QVERIFY2(plist.contains(QStringLiteral("http:#()127.0.0.1:") + served.captured(2)), qPrintable(plist));
            QVERIFY(!plist.contains(QStringLiteral(":8443")));
            QTRY_VERIFY_WITH_TIMEOUT(
                TestEnvironment::readAll(home + QStringLiteral("/cloud-sim.log")).contains("GET /api/public/GetTUAAppConfig"),
                60000);
            QTRY_VERIFY2_WITH_TIMEOUT(markedPid(mark, "/usr/bin/curl ") > 0, describe(processesMarked(mark)).constData(),
                                      60000);
            const QList<QByteArray> curl = processStatFields(markedPid(mark, "/usr/bin/curl "));
            QVERIFY(curl.size() > 1);
            QVERIFY2(TestEnvironment::readAll(QStringLiteral("/proc/%1/cmdline").arg(QLatin1String(curl.at(1))))
                         .contains(curlStandIn.toUtf8() + "/curl"),
                     describe(processesMarked(mark)).constData());
        }

        const pid_t target = toGroup ? -script : script;
        if (duringStop != 0) {
            // The app held stopped keeps the stop waiting for it (its TERM stays pending), as
            // an upgrade under way does, so the second signal is sure to come while the stop runs.
            const pid_t app = markedPid(mark, TU_APP_EXE);
            QVERIFY2(app > 0, describe(processesMarked(mark)).constData());
            QCOMPARE(::kill(app, SIGSTOP), 0);
            QTRY_COMPARE_WITH_TIMEOUT(processState(app), 'T', 30000);
            QCOMPARE(::kill(target, signal), 0);
            QTRY_VERIFY_WITH_TIMEOUT(signalPending(app, SIGTERM), 60000);
            QCOMPARE(::kill(script, duringStop), 0);
            QTRY_VERIFY_WITH_TIMEOUT(!signalPending(script, duringStop), 30000);
            QCOMPARE(::kill(app, SIGCONT), 0);
        } else {
            if (window) {
                readOutput();
                window->close();
            }
            QCOMPARE(::kill(target, signal), 0);
        }
        // A stop cut short may have ended the script while the checks above waited.
        QVERIFY(run.state() == QProcess::NotRunning || run.waitForFinished(60000));
        if (!window)
            output += run.readAll();
        const bool exited = run.exitStatus() == QProcess::NormalExit;
        const QByteArray ended = (exited ? "run-app ended with status " : "run-app was killed by signal ")
                                 + QByteArray::number(run.exitCode()) + "; it wrote:\n" + output;

        // Nothing the run started is left, not even one whose parent has gone ...
        const QList<RunProcess> left = processesMarked(mark);
        QVERIFY2(left.isEmpty(), (describe(left) + ended).constData());
        // ... nor a temporary folder: Xvfb's, the transmitter's serial folder.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(env.runtimeFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), foldersBefore);
        QVERIFY2(exited && run.exitCode() == 130, ended.constData());
        if (appStarted) {
            // The app quit through its own stop, not killed where it stood: it said so, and
            // took its lock and socket with it.
            QVERIFY2(appLog(home).contains("received: the app quits"), appLog(home).right(2000).constData());
            SingleInstance held(QLatin1String(Bundle::kIdentifier));
            QVERIFY(!QFileInfo::exists(held.lockPath()));
            QVERIFY(!QFileInfo::exists(held.socketPath()));
            // The simulator's port and the app's lock are free again.
            QTcpSocket cloud;
            cloud.connectToHost(QHostAddress::LocalHost, quint16(served.captured(2).toUInt()));
            QVERIFY(!cloud.waitForConnected(2000));
            SingleInstance next(QLatin1String(Bundle::kIdentifier));
            QSignalSpy claimed(&next, &SingleInstance::claimed);
            next.start();
            QCOMPARE(claimed.size(), 1);
        }
    }
};

QTEST_MAIN(RunAppTest)
#include "tst_run_app.moc"

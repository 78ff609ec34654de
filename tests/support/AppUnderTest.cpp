#include "AppUnderTest.h"

#include "ProcessTree.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kStartMs = 30000;
constexpr int kAnswerMs = 30000;

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// A test that aborts (a failed check's fatal end, its time-out) runs no destructor: its
// simulators and app must not outlive it, holding its output open until CTest's time-out.
// In the child, before it runs its program.
void dieWithTheTest()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void endWithTheTest(QProcess& process)
{
    process.setChildProcessModifier(dieWithTheTest);
}

} // namespace

AppUnderTest::AppUnderTest()
{
    m_socketName = QStringLiteral("%1/driver.sock").arg(m_env.runtimeFolder());
    ::sigemptyset(&m_ignoredAtStart);
    // The app's own setup, which ends it with the test too, is made as it starts.
    for (QProcess* process : {&m_tx, &m_cloud})
        endWithTheTest(*process);
}

void AppUnderTest::ignoreAtStart(int signal)
{
    ::sigaddset(&m_ignoredAtStart, signal);
}

AppUnderTest::~AppUnderTest()
{
    // A TERM would wait for an upgrade the test left half way to end in app time that no one
    // moves any more.
    killApp();
    for (QProcess* process : {&m_tx, &m_cloud}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
}

QString AppUnderTest::serialDir() const
{
    return m_env.root() + QStringLiteral("/serial");
}

QString AppUnderTest::programmerState() const
{
    return m_env.root() + QStringLiteral("/programmer-state");
}

QString AppUnderTest::toolPath() const
{
    return m_env.root() + QStringLiteral("/programmer/bin/STM32_Programmer_CLI");
}

QString AppUnderTest::settingsFile() const
{
    return m_env.root() + QStringLiteral("/config/aur9937658596jq.ini");
}

void AppUnderTest::setProgrammerState(const QByteArray& lines)
{
    TestEnvironment::writeAll(programmerState() + QStringLiteral("/state"), lines);
}

bool AppUnderTest::start(bool installTool, const QStringList& cloudOptions)
{
    // The defaults suite names the tool's path, as an installation on a user's machine would.
    QDir().mkpath(m_env.root() + QStringLiteral("/config"));
    TestEnvironment::writeAll(settingsFile(), "[General]\nprogrammerToolPath=\"" + toolPath().toUtf8() + "\"\n");
    if (!installTool) {
        QDir().mkpath(QFileInfo(toolPath()).path());
        QFile::link(QStringLiteral(TU_PROGRAMMER_SIM_EXE), toolPath());
    }
    m_cloudPort = freeLoopbackPort();
    if (m_cloudPort == 0) {
        m_error = QStringLiteral("no free loopback port");
        return false;
    }
    const QString host = QStringLiteral("http:#()127.0.0.1:%1").arg(m_cloudPort);
    m_env.writeCloudBundle(host);

    m_cloudArguments = QStringList{QStringLiteral("--port"), QString::number(m_cloudPort), QStringLiteral("--data"),
                                   QStringLiteral(TU_SOURCE_DIR "/tools/cloud-sim/data"), QStringLiteral("--installers"),
                                   toolPath() + QLatin1Char(':') + QStringLiteral(TU_PROGRAMMER_SIM_EXE),
                                   QStringLiteral("--journal"), m_env.root() + QStringLiteral("/cloud-journal.jsonl")}
                       + cloudOptions;
    if (!startCloud())
        return false;

    QDir().mkpath(serialDir());
    // programmer-sim (started by the app) and tx-sim meet in this folder: a transmitter sent
    // into DFU mode shows up there as a DFU device, and a write there flashes it.
    QDir().mkpath(programmerState());
    m_tx.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_tx.start(QStringLiteral(TU_TX_SIM_EXE), {QStringLiteral("--serial-dir"), serialDir(), QStringLiteral("--serial"),
                                               QStringLiteral("4711"), QStringLiteral("--firmware"),
                                               QStringLiteral("2.3.9"), QStringLiteral("--programmer-state"),
                                               programmerState()});
    if (!QTest::qWaitFor([&] { return QFile::exists(serialDir() + QStringLiteral("/tx-sim.control")); }, kStartMs)) {
        m_error = QStringLiteral("tx-sim did not start");
        return false;
    }
    return startApp();
}

bool AppUnderTest::startCloud()
{
    // Each start prints its own "serving" line; only the newest one counts.
    const int served = m_cloudOutput.count("cloud-sim: serving");
    m_cloud.setProcessChannelMode(QProcess::SeparateChannels);
    m_cloud.start(QStringLiteral(TU_CLOUD_SIM_EXE), m_cloudArguments);
    const bool up = QTest::qWaitFor(
        [&] {
            m_cloudOutput += m_cloud.readAllStandardOutput();
            return m_cloudOutput.count("cloud-sim: serving") > served || m_cloud.state() == QProcess::NotRunning;
        },
        kStartMs);
    if (!up || m_cloudOutput.count("cloud-sim: serving") == served) {
        m_error = QStringLiteral("cloud-sim did not start: ") + QString::fromUtf8(m_cloud.readAllStandardError());
        return false;
    }
    return true;
}

bool AppUnderTest::startCloudWithout(const QStringList& options)
{
    const qsizetype at = m_cloudArguments.indexOf(options.value(0));
    if (options.isEmpty() || at < 0 || m_cloudArguments.mid(at, options.size()) != options) {
        m_error = QStringLiteral("cloud-sim was not started with ") + options.join(u' ');
        return false;
    }
    m_cloudArguments.remove(at, options.size());
    return startCloud();
}

bool AppUnderTest::startCloudWith(const QStringList& options)
{
    m_cloudArguments += options;
    return startCloud();
}

void AppUnderTest::stopCloud()
{
    m_cloudOutput += m_cloud.readAllStandardOutput();
    if (m_cloud.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_cloud.processId()), SIGKILL);
    m_cloud.waitForFinished(5000);
    m_cloudOutput += m_cloud.readAllStandardOutput();
}

bool AppUnderTest::startApp()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TESSALINE_SERIAL_DIR"), serialDir());
    environment.insert(QStringLiteral("PROGRAMMER_SIM_STATE"), programmerState());
    environment.insert(QStringLiteral("TESSALINE_TEST_DRIVER"), m_socketName);
    environment.insert(QStringLiteral("TESSALINE_TEST_CLOCK"), QStringLiteral("manual"));
    m_app.setProcessEnvironment(environment);
    // Started as a desktop's launcher starts it, whatever the test inherited (a suite run as a
    // shell's background job ignores INT, and the app leaves a signal ignored at its start
    // alone), but for what the test ignores as `nohup` would; and ended with the test. One
    // function: a process keeps only the last modifier it was given.
    m_app.setChildProcessModifier([ignored = m_ignoredAtStart] {
        dieWithTheTest();
        for (const int signal : {SIGINT, SIGHUP})
            ::signal(signal, ::sigismember(&ignored, signal) == 1 ? SIG_IGN : SIG_DFL);
    });
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_appOutput.clear();
    m_app.start(QStringLiteral(TU_APP_EXE), {});
    const bool connected = QTest::qWaitFor(
        [&] {
            m_appOutput += m_app.readAllStandardOutput();
            if (m_app.state() == QProcess::NotRunning)
                return true;
            m_driver.abort();
            m_driver.connectToServer(m_socketName);
            return m_driver.waitForConnected(100);
        },
        kStartMs);
    if (!connected || m_driver.state() != QLocalSocket::ConnectedState) {
        m_error = QStringLiteral("the app did not start its test driver: ") + QString::fromUtf8(m_appOutput.right(2000));
        return false;
    }
    return true;
}

QJsonObject AppUnderTest::request(const QJsonObject& request)
{
    if (m_driver.state() != QLocalSocket::ConnectedState)
        return {{"ok", false}, {"error", "the app is not running"}};
    QJsonObject numbered = request;
    const int id = ++m_lastRequestId;
    numbered.insert(QStringLiteral("id"), id);
    m_driver.write(QJsonDocument(numbered).toJson(QJsonDocument::Compact) + '\n');
    m_driver.flush();
    // An answer to an earlier request that came after its wait ended is passed over: each
    // request takes its own answer only.
    QJsonObject answer;
    const auto answered = [&] {
        while (m_driver.canReadLine()) {
            answer = QJsonDocument::fromJson(m_driver.readLine()).object();
            if (answer.value(QStringLiteral("id")).toInt() == id)
                return true;
        }
        return m_driver.state() != QLocalSocket::ConnectedState;
    };
    // Waiting with the event loop running keeps this process's own sockets moving.
    const bool ended = QTest::qWaitFor(answered, kAnswerMs);
    m_appOutput += m_app.readAllStandardOutput();
    if (!ended || answer.value(QStringLiteral("id")).toInt() != id)
        return {{"ok", false}, {"error", "no answer from the app"}};
    answer.remove(QStringLiteral("id"));
    return answer;
}

QStringList AppUnderTest::visibleTexts()
{
    QStringList texts;
    for (const QJsonValue& value : request({{"op", "visibleTexts"}}).value("texts").toArray())
        texts.append(value.toString());
    return texts;
}

bool AppUnderTest::showsText(const QString& text)
{
    return visibleTexts().contains(text);
}

bool AppUnderTest::advanceUntil(const std::function<bool()>& done, int maxMs, int stepMs, int realWaitMs)
{
    for (int elapsed = 0; elapsed <= maxMs; elapsed += stepMs) {
        if (done())
            return true;
        if (!advance(stepMs))
            return false;
        // The simulators and the app's own sockets answer in real time between two steps.
        QTest::qWait(realWaitMs);
    }
    return done();
}

QStringList AppUnderTest::cloudRequests()
{
    m_cloudOutput += m_cloud.readAllStandardOutput();
    QStringList requests;
    for (const QByteArray& line : m_cloudOutput.split('\n'))
        if (line.startsWith("cloud-sim: ") && !line.startsWith("cloud-sim: serving"))
            requests.append(QString::fromUtf8(line.mid(11)));
    return requests;
}

QList<QJsonObject> AppUnderTest::cloudJournal() const
{
    QList<QJsonObject> entries;
    for (const QByteArray& line : TestEnvironment::readAll(m_env.root() + QStringLiteral("/cloud-journal.jsonl")).split('\n'))
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    return entries;
}

bool AppUnderTest::txControl(const QByteArray& command)
{
    QFile pipe(serialDir() + QStringLiteral("/tx-sim.control"));
    if (!pipe.open(QIODevice::WriteOnly))
        return false;
    return pipe.write(command + '\n') == command.size() + 1;
}

void AppUnderTest::killApp()
{
    m_driver.abort();
    if (m_app.state() != QProcess::NotRunning) {
        const QList<pid_t> children = ProcessTree::descendants(pid_t(m_app.processId()));
        ::kill(pid_t(m_app.processId()), SIGKILL);
        for (const pid_t child : children)
            ::kill(child, SIGKILL);
        m_app.waitForFinished(5000);
    }
    m_appOutput += m_app.readAllStandardOutput();
}

bool AppUnderTest::signalApp(int signal)
{
    return m_app.state() != QProcess::NotRunning && ::kill(pid_t(m_app.processId()), signal) == 0;
}

int AppUnderTest::appExitCode() const
{
    if (m_app.state() != QProcess::NotRunning || m_app.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_app.exitCode();
}

bool AppUnderTest::restartApp()
{
    killApp();
    return startApp();
}

QByteArray AppUnderTest::appOutput()
{
    m_appOutput += m_app.readAllStandardOutput();
    return m_appOutput;
}

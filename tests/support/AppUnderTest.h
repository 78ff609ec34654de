#pragma once

#include "TestEnvironment.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

// The whole road as a user takes it: the real application executable, offscreen, in a fresh
// home folder, with cloud-sim and tx-sim as real processes, driven through its test driver
// (platform/TestDriver.h) and its time moved by the test (manual clock).
class AppUnderTest
{
public:
    AppUnderTest();
    ~AppUnderTest();

    // Starts the simulators and the app; false, with error(), when any of them did not come up.
    // With `installTool` the programmer tool is missing at first and cloud-sim serves its
    // installer (programmer-sim); otherwise programmer-sim is linked at the tool path.
    // `cloudOptions` go to cloud-sim on top of the port, fixtures and installers
    // (`--upgrade-case quiz-passed`, ...).
    bool start(bool installTool = false, const QStringList& cloudOptions = {});
    // The app's starts from now on find `signal` ignored, as under `nohup` (HUP) or as a shell's
    // background job (INT); otherwise INT and HUP come to it at their default, as from a
    // desktop's launcher.
    void ignoreAtStart(int signal);
    // The cloud going away (SIGKILL: no goodbye on open connections) and coming back on the
    // same port with the same options; what it was asked before stays in cloudRequests().
    void stopCloud();
    bool startCloud();
    // As startCloud(), without `options` that start() gave it (a route's failure ends).
    bool startCloudWithout(const QStringList& options);
    // As startCloud(), with `options` added to those it has (`--refuse-tokens`, ...).
    bool startCloudWith(const QStringList& options);
    QString toolPath() const;
    QString error() const { return m_error; }
    TestEnvironment& environment() { return m_env; }
    quint16 cloudPort() const { return m_cloudPort; }
    QString serialDir() const;
    QString programmerState() const;
    // programmer-sim's `state` file, whole ("write: exit1\n", ...).
    void setProgrammerState(const QByteArray& lines);
    // The app's defaults suite, as it is on disk.
    QString settingsFile() const;

    // One request to the app's driver and its answer ({"ok":false,...} when the app is gone).
    QJsonObject request(const QJsonObject& request);
    QJsonObject state(const QString& name) { return request({{"op", "state"}, {"name", name}}); }
    bool click(const QString& name) { return ok(request({{"op", "click"}, {"name", name}})); }
    bool clickText(const QString& text) { return ok(request({{"op", "clickText"}, {"text", text}})); }
    bool setText(const QString& name, const QString& text)
    {
        return ok(request({{"op", "setText"}, {"name", name}, {"text", text}}));
    }
    bool advance(int ms) { return ok(request({{"op", "advance"}, {"ms", ms}})); }
    QStringList visibleTexts();
    bool grab(const QString& path) { return ok(request({{"op", "grab"}, {"path", path}})); }
    // The network as the app's platform reports it: up, down, or (none) its own report again.
    bool setReachable(std::optional<bool> reachable)
    {
        return ok(request({{"op", "reachability"}, {"reachable", reachable ? QJsonValue(*reachable) : QJsonValue()}}));
    }

    // Moves the app's time in steps of `stepMs`, letting the real processes answer between
    // steps, until `done` holds; false when it did not within `maxMs` of app time.
    // `realWaitMs` is the real time the processes get between two steps: where a watchdog of
    // the app waits for a process (a transmitter coming back), a loaded machine needs more.
    bool advanceUntil(const std::function<bool()>& done, int maxMs, int stepMs = 100, int realWaitMs = 5);
    bool showsText(const QString& text);

    // What the cloud simulator was asked, one "METHOD /path" a line, in order.
    QStringList cloudRequests();
    // What the cloud simulator was told, in order: each audit record ({"path", "body"}) and
    // each e-mail ({"path", "form"}), across restarts of the cloud.
    QList<QJsonObject> cloudJournal() const;
    // A command to tx-sim's control pipe ("unplug", "plug", ...).
    bool txControl(const QByteArray& command);

    // SIGKILL, as a crash or a power cut would, to the app and to the processes it started
    // (a power cut takes those too, and a test leaves none of them running).
    void killApp();
    // A signal to the app, as the desktop session, a terminal or `kill` sends it.
    bool signalApp(int signal);
    bool appRunning() const { return m_app.state() != QProcess::NotRunning; }
    qint64 appPid() const { return m_app.processId(); }
    // The app's exit code once it has ended by itself; -1 for a crash or a kill.
    int appExitCode() const;
    bool restartApp();
    QByteArray appOutput();

    static bool ok(const QJsonObject& answer) { return answer.value("ok").toBool(); }

private:
    bool startApp();

    TestEnvironment m_env;
    sigset_t m_ignoredAtStart;
    QStringList m_cloudArguments;
    QProcess m_cloud;
    QProcess m_tx;
    QProcess m_app;
    QLocalSocket m_driver;
    int m_lastRequestId = 0;
    QString m_socketName;
    quint16 m_cloudPort = 0;
    QByteArray m_cloudOutput;
    QByteArray m_appOutput;
    QString m_error;
};

#pragma once

#include <QObject>
#include <QString>

#include <memory>

class AppTimer;
class Bundle;
class KeyCaptureWindow;

// The application delegate: records the application's version when launch has finished,
// shows the one window, brings it forward when the application is started again, and quits
// the application when its last window closes.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
    // A later start of the application handed over to this one: the window comes to the
    // front, restored when it was minimised.
    void applicationShouldHandleReopen();

    // A request to end from outside the window (a TERM, INT or HUP, named by `signalName`): the
    // application quits as a confirmed close of its window would, at once; an upgrade that has
    // not yet sent the transmitter anything that changes it is stopped first. An upgrade that
    // has holds the application until it has ended, and a second request changes nothing.
    void terminationRequested(const QString& signalName);

    // The storyboard's one window, shown, with its first content started.
    void showInitialWindow();
    KeyCaptureWindow* window() const { return m_window.get(); }

    // What every process of the app needs before its first screen: the platform's lines go to
    // the daily log, and the storyboard knows every scene. The tests call it as well.
    static void prepareProcess();

    // The application does not start without these; returns what is missing, or empty.
    static QString missingRequiredConfiguration(const Bundle& bundle);

private:
    void quitOnceTheUpgradeHasEnded();

    std::unique_ptr<KeyCaptureWindow> m_window;
    AppTimer* m_upgradeEndWatch = nullptr;  // set while a quit waits for the upgrade
};

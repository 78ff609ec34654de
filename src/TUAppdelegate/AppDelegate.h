#pragma once

#include <QObject>
#include <QString>

class Bundle;

// The application delegate: records the application's version when launch has
// finished, and quits the application when its last window closes.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // What every process of the app needs before its first screen: the platform's lines go to
    // the daily log, and the storyboard knows every scene. The tests call it as well.
    static void prepareProcess();

    // The application does not start without these; returns what is missing, or empty.
    static QString missingRequiredConfiguration(const Bundle& bundle);
};

#pragma once

#include <QString>

class KeyCaptureWindow;
class QWidget;

// The storyboard "Main": builds the application's screens by identifier, each one new.
// Sheets are window-modal dialogs, opened by their presenter with open().
class Storyboard
{
public:
    // The screen with this identifier, owned by `parent` when one is given; nullptr for an
    // identifier the storyboard does not know.
    static QWidget* instantiate(const QString& identifier, QWidget* parent = nullptr);

    // The application's one window with the login window as its content. The caller
    // shows it and then runs the login window's start-up.
    static KeyCaptureWindow* instantiateInitialController();
};

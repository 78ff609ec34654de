#pragma once

#include <QString>

#include <functional>

class QWidget;

// The questions and alerts of the prerequisite installers, replaceable as a whole (tests
// answer them; the login window may show its own sheets). Every answer comes later,
// from the event loop: nothing here waits.
struct PrerequisiteDialogs
{
    // A warning with "Cancel" and "Ok"; the answer is true for "Cancel".
    std::function<void(const QString& header, const QString& body, std::function<void(bool cancelled)>)> askOkCancel;
    // A warning with "Retry" and "Exit" (retryAllowed) or "Exit" alone; the answer is
    // true for "Retry".
    std::function<void(const QString& header, const QString& body, bool retryAllowed, std::function<void(bool retry)>)>
        failure;
    // Ends the application (status 0).
    std::function<void()> quit;

    // Non-modal message boxes over `window` and QCoreApplication::exit(0).
    static PrerequisiteDialogs standard(QWidget* window);
};

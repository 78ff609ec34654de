#pragma once

#include "platform/ProcessRunner.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// A command line for /bin/bash that is written into the source. The constructor is
// consteval: only a string literal (or another constant expression) compiles, so no
// text from outside (a path, a cloud value, a serial) can ever become shell syntax.
// Anything built from data runs as an argument list instead.
class ConstantCommand
{
public:
    consteval ConstantCommand(const char* text)
        : m_text(text)
    {
    }
    QString text() const { return QString::fromUtf8(m_text); }

private:
    const char* m_text;
};

// The application's command runners. Each run is asynchronous: the completion is called
// on the GUI thread after the program has ended and been reaped, with its exit status
// and output (ProcessResult, whose output is bounded: of a long one its head and tail); every
// run has a time-out after which it is killed.
class HelperShell
{
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};

    // Starts the program at launchPath with the arguments as they are, one argument per
    // element, without a shell. Standard output and standard error arrive together, in
    // the order written (ProcessResult::standardOutput). A run that does not end by itself
    // (the program cannot start, is killed at its time-out or by a signal) is logged.
    static QPointer<ProcessRunner> shell(const QString& launchPath, const QStringList& arguments, QObject* context,
                                         ProcessRunner::Completion completion,
                                         std::chrono::milliseconds timeout = kDefaultTimeout);

    // Runs "/bin/bash -c <command>". The result's standardOutput is what the command
    // printed on standard output; standard error is kept apart in standardError. Writes
    // no trace line: the callers (GlobalManager::shell) write their own.
    static QPointer<ProcessRunner> bash(ConstantCommand command, QObject* context,
                                        ProcessRunner::Completion completion,
                                        std::chrono::milliseconds timeout = kDefaultTimeout);

    // The standard output of "sysctl -n <name>", decoded as UTF-8 (the empty text when it is
    // not) and not trimmed. The name reaches sysctl as an argument of a fixed command line,
    // never as shell syntax.
    static QPointer<ProcessRunner> stringFromTerminal(const QString& sysctlName, QObject* context,
                                                      std::function<void(const QString&)> completion,
                                                      std::chrono::milliseconds timeout = kDefaultTimeout);

    HelperShell() = delete;
};

#pragma once

#include "platform/ProcessRunner.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// The programmer tool's command-line program (STM32_Programmer_CLI). Its location is a
// setting of the defaults suite; by default it is where the tool's Linux installer puts
// it. It runs with its own ../lib on LD_LIBRARY_PATH.
//
// Only one programmer run happens at a time, process-wide: the tool talks to the one
// transmitter on USB, and two runs at once would fight over it. Every run of the tool
// goes through here; a run asked for while another is going waits its turn.
//
// A run is never killed because the screen that asked for it went away (a write to the
// transmitter must not be cut off); its time-out still ends it, and its completion is
// dropped when its context object is gone.
class ProgrammerTool
{
public:
    static constexpr const char* kPathSetting = "programmerToolPath";

    // $HOME/STMicroelectronics/STM32Cube/STM32CubeProgrammer/bin/STM32_Programmer_CLI
    static QString defaultPath();
    // The setting when it holds a text, else defaultPath().
    static QString path();
    // LD_LIBRARY_PATH with the tool's ../lib folder first.
    static QMap<QString, QString> environment(const QString& programPath);

    // A run is going or waiting.
    static bool isBusy();

    static void run(const QStringList& arguments, std::chrono::milliseconds timeout,
                    ProcessRequest::Channels channels, QObject* context, ProcessRunner::Completion completion);
    // As above, and each output line goes to onOutputLine as the tool prints it (progress
    // included), before the completion; no line is passed on once the context is gone.
    using OutputLine = std::function<void(const QString& line)>;
    static void run(const QStringList& arguments, std::chrono::milliseconds timeout,
                    ProcessRequest::Channels channels, QObject* context, OutputLine onOutputLine,
                    ProcessRunner::Completion completion);
    // Starts the run only when nothing else is going or waiting; false, and nothing
    // run, otherwise.
    static bool runIfIdle(const QStringList& arguments, std::chrono::milliseconds timeout,
                          ProcessRequest::Channels channels, QObject* context, ProcessRunner::Completion completion);

    ProgrammerTool() = delete;
};

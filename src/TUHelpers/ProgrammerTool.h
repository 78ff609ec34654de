#pragma once

#include "TUHelpers/Logger/LineExcerpt.h"
#include "platform/ProcessRunner.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// How one programmer run went: the process's result (its captured output bounded, see
// ProcessRequest::captureLimit) and the tool's lines as an excerpt for the log.
struct ProgrammerRun : ProcessResult
{
    LineExcerpt excerpt{ProgrammerRun::kExcerptLines};
    static constexpr qint64 kExcerptLines = 20;
};

// What a step reads in the tool's lines as they stream: an "Error:" line, and the texts
// the step expects, each in some line. Holds a few flags, whatever the tool prints.
class ProgrammerReading
{
public:
    explicit ProgrammerReading(QStringList expected = {});
    // One line as ProgrammerTool passes it on (ProgrammerTool::plainLine).
    void take(const QString& line);
    bool sawErrorLine() const { return m_errorLine; }
    // The first "Error:" line, cut to LineExcerpt::kLineChars; empty when none came.
    const QString& firstErrorLine() const { return m_firstError; }
    bool sawEveryExpectedText() const;
    // Every text the step expects came before the first "Error:" line, if there was one: the
    // step was complete by the tool's own account before it reported anything wrong. A line
    // that is an error and holds an expected text counts as the error first.
    bool completeBeforeAnyError() const { return m_errorLine ? m_completeAtFirstError : sawEveryExpectedText(); }
    // The tool's own rule for a step: it exited 0, printed no "Error:" line and printed
    // every text the step expects.
    bool succeeded(const ProcessResult& result) const;

private:
    QStringList m_expected;
    QList<bool> m_seen;
    bool m_errorLine = false;
    bool m_completeAtFirstError = false;
    QString m_firstError;
};

// The programmer tool's command-line program (STM32_Programmer_CLI). Its location is a
// setting of the defaults suite; by default it is where the tool's Linux installer puts
// it. It runs with its own ../lib on LD_LIBRARY_PATH.
//
// Only one programmer run happens at a time, process-wide: the tool talks to the one
// transmitter on USB, and two runs at once would fight over it. Every run of the tool
// goes through here; a run asked for while another is going waits its turn.
//
// A run is never killed because the screen that asked for it went away: only its time-out
// or its asker's cancel() ends it (an upgrade ends its write with the run); its completion
// is dropped when its context object is gone.
//
// The tool's output is read as it streams and never held whole: each line (a "\r" ends
// one too) is passed on as plainLine() makes it, blank lines left out; the completion's
// captured output is bounded (kCaptureLimit) and its excerpt keeps the first and last lines.
class ProgrammerTool
{
public:
    static constexpr const char* kPathSetting = "programmerToolPath";
    static constexpr qsizetype kCaptureLimit = 16 * 1024;
    // What the answer to "-version" holds, in any letter case.
    static constexpr const char* kVersionMarker = "stm32cubeprogrammer version";
    static bool reportsVersion(const QString& output)
    {
        return output.contains(QLatin1String(kVersionMarker), Qt::CaseInsensitive);
    }

    // $HOME/STMicroelectronics/STM32Cube/STM32CubeProgrammer/bin/STM32_Programmer_CLI
    static QString defaultPath();
    // The setting when it holds a text, else defaultPath().
    static QString path();
    // LD_LIBRARY_PATH with the tool's ../lib folder first.
    static QMap<QString, QString> environment(const QString& programPath);

    // A line of the tool as it is judged: terminal escape sequences (colours, cursor moves)
    // removed, then the blanks around it. "\x1b[31mError: x\x1b[0m " becomes "Error: x".
    static QString plainLine(const QString& line);

    // A run is going or waiting.
    static bool isBusy();
    // A run that writes a device ("-w") is going: ended now, it would leave the transmitter
    // half written in DFU mode, so nothing but its own end or its silence bound may end it.
    static bool isWriting();

    // Names one run for cancel(); 0 names none.
    using Ticket = quint64;
    using Completion = std::function<void(const ProgrammerRun&)>;
    using OutputLine = std::function<void(const QString& line)>;

    static Ticket run(const QStringList& arguments, std::chrono::milliseconds timeout,
                      ProcessRequest::Channels channels, QObject* context, Completion completion);
    // As above, and each output line goes to onOutputLine as the tool prints it (progress
    // included), before the completion; no line is passed on once the context is gone.
    static Ticket run(const QStringList& arguments, std::chrono::milliseconds timeout,
                      ProcessRequest::Channels channels, QObject* context, OutputLine onOutputLine,
                      Completion completion);
    // Starts the run only when nothing else is going or waiting; false, and nothing
    // run, otherwise.
    static bool runIfIdle(const QStringList& arguments, std::chrono::milliseconds timeout,
                          ProcessRequest::Channels channels, QObject* context, Completion completion);

    // Ends the run: a running tool is killed with every process it started, a waiting one
    // never starts. Its completion still comes, once, with Outcome::Cancelled (unless its
    // context is gone). A run that has ended already is left alone.
    static void cancel(Ticket ticket);

    ProgrammerTool() = delete;
};

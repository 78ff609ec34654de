#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class ConstantCommand;  // TUHelpers/HelperShell/TessalineHelperShell.h
class ProcessRunner;

// The daily debug log: one file per transmitter serial per day in the application
// folder, "Pel_DebugLog_<serial>_<MMddyyyy>.txt", each starting with a header block.
// Every line is stamped "MM/dd/yyyy HH:mm:ss: ". Safe to call from any thread.
class Logger
{
public:
    static void log(const QString& message);

    // Where the next line goes; none until the application folder is known.
    static std::optional<QUrl> logFile();
    static QUrl eulaAccepted();

    // Shortens long tool output to its first `count` and last `count + 1` non-empty
    // lines with a marker line that gives the total (LineExcerpt, which also reads an
    // output as it streams). A text of no more than 2 × count lines comes back unchanged.
    static QString takeFirstAndLastLines(const QString& text, qint64 count);

    static void log_eula_accepted(const QString& message);

    // Logs its trace line and runs a command line fixed in the source through "/bin/bash -c";
    // the completion gets its standard output as UTF-8 text (the empty text when it is not).
    static QPointer<ProcessRunner> shell(ConstantCommand command, QObject* context,
                                         std::function<void(const QString&)> completion);

    // "file_name:TessalineUpgrade/<file> | function: <signature> | line: <n>"
    static QString traceLine(const char* sourceFile, const QString& signature, int line);
    static QString headerBlock();
    // Keeps a transmitter serial from steering the file name: only [A-Za-z0-9_-] stay.
    static QString fileNameSafeSerial(const QString& serial);
};

// The trace line most functions begin with, and its error form.
#define TU_TRACE(signature) Logger::log(Logger::traceLine(__FILE__, QStringLiteral(signature), __LINE__))
#define TU_TRACE_ERROR(signature, description)                                                     \
    Logger::log(Logger::traceLine(__FILE__, QStringLiteral(signature), __LINE__) + QStringLiteral(" | ERROR: ") \
                + (description))

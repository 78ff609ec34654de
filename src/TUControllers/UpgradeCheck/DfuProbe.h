#pragma once

// The programmer tool's runs of the upgrade check: the probe for a transmitter in DFU mode,
// its restart into normal operation, and the version query. Each run goes through the
// process-wide programmer queue, never blocks the window, and is logged as command and
// output ("TX_LOG_COMMAND: ", "TX_LOG_OUTPUT: ").

#include "platform/ProcessRunner.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace DfuProbe {

enum class Finding {
    readOutProtection,  // a transmitter answered, but its memory is locked
    noTransmitter,      // nothing in DFU mode answered, or the tool could not tell
    inDfuMode,          // a transmitter answered in DFU mode
};

// Reads a probe run. Only a run that exited and printed something can report a transmitter:
// a tool that did not start, timed out, printed nothing, or exited non-zero with no output
// says nothing about the transmitter; nor does one that printed more than the run keeps.
Finding classify(const ProcessResult& result);

// The version query's verdict: the tool answers with its version line.
bool reportsVersion(const ProcessResult& result);

// Arguments of the three runs ("usb1" in lower case, as the tool accepts either).
QStringList probeArguments();
QStringList restartArguments();
QStringList versionArguments();

// One logged run; the completion runs on the GUI thread unless `context` has gone.
void run(const QStringList& arguments, QObject* context, std::function<void(const ProcessResult&)> completion);

} // namespace DfuProbe

#pragma once

#include <QString>

#include <functional>

// Where the platform layer's own lines go (HTTP failures, reachability changes). The
// platform sits below the daily log, so the application installs the log here at start-up;
// until then, and in programs that install nothing, the lines are dropped.
namespace LogSink {

using Sink = std::function<void(const QString& line)>;

// Replaces the sink; an empty one drops the lines. Called before any thread but the GUI
// thread runs, so the sink itself needs no guard.
void install(Sink sink);

// Hands one line to the sink. Callable from any thread: the sink installed must be too.
void write(const QString& line);

} // namespace LogSink

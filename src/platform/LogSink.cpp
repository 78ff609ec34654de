/*
 * Keeps one sink in a function-local static; write() passes a line on only when one is installed.
 */
#include "platform/LogSink.h"

namespace {

LogSink::Sink& currentSink()
{
    static LogSink::Sink sink;
    return sink;
}

} // namespace

namespace LogSink {

void install(Sink sink)
{
    currentSink() = std::move(sink);
}

void write(const QString& line)
{
    if (const Sink& sink = currentSink())
        sink(line);
}

} // namespace LogSink

#pragma once

#include <QString>

#include <cstdio>

// Diagnostics for whoever runs the app from a terminal ("Connected", reply bodies, curl's
// complaints). Not the daily log, and never a secret.
namespace StandardOutput {

inline void printLine(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace StandardOutput

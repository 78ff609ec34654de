#pragma once

#include <QString>
#include <QStringList>

// What the simulated programmer tool is told to be: read from "<state folder>/state",
// one "key: value" a line. Unknown keys and bad values are reported and ignored, so a
// typo never silently changes the answer.
struct SimState
{
    enum class Failure { None, Exit1, Hang };

    // "none": the tool answers the version query without a version.
    QString version = QStringLiteral("2.14.0");
    int dfuDevices = 0;
    Failure failure = Failure::None;
    // Runs that name this option wait, after they started, until "<state folder>/go" exists.
    QString holdOption;

    // Problems found while reading, one line each.
    QStringList warnings;

    static SimState read(const QString& folder);
    static SimState parse(const QString& text);
};

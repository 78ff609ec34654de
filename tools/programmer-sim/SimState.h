#pragma once

#include <QString>
#include <QStringList>

// What the simulated programmer tool is told to be: read from "<state folder>/state",
// one "key: value" a line. Unknown keys and bad values are reported and ignored, so a
// typo never silently changes the answer.
struct SimState
{
    enum class Failure { None, Exit1, Hang };
    // How a write (-w) ends: as it should, with one of the tool's ways of failing, or with one
    // of the ways a tool claims a write it did not make.
    enum class Write {
        Ok, Exit1, ErrorAfter100, Hang, LoseDevice, NoWrite, ColourError, NoTarget,
        StartFails, StartFailsNoWrite, ErrorMidDownload, Crash, CrashMidDownload
    };

    // "none": the tool answers the version query without a version.
    QString version = QStringLiteral("2.14.0");
    int dfuDevices = 0;
    // "-l usb" counts 0 devices in DFU mode and lists none, whatever is there (a listing taken
    // while the transmitter is still on its way into DFU mode).
    bool listsNoDevice = false;
    Failure failure = Failure::None;
    // Runs that name this option wait, after they started, until "<state folder>/go" exists.
    QString holdOption;
    Write write = Write::Ok;
    // Each progress line of a write after its first waits until "<state folder>/step" exists,
    // and removes it: a test moves the write on one line at a time (a write as slow as it likes).
    bool stepped = false;
    // The upgrade-result register a written transmitter reports (0: success).
    int result = 0;
    // MiB of extra lines a write prints before its progress (a tool gone verbose).
    int floodMiB = 0;

    // Problems found while reading, one line each.
    QStringList warnings;

    static SimState read(const QString& folder);
    static SimState parse(const QString& text);
};

// programmer-sim: plays the programmer tool's command-line program for the calls the app
// makes, as its state folder says (PROGRAMMER_SIM_STATE). See README.md.
#include "SimState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

// Each line leaves at once, the way the real tool's progress does.
void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void warn(const QString& line)
{
    std::fputs(qPrintable(QStringLiteral("programmer-sim: ") + line + QLatin1Char('\n')), stderr);
}

// What a test reads back: every call and the library path it ran with.
void note(const QString& folder, const QString& file, const QString& line, bool append = true)
{
    if (folder.isEmpty())
        return;
    QFile out(folder + QLatin1Char('/') + file);
    if (out.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(line.toUtf8() + '\n');
}

void banner(const SimState& state)
{
    say(QStringLiteral("      -------------------------------------------------------------------"));
    say(QStringLiteral("                        STM32CubeProgrammer v%1                  ").arg(state.version));
    say(QStringLiteral("      -------------------------------------------------------------------"));
    say(QString());
}

[[noreturn]] void hang()
{
    for (;;)
        QThread::sleep(1);
}

int version(const SimState& state)
{
    if (state.version == QLatin1String("none")) {
        say(QStringLiteral("unknown-option"));
        return 0;
    }
    // The real tool ends the line with a blank, and the app's parser relies on it.
    say(QStringLiteral("STM32CubeProgrammer version: %1 ").arg(state.version));
    return 0;
}

// "-c port=USBn" (the tool takes "usb" in either case): connects to the n-th device in DFU
// mode; with "-g" it then starts the device's application, which leaves DFU mode.
int connect(const SimState& state, const QString& port, bool start)
{
    const int index = port.startsWith(QLatin1String("port=USB"), Qt::CaseInsensitive) ? port.mid(8).toInt() : 0;
    if (index < 1 || index > state.dfuDevices) {
        say(QStringLiteral("Error: No STM32 target found!"));
        return 1;
    }
    banner(state);
    say(QStringLiteral("USB speed   : Full Speed (12MBit/s)"));
    say(QStringLiteral("Product ID  : DFU in FS Mode"));
    say(QStringLiteral("SN          : SIM%1").arg(index, 9, 10, QLatin1Char('0')));
    say(QStringLiteral("Device ID   : 0x0415"));
    if (start) {
        say(QString());
        say(QStringLiteral("RUNNING Program ... "));
        say(QStringLiteral("  Address:      : 0x8000000"));
        say(QStringLiteral("Start operation achieved successfully"));
    }
    return 0;
}

// "-l usb": the devices in DFU mode.
int listUsb(const SimState& state)
{
    banner(state);
    say(QStringLiteral("=====  DFU Interface   ====="));
    say(QString());
    if (state.dfuDevices == 0) {
        say(QStringLiteral("Error: No DFU detected"));
        return 0;
    }
    say(QStringLiteral("Total number of available STM32 device in DFU mode: %1").arg(state.dfuDevices));
    for (int n = 1; n <= state.dfuDevices; ++n) {
        say(QString());
        say(QStringLiteral("  Device Index           : USB%1").arg(n));
        say(QStringLiteral("  Product ID             : DFU in FS Mode"));
        say(QStringLiteral("  Serial number          : SIM%1").arg(n, 9, 10, QLatin1Char('0')));
    }
    return 0;
}

int answer(const QStringList& arguments, const SimState& state)
{
    if (state.failure == SimState::Failure::Hang)
        hang();
    if (state.failure == SimState::Failure::Exit1) {
        say(QStringLiteral("Error: simulated failure"));
        return 1;
    }
    const QString first = arguments.value(0);
    if (first == QLatin1String("-version") || first == QLatin1String("--version"))
        return version(state);
    if (first == QLatin1String("-c") || first == QLatin1String("--connect"))
        return connect(state, arguments.value(1), arguments.contains(QLatin1String("-g")));
    if ((first == QLatin1String("-l") || first == QLatin1String("--list")) && arguments.value(1) == QLatin1String("usb"))
        return listUsb(state);
    if (first == QLatin1String("-w"))
        return 0; // writing is not played yet: a write ends at once, successfully
    say(QStringLiteral("Error: unknown option %1").arg(first));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString folder = qEnvironmentVariable("PROGRAMMER_SIM_STATE");
    const SimState state = folder.isEmpty() ? SimState() : SimState::read(folder);
    for (const QString& problem : state.warnings)
        warn(problem);

    const QString call = arguments.join(QLatin1Char(' '));
    note(folder, QStringLiteral("calls.txt"), QStringLiteral("start ") + call);
    note(folder, QStringLiteral("ld_library_path.txt"), qEnvironmentVariable("LD_LIBRARY_PATH"), false);
    if (!state.holdOption.isEmpty() && arguments.contains(state.holdOption)) {
        while (!QFile::exists(folder + QStringLiteral("/go")))
            QThread::msleep(20);
    }
    const int status = answer(arguments, state);
    note(folder, QStringLiteral("calls.txt"), QStringLiteral("end ") + call);
    return status;
}

// programmer-sim: plays the programmer tool's command-line program for the calls the app
// makes, as its state folder says (PROGRAMMER_SIM_STATE). See README.md.
#include "SimState.h"
#include "TxProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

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

// A stepped write's next line waits for the test's "step" file, which it takes.
void awaitStep(const QString& folder)
{
    const QString step = folder + QStringLiteral("/step");
    while (!QFile::remove(step))
        QThread::msleep(10);
}

[[noreturn]] void hang()
{
    for (;;)
        QThread::sleep(1);
}

// Dies of a segmentation fault, as a tool with a bug does: by the signal itself, not through a
// handler a sanitizer may have installed, and without leaving a core file behind.
[[noreturn]] void crash()
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    std::abort();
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

// The file tx-sim writes while its transmitter is in DFU mode: the transmitter's control pipe.
QString transmitterPipe(const QString& folder)
{
    QFile marker(folder + QStringLiteral("/dfu-transmitter"));
    if (folder.isEmpty() || !marker.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(marker.readAll()).trimmed();
}

// The devices in DFU mode: a transmitter tx-sim sent there (USB1), then the state's own.
int dfuDeviceCount(const SimState& state, const QString& folder)
{
    return state.dfuDevices + (transmitterPipe(folder).isEmpty() ? 0 : 1);
}

// Control lines to the transmitter in DFU mode, in one write (a pipe takes it whole).
void tellTransmitter(const QString& folder, const QByteArray& lines)
{
    const QString pipe = transmitterPipe(folder);
    if (pipe.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        warn(QStringLiteral("the transmitter's control pipe cannot be opened"));
        return;
    }
    if (::write(fd, lines.constData(), size_t(lines.size())) != lines.size())
        warn(QStringLiteral("the transmitter's control pipe took only part of the lines"));
    ::close(fd);
}

// "-c port=USBn" (the tool takes "usb" in either case): connects to the n-th device in DFU
// mode.
int connect(const SimState& state, const QString& folder, const QString& port)
{
    const int index = port.startsWith(QLatin1String("port=USB"), Qt::CaseInsensitive) ? port.mid(8).toInt() : 0;
    if (index < 1 || index > dfuDeviceCount(state, folder)) {
        say(QStringLiteral("Error: No STM32 target found!"));
        return 1;
    }
    banner(state);
    say(QStringLiteral("USB speed   : Full Speed (12MBit/s)"));
    say(QStringLiteral("Product ID  : DFU in FS Mode"));
    say(QStringLiteral("SN          : SIM%1").arg(index, 9, 10, QLatin1Char('0')));
    say(QStringLiteral("Device ID   : 0x0415"));
    return 0;
}

// "-g": starts the device's application, which leaves DFU mode; a transmitter tx-sim sent
// there comes back on its serial link. A start the tool reports as failed (after a complete
// write) starts the device all the same: it resets once the tool lets go.
void startApplication(const QString& folder, bool reportedFailed = false)
{
    say(QString());
    say(QStringLiteral("RUNNING Program ... "));
    say(QStringLiteral("  Address:      : 0x08000000"));
    say(reportedFailed ? QStringLiteral("Error: Start operation failed at address 0x08000000")
                       : QStringLiteral("Start operation achieved successfully"));
    tellTransmitter(folder, "plug\n");
}

// A tool gone verbose: `mib` MiB of lines, none of them a progress figure or an error.
void flood(int mib)
{
    const qint64 bytes = qint64(mib) * 1024 * 1024;
    const QByteArray filler(80, '.');
    qint64 printed = 0;
    for (qint64 n = 0; printed < bytes; ++n) {
        const QByteArray line = "  Segment block " + QByteArray::number(n).rightJustified(10, '0') + ' ' + filler + '\n';
        std::fputs(line.constData(), stdout);
        printed += line.size();
    }
    std::fflush(stdout);
}

// "-c port=USBn [-g]": connects, and with -g starts the application.
int connectAndStart(const QStringList& arguments, const SimState& state, const QString& folder)
{
    if (const int status = connect(state, folder, arguments.value(1)); status != 0)
        return status;
    if (arguments.contains(QStringLiteral("-g")))
        startApplication(folder);
    return 0;
}

// "-l usb": the devices in DFU mode.
int listUsb(const SimState& state, const QString& folder)
{
    banner(state);
    say(QStringLiteral("=====  DFU Interface   ====="));
    say(QString());
    if (state.listsNoDevice) {
        say(QStringLiteral("Total number of available STM32 device in DFU mode: 0"));
        return 0;
    }
    const int devices = dfuDeviceCount(state, folder);
    if (devices == 0) {
        say(QStringLiteral("Error: No DFU detected"));
        return 0;
    }
    say(QStringLiteral("Total number of available STM32 device in DFU mode: %1").arg(devices));
    for (int n = 1; n <= devices; ++n) {
        say(QString());
        say(QStringLiteral("  Device Index           : USB%1").arg(n));
        say(QStringLiteral("  Product ID             : DFU in FS Mode"));
        say(QStringLiteral("  Serial number          : SIM%1").arg(n, 9, 10, QLatin1Char('0')));
    }
    // Listed, the transmitter leaves DFU mode on its own and comes back on its old firmware
    // before the write can reach it.
    if (state.write == SimState::Write::NoTarget)
        tellTransmitter(folder, "plug\n");
    return 0;
}

// "-c port=USB1 -w FILE [-g]": writes the firmware file into the transmitter in DFU mode and,
// with -g, starts it, which brings the transmitter back on its serial link.
int writeFile(const QStringList& arguments, const SimState& state, const QString& folder)
{
    if (state.write == SimState::Write::NoTarget) {
        say(QStringLiteral("Error: No STM32 target found!"));
        return 1;
    }
    const QString port = arguments.value(arguments.indexOf(QStringLiteral("-c")) + 1);
    if (const int status = connect(state, folder, port); status != 0)
        return status;
    const QString path = arguments.value(arguments.indexOf(QStringLiteral("-w")) + 1);
    say(QString());
    say(QStringLiteral("Memory Programming ..."));
    say(QStringLiteral("Opening and parsing file: %1").arg(QFileInfo(path).fileName()));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("Error: file does not exist"));
        return 1;
    }
    const std::optional<txproto::Version> version = txproto::firmwareHexVersion(file.readAll());
    if (!version) {
        say(QStringLiteral("Error: file format not supported"));
        return 1;
    }
    say(QStringLiteral("  File          : %1").arg(QFileInfo(path).fileName()));
    say(QStringLiteral("Erasing memory corresponding to segment 0:"));
    say(QStringLiteral("Download in Progress:"));
    flood(state.floodMiB);
    for (int percent = 0; percent <= 100; percent += 10) {
        if (state.write == SimState::Write::Hang && percent == 50)
            hang();
        if (state.stepped && percent > 0)
            awaitStep(folder);
        if (state.write == SimState::Write::CrashMidDownload && percent == 50)
            crash();
        if (state.write == SimState::Write::LoseDevice && percent == 40) {
            // The transmitter drops off the bus: it is in DFU mode no more, and not back either.
            QFile::remove(folder + QStringLiteral("/dfu-transmitter"));
            say(QStringLiteral("Error: Connection to the device lost"));
            return 1;
        }
        say(QStringLiteral("%1%").arg(percent, 3));
        // An error in the middle of the download that the tool carries on past.
        if (state.write == SimState::Write::ErrorMidDownload && percent == 50)
            say(QStringLiteral("Error: Data mismatch found at address 0x08040000"));
    }
    if (state.write == SimState::Write::Exit1) {
        say(QStringLiteral("Error: failed to download Segment[0]"));
        return 1;
    }
    if (state.write == SimState::Write::ErrorAfter100) {
        // The tool's own exit status is no proof: it reports a failed verify and still ends 0.
        say(QStringLiteral("Error: Data mismatch found at address 0x08000000"));
        return 0;
    }
    say(QStringLiteral("File download complete"));
    say(QStringLiteral("Time elapsed during download operation: 00:00:00.321"));
    // A lying write looks like a good one, but the transmitter keeps its firmware.
    const bool lies = state.write == SimState::Write::NoWrite || state.write == SimState::Write::ColourError
        || state.write == SimState::Write::StartFailsNoWrite;
    if (!lies)
        tellTransmitter(folder, QStringLiteral("set firmware %1\nset result %2\n").arg(version->dotted()).arg(state.result).toUtf8());
    if (state.write == SimState::Write::ColourError) {
        // On a terminal the tool colours its errors: the line starts with the escape sequence.
        say(QStringLiteral("\x1b[31mError: Data mismatch found at address 0x08000000\x1b[0m"));
    }
    if (state.write == SimState::Write::Crash) {
        // The tool dies as it starts the written firmware; the transmitter starts all the same.
        tellTransmitter(folder, "plug\n");
        crash();
    }
    if (state.write == SimState::Write::StartFails || state.write == SimState::Write::StartFailsNoWrite) {
        startApplication(folder, true);
        return 1;
    }
    if (arguments.contains(QStringLiteral("-g"))) {
        startApplication(folder);
    }
    return state.write == SimState::Write::ErrorMidDownload ? 1 : 0;
}

int answer(const QStringList& arguments, const SimState& state, const QString& folder)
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
    if (first == QLatin1String("-c") && arguments.contains(QStringLiteral("-w")))
        return writeFile(arguments, state, folder);
    if (first == QLatin1String("-c") || first == QLatin1String("--connect"))
        return connectAndStart(arguments, state, folder);
    if ((first == QLatin1String("-l") || first == QLatin1String("--list")) && arguments.value(1) == QLatin1String("usb"))
        return listUsb(state, folder);
    if (first == QLatin1String("-w"))
        return 0;  // a write that names no device touches none; the run-order tests use it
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
    const int status = answer(arguments, state, folder);
    note(folder, QStringLiteral("calls.txt"), QStringLiteral("end ") + call);
    return status;
}

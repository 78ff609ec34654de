// A programmer write whose tool prints without end, read and judged the way the upgrade does
// it (lines printed as they come, the write's verdict and the log's excerpt): the peak memory
// of the process and the longest time the event loop did not turn (and how much of it the GUI
// thread spent working, which a busy machine does not inflate). Not part of `make test`:
// run it by hand from an optimised build, its own lines going nowhere,
//     build/release/bench/bench_programmer_output lines|cr [megabytes] >/dev/null
// "lines" ends each 100-byte line with "\n", "cr" with "\r" alone; 100 MB by default.

#include "TUAppdelegate/Globals.h"
#include "TUControllers/TransmitterLink/TessalineHomeScreenViewController.h"
#include "TUHelpers/Logger/LineExcerpt.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUHelpers/StandardOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <ctime>
#include <sys/resource.h>

namespace {

// The GUI thread's own CPU time: a stall it spent working, not waiting for a core.
qint64 threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The tool: `megabytes` of 100-byte lines, then the end of a good write.
QString writeTool(const QString& folder, bool carriageReturns, qint64 megabytes)
{
    const QString path = folder + QStringLiteral("/bin/STM32_Programmer_CLI");
    QDir().mkpath(folder + QStringLiteral("/bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\nyes '" + QByteArray(99 - 6, 'x') + " 45%  ' | head -n " + QByteArray::number(megabytes * 10'000)
               + (carriageReturns ? " | tr '\\n' '\\r'" : "") + "\nprintf '100%%\\r\\nFile download complete\\n'\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(variable, home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const bool carriageReturns = argc > 1 && QByteArray(argv[1]) == "cr";
    const qint64 megabytes = argc > 2 ? QByteArray(argv[2]).toLongLong() : 100;
    defaults.set(writeTool(home.path(), carriageReturns, megabytes), QString::fromLatin1(ProgrammerTool::kPathSetting));

    QElapsedTimer sinceTurn;
    qint64 longestStallMs = 0;
    qint64 longestWorkUs = 0;
    qint64 cpuAtTurn = threadCpuMicroseconds();
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, sinceTurn.restart());
        const qint64 cpu = threadCpuMicroseconds();
        longestWorkUs = std::max(longestWorkUs, cpu - cpuAtTurn);
        cpuAtTurn = cpu;
    });

    struct WriteOutput
    {
        ProgrammerReading reading = TessalineHomeScreenViewController::writeReading();
        LineExcerpt excerpt{10};
    };
    auto output = std::make_shared<WriteOutput>();
    bool written = false;
    qsizetype logged = 0;
    QElapsedTimer took;
    took.start();
    sinceTurn.start();
    turn.start(1);
    ProgrammerTool::run(
        TessalineHomeScreenViewController::flashArguments(home.path() + QStringLiteral("/2.4.1.hex")),
        std::chrono::seconds(600), ProcessRequest::Channels::Merged, nullptr,
        [output](const QString& line) {
            StandardOutput::printLine(line);
            output->reading.take(line);
            output->excerpt.add(line);
        },
        [&](const ProgrammerRun& result) {
            written = output->reading.succeeded(result);
            if (!written)
                std::fprintf(stderr, "the write: %s\n", qPrintable(result.describe()));
            logged = output->excerpt.text().size();
            // A few more turns, so a stall right after the verdict would show.
            QTimer::singleShot(50, &app, &QCoreApplication::quit);
        });
    app.exec();
    std::fprintf(stderr, "%s, %lld MB: %.1f s, written %s, %lld characters logged, peak RSS %.0f MB, longest stall %lld ms "
                 "(%.1f ms of work)\n",
                 carriageReturns ? "\\r only" : "lines", static_cast<long long>(megabytes), double(took.elapsed()) / 1000,
                 written ? "yes" : "no", static_cast<long long>(logged), peakMegabytes(),
                 static_cast<long long>(longestStallMs), double(longestWorkUs) / 1000);
    return written ? 0 : 1;
}

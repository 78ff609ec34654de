// The app's streamed download against `curl -o` on the same bytes, from cloud-sim on loopback,
// at two (or more) file sizes made in a temporary folder. The two take turns, round by round,
// so that a change of load on the machine falls on both. For each size it prints the median
// transfer time of each and their ratio (ours over curl's: at or below 1 is as fast), also of
// the best turns, the CPU time of each whole process, and the app's memory: the peak of its own
// (OwnMemoryPeak) in each turn and their median, and its peak resident size, which also counts
// the pages of the libraries it maps; and, not gated, the app against curl with its file then
// synced to the disk, which the app does and curl does not.
//
//   build/release/bench/bench_download [--sizes 30,300] [--rounds 3]
//                                      [--max-ratio R] [--max-memory-slope S]
//
// With --max-ratio it fails when the ratio of the best turns at the largest size is above R;
// with --max-memory-slope when the app's own memory grows with the file: when the median of its
// peaks at the largest size is above the one at the smallest by more than S bytes for each byte
// the larger file has more. The app's download runs in a process of its own (this program,
// started with --fetch), so that each peak belongs to one download.

#include "CloudSim.h"
#include "TUAppdelegate/Globals.h"
#include "TUControllers/Prerequisites/SoftwareDownload.h"
#include "platform/HttpSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr qint64 kMegabyte = 1'000'000;
constexpr const char* kWarmUpPath = "/files/warm-up";

// The process's peak resident memory so far, in kB (VmHWM).
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// The highest figure of the process's own memory (RssAnon: its heap, its threads' stacks and the
// allocator's arenas) while the object lives, in kB. Not the resident size: that also counts the
// pages of the libraries the process maps, which the kernel drops and reads again as other
// programs need memory; beside a build the 30 MB turns' resident size fell from 29-30 MiB to
// 27.5, a tenth, with the download's memory unchanged. The kernel keeps a high-water mark of the
// resident size only, so a thread samples the figure every millisecond: a buffer that grows with
// the file holds its memory for most of the download, hundreds of milliseconds. The thread reads
// into a buffer on its stack and allocates nothing, so that it adds no allocator arena of its
// own to the measure.
class OwnMemoryPeak
{
public:
    OwnMemoryPeak() : m_status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC))
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~OwnMemoryPeak()
    {
        stop();
        if (m_status >= 0)
            ::close(m_status);
    }
    OwnMemoryPeak(const OwnMemoryPeak&) = delete;
    OwnMemoryPeak& operator=(const OwnMemoryPeak&) = delete;

    // Ends the sampling, with one last sample; -1 when the kernel gave no figure.
    qint64 stop()
    {
        if (m_thread.joinable()) {
            m_stop = true;
            m_thread.join();
            sample();
        }
        return m_peakKb;
    }

private:
    void sample()
    {
        char text[4096];
        const ssize_t n = m_status < 0 ? -1 : ::pread(m_status, text, sizeof text - 1, 0);
        if (n <= 0)
            return;
        text[n] = '\0';
        static constexpr char kField[] = "\nRssAnon:";
        if (const char* field = std::strstr(text, kField))
            m_peakKb = std::max<qint64>(m_peakKb, std::strtoll(field + sizeof kField - 1, nullptr, 10));
    }

    const int m_status;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_peakKb = -1;
    std::thread m_thread;
};

// CPU time of the children this process has reaped so far, in seconds.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// --fetch: one download by the app into `folder`; prints "fetched <seconds> <peak resident kB>
// <peak own kB>". The session has answered a small request first, as it has in the app by the
// time of a download (its thread started, the connection open): the time is the download's own.
int fetch(const QUrl& url, const QString& folder)
{
    g_directoryURL = QUrl::fromLocalFile(folder);
    OwnMemoryPeak ownMemory;
    int status = 1;
    QElapsedTimer timer;
    const auto download = [&] {
        auto* transfer = new SoftwareDownload;
        QObject::connect(transfer, &SoftwareDownload::finished, [&](const QString&) {
            status = 0;
            QCoreApplication::quit();
        });
        QObject::connect(transfer, &SoftwareDownload::failed, [&](const DownloadFailure& failure) {
            std::fprintf(stderr, "bench_download: %s\n", qPrintable(failure.description));
            QCoreApplication::quit();
        });
        timer.start();
        transfer->download(url);
    };
    HttpRequest warmUp;
    warmUp.url = url.resolved(QUrl(QString::fromLatin1(kWarmUpPath)));
    HttpSession::shared().send(warmUp, nullptr, [&](const HttpReply&) { download(); });
    QCoreApplication::exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 ownKb = ownMemory.stop();
    if (ownKb < 0) {
        std::fprintf(stderr, "bench_download: /proc/self/status gives no RssAnon\n");
        return 1;
    }
    std::printf("fetched %.6f %lld %lld\n", seconds, peakResidentKb(), ownKb);
    return status;
}

bool makeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((written + i) * 31 / 7);
        if (file.write(block.constData(), std::min<qint64>(block.size(), bytes - written)) < 0)
            return false;
    }
    return true;
}

struct Run
{
    double seconds = -1;  // the transfer alone; negative when the run failed
    double cpuSeconds = 0;  // the whole process
    qint64 residentKb = 0;  // the app's only: its peak resident size
    qint64 ownKb = 0;       // and the peak of its own memory
};

// Runs a program to its end while this thread's event loop serves the simulator.
QByteArray runServing(const QString& program, const QStringList& arguments, double* cpuSeconds)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpuBefore = childrenCpuSeconds();
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    process.waitForFinished(1000);  // after a start error there is nothing to wait for
    *cpuSeconds = childrenCpuSeconds() - cpuBefore;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

Run runOurs(const QUrl& url, const QString& folder)
{
    Run run;
    const QByteArray out = runServing(QCoreApplication::applicationFilePath(),
                                      {QStringLiteral("--fetch"), url.toString(), folder}, &run.cpuSeconds);
    const qsizetype at = out.lastIndexOf("fetched ");
    if (at < 0)
        return run;
    const QList<QByteArray> fields = out.mid(at).trimmed().split(' ');
    if (fields.size() == 4) {
        run.seconds = fields[1].toDouble();
        run.residentKb = fields[2].toLongLong();
        run.ownKb = fields[3].toLongLong();
    }
    return run;
}

Run runCurl(const QUrl& url, const QString& target)
{
    Run run;
    const QByteArray out = runServing(QStringLiteral("curl"),
                                      {QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"),
                                       QStringLiteral("-o"), target, QStringLiteral("-w"), QStringLiteral("%{time_total}"),
                                       url.toString()},
                                      &run.cpuSeconds);
    bool ok = false;
    const double seconds = out.trimmed().toDouble(&ok);
    if (ok)
        run.seconds = seconds;
    return run;
}

// What curl's file takes to reach the disk after curl has ended: with it, curl's turn does
// what the app's does (the app syncs its file before it replaces the destination).
double syncSeconds(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    if (descriptor < 0)
        return -1;
    const bool synced = ::fdatasync(descriptor) == 0;
    ::close(descriptor);
    return synced ? double(timer.nsecsElapsed()) / 1e9 : -1;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct SizeResult
{
    qint64 megabytes = 0;
    double ours = 0;  // median
    double curl = 0;
    double curlSynced = 0;  // median of curl's time and its file's sync after it
    double oursBest = 0;
    double curlBest = 0;
    double oursCpu = 0;  // median
    double curlCpu = 0;
    double residentKb = 0;  // median
    double ownKb = 0;       // median
    QList<double> ownTurnsKb = {};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption fetchOption(QStringLiteral("fetch"), QStringLiteral("One download by the app (internal)."),
                                         QStringLiteral("URL"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"), QStringLiteral("File sizes in MB."),
                                         QStringLiteral("LIST"), QStringLiteral("30,300"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Turns of each per size."),
                                          QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption ratioOption(QStringLiteral("max-ratio"), QStringLiteral("Fail above this time ratio."),
                                         QStringLiteral("R"));
    const QCommandLineOption slopeOption(
        QStringLiteral("max-memory-slope"),
        QStringLiteral("Fail when the app's own memory grows by more than S bytes per byte of file."), QStringLiteral("S"));
    parser.addOptions({fetchOption, sizesOption, roundsOption, ratioOption, slopeOption});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("With --fetch: where the file goes."));
    parser.process(app);
    if (parser.isSet(fetchOption))
        return parser.positionalArguments().size() == 1
            ? fetch(QUrl(parser.value(fetchOption)), parser.positionalArguments().first())
            : 2;

    QList<qint64> sizes;
    for (const QString& size : parser.value(sizesOption).split(QLatin1Char(',')))
        if (size.toLongLong() > 0)
            sizes.append(size.toLongLong());
    std::sort(sizes.begin(), sizes.end());
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    if (sizes.isEmpty()) {
        std::fprintf(stderr, "bench_download: --sizes needs sizes in MB\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString served = dir.filePath(QStringLiteral("served"));
    const QString received = dir.filePath(QStringLiteral("received"));
    QDir().mkpath(served);
    QDir().mkpath(received);
    cloudsim::CloudSim sim;
    for (qint64 megabytes : sizes) {
        const QString name = QStringLiteral("setupstm32-%1mb.zip").arg(megabytes);
        if (!makeFile(QDir(served).filePath(name), megabytes * kMegabyte)) {
            std::fprintf(stderr, "bench_download: cannot write %s\n", qPrintable(name));
            return 1;
        }
        sim.addRoute("GET", "/files/" + name.toUtf8(),
                     cloudsim::Response{200, "application/zip", {}, {}, QDir(served).filePath(name)});
    }
    sim.addRoute("GET", kWarmUpPath, cloudsim::Response{200, "text/plain", {}, "ready"});
    if (!sim.listen()) {
        std::fprintf(stderr, "bench_download: cloud-sim cannot listen\n");
        return 1;
    }

    QList<SizeResult> results;
    for (qint64 megabytes : sizes) {
        const QString name = QStringLiteral("setupstm32-%1mb.zip").arg(megabytes);
        const QUrl url = sim.url(QStringLiteral("/files/") + name);
        const QString ours = QDir(received).filePath(name);
        const QString theirs = QDir(received).filePath(QStringLiteral("curl-") + name);
        QList<double> oursSeconds, curlSeconds, curlSyncedSeconds, oursCpu, curlCpu, residents;
        SizeResult result{.megabytes = megabytes};
        for (int round = 0; round < rounds; ++round) {
            Run a, b;
            double synced = 0;
            if (round % 2 == 0) {
                a = runOurs(url, received);
                b = runCurl(url, theirs);
                synced = syncSeconds(theirs);
            } else {
                b = runCurl(url, theirs);
                synced = syncSeconds(theirs);
                a = runOurs(url, received);
            }
            if (a.seconds < 0 || b.seconds < 0 || synced < 0 || QFileInfo(ours).size() != megabytes * kMegabyte
                || QFileInfo(theirs).size() != megabytes * kMegabyte) {
                std::fprintf(stderr, "bench_download: a download of %lld MB failed\n", megabytes);
                return 1;
            }
            QFile::remove(ours);
            QFile::remove(theirs);
            oursSeconds.append(a.seconds);
            curlSeconds.append(b.seconds);
            curlSyncedSeconds.append(b.seconds + synced);
            oursCpu.append(a.cpuSeconds);
            curlCpu.append(b.cpuSeconds);
            residents.append(double(a.residentKb));
            result.ownTurnsKb.append(double(a.ownKb));
        }
        result.ours = median(oursSeconds);
        result.curl = median(curlSeconds);
        result.curlSynced = median(curlSyncedSeconds);
        result.oursBest = *std::min_element(oursSeconds.begin(), oursSeconds.end());
        result.curlBest = *std::min_element(curlSeconds.begin(), curlSeconds.end());
        result.residentKb = median(residents);
        result.ownKb = median(result.ownTurnsKb);
        result.oursCpu = median(oursCpu);
        result.curlCpu = median(curlCpu);
        std::printf("download of %4lld MB: %.3f s, curl %.3f s, ratio %.2f (best of each %.2f); "
                    "CPU %.3f s, curl %.3f s, ratio %.1f\n",
                    megabytes, result.ours, result.curl, result.ours / result.curl, result.oursBest / result.curlBest,
                    result.oursCpu, result.curlCpu, result.oursCpu / result.curlCpu);
        QString turns;
        for (double kb : result.ownTurnsKb)
            turns += QString::asprintf(" %.1f", kb / 1024);
        std::printf("  the app's own memory %.1f MiB (its turns:%s MiB); peak resident size %.1f MiB\n",
                    result.ownKb / 1024, qPrintable(turns), result.residentKb / 1024);
        std::printf("  against curl with its file then synced to the disk, as the app's is: %.3f s, ratio %.2f\n",
                    result.curlSynced, result.ours / result.curlSynced);
        std::fflush(stdout);
        results.append(result);
    }

    int status = 0;
    const SizeResult& smallest = results.first();
    const SizeResult& largest = results.last();
    // Load from elsewhere only ever adds memory, in a turn here and there (the allocator's arenas
    // at their highest, Qt reading ahead before a download's read buffer bound reaches it), so
    // the median of the turns is judged; a buffer that grows with the file grows in every turn.
    const double extraBytes = double(largest.megabytes - smallest.megabytes) * kMegabyte;
    const double slope = extraBytes > 0 ? (largest.ownKb - smallest.ownKb) * 1024 / extraBytes : 0;
    std::printf("the app's own memory at %lld MB against %lld MB: %+.1f MiB, %.3f bytes per byte of file\n",
                largest.megabytes, smallest.megabytes, (largest.ownKb - smallest.ownKb) / 1024, slope);
    // Load from elsewhere only ever adds time, so the best turn of each is the measure to judge.
    if (parser.isSet(ratioOption) && largest.oursBest / largest.curlBest > parser.value(ratioOption).toDouble()) {
        std::printf("bench_download: the time ratio (best of each) at %lld MB is above %s\n", largest.megabytes,
                    qPrintable(parser.value(ratioOption)));
        status = 1;
    }
    if (parser.isSet(slopeOption) && slope > parser.value(slopeOption).toDouble()) {
        std::printf("bench_download: the app's own memory grows with the file (above %s bytes per byte)\n",
                    qPrintable(parser.value(slopeOption)));
        status = 1;
    }
    return status;
}

// The app's streamed download against `curl -o` on the same bytes, from cloud-sim on loopback,
// at two (or more) file sizes made in a temporary folder. The two take turns, round by round,
// so that a change of load on the machine falls on both. For each size it prints the median
// transfer time of each and their ratio (ours over curl's: at or below 1 is as fast), also of
// the best turns, the CPU time of each whole process, and the app's peak resident memory
// (the median of the turns, and the highest); and, not gated, the app against curl with its
// file then synced to the disk, which the app does and curl does not.
//
//   build/release/bench/bench_download [--sizes 30,300] [--rounds 3]
//                                      [--max-ratio R] [--max-growth G]
//
// With --max-ratio it fails when the ratio of the best turns at the largest size is above R;
// with --max-growth when the median peak memory at the largest size is above G times the one
// at the smallest (a download's memory must not grow with its file). The app's download runs
// in a process of its own (this program, started with --fetch), so that each peak belongs to
// one download.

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
#include <cstdio>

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

// CPU time of the children this process has reaped so far, in seconds.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// --fetch: one download by the app into `folder`; prints "fetched <seconds> <peak kB>". The
// session has answered a small request first, as it has in the app by the time of a download
// (its thread started, the connection open): the time is the download's own.
int fetch(const QUrl& url, const QString& folder)
{
    g_directoryURL = QUrl::fromLocalFile(folder);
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
    std::printf("fetched %.6f %lld\n", seconds, peakResidentKb());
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
    qint64 peakKb = 0;      // the app's only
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
    if (fields.size() == 3) {
        run.seconds = fields[1].toDouble();
        run.peakKb = fields[2].toLongLong();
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
    double peakKb = 0;  // median
    qint64 highestPeakKb = 0;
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
    const QCommandLineOption growthOption(QStringLiteral("max-growth"),
                                          QStringLiteral("Fail when the peak memory grows more than this factor."),
                                          QStringLiteral("G"));
    parser.addOptions({fetchOption, sizesOption, roundsOption, ratioOption, growthOption});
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
        QList<double> oursSeconds, curlSeconds, curlSyncedSeconds, oursCpu, curlCpu, peaks;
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
            peaks.append(double(a.peakKb));
            result.highestPeakKb = std::max(result.highestPeakKb, a.peakKb);
        }
        result.ours = median(oursSeconds);
        result.curl = median(curlSeconds);
        result.curlSynced = median(curlSyncedSeconds);
        result.oursBest = *std::min_element(oursSeconds.begin(), oursSeconds.end());
        result.curlBest = *std::min_element(curlSeconds.begin(), curlSeconds.end());
        result.peakKb = median(peaks);
        result.oursCpu = median(oursCpu);
        result.curlCpu = median(curlCpu);
        std::printf("download of %4lld MB: %.3f s, curl %.3f s, ratio %.2f (best of each %.2f); "
                    "CPU %.3f s, curl %.3f s, ratio %.1f; peak memory %.1f MiB (highest %.1f MiB)\n",
                    megabytes, result.ours, result.curl, result.ours / result.curl, result.oursBest / result.curlBest,
                    result.oursCpu, result.curlCpu, result.oursCpu / result.curlCpu, result.peakKb / 1024,
                    double(result.highestPeakKb) / 1024);
        std::printf("  against curl with its file then synced to the disk, as the app's is: %.3f s, ratio %.2f\n",
                    result.curlSynced, result.ours / result.curlSynced);
        std::fflush(stdout);
        results.append(result);
    }

    int status = 0;
    const SizeResult& smallest = results.first();
    const SizeResult& largest = results.last();
    const double growth = largest.peakKb / smallest.peakKb;
    std::printf("peak memory at %lld MB over %lld MB: %.2f\n", largest.megabytes, smallest.megabytes, growth);
    // Load from elsewhere only ever adds time, so the best turn of each is the measure to judge.
    if (parser.isSet(ratioOption) && largest.oursBest / largest.curlBest > parser.value(ratioOption).toDouble()) {
        std::printf("bench_download: the time ratio (best of each) at %lld MB is above %s\n", largest.megabytes,
                    qPrintable(parser.value(ratioOption)));
        status = 1;
    }
    if (parser.isSet(growthOption) && growth > parser.value(growthOption).toDouble()) {
        std::printf("bench_download: the peak memory grows with the file (above %s)\n",
                    qPrintable(parser.value(growthOption)));
        status = 1;
    }
    return status;
}

// What the upgrade's file work costs against the standard tools on the same bytes: the MD5
// of a large file (hashed in pieces, as the run does it) against `md5sum`, and the streamed
// download of that file from cloud-sim on loopback against `curl`. Prints both ratios (ours
// over theirs; at or below 1 is as fast). Not part of `make test`: run it by hand from an
// optimised build, `build/release/bench/bench_upgrade_transfer [megabytes]` (default 300).

#include "CloudSim.h"
#include "TUControllers/Prerequisites/FileTransfer.h"
#include "TUControllers/Prerequisites/Md5Verification.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

QByteArray makeFile(const QString& path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1 << 20, '\0');
    for (qint64 n = 0; n < megabytes; ++n) {
        for (int i = 0; i < block.size(); i += 4096)
            block[i] = char(n + i);
        file.write(block);
    }
    return block;
}

// Wall time of a program run to its end; negative when it failed.
double timeProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    if (output)
        *output = process.readAllStandardOutput();
    return seconds(timer);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 300;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("firmware.bin"));
    makeFile(source, megabytes);

    QElapsedTimer timer;
    timer.start();
    const std::optional<QString> ours = Md5Verification::fileDigest(source);
    const double oursMd5 = seconds(timer);
    QByteArray theirs;
    const double md5sum = timeProgram(QStringLiteral("md5sum"), {source}, &theirs);
    if (!ours || md5sum < 0 || !theirs.startsWith(ours->toLatin1())) {
        std::fprintf(stderr, "bench_upgrade_transfer: the digests differ or md5sum failed\n");
        return 1;
    }

    QFile whole(source);
    whole.open(QIODevice::ReadOnly);
    cloudsim::CloudSim sim;
    sim.addRoute("GET", "/fw/big.bin", cloudsim::Response{200, "application/octet-stream", {}, whole.readAll()});
    whole.close();
    if (!sim.listen()) {
        std::fprintf(stderr, "bench_upgrade_transfer: cloud-sim cannot listen\n");
        return 1;
    }
    const QUrl url = sim.url(QStringLiteral("/fw/big.bin"));
    // The simulator answers on this thread's event loop, so both downloads are waited for here.
    QProcess curl;
    timer.restart();
    curl.start(QStringLiteral("curl"), {QStringLiteral("--silent"), QStringLiteral("--fail"), QStringLiteral("-o"),
                                       dir.filePath(QStringLiteral("curl.bin")), url.toString()});
    while (curl.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double curlSeconds = seconds(timer);

    bool done = false;
    bool ok = false;
    auto* transfer = new FileTransfer(url, dir.filePath(QStringLiteral("ours.bin")));
    QObject::connect(transfer, &FileTransfer::finished, [&](const QString&) { done = ok = true; });
    QObject::connect(transfer, &FileTransfer::failed, [&](const DownloadFailure&) { done = true; });
    timer.restart();
    transfer->start();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double oursDownload = seconds(timer);
    if (!ok || curl.exitCode() != 0
        || QFileInfo(dir.filePath(QStringLiteral("ours.bin"))).size() != megabytes << 20) {
        std::fprintf(stderr, "bench_upgrade_transfer: a download failed\n");
        return 1;
    }
    std::printf("MD5 of %lld MB: %.2f s, md5sum %.2f s, ratio %.2f\n", megabytes, oursMd5, md5sum, oursMd5 / md5sum);
    std::printf("download of %lld MB: %.2f s, curl %.2f s, ratio %.2f\n", megabytes, oursDownload, curlSeconds,
                oursDownload / curlSeconds);
    return 0;
}

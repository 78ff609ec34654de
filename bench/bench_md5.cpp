// The MD5 of a firmware-sized file (warm in the page cache), as the upgrade checks a download,
// against `md5sum` on the same file, taking turns. Prints the medians of wall time and CPU time
// and their ratios (ours over md5sum's), and fails when the digests differ or the median CPU
// ratio is over --max-ratio. CPU time is what is gated: on a machine busy with other work the
// wall times of two programs swing with the scheduler, their CPU times much less.
// Usage: bench_md5 [--megabytes N (300)] [--pairs N (7)] [--max-ratio R (none)]

#include "TUControllers/Prerequisites/Md5Verification.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Cost
{
    double wall = 0;
    double cpu = 0;
};

double now(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool writeFile(const QString& path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, '\0');
    for (qint64 n = 0; n < megabytes; ++n) {
        for (int i = 0; i < block.size(); i += 512)
            block[i] = char(n * 7 + i / 512);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

Cost ours(const QString& path, QString* digest)
{
    const double wall = now(CLOCK_MONOTONIC);
    const double cpu = now(CLOCK_THREAD_CPUTIME_ID);
    const std::optional<QString> result = Md5Verification::fileDigest(path);
    Cost cost{now(CLOCK_MONOTONIC) - wall, now(CLOCK_THREAD_CPUTIME_ID) - cpu};
    *digest = result.value_or(QString());
    return cost;
}

// md5sum's wall time from spawn to exit and its own CPU time; its digest in `digest`.
Cost md5sum(const QString& path, QString* digest)
{
    int out[2];
    if (pipe(out) != 0)
        return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray file = QFile::encodeName(path);
    char program[] = "md5sum";
    char* argv[] = {program, const_cast<char*>(file.constData()), nullptr};
    pid_t pid = 0;
    const double wall = now(CLOCK_MONOTONIC);
    const int spawned = posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    QByteArray text;
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, n);
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, -1};
    const double elapsed = now(CLOCK_MONOTONIC) - wall;
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                       + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    *digest = QString::fromLatin1(text.left(32));
    return {elapsed, cpu};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 megabytes = 300;
    int pairs = 7;
    double maxRatio = 0;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--megabytes"))
            megabytes = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--pairs"))
            pairs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--max-ratio"))
            maxRatio = args[i + 1].toDouble();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("firmware.bin"));
    if (!dir.isValid() || megabytes <= 0 || pairs <= 0 || !writeFile(path, megabytes)) {
        std::fprintf(stderr, "bench_md5: cannot write a %lld MB file in %s\n", megabytes, qPrintable(dir.path()));
        return 2;
    }

    std::vector<double> oursWall, oursCpu, theirsWall, theirsCpu;
    // One turn each first, not counted: the file comes into the cache and md5sum's pages too.
    for (int i = 0; i <= pairs; ++i) {
        QString mine, theirs;
        const Cost a = ours(path, &mine);
        const Cost b = md5sum(path, &theirs);
        if (mine.isEmpty() || b.wall < 0 || mine != theirs) {
            std::fprintf(stderr, "bench_md5: the digests differ (%s, md5sum %s) or md5sum failed\n", qPrintable(mine),
                         qPrintable(theirs));
            return 1;
        }
        if (i == 0)
            continue;
        oursWall.push_back(a.wall);
        oursCpu.push_back(a.cpu);
        theirsWall.push_back(b.wall);
        theirsCpu.push_back(b.cpu);
    }
    const double wallRatio = median(oursWall) / median(theirsWall);
    const double cpuRatio = median(oursCpu) / median(theirsCpu);
    std::printf("MD5 of %lld MB (median of %d pairs): ours %.3f s wall, %.3f s CPU; md5sum %.3f s wall, %.3f s CPU; "
                "ratio %.2f wall, %.2f CPU\n",
                megabytes, pairs, median(oursWall), median(oursCpu), median(theirsWall), median(theirsCpu), wallRatio,
                cpuRatio);
    if (maxRatio > 0 && cpuRatio > maxRatio) {
        std::fprintf(stderr, "bench_md5: the MD5 takes %.2f times md5sum's CPU time, over %.2f\n", cpuRatio, maxRatio);
        return 1;
    }
    return 0;
}

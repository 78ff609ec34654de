#!/usr/bin/env bash
# Downloads a 30 MB and a 300 MB file from cloud-sim on loopback, the app's streamed download and
# `curl -o` taking turns five times each (bench/bench_download), and prints the times, the CPU and
# the app's memory. Fails when the app's own memory grows with the file: when the median of its
# peaks at 300 MB is above the one at 30 MB by more than 0.05 bytes for each byte of the 270 MB
# more (a bounded download measures -0.006 to 0.011, 6 to 9 MiB at either size, on the shared
# development machine alone as beside 8 CPU hogs or a clean build on all cores; without the read
# buffer's bound, 0.14 to 0.35); or when the app's best 300 MB download takes more than 4 times
# curl's best (before the read buffer was bounded, 10 or more). Its own memory, not its resident
# size: that also counts the pages of its libraries, which the kernel drops and reads again as
# other programs need memory, and beside a build the resident size's ratio went past the 1.10 a
# gate on it allowed. The app syncs its file to the disk before it replaces the
# destination, which curl does not; it flushes the file piece by piece on a worker while the
# rest comes (platform/BackgroundFlush), so on a disk faster than the line the sync costs little
# (300 MB: median 1.1 to 1.3 on the development machine, 1.6 to 1.9 with one sync at the end;
# against curl whose file is then synced too, 0.57). On a disk slower than loopback the download
# takes as long as the disk needs, which is what the wide time margin allows for. A result over a
# limit is measured once more before it counts, so a moment of load from elsewhere does not fail
# the run.
set -euo pipefail
build="${1:?usage: 40-download-bench.sh BUILD_DIR}"
if ! cmake --build "$build" -j "${TU_JOBS:-$(nproc)}" --target bench_download >/dev/null; then
  echo "40-download-bench: bench_download could not be built in $build" >&2
  exit 1
fi
run() {
  "$build/bench/bench_download" --sizes 30,300 --rounds 5 --max-ratio 4 --max-memory-slope 0.05
}
run || { echo "40-download-bench: over a limit; measuring once more"; echo 40-download-bench >>"${TU_REMEASURED:-/dev/null}"; run; }

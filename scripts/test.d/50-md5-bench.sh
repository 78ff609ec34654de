#!/usr/bin/env bash
# The MD5 of a 300 MB file warm in the page cache, the app's check of a download against
# `md5sum`, taking turns seven times (bench/bench_md5). Fails when the digests differ or when
# the app's median CPU time is over md5sum's (the aim; with OpenSSL's MD5 read in 1 MiB blocks
# it measures about 0.9, Qt's own MD5 fed through its 16 KiB device buffer took about 1.1).
# CPU time, not wall time, is gated: other work on the machine stretches both programs' wall
# times unevenly. A result over the limit is measured once more before it counts.
set -euo pipefail
build="${1:?usage: 50-md5-bench.sh BUILD_DIR}"
if ! cmake --build "$build" -j "${TU_JOBS:-$(nproc)}" --target bench_md5 >/dev/null; then
  echo "50-md5-bench: bench_md5 could not be built in $build" >&2
  exit 1
fi
run() {
  "$build/bench/bench_md5" --megabytes 300 --pairs 7 --max-ratio 1.0
}
run || { echo "50-md5-bench: over the limit; measuring once more"; echo 50-md5-bench >>"${TU_REMEASURED:-/dev/null}"; run; }

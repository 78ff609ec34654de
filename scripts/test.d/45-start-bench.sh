#!/usr/bin/env bash
# The app's start to its first painted window, in a fresh home folder under an Xvfb of its own,
# against a bare Qt window's, taking turns seven times (bench/start_cost.py, optimised build;
# about 15 s). Fails when the app's median CPU time to its first frame is over 3 times the bare
# window's: on a quiet machine it measures 2.15 to 2.52, on two of its cores 2.64 (app 97 to 117
# ms, bare window 37 to 50 ms), while the wall ratio swings between runs on a busy machine and is
# only printed. The ratio rises where the costs both share are low: on a machine where the bare
# window took 80 to 98 ms it measured 1.46 to 1.61, the app's own part (some 60 ms) the same. The
# limit catches a start-up that does markedly more before its first frame (15 to 40 % more of the
# app's CPU), with a margin over what it measures on a quiet machine or beside a build.
# A result over the limit is measured once more before it counts.
set -euo pipefail
build="${1:?usage: 45-start-bench.sh BUILD_DIR}"
if ! cmake --build "$build" -j "${TU_JOBS:-$(nproc)}" --target tessaline-upgrade bare_window >/dev/null; then
  echo "45-start-bench: the app or bare_window could not be built in $build" >&2
  exit 1
fi
run() {
  python3 "$(dirname "$0")/../../bench/start_cost.py" --build "$build" --pairs 7 --max-cpu-ratio 3.0
}
run || { echo "45-start-bench: over the limit; measuring once more"; echo 45-start-bench >>"${TU_REMEASURED:-/dev/null}"; run; }

#!/usr/bin/env bash
# The app's start to its first painted window, in a fresh home folder under an Xvfb of its own,
# against a bare Qt window's, taking turns seven times (bench/start_cost.py, optimised build;
# about 15 s). Fails when the app's median CPU time to its first frame is over 2.5 times the
# bare window's: it measures 1.46 to 1.61 (1.66 to 2.02 before the login window's hidden screens
# and the window's icon waited for the first frame), while the wall ratio (aim 1.2; 1.40 now)
# swings between runs on a busy machine and is only printed. The limit catches a start-up that
# does markedly more before its first frame, with a margin that a build beside it cannot cross.
# A result over the limit is measured once more before it counts.
set -euo pipefail
build="${1:?usage: 45-start-bench.sh BUILD_DIR}"
if ! cmake --build "$build" -j "${TU_JOBS:-$(nproc)}" --target tessaline-upgrade bare_window >/dev/null; then
  echo "45-start-bench: the app or bare_window could not be built in $build" >&2
  exit 1
fi
run() {
  python3 "$(dirname "$0")/../../bench/start_cost.py" --build "$build" --pairs 7 --max-cpu-ratio 2.5
}
run || { echo "45-start-bench: over the limit; measuring once more"; echo 45-start-bench >>"${TU_REMEASURED:-/dev/null}"; run; }

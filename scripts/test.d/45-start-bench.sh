#!/usr/bin/env bash
# The app's start to its first painted window, in a fresh home folder under an Xvfb of its own,
# against a bare Qt window's, taking turns seven times (bench/start_cost.py, optimised build).
# Fails when the median start takes more than 1.6 times the bare window's. The aim is 1.2; on
# a quiet machine it measures about 1.3, and the ratio swings by about 0.1 with other work on
# the machine, which the limit leaves room for. A result over the limit is measured once more
# before it counts.
set -euo pipefail
build="${1:?usage: 45-start-bench.sh BUILD_DIR}"
if ! cmake --build "$build" -j "${TU_JOBS:-$(nproc)}" --target tessaline-upgrade bare_window >/dev/null; then
  echo "45-start-bench: the app or bare_window could not be built in $build" >&2
  exit 1
fi
run() {
  python3 "$(dirname "$0")/../../bench/start_cost.py" --build "$build" --pairs 7 --max-ratio 1.6
}
run || { echo "45-start-bench: over the limit; measuring once more"; run; }

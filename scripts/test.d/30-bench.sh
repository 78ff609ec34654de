#!/usr/bin/env bash
# Times the whole strict decoding of a 5,000-entry catalogue and a 500-row audit history into
# records against Qt's plain parse of the same bytes, for a few seconds, and prints both ratios.
# The aim is at or below 1; the run fails above 1.5, a margin noise does not cross. A ratio over
# the limit is measured once more before it counts, so a moment of load from elsewhere on the
# machine does not fail the run.
set -euo pipefail
build="${1:?usage: 30-bench.sh BUILD_DIR}"
bench="$build/bench/bench_records"
if [ ! -x "$bench" ]; then
  echo "30-bench: $bench was not built (is libbenchmark-dev installed? scripts/install-deps)" >&2
  exit 1
fi
run() {
  "$bench" --benchmark_min_time=0.2 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_color=false --max_ratio=1.5
}
run || { echo "30-bench: over the limit; measuring once more"; run; }

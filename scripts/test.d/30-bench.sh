#!/usr/bin/env bash
# Times the whole strict decoding of a catalogue of 2.7 MB, one of 27 MB and a 500-row audit
# history into records against Qt's plain parse of the same bytes, for a few seconds, and prints
# the ratios and how much longer the larger catalogue takes. The run fails above a ratio of 1 (the
# aim; they measure about 0.2, 0.06 and 0.4) or when ten times the body takes more than
# 30 times as long (it takes about 10). A result over a limit is measured once more before it
# counts, so a moment of load from elsewhere on the machine does not fail the run.
set -euo pipefail
build="${1:?usage: 30-bench.sh BUILD_DIR}"
bench="$build/bench/bench_records"
if [ ! -x "$bench" ]; then
  echo "30-bench: $bench was not built (is libbenchmark-dev installed? scripts/install-deps)" >&2
  exit 1
fi
run() {
  "$bench" --benchmark_min_time=0.2 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_color=false --max_ratio=1.0 --max_growth=30
}
run || { echo "30-bench: over the limit; measuring once more"; echo 30-bench >>"${TU_REMEASURED:-/dev/null}"; run; }

#!/usr/bin/env bash
# Feeds arbitrary bytes to every record decoder for a bounded time (TU_FUZZ_SECONDS, default 20),
# built with clang's libFuzzer, AddressSanitizer and UBSan in build/fuzz. Starts from the test
# fixtures, with the records' JSON keys as the dictionary. Fails on any crash, leak, sanitizer
# report or broken promise; the input that did it is kept in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${TU_FUZZ_SECONDS:-20}"
out=build/fuzz
cmake -S fuzz -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j "${TU_JOBS:-$(nproc)}"

mkdir -p "$out/corpus" "$out/artifacts"
cp tests/TUModels/fixtures/*.json "$out/corpus/"
{
  for token in '{' '}' '[' ']' ',' ':' 'null' 'true' 'false' '-0' '1.5' '1e400' '9223372036854775808' '\\u0000' \
               '\\ud83d\\ude00' '\\ud800' '\xEF\xBB\xBF' '\xC3\xA9'; do
    printf '"%s"\n' "$token"
  done
  grep -oh 'Field{"[^"]*"' src/TUModels/*.h | sed 's/^Field{"\(.*\)"$/"\\"\1\\""/' | sort -u
} >"$out/records.dict"

export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1"
log="$out/fuzz.log"
if ! "$out/fuzz_records" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     -dict="$out/records.dict" -artifact_prefix="$out/artifacts/" "$out/corpus" >"$log" 2>&1; then
  tail -n 80 "$log"
  echo "20-fuzz: the record decoders failed; see $log and $out/artifacts/" >&2
  exit 1
fi
grep -E '^stat::number_of_executed_units|^Done' "$log" || tail -n 3 "$log"
echo "20-fuzz: ${seconds}s without a crash, leak or sanitizer report"

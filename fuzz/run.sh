#!/usr/bin/env bash
# Builds the fuzz target and runs it for SECONDS (default 180) on the seed
# corpus from the end-to-end cases plus the corpus of earlier runs in the
# build folder. Fails on any finding (crash, sanitizer report, leak,
# per-input timeout, memory limit); the input is saved under
# BUILD_DIR/artifacts. Prints the number of executions.
#   fuzz/run.sh [SECONDS] [extra libFuzzer arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
shift || true
dir=${TAVRIMEN_FUZZ_BUILD:-$root/build-fuzz}

echo "== building the fuzz target in $dir"
fuzzer=$("$root/fuzz/build.sh" "$dir")
seeds="$dir/seeds"
corpus="$dir/corpus"
artifacts="$dir/artifacts"
rm -rf "$seeds"
mkdir -p "$corpus" "$artifacts"
"$root/fuzz/make_corpus.sh" "$seeds" >/dev/null
log="$dir/fuzz.log"

echo "== fuzzing for ${seconds} s"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=20 -max_len=4096 -rss_limit_mb=2048 \
    -dict="$root/fuzz/tavrimen.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$@" "$corpus" "$seeds" >"$log" 2>&1 || status=$?

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
# With -fork there are no final statistics: the last progress line counts.
[ -n "$execs" ] || execs=$(sed -n 's/^#\([0-9]*\): cov.*/\1/p' "$log" | tail -1)
grep -E '^#[0-9]+[[:space:]]+INITED' "$log" | tail -1 || true
if [ "$status" -ne 0 ]; then
    echo "== fuzzing found a problem (status $status); the end of $log:"
    tail -n 60 "$log"
    ls -l "$artifacts"
    exit 1
fi
echo "== fuzzing: ${execs:-0} executions in ${seconds} s, no findings"

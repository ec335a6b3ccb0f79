#!/usr/bin/env bash
# Runs the fuzz target for SECONDS (or $TAVRIMEN_FUZZ_SECONDS) on the seeds in DIR/seeds plus the corpus
# of earlier runs in DIR/corpus, in one process or, with
# $TAVRIMEN_FUZZ_WORKERS above 1, in that many at once (libFuzzer's -fork).
# Fails on any finding (crash, sanitizer report, leak, per-input timeout,
# memory limit); the input is saved under DIR/artifacts. Says every 15 s
# how far it is (executions, coverage, time left) and at the end the
# executions, their rate per worker and the coverage. `ctest --preset fuzz`
# runs it; a long run on four cores, keeping its corpus for the next:
#   TAVRIMEN_FUZZ_SECONDS=1800 TAVRIMEN_FUZZ_WORKERS=4 ctest --preset fuzz
# and by hand:
#   fuzz/run.sh FUZZER DIR SECONDS [extra libFuzzer arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=$1
dir=$2
seconds=${TAVRIMEN_FUZZ_SECONDS:-$3}
workers=${TAVRIMEN_FUZZ_WORKERS:-1}
shift 3
# One process alone need not read back, every second, the corpus it
# writes itself: that ran each new input a second time.
if [ "$workers" -gt 1 ]; then set -- -fork="$workers" "$@"; else set -- -reload=0 "$@"; fi

# AddressSanitizer records two frames, not thirty, of where each block was
# allocated and freed: the unwinding took a tenth of the time. Every fault
# is still found, and its own stack is whole; the artifact, run alone
# (FUZZER ARTIFACT), shows the allocation's in full. What the caller sets
# in ASAN_OPTIONS comes later and wins.
export ASAN_OPTIONS="malloc_context_size=2${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

seeds="$dir/seeds"
corpus="$dir/corpus"
artifacts="$dir/artifacts"
mkdir -p "$seeds" "$corpus" "$artifacts"
log="$dir/fuzz.log"

echo "== fuzzing for ${seconds} s on ${workers} worker(s)"
"$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -dict="$root/fuzz/tavrimen.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$@" "$corpus" "$seeds" >"$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# libFuzzer's latest status line ("#N NEW cov: C ...", or "#N: cov: C ..."
# with -fork) tells the executions and the coverage so far.
start=$SECONDS
next=15
while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    elapsed=$((SECONDS - start))
    [ "$elapsed" -ge "$next" ] && kill -0 "$pid" 2>/dev/null || continue
    next=$((elapsed + 15))
    latest=$(grep -E '^#[0-9]+:?[[:space:]]+([A-Z]+ +)?cov: ' "$log" | tail -1 || true)
    if [ -n "$latest" ]; then
        read -r count coverage < <(sed -E 's/^#([0-9]+).* cov: ([0-9]+).*/\1 \2/' <<<"$latest")
        left=$((seconds > elapsed ? seconds - elapsed : 0))
        echo "== fuzzing: $count executions, coverage $coverage, $left s left"
    else
        echo "== fuzzing: reading the corpus, ${elapsed} s"
    fi
done
status=0
wait "$pid" || status=$?
trap - EXIT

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
coverage=$(grep -E '^#[0-9]+:?[[:space:]]+([A-Z]+ +)?cov: ' "$log" | tail -1 | sed -E 's/.* cov: ([0-9]+).*/\1/' || true)
echo "== fuzzing: ${execs:-0} executions in ${seconds} s ($(( ${execs:-0} / seconds / workers )) a second per worker), coverage ${coverage:-0}, no findings"

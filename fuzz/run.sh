#!/usr/bin/env bash
# Runs the fuzz target for SECONDS (or $TAVRIMEN_FUZZ_SECONDS) on the seeds in DIR/seeds plus the corpus
# of earlier runs in DIR/corpus. Fails on any finding (crash, sanitizer
# report, leak, per-input timeout, memory limit); the input is saved under
# DIR/artifacts. Says every 15 s how far it is (executions, coverage, time
# left) and at the end the number of executions. `ctest --preset fuzz`
# runs it; by hand:
#   fuzz/run.sh FUZZER DIR SECONDS [extra libFuzzer arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=$1
dir=$2
seconds=${TAVRIMEN_FUZZ_SECONDS:-$3}
shift 3

seeds="$dir/seeds"
corpus="$dir/corpus"
artifacts="$dir/artifacts"
mkdir -p "$seeds" "$corpus" "$artifacts"
log="$dir/fuzz.log"

echo "== fuzzing for ${seconds} s"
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
echo "== fuzzing: ${execs:-0} executions in ${seconds} s, no findings"

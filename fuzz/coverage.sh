#!/usr/bin/env bash
# Line coverage of src/ that a corpus reaches: builds the fuzz target with
# clang's source-based coverage in a folder of its own (build-fuzz-cov),
# runs every input of the corpus once and prints llvm-cov's report.
#   fuzz/coverage.sh [CORPUS_DIR...]   (default: the seeds and
#                                       build-fuzz/fuzz/corpus)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-fuzz-cov
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)

flags="-fprofile-instr-generate -fcoverage-mapping"
cd "$root"
cmake --preset fuzz -B "$dir" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" >&2
fuzzer=$dir/fuzz/session_fuzzer

corpora=("$@")
if [ ${#corpora[@]} -eq 0 ]; then
    LLVM_PROFILE_FILE=/dev/null "$dir/fuzz/seed_writer" --write-seeds "$dir/seeds" >/dev/null
    corpora=("$dir/seeds")
    [ -d "$root/build-fuzz/fuzz/corpus" ] && corpora+=("$root/build-fuzz/fuzz/corpus")
fi
rm -rf "$dir/profiles"
mkdir -p "$dir/profiles"
LLVM_PROFILE_FILE="$dir/profiles/run-%p.profraw" "$fuzzer" -runs=0 -timeout=20 \
    -max_len=4096 "${corpora[@]}" >"$dir/coverage-run.log" 2>&1
"$profdata" merge -sparse "$dir"/profiles/*.profraw -o "$dir/merged.profdata"
# Headers are compiled through the layers' include roots in the build.
"$cov" report "$fuzzer" -instr-profile="$dir/merged.profdata" "$root/src" "$dir/include"

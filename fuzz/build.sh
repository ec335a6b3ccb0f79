#!/usr/bin/env bash
# Builds the fuzz target with clang in a build folder of its own (default
# build-fuzz); the normal build is not touched. Prints the target's path.
#   fuzz/build.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-fuzz}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
cc=$(command -v clang-14 || command -v clang)
cxx=$(command -v clang++-14 || command -v clang++)
CC=$cc CXX=$cxx cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRIMEN_FUZZ=ON -DTAVRIMEN_TESTS=OFF -DTAVRIMEN_READLINE=OFF "$@" >/dev/null
cmake --build "$dir" -j "$jobs" --target session_fuzzer >&2
echo "$dir/fuzz/session_fuzzer"

#!/usr/bin/env bash
# Runs the calculator under a range of address-space limits on inputs that
# use up memory in different ways (many variables, one huge formula, deep
# nesting after the heap has filled, nested scripts, LIST of a large
# workspace). Every run must end either normally (status 0 or 255) or
# with "Out of memory" as its last line and status 1; never by a signal
# or any other status. The same in plain output.
#   tests/stress/out_of_memory.sh BINARY [LIMITS_MIB...]
set -uo pipefail
binary=$(realpath "$1")
shift
limits=("$@")
[ ${#limits[@]} -gt 0 ] || limits=(7 8 10 12 16 24 40 72 100 300)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
def write(name, lines):
    with open(name, "w") as f:
        f.write("\n".join(lines) + "\n")

write("variables.txt", [f"V{i} = {i} + 1" for i in range(60000)] + ["V1"])
write("formula.txt", ["X = " + "+".join(["1"] * 400000), "X"])
write("filled_then_deep.txt",
      [f"W{i} = {i}" for i in range(30000)] + ["Y = " + "+".join(["1"] * 60000), "Y"])
write("functions.txt", [f"F{i}(A, B) = A*B + {i}" for i in range(40000)] + ["F7(2, 3)"])
write("listing.txt", [f"L{i} = {i}/3" for i in range(20000)] + ["!LIST", "!LIST out.txt", "@out.txt"])
write("nest.txt", ["N = N + 1", "@nest.txt", "Z" + "+1" * 20000])
write("scripts.txt", ["N = 0", "@nest.txt", "N"])
PY

failures=0
runs=0
for input in variables formula filled_then_deep functions listing scripts; do
    for mib in "${limits[@]}"; do
        runs=$((runs + 1))
        out=$( (ulimit -v $((mib * 1024)); "$binary" <"$input.txt" 2>&1); echo "status $?")
        status=${out##*status }
        body=${out%status *}
        case "$status" in
        0 | 255) ;;
        1) [[ "$body" == *"Out of memory"$'\n' ]] || {
               echo "FAIL $input at $mib MiB: status 1 without the message: ...${body: -200}"
               failures=$((failures + 1)); } ;;
        *) echo "FAIL $input at $mib MiB: status $status: ...${body: -200}"
           failures=$((failures + 1)) ;;
        esac
        rm -f out.txt
    done
done
# Plain output, the inputs as files to run: status 0, or 1 after an error
# report; "Out of memory", where it comes, is the last message on standard
# error.
for input in variables formula filled_then_deep functions listing scripts; do
    for mib in "${limits[@]}"; do
        runs=$((runs + 1))
        out=$( (ulimit -v $((mib * 1024)); "$binary" "$input.txt" 2>&1 >/dev/null); echo "status $?")
        status=${out##*status }
        body=${out%status *}
        if [[ "$status" != [01] || ("$body" == *"Out of memory"* && "$body" != *"Out of memory"$'\n') ]]; then
            echo "FAIL plain $input at $mib MiB: status $status: ...${body: -200}"
            failures=$((failures + 1))
        fi
        rm -f out.txt
    done
done
echo "$runs runs, $failures failures"
[ "$failures" -eq 0 ]

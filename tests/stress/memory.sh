#!/usr/bin/env bash
# Peak memory of long runs: scripts of 10^4, 10^5 and 10^6 statements (a
# mix of assignments to a few variables, expressions, function calls,
# redefinitions, DEL and failed lines), and a workspace of 10^5 variables.
# Prints the peak resident set of each run. With --check, fails unless the
# long runs stay flat: the 10^6-statement run may not need more than
# 4 MiB over the 10^4-statement one.
#   tests/stress/memory.sh BINARY [--check]
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The peak is measured from a small process: a child forked from a large
# one would count the parent's pages as its own.
cat >"$work/peak.c" <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv)
{
    (void)argc;
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    fprintf(stderr, "%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
C
cc -O1 -o "$work/peak" "$work/peak.c"
python3 - "$work" "$@" <<'PY'
import os, subprocess, sys, tempfile, time

work = sys.argv[1]
binary = os.path.abspath(sys.argv[2])
check = "--check" in sys.argv[3:]

SETUP = ["W = 1", "X = 0", "F(A, B) = A*B + W", "G(A) = F(A, A) - 1"]
CYCLE = [
    "X = X + 1", "Y = X*2", "Z = Y - X + W", "W = Z % 7", "X + Y*3 - Z",
    "F(X, 2)", "G(Y)", "Q + 1", "1 +", "F(1)",
]
EVERY_THOUSAND = ["!DEL W", "W = 3", "G(A) = F(A, 1) + 2", "T = SQRT(X) ; a comment"]


def mixed(statements):
    lines = list(SETUP)
    while len(lines) < statements:
        lines += CYCLE
        if len(lines) % 1000 < len(CYCLE):
            lines += EVERY_THOUSAND
    return "\n".join(lines[:statements]) + "\n"


def variables(count):
    return "".join(f"V{i} = {i}\n" for i in range(count)) + "!LIST\n"


def peak_rss_kib(text):
    path = os.path.join(work, "input.txt")
    with open(path, "w") as f:
        f.write(text)
    with open(path) as stdin:
        start = time.monotonic()
        done = subprocess.run([os.path.join(work, "peak"), binary], stdin=stdin,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.monotonic() - start
    if done.returncode != 255:
        sys.exit(f"the run ended with status {done.returncode}")
    return int(done.stderr.split()[-1]), seconds


rows = []
for n in (10**4, 10**5, 10**6):
    rows.append((f"{n} mixed statements", *peak_rss_kib(mixed(n))))
rows.append(("100000 variables, then LIST", *peak_rss_kib(variables(100000))))

print(f"{'run':<32} {'peak RSS':>12} {'time':>8}")
for name, rss, seconds in rows:
    print(f"{name:<32} {rss:>8} KiB {seconds:>7.2f}s")

if check:
    small, large = rows[0][1], rows[2][1]
    if large > small + 4096:
        sys.exit(f"memory grows with the length of the run: {small} KiB, then {large} KiB")
    print("flat: the longest run needs no more memory than the shortest")
PY

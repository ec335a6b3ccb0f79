#!/usr/bin/env python3
"""Limits under stress: large generated inputs run through the real binary.

    limits.py BINARY [CHECK...]

Each check builds an input, runs the program on it and compares what it
prints with what the input must give. Deep evaluations may end with the
depth message instead of their value when the stack is small (the
sanitizer build); the line after them must work either way.
"""
import functools
import os
import subprocess
import sys
import tempfile

TOO_DEEP = "Nesting too deep: statement abandoned."


def result(value):
    return f"{'= ':>18}{value}"


@functools.lru_cache
def banner(binary):
    """The start-up banner, as the program prints it before its first prompt."""
    out = subprocess.run([binary], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         timeout=60).stdout.decode("latin-1")
    return out[:out.find("> ")]


def run(binary, text, cwd):
    done = subprocess.run([binary], input=text.encode("latin-1"), cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=1800)
    out = done.stdout.decode("latin-1")
    start = banner(binary)
    if not out.startswith(start):
        raise AssertionError(f"no banner: {out[:200]!r}")
    return out[len(start):], done.returncode


def lines_after_prompts(out):
    """The output as lines, with the prompts that start them removed."""
    lines = []
    for line in out.split("\n"):
        while line.startswith("> "):
            line = line[2:]
        lines.append(line)
    return [l for l in lines if l]


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def deep_or_value(line, value):
    expect(line in (result(value), TOO_DEEP), f"expected {value} or the depth message, got {line!r}")


def million_term_sum(binary, cwd):
    text = "+".join(["1"] * 1000000) + "\n2+3\n"
    out, status = run(binary, text, cwd)
    lines = lines_after_prompts(out)
    expect(status == 255, f"status {status}")
    expect(len(lines) == 2, f"lines: {lines[:5]}")
    deep_or_value(lines[0], 1000000)
    expect(lines[1] == result(5), lines[1])


def hundred_thousand_variables(binary, cwd):
    n = 100000
    text = "".join(f"V{i} = {i}*2\n" for i in range(n))
    text += f"V{n - 1}\nV12345 + V1\n!DEL V7\nV7\n!LIST\n"
    out, status = run(binary, text, cwd)
    lines = lines_after_prompts(out)
    expect(status == 255, f"status {status}")
    expect(lines[:n] == [result(2 * i) for i in range(n)], "assignments")
    expect(lines[n] == result(2 * (n - 1)), lines[n])
    expect(lines[n + 1] == result(24692), lines[n + 1])
    expect(lines[n + 2] == "V7: undefined variable", lines[n + 2])
    listed = lines[n + 3:]
    want = {f"{f'V{i}':<15} = {2 * i}" for i in range(n) if i != 7}
    expect(len(listed) == n - 1 and set(listed) == want, f"LIST gave {len(listed)} lines")


def chain_of_variables(binary, cwd):
    # Each assignment evaluates the whole chain below it: quadratic work.
    n = 10000
    text = "C0 = 1\n" + "".join(f"C{i} = C{i - 1} + 1\n" for i in range(1, n))
    text += f"C{n - 1}\n!DEL C0\nC0 = 100\nC{n - 1}\n1+1\n"
    out, status = run(binary, text, cwd)
    lines = lines_after_prompts(out)
    expect(status == 255, f"status {status}")
    expect(lines[:n] == [result(i + 1) for i in range(n)], "assignments")
    deep_or_value(lines[n], n)
    expect(lines[n + 1] == result(100), lines[n + 1])
    deep_or_value(lines[n + 2], n)
    expect(lines[n + 3] == result(2), lines[n + 3])


def chain_of_functions(binary, cwd):
    n = 100000
    text = "F0(A) = A + 1\n" + "".join(f"F{i}(A) = F{i - 1}(A) + 1\n" for i in range(1, n))
    text += f"F{n - 1}(0)\nF{n - 1}(F0(1))\n3*3\n"
    out, status = run(binary, text, cwd)
    lines = lines_after_prompts(out)
    expect(status == 255, f"status {status}")
    expect(len(lines) == 3, f"lines: {lines[:5]}")
    deep_or_value(lines[0], n)
    deep_or_value(lines[1], n + 2)
    expect(lines[2] == result(9), lines[2])


def long_lines(binary, cwd):
    terms = 100000
    name = "N" * 100000
    text = "X = " + "+".join(["2"] * terms) + "\nX/2\n"
    text += f"{name} = 3\n{name[:32]}\n{name[:31]}\n"
    text += "Y = 1 ; " + "c" * 100000 + "\nY\n"
    out, status = run(binary, text, cwd)
    lines = lines_after_prompts(out)
    expect(status == 255, f"status {status}")
    if lines[0] == TOO_DEEP:
        expect(lines[1] == "X: undefined variable", lines[1])  # never assigned
    else:
        expect(lines[:2] == [result(2 * terms), result(terms)], lines[:2])
    expect(lines[2:] == [result(3), result(3), f"{name[:31]}: undefined variable", result(1), result(1)],
           lines[2:])


def failed_lines(binary, cwd):
    n = 10000
    text = "".join(f"Z{i} = UNDEFINED{i} + 1\n1 +\nF{i}(2)\n" for i in range(n)) + "!LIST\nQ = 4\n"
    out, status = run(binary, text, cwd)
    lines = lines_after_prompts(out)
    expect(status == 255, f"status {status}")
    want = []
    for i in range(n):
        want += [f"UNDEFINED{i}: undefined variable", "ERROR", f"F{i}: undefined function"]
    want.append(result(4))
    expect(lines == want, f"{len(lines)} lines, first difference near "
           f"{next((k for k, (a, b) in enumerate(zip(lines, want)) if a != b), None)}")


def line_limit(binary, cwd):
    limit = 16 << 20
    longest = "2+3 ;" + "x" * (limit - 5)
    too_long = "Y = 1 ;" + "x" * (limit - 6)
    out, status = run(binary, f"{longest}\n{too_long}\nY\n4*5\n", cwd)
    lines = lines_after_prompts(out)
    expect(status == 255, f"status {status}")
    expect(lines == [result(5), "Line too long: ignored.", "Y: undefined variable", result(20)],
           lines[:5])


def command_too_long_to_run(binary, cwd):
    command = "echo " + "x" * 200000  # beyond what one argument of exec may hold
    out, status = run(binary, f"!SYS {command}\n!SYS echo ran\n", cwd)
    lines = lines_after_prompts(out)
    expect(status == 255, f"status {status}")
    expect(lines == [f"can't run: {command} (Argument list too long)", "ran"],
           [l[:40] + "..." + l[-30:] for l in lines])


CHECKS = [million_term_sum, hundred_thousand_variables, chain_of_variables, chain_of_functions,
          long_lines, failed_lines, line_limit, command_too_long_to_run]


def main():
    binary = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    failures = 0
    for check in CHECKS:
        if wanted and check.__name__ not in wanted:
            continue
        with tempfile.TemporaryDirectory() as cwd:
            try:
                check(binary, cwd)
                print(f"ok   {check.__name__}")
            except (AssertionError, subprocess.TimeoutExpired) as e:
                failures += 1
                print(f"FAIL {check.__name__}: {str(e)[:500]}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

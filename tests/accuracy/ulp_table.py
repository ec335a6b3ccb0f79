#!/usr/bin/env python3
"""Worst error of GAMMA, ERF and ERFC in units in the last place.

    tests/accuracy/ulp_table.py [PROGRAM] [--points N]

Runs the calculator (default build/tavrimen) on a script of calls spread over
each range and compares every result with the function computed by mpmath
at 40 digits. The script asks for F(x) - v, where v is the double nearest the
exact value, so that the printed line gives the program's double exactly.
Prints a Markdown table: the range, the worst error and where it occurs.
Not part of the test run; needs mpmath.
"""

import math
import random
import subprocess
import sys

import mpmath

mpmath.mp.dps = 40

RANGES = [
    ("GAMMA", -20.0, 0.0),
    ("GAMMA", 0.0, 8.0),
    ("GAMMA", 8.0, 20.0),
    ("GAMMA", 20.0, 100.0),
    ("GAMMA", 100.0, 171.6),
    ("ERF", -2.0, 2.0),
    ("ERF", 2.0, 6.0),
    ("ERFC", -6.0, 0.0),
    ("ERFC", 0.0, 2.0),
    ("ERFC", 2.0, 5.0),
    ("ERFC", 5.0, 10.0),
    ("ERFC", 10.0, 20.0),
    ("ERFC", 20.0, 26.5),
]

EXACT = {"GAMMA": mpmath.gamma, "ERF": mpmath.erf, "ERFC": mpmath.erfc}


def literal(v):
    text = repr(abs(v)).upper()
    return "(-" + text + ")" if math.copysign(1, v) < 0 else text


def points(lo, hi, count, rng):
    """Evenly spaced and random arguments inside (lo, hi), no integers for
    the negative gamma axis."""
    xs = [lo + (hi - lo) * (i + 0.5) / count for i in range(count)]
    xs += [rng.uniform(lo, hi) for _ in range(count)]
    return [x for x in xs if lo < x < hi and not (x <= 0 and x == math.floor(x))]


def main():
    args = sys.argv[1:]
    count = 2000
    if "--points" in args:
        i = args.index("--points")
        count = int(args[i + 1])
        del args[i:i + 2]
    program = args[0] if args else "build/tavrimen"
    rng = random.Random(12)

    cases = []
    for name, lo, hi in RANGES:
        for x in points(lo, hi, count, rng):
            exact = EXACT[name](mpmath.mpf(x))
            nearest = float(exact)
            if nearest == 0 or math.isinf(nearest):
                continue
            cases.append((name, lo, hi, x, exact, nearest))

    script = "".join(f"{n}({literal(x)}) - {literal(v)}\n" for n, _, _, x, _, v in cases)
    out = subprocess.run([program], input=script, capture_output=True, text=True).stdout
    residuals = [float(line.split("=")[1]) for line in out.splitlines() if "=" in line]
    if len(residuals) != len(cases):
        sys.exit(f"expected {len(cases)} results, got {len(residuals)}")

    worst = {}
    for (name, lo, hi, x, exact, nearest), residual in zip(cases, residuals):
        computed = mpmath.mpf(nearest) + mpmath.mpf(residual)
        ulps = float(abs(computed - exact) / math.ulp(nearest))
        key = (name, lo, hi)
        if key not in worst or ulps > worst[key][0]:
            worst[key] = (ulps, x)

    print("| function | arguments | worst error (ulp) | at |")
    print("|---|---|---|---|")
    for name, lo, hi in RANGES:
        ulps, x = worst[(name, lo, hi)]
        print(f"| {name} | ({lo:g}, {hi:g}) | {ulps:.2f} | {x:.6g} |")


if __name__ == "__main__":
    main()

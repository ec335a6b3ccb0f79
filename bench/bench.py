#!/usr/bin/env python3
"""The benchmark table of tavrimen.

Every figure is measured side by side with what it is compared against, in
the same run and in alternating order, and reported as the median of several
rounds together with the median of the per-round ratios. Other builds of the
program, given with --baseline, run in the same rounds as the build under
test: every row then shows each build's figure and ratio, from one run.
Nothing here fails on a figure: a benchmark only reports.

Usage: bench.py TAVRIMEN FORMAT_FLOOR [--quick] [--bc PATH] [--mawk PATH]
                [--python PATH] [--only PART,...] [--baseline [LABEL=]PATH]...
"""

import argparse
import math
import os
import random
import re
import shutil
import statistics
import struct
import sys
import tempfile
import time
import types

FULL = dict(statements=200_000, rounds=5, chain_evals=4000, bc_chain_evals=1000,
            awk_chain_evals=4000, quad_repeats=100, solve_repeats=4000, deriv_repeats=5000,
            bc_evals=1000, awk_evals=300_000, startup_rounds=30, startup_batch=20,
            slope_rounds=3, slope_divisor=1, slope_limit=20, memory_statements=1_000_000,
            memory_variables=100_000, memory_terms=1_000_000, python_chain_evals=400,
            python_evals=100_000, kernel_quad_repeats=2000, kernel_solve_repeats=20_000,
            kernel_deriv_repeats=20_000)
QUICK = dict(statements=10_000, rounds=3, chain_evals=200, bc_chain_evals=20,
             awk_chain_evals=200, quad_repeats=2, solve_repeats=100, deriv_repeats=200,
             bc_evals=300, awk_evals=10_000, startup_rounds=5, startup_batch=5,
             slope_rounds=1, slope_divisor=10, slope_limit=2, memory_statements=20_000,
             memory_variables=5_000, memory_terms=20_000, python_chain_evals=20,
             python_evals=2_000, kernel_quad_repeats=20, kernel_solve_repeats=200,
             kernel_deriv_repeats=200)

CHAIN_LENGTH = 1000

BC_ENV = dict(os.environ, BC_LINE_LENGTH="0")


# ---------------------------------------------------------------- running

class Run:
    """One finished process: wall time and exit status."""

    def __init__(self, seconds, status):
        self.seconds = seconds
        self.status = status


def spawn(argv, stdin_path, stdout_path, env):
    """Starts `argv` reading `stdin_path`, with both output streams going
    to `stdout_path`; returns its process id."""
    actions = [(os.POSIX_SPAWN_OPEN, 0, stdin_path, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                0o644),
               (os.POSIX_SPAWN_DUP2, 1, 2)]
    return os.posix_spawnp(argv[0], argv, os.environ if env is None else env,
                           file_actions=actions)


def run_once(argv, stdin_path, stdout_path=os.devnull, env=None):
    start = time.perf_counter()
    _, status = os.waitpid(spawn(argv, stdin_path, stdout_path, env), 0)
    return Run(time.perf_counter() - start, os.waitstatus_to_exitcode(status))


def run_batch(argv, count, env=None):
    """`count` runs one after the other on empty input; the time of one.
    A batch measures a start-up of well under a millisecond more steadily
    than a single run does."""
    start = time.perf_counter()
    for _ in range(count):
        os.waitpid(spawn(argv, os.devnull, os.devnull, env), 0)
    return Run((time.perf_counter() - start) / count, 0)


def peak_rss_kib(argv, stdin_path, env=None):
    """Peak resident set of one run, through /usr/bin/time: a process
    started straight from this script would report the script's own peak,
    which the kernel carries over into the child."""
    with tempfile.NamedTemporaryFile("r") as report:
        run_once(["/usr/bin/time", "-q", "-f", "%M", "-o", report.name] + argv, stdin_path,
                 env=env)
        return int(report.read().split()[-1])


def alternate(rounds, contestants):
    """Runs every contestant once per round, in turn; returns the list of
    wall times of each. `contestants` maps a name to a no-argument call
    that returns a Run."""
    times = {name: [] for name in contestants}
    for _ in range(rounds):
        for name, call in contestants.items():
            times[name].append(call().seconds)
    return times


def median(values):
    return statistics.median(values)


def ratio_median(numerators, denominators):
    return median([n / d for n, d in zip(numerators, denominators)])


# Below this a difference of two times is noise.
NOISE = 1e-9


def differences(full, base):
    """Per-round differences, kept positive so that ratios of them exist."""
    return [max(f - b, NOISE) for f, b in zip(full, base)]


def slope(sizes, seconds):
    """The least-squares slope of log(time) over log(size): 1 for a cost
    that grows linearly, 2 for a quadratic one. None when a time is not
    positive (too small to be told from the noise)."""
    if min(seconds) <= NOISE:
        return None
    xs = [math.log(n) for n in sizes]
    ys = [math.log(s) for s in seconds]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return (sum((x - mx) * (y - my) for x, y in zip(xs, ys)) /
            sum((x - mx) ** 2 for x in xs))


# ---------------------------------------------------------------- scripts

def literal(rng, low=0.5, high=9.5):
    return f"{rng.uniform(low, high):.3f}"


class ScriptWriter:
    """Builds the same computations for tavrimen, for bc -l and for awk,
    statement by statement. Variables V0..V49 hold numbers; W0..W19 hold
    formulas of the V variables only, so no chain of formulas grows. bc and
    awk keep values, not formulas, so a reference to W is written out there
    as W's formula. The awk statements run in one BEGIN block and print
    each value as tavrimen does, with 13 significant digits."""

    NUMBERS = 50
    FORMULAS = 20

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.tav = []
        self.bc = []
        self.awk_functions = []
        self.awk = []
        self.formula_of = {}
        self.printing = 0  # statements that print one result line

    def add(self, tav, bc, awk):
        self.tav.append(tav)
        self.bc.append(bc)
        self.awk.append(f"print ({awk})")
        self.printing += 1

    def awk_program(self):
        return (self.awk_functions + ['BEGIN {', 'OFMT = "%.13G"'] + self.awk + ["}"])

    def prelude(self):
        self.tav += ["F(A, B) = A*B + A/B - 1", "G(T) = SQRT(T*T + 1) - ABS(T)/2"]
        functions = ["f(a, b) { return (a*b + a/b - 1); }",
                     "g(t) { return (sqrt(t*t + 1) - abs(t)/2); }", AWK_ABS]
        self.bc += [f"define {f}" for f in functions]
        self.awk_functions += [f"function {f}" for f in functions]
        for i in range(self.NUMBERS):
            self.assign_number(i)
        for j in range(self.FORMULAS):
            self.assign_formula(j)

    def any_number(self):
        return self.rng.randrange(self.NUMBERS)

    def assign_number(self, i=None):
        i = self.any_number() if i is None else i
        value = literal(self.rng)
        self.add(f"V{i} = {value}", f"(v{i} = {value})", f"(v{i} = {value})")

    def assign_formula(self, j=None):
        j = self.rng.randrange(self.FORMULAS) if j is None else j
        a, b = self.any_number(), self.any_number()
        c, d = literal(self.rng), literal(self.rng)
        self.formula_of[j] = f"(v{a}*{c} + v{b}/{d})"
        formula = f"v{a}*{c} + v{b}/{d}"
        self.add(f"W{j} = V{a}*{c} + V{b}/{d}", f"(w{j} = {formula})", f"(w{j} = {formula})")

    def refer_formula(self):
        j, k = self.rng.randrange(self.FORMULAS), self.any_number()
        peer = f"{self.formula_of[j]}*2 - v{k}"
        self.add(f"W{j}*2 - V{k}", peer, peer)

    def arithmetic(self):
        a, b, c, d, e = (literal(self.rng) for _ in range(5))
        text = f"{a}*{b} + {c}/{d} - {e}"
        self.add(text, text, text)

    def builtins(self):
        a, b, c = literal(self.rng), literal(self.rng), literal(self.rng, 0.1, 1.0)
        if self.rng.random() < 0.5:
            self.add(f"SQRT({a}) + SIN({b})*ATAN({c})", f"sqrt({a}) + s({b})*a({c})",
                     f"sqrt({a}) + sin({b})*atan2({c}, 1)")
        else:
            self.add(f"EXP({c}) - LN({a})*COS({b})", f"e({c}) - l({a})*c({b})",
                     f"exp({c}) - log({a})*cos({b})")

    def user_calls(self):
        a, k, m = literal(self.rng), self.any_number(), self.any_number()
        peer = f"f({a}, v{k}) + g(v{m})"
        self.add(f"F({a}, V{k}) + G(V{m})", peer, peer)

    def mixed(self, count):
        kinds = [self.assign_number, self.arithmetic, self.builtins, self.user_calls,
                 self.assign_formula, self.refer_formula]
        self.prelude()
        while self.printing < count:
            self.rng.choice(kinds)()


def write_lines(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines))
        f.write("\n")


def result_values(output):
    return [float(v) for v in re.findall(r"= (\S+)\n", output)]


def peer_values(output):
    return [float(v) for v in output.split()]


def values_agree(ours, theirs):
    if len(ours) != len(theirs):
        return False
    return all(abs(a - b) <= 1e-9 * max(1.0, abs(b)) for a, b in zip(ours, theirs))


# A chain of definitions, each referring to the one below it, evaluated
# from the top: tavrimen's variables (formulas) or user functions, and the
# same chain of functions in bc, awk and Python. A flat formula is a chain
# of one link.
class Chain:
    def __init__(self, label, peer_text, nodes, tav, bc, awk, python):
        self.label = label
        self.peer_text = peer_text
        self.nodes = nodes    # tree nodes tavrimen visits per evaluation
        self.tav = tav        # (definitions, the statement that evaluates)
        self.bc = bc
        self.awk = awk
        self.python = python

    def tav_script(self, evals):
        definitions, top = self.tav
        return definitions + [top] * evals

    def bc_script(self, evals):
        definitions, top = self.bc
        return definitions + [top] * evals

    def awk_script(self, evals):
        definitions, top = self.awk
        return definitions + [f"BEGIN {{ for (i = 0; i < {evals}; i++) print {top} }}"]

    def python_script(self, evals):
        definitions, top = self.python
        return (["import sys", "from math import *", "sys.setrecursionlimit(100000)"] +
                definitions + [f"for i in range({evals}):", f"    print({top})"])


def chains():
    n = CHAIN_LENGTH
    formulas = Chain(
        f"evaluation, chain of {n} formulas", f"chain of {n} functions",
        # VARIABLE V1000 at the top, then ADD, VARIABLE, NUMBER for each of
        # V1000..V2 and the single NUMBER of V1.
        1 + 3 * (n - 1) + 1,
        (["V1 = 1"] + [f"V{i} = V{i - 1} + 1" for i in range(2, n + 1)], f"V{n}"),
        (["define v1() { return (1); }"] +
         [f"define v{i}() {{ return (v{i - 1}() + 1); }}" for i in range(2, n + 1)], f"v{n}()"),
        (["function v1() { return 1 }"] +
         [f"function v{i}() {{ return v{i - 1}() + 1 }}" for i in range(2, n + 1)], f"v{n}()"),
        (["def v1(): return 1.0"] +
         [f"def v{i}(): return v{i - 1}() + 1" for i in range(2, n + 1)], f"v{n}()"))
    calls = Chain(
        f"user-call chain of {n} functions", f"chain of {n} functions",
        # FUNCTION F1000 at the top; ADD, FUNCTION, NUMBER in each of
        # F1000..F2 and ADD, VARIABLE, NUMBER in F1; then F1's parameter
        # reaches the top's argument through the 999 parameters above it
        # (called by name) and its NUMBER.
        1 + 3 * n + (n - 1) + 1,
        (["F1(A) = A + 1"] + [f"F{i}(A) = F{i - 1}(A) + 1" for i in range(2, n + 1)],
         f"F{n}(1)"),
        (["define f1(a) { return (a + 1); }"] +
         [f"define f{i}(a) {{ return (f{i - 1}(a) + 1); }}" for i in range(2, n + 1)],
         f"f{n}(1)"),
        (["function f1(a) { return a + 1 }"] +
         [f"function f{i}(a) {{ return f{i - 1}(a) + 1 }}" for i in range(2, n + 1)],
         f"f{n}(1)"),
        (["def f1(a): return a + 1"] +
         [f"def f{i}(a): return f{i - 1}(a) + 1" for i in range(2, n + 1)], f"f{n}(1.0)"))
    terms = " + ".join(f"X*{1 + i / 1000:.3f}" for i in range(n))
    peer_terms = terms.replace("X", "x")
    flat = Chain(
        f"one flat formula of {n} terms X*c + X*c + ...", f"function of the same {n} terms",
        # VARIABLE W at the top; MUL, VARIABLE, NUMBER for each term, an ADD
        # between two; the NUMBER of X for each of its references.
        1 + 4 * n + (n - 1),
        (["X = 1.5", f"W = {terms}"], "W"),
        ([f"define w(x) {{ return ({peer_terms}); }}"], "w(1.5)"),
        ([f"function w(x) {{ return {peer_terms} }}"], "w(1.5)"),
        ([f"def w(x): return {peer_terms}"], "w(1.5)"))
    return [formulas, calls, flat]


# The paths whose cost grew faster than the work they do. Each is timed at
# three sizes n; the slope of log(time) over log(n) is 1 for a linear path.
# The work is timed inside the run, between clock readings that the script
# asks the system for (!SYS), so that the set-up, often the larger part of
# the run, adds nothing to the noise of the figure.
class SlopePath:
    def __init__(self, label, sizes, setup, work):
        self.label = label
        self.sizes = sizes
        self.setup = setup  # n -> the lines before the measured ones
        self.work = work    # n -> the measured lines


def slope_paths():
    return [
        SlopePath("!DEL of n variables nobody refers to", (10_000, 30_000, 100_000),
                  lambda n: [f"V{i} = {i}" for i in range(n)],
                  lambda n: [f"!DEL V{i}" for i in range(n)]),
        SlopePath("!DEL of n variables, each referred to (W = V*2)", (10_000, 30_000, 100_000),
                  lambda n: [f"V{i} = {i}" for i in range(n)] +
                            [f"W{i} = V{i}*2" for i in range(n)],
                  lambda n: [f"!DEL V{i}" for i in range(n)] + [f"W{n - 1}"]),
        SlopePath("!DEL of n variables all named by one definition (W = V0+V1+...)",
                  (10_000, 30_000, 100_000),
                  lambda n: [f"V{i} = {i}" for i in range(n)] +
                            ["W = " + "+".join(f"V{i}" for i in range(n))],
                  lambda n: [f"!DEL V{i}" for i in range(n)] + ["W"]),
        SlopePath("defining n variables (Vi = i)", (10_000, 100_000, 1_000_000),
                  lambda n: [],
                  lambda n: [f"V{i} = {i}" for i in range(n)]),
        SlopePath("defining n functions (Fi(A) = A + i)", (10_000, 100_000, 1_000_000),
                  lambda n: [],
                  lambda n: [f"F{i}(A) = A + {i}" for i in range(n)]),
        SlopePath("defining n formulas (Wi = X + i*Y)", (10_000, 100_000, 1_000_000),
                  lambda n: ["X = 1", "Y = 2"],
                  lambda n: [f"W{i} = X + {i}*Y" for i in range(n)]),
        SlopePath("redefining each of n functions", (10_000, 30_000, 100_000),
                  lambda n: [f"F{i}(A) = A + {i}" for i in range(n)],
                  lambda n: [f"F{i}(A) = A*2 + {i}" for i in range(n)] + [f"F{n - 1}(1)"]),
        SlopePath("a line of F(1)+F(1)+... without \"=\", n characters",
                  (250_000, 500_000, 1_000_000),
                  lambda n: ["F(A) = A"],
                  lambda n: ["+".join(["F(1)"] * (n // 5))]),
        SlopePath("10n statements H(2) while n stored calls hold bindings",
                  (10_000, 30_000, 100_000),
                  lambda n: [f"F{i}(A) = A + 1" for i in range(n)] +
                            [f"V{i} = F{i}({i})" for i in range(n)] + ["H(A) = A*2"],
                  lambda n: ["H(2)"] * (10 * n)),
    ]


# ---------------------------------------------------------------- table

class Table:
    """Rows of a figure against what it is compared with, with the value
    and the ratio of every build."""

    def __init__(self, builds):
        self.builds = builds
        self.rows = []

    def add(self, figure, peer, theirs, cells):
        """`cells`: one (value, ratio) pair per build."""
        self.rows.append([figure, peer, theirs] + [text for cell in cells for text in cell])

    def note(self, text):
        self.rows.append(text)

    def print(self):
        """Each figure on a line of its own, above its comparisons, so
        that a row fits 100 columns."""
        head = ["  compared with", "its figure"]
        for b in self.builds:
            head += [b.label, "ratio"]
        full = [["  " + r[1]] + r[2:] for r in self.rows if isinstance(r, list)]
        widths = [max(len(r[i]) for r in full + [head]) for i in range(len(head))]

        def line(cells):
            return "  ".join(c.ljust(w) for c, w in zip(cells, widths)).rstrip()

        print("figure")
        print(line(head))
        print("-" * len(line(head)))
        figure = None
        for r in self.rows:
            if not isinstance(r, list):
                print(r)
                continue
            if r[0] != figure:
                figure = r[0]
                print(figure)
            print(line(["  " + r[1]] + r[2:]))


def rate(value, unit):
    for factor, prefix in ((1e9, "G"), (1e6, "M"), (1e3, "k")):
        if value >= factor:
            return f"{value / factor:.3g} {prefix}{unit}"
    return f"{value:.3g} {unit}"


def duration(seconds):
    for factor, unit in ((1, "s"), (1e-3, "ms"), (1e-6, "us")):
        if seconds >= factor:
            return f"{seconds / factor:.3g} {unit}"
    return f"{seconds * 1e9:.3g} ns"


def times_faster(r):
    return f"{r:.3g}x faster" if r >= 1 else f"{1 / r:.3g}x slower"


def times_its_time(r):
    return f"{r:.3g}x its time"


# ---------------------------------------------------------------- bench

class Build:
    def __init__(self, label, path):
        self.label = label
        self.path = path


class Bench:
    def __init__(self, builds, floor, bc, mawk, python, sizes, workdir):
        self.builds = builds
        self.floor = floor
        self.bc = bc
        self.mawk = mawk
        self.python = python
        self.sizes = sizes
        self.dir = workdir
        self.table = Table(builds)
        self.scripts_compared = []
        self.scripts_differing = []

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tav(self, build, script, out=os.devnull):
        return run_once([build.path], script, out)

    def run_bc(self, script, out=os.devnull):
        return run_once([self.bc, "-l"], script, out, BC_ENV)

    def run_awk(self, program, out=os.devnull):
        return run_once([self.mawk, "-f", program], os.devnull, out)

    def run_python(self, program, out=os.devnull):
        return run_once([self.python, "-S", program], os.devnull, out)

    def each_build(self, script):
        """A contestant per build, each running `script`."""
        return {b.label: (lambda b=b: self.run_tav(b, script)) for b in self.builds}

    def cells(self, value, ratio):
        """One (value, ratio) pair per build, from functions of its label."""
        return [(value(b.label), ratio(b.label)) for b in self.builds]

    def output_of(self, runner, script, expected_status=None):
        out = self.path("out.txt")
        r = runner(script, out)
        if expected_status is not None and r.status != expected_status:
            sys.exit(f"bench: {script} ended with status {r.status}")
        with open(out, encoding="latin-1") as f:
            return f.read()

    def build_outputs(self, name, script):
        """Runs every build once on `script` and keeps note of whether their
        outputs are byte-identical; returns the output of the build under
        test, which must end at the end of its input."""
        outputs = [self.output_of(lambda s, o, b=b: self.run_tav(b, s, o), script,
                                  255 if i == 0 else None)
                   for i, b in enumerate(self.builds)]
        self.scripts_compared.append(name)
        if any(o != outputs[0] for o in outputs[1:]):
            self.scripts_differing.append(name)
        return outputs[0]

    def agreement(self, peer, ours, theirs):
        agree = "agree" if values_agree(ours, theirs) else "DISAGREE"
        self.table.note(f"({peer} and tavrimen results {agree} to 1e-9 on all {len(ours)} "
                        "values)")

    # -- 1. script throughput
    def throughput(self):
        n = self.sizes["statements"]
        w = ScriptWriter(seed=1)
        w.mixed(n)
        tav, bcs, awk = self.path("mixed.tav"), self.path("mixed.bc"), self.path("mixed.awk")
        values = self.path("values.bin")
        write_lines(tav, w.tav)
        write_lines(bcs, w.bc)
        write_lines(awk, w.awk_program())
        ours = result_values(self.build_outputs("mixed statements", tav))
        if len(ours) != n:
            sys.exit(f"bench: {len(ours)} results for {n} statements")
        with open(values, "wb") as f:
            f.write(struct.pack(f"{len(ours)}d", *ours))
        contestants = self.each_build(tav)
        contestants["floor"] = lambda: run_once([self.floor], values)
        contestants["printf floor"] = lambda: run_once([self.floor, "--printf"], values)
        if self.bc:
            self.agreement("bc -l", ours, peer_values(self.output_of(self.run_bc, bcs, 0)))
            contestants["bc"] = lambda: self.run_bc(bcs)
        if self.mawk:
            self.agreement("mawk", ours, peer_values(self.output_of(self.run_awk, awk, 0)))
            contestants["mawk"] = lambda: self.run_awk(awk)
        t = alternate(self.sizes["rounds"], contestants)
        label = f"script, {n} statements"

        def statements(name):
            return rate(n / median(t[name]), "stmt/s")

        for key, peer in (("bc", "bc -l, same computations"), ("mawk", "mawk, same computations")):
            if key in t:
                self.table.add(label, peer, statements(key), self.cells(
                    statements, lambda b: times_faster(ratio_median(t[key], t[b]))))
        for key, peer in (("floor", "format+write, to_chars"),
                          ("printf floor", "format+write, printf")):
            self.table.add(label, peer, statements(key), self.cells(
                statements, lambda b: times_its_time(ratio_median(t[b], t[key]))))

    # -- 2. evaluation of chains of definitions
    def chain_cost(self, runner, lines_of, evals, key):
        """Contestants for the script without evaluations and the one with
        them; and the path of the latter."""
        stem = self.path(f"chain{len(os.listdir(self.dir))}")
        base, full = f"{stem}.base", f"{stem}.full"
        write_lines(base, lines_of(0))
        write_lines(full, lines_of(evals))
        return {f"{key} base": lambda: runner(base), f"{key} full": lambda: runner(full)}, full

    def evaluation(self):
        for chain in chains():
            self.evaluate_chain(chain)

    def evaluate_chain(self, chain):
        k = self.sizes["chain_evals"]
        contestants = {}
        for b in self.builds:
            runner = lambda s, b=b: self.run_tav(b, s)
            more, full = self.chain_cost(runner, chain.tav_script, k, b.label)
            contestants.update(more)
        ours = result_values(self.build_outputs(chain.label, full))[-k:]
        peers = []
        if self.bc:
            kb = self.sizes["bc_chain_evals"]
            more, full = self.chain_cost(self.run_bc, chain.bc_script, kb, "bc")
            contestants.update(more)
            self.agreement("bc -l", ours[:kb], peer_values(self.output_of(self.run_bc, full, 0)))
            peers.append(("bc", f"bc -l, {chain.peer_text}", kb))
        if self.mawk:
            ka = self.sizes["awk_chain_evals"]
            more, full = self.chain_cost(self.run_awk, chain.awk_script, ka, "mawk")
            contestants.update(more)
            self.agreement("mawk", ours[:ka], peer_values(self.output_of(self.run_awk, full, 0)))
            peers.append(("mawk", f"mawk, {chain.peer_text}", ka))
        if self.python:
            kp = self.sizes["python_chain_evals"]
            more, full = self.chain_cost(self.run_python, chain.python_script, kp, "python")
            contestants.update(more)
            self.agreement("python3", ours[:kp],
                           peer_values(self.output_of(self.run_python, full, 0)))
            peers.append(("python", f"python3, {chain.peer_text}", kp))
        t = alternate(self.sizes["rounds"], contestants)

        def per_node(key, evals):
            return [d / evals / chain.nodes
                    for d in differences(t[f"{key} full"], t[f"{key} base"])]

        def ns(values):
            return f"{median(values) * 1e9:.3g} ns/node"

        label = f"{chain.label} ({chain.nodes} nodes)"
        for key, peer, evals in peers:
            theirs = per_node(key, evals)
            self.table.add(label, peer, ns(theirs), self.cells(
                lambda b: ns(per_node(b, k)),
                lambda b: times_faster(ratio_median(theirs, per_node(b, k)))))
        if not peers:
            self.table.add(label, "-", "-", self.cells(lambda b: ns(per_node(b, k)),
                                                       lambda b: "-"))

    # -- 3. numerical commands
    def numeric(self):
        for case in numeric_cases():
            self.numeric_case(case)

    # -- 3a. the kernels of evaluation: chains, a flat formula, and an
    # expression under each numerical command
    def kernels(self):
        for case in kernel_cases():
            self.numeric_case(case)

    def evaluations_of(self, build, stem, setup, counting):
        """How often a command evaluates its expression: each evaluation of
        the counting form reports a division by zero when Z is 0, and adds 0
        to the value, so that the method takes the same steps."""
        path = self.path(f"{stem}_count.tav")
        write_lines(path, setup + ["Z = 0", counting])
        runner = lambda s, o: self.run_tav(build, s, o)
        return self.output_of(runner, path, 255).count("div by zero")

    def loop_cost(self, runner, key, function, loop, n, name):
        """Contestants for a peer's loop of `n` evaluations of the function
        and for the same loop without them: the difference is the time of
        the evaluations alone."""
        full, base = self.path(name), self.path(f"{name}.base")
        write_lines(full, function + [loop(n, True)])
        write_lines(base, function + [loop(n, False)])
        return {f"{key} full": lambda: runner(full), f"{key} base": lambda: runner(base)}

    def numeric_case(self, case):
        evals = {b.label: self.evaluations_of(b, case.stem, case.setup, case.counting)
                 for b in self.builds}
        name, stem = case.name, case.stem
        script, empty = self.path(f"{stem}.tav"), self.path(f"{stem}_empty.tav")
        twice = self.path(f"{stem}_twice.tav")
        repeats = self.sizes[case.repeats]
        write_lines(script, case.setup + ["Z = 1"] + [case.command] * repeats)
        write_lines(empty, case.setup + ["Z = 1"])
        self.build_outputs(name, script)
        contestants = {}
        for b in self.builds:
            contestants[f"{b.label} full"] = lambda b=b: self.run_tav(b, script)
            contestants[f"{b.label} base"] = lambda b=b: self.run_tav(b, empty)
        if case.twice:
            write_lines(twice, case.setup + ["Z = 1"] + [case.twice] * repeats)
            self.build_outputs(f"{name}, expression twice", twice)
            for b in self.builds:
                contestants[f"{b.label} twice"] = lambda b=b: self.run_tav(b, twice)
        if case.probe:
            probing = self.probe_contestants(case, repeats, evals)
            contestants.update(probing.contestants)
        peers = []
        for key, path, runner, function, loop, size, text in (
                ("bc", self.bc, self.run_bc, case.bc, bc_evaluation_loop, "bc_evals", "bc -l"),
                ("mawk", self.mawk, self.run_awk, case.awk, awk_evaluation_loop, "awk_evals",
                 "mawk"),
                ("python", self.python, self.run_python, case.python, python_evaluation_loop,
                 "python_evals", "python3")):
            if not path or function is None:
                continue
            n = self.sizes[size]
            contestants.update(self.loop_cost(runner, key, function, loop, n, f"{stem}.{key}"))
            peers.append((key, f"{text}, same function in a loop, net of the loop", n))
        t = alternate(self.sizes["rounds"], contestants)

        def rates(key, count, full="full", base="base"):
            return [count / d for d in differences(t[f"{key} {full}"], t[f"{key} {base}"])]

        def whole(b):
            return rates(b, evals[b] * repeats)

        # The expression evaluated twice at every point, less once: the
        # evaluations alone, without what the command does around them.
        def alone(b):
            return rates(b, evals[b] * repeats, "twice", "full")

        figure = f"{name} ({evals[self.builds[0].label]} evaluations each)"
        if len(set(evals.values())) > 1:
            self.table.note(f"({name}: the builds evaluate the expression "
                            f"{', '.join(str(e) for e in evals.values())} times)")
        ours_kinds = [("", whole)]
        if case.twice:
            ours_kinds.append((", the evaluations alone", alone))
        for key, peer, n in peers:
            theirs = rates(key, n)
            for suffix, ours in ours_kinds:
                self.table.add(figure + suffix, peer, rate(median(theirs), "eval/s"), self.cells(
                    lambda b: rate(median(ours(b)), "eval/s"),
                    lambda b: times_faster(median([o / p for o, p in zip(ours(b), theirs)]))))
        if not peers:
            self.table.add(figure, "-", "-", self.cells(lambda b: rate(median(whole(b)), "eval/s"),
                                                        lambda b: "-"))
        if case.twice:
            # What a command costs beyond its evaluations: reading the line,
            # the method's own work and the printing.
            def overhead(b):
                per_line = [d / repeats for d in differences(t[f"{b} full"], t[f"{b} base"])]
                per_eval = [1 / r for r in alone(b)]
                return duration(median([max(line - evals[b] * e, NOISE)
                                        for line, e in zip(per_line, per_eval)]))
            self.table.add(f"{name}: per-line overhead of the command", "-", "-",
                           self.cells(overhead, lambda b: "-"))
        if case.probe:
            self.line_overhead(name, t, repeats, evals, probing)

    def probe_contestants(self, case, repeats, evals):
        """A run per build of the probe, with about as many evaluations as
        the command's script makes."""
        name, setup, probe = case.name, case.setup, case.probe
        probing = types.SimpleNamespace(evals={}, repeats={}, contestants={})
        for b in self.builds:
            n = self.evaluations_of(b, f"{case.stem}_probe", setup, probe)
            probing.evals[b.label] = n
            probing.repeats[b.label] = k = max(1, round(repeats * evals[b.label] / n))
            path = self.path(f"{case.stem}_probe_{len(probing.repeats)}.tav")
            write_lines(path, setup + ["Z = 1"] + [probe] * k)
            probing.contestants[f"{b.label} probe"] = lambda b=b, path=path: self.run_tav(b, path)
        return probing

    def line_overhead(self, name, t, repeats, evals, probing):
        """Per line of the command: its time less that of its evaluations."""
        def overheads(b):
            lines = differences(t[f"{b} full"], t[f"{b} base"])
            probes = differences(t[f"{b} probe"], t[f"{b} base"])
            per_eval = [p / (probing.evals[b] * probing.repeats[b]) for p in probes]
            return [(full / repeats - evals[b] * e, full / repeats)
                    for full, e in zip(lines, per_eval)]

        self.table.add(f"{name}, a line less its evaluations", "evaluations timed by !QUAD", "-",
                       self.cells(lambda b: duration(median([o for o, _ in overheads(b)])),
                                  lambda b: f"{median([o / l for o, l in overheads(b)]):.0%} of a line"))

    # -- 4. start-up
    def startup(self):
        batch = self.sizes["startup_batch"]
        contestants = {b.label: (lambda b=b: run_batch([b.path], batch)) for b in self.builds}
        contestants["true"] = lambda: run_batch(["/bin/true"], batch)
        peers = [("true", "/bin/true")]
        if self.bc:
            contestants["bc"] = lambda: run_batch([self.bc, "-l"], batch, BC_ENV)
            peers.append(("bc", "bc -l < /dev/null"))
        if self.mawk:
            contestants["mawk"] = lambda: run_batch([self.mawk, "{ print }"], batch)
            peers.append(("mawk", "mawk '{ print }' < /dev/null"))
        t = alternate(self.sizes["startup_rounds"], contestants)
        label = "start-up and exit, empty input"
        for key, peer in peers:
            self.table.add(label, peer, duration(median(t[key])), self.cells(
                lambda b: duration(median(t[b])),
                lambda b: times_its_time(ratio_median(t[b], t[key]))))

    # -- 5. the paths that used to grow faster than their work
    def slopes(self):
        for path in slope_paths():
            self.measure_slope(path)

    def measure_slope(self, path):
        sizes = [n // self.sizes["slope_divisor"] for n in path.sizes]
        scripts = {}
        for n in sizes:
            scripts[n] = self.path(f"slope{n}.tav")
            write_lines(scripts[n], path.setup(n) + self.clock_lines(path.work(n)))
        plain = self.path("slope.tav")
        write_lines(plain, path.setup(sizes[0]) + path.work(sizes[0]))
        self.build_outputs(path.label, plain)
        t = self.slope_rounds(sizes, scripts)

        def measured(b):
            return [n for n in sizes if (b, n) in t]

        def figure(b):
            ns = measured(b)
            s = slope(ns, [median(t[b, n]) for n in ns]) if len(ns) > 1 else None
            text = "slope n/a" if s is None else f"slope {s:.2f}"
            return text if ns == sizes else f"{text} (n up to {ns[-1]})"

        def last(b):
            ns = measured(b)
            where = "the last" if ns == sizes else f"n = {ns[-1]}"
            return f"{duration(median(t[b, ns[-1]]))} at {where}"

        label = f"{path.label}, n = {', '.join(str(n) for n in sizes)}"
        self.table.add(label, "-", "-", self.cells(figure, last))

    def clock_lines(self, work):
        """Three clock readings around `work`: the time between the first
        two is what a reading itself costs, and is taken off the time
        between the last two."""
        stamp = f"!SYS date +%s.%N >>'{self.path('clock.txt')}'"
        return [stamp, stamp] + work + [stamp]

    def work_seconds(self, build, script):
        """One run of `script`; the time of its work and of the whole run."""
        clock = self.path("clock.txt")
        open(clock, "w").close()
        run = self.run_tav(build, script)
        with open(clock) as f:
            t = [float(line) for line in f]
        if len(t) != 3:
            sys.exit(f"bench: {build.path} did not read the clock three times on {script}")
        return max((t[2] - t[1]) - (t[1] - t[0]), NOISE), run.seconds

    def slope_rounds(self, sizes, scripts):
        """Times the work of every size, alternating between builds and
        sizes; returns the work's times keyed by (build, n). Within a round
        a size is run as often as fits in a second, up to 30 times, so that
        the shorter times are measured as steadily as the longest. A build
        is not run at a size where its first round's time at the size
        before, grown quadratically, would pass the limit: an old build
        would take minutes there."""
        times = {}
        reach = {b.label: len(sizes) for b in self.builds}
        for r in range(self.sizes["slope_rounds"]):
            for b in self.builds:
                for k, n in enumerate(sizes[:reach[b.label]]):
                    repeats = 30
                    spent = 0.0
                    while repeats > 0 and spent < 1.0:
                        work, whole = self.work_seconds(b, scripts[n])
                        times.setdefault((b.label, n), []).append(work)
                        spent += whole
                        repeats -= 1
                    if r == 0 and k + 1 < len(sizes) and \
                            whole * (sizes[k + 1] / n) ** 2 > self.sizes["slope_limit"]:
                        reach[b.label] = k + 1
                        break
        return times

    # -- 6. many variables: every definition looks its name up first
    def variable_scripts(self):
        n = self.sizes["memory_variables"]
        tav, bcs = self.path("vars.tav"), self.path("vars.bc")
        write_lines(tav, [f"V{i} = {i}" for i in range(n)])
        write_lines(bcs, [f"(v{i} = {i})" for i in range(n)])
        return n, tav, bcs

    def variables(self):
        n, tav, bcs = self.variable_scripts()
        self.build_outputs("many variables", tav)
        contestants = self.each_build(tav)
        if self.bc:
            contestants["bc"] = lambda: self.run_bc(bcs)
        t = alternate(self.sizes["rounds"], contestants)

        def definitions(name):
            return rate(n / median(t[name]), "def/s")

        label = f"defining {n} variables"
        if self.bc:
            self.table.add(label, "bc -l, same assignments", definitions("bc"), self.cells(
                definitions, lambda b: times_faster(ratio_median(t["bc"], t[b]))))
        else:
            self.table.add(label, "-", "-", self.cells(definitions, lambda b: "-"))

    # -- 7. memory
    def memory(self):
        if not os.access("/usr/bin/time", os.X_OK):
            self.table.note("(/usr/bin/time not found: no memory figures)")
            return
        empty = {b.label: peak_rss_kib([b.path], os.devnull) for b in self.builds}
        self.memory_after_statements(empty)
        self.memory_with_variables(empty)
        self.memory_per_item(empty)

    def memory_after_statements(self, empty):
        n = self.sizes["memory_statements"]
        w = ScriptWriter(seed=2)
        w.mixed(n)
        script = self.path("memory.tav")
        write_lines(script, w.tav)
        peak = {b.label: peak_rss_kib([b.path], script) for b in self.builds}
        os.remove(script)
        self.table.add(f"peak RSS after {n} statements", "the build, empty input", "-",
                       self.cells(lambda b: f"{peak[b]} KiB",
                                  lambda b: f"{peak[b] / empty[b]:.3g}x of {empty[b]} KiB"))

    def memory_with_variables(self, empty):
        n, tav, bcs = self.variable_scripts()
        peak = {b.label: peak_rss_kib([b.path], tav) for b in self.builds}
        label = f"peak RSS with {n} variables"

        def per_variable(b):
            return f"{(peak[b] - empty[b]) * 1024 / n:.0f} B/variable"

        self.table.add(label, "the build, empty input", "-", self.cells(
            lambda b: f"{peak[b]} KiB", per_variable))
        if self.bc:
            bc_empty = peak_rss_kib([self.bc, "-l"], os.devnull, BC_ENV)
            bc_peak = peak_rss_kib([self.bc, "-l"], bcs, BC_ENV)
            bc_per_var = (bc_peak - bc_empty) * 1024 / n
            self.table.add(label, "bc -l, same variables",
                           f"{bc_peak} KiB ({bc_per_var:.0f} B/variable)", self.cells(
                               lambda b: f"{peak[b]} KiB",
                               lambda b: f"{peak[b] / bc_peak:.3g}x"))

    def memory_per_item(self, empty):
        """Peak RSS over that of the empty program, divided by the count:
        of functions defined, and of the nodes of one long formula."""
        n = self.sizes["memory_variables"]
        terms = self.sizes["memory_terms"]
        rows = [(f"peak RSS with {n} functions Fi(A) = A + i", "function", n,
                 [f"F{i}(A) = A + {i}" for i in range(n)]),
                (f"peak RSS of a formula 1+1+... of {2 * terms - 1} nodes", "node", 2 * terms - 1,
                 ["+".join(["1"] * terms)])]
        for label, unit, count, lines in rows:
            script = self.path("memory_items.tav")
            write_lines(script, lines)
            peak = {b.label: peak_rss_kib([b.path], script) for b in self.builds}
            os.remove(script)
            self.table.add(label, "the build, empty input", "-", self.cells(
                lambda b: f"{peak[b]} KiB",
                lambda b: f"{(peak[b] - empty[b]) * 1024 / count:.0f} B/{unit}"))

    def outputs_note(self):
        if len(self.builds) < 2:
            return
        n = len(self.scripts_compared)
        if not self.scripts_differing:
            self.table.note(f"(the outputs of all builds are byte-identical on all {n} scripts)")
        else:
            self.table.note(f"(the outputs of the builds DIFFER on {len(self.scripts_differing)}"
                            f" of {n} scripts: {'; '.join(self.scripts_differing)})")


# A peer's loop of n evaluations of q, or the same loop without them.
def bc_evaluation_loop(n, calls):
    term = "q(i/n)" if calls else "i/n"
    return (f"n = {n}; t = 0; z = 1\n"
            f"for (i = 0; i < n; i++) t = t + {term}\n"
            "t")


def awk_evaluation_loop(n, calls):
    term = "q(i/n)" if calls else "i/n"
    return f"BEGIN {{ n = {n}; t = 0; z = 1; for (i = 0; i < n; i++) t += {term}; print t }}"


def python_evaluation_loop(n, calls):
    term = "q(i/n)" if calls else "i/n"
    return f"n = {n}\nt = 0\nz = 1\nfor i in range(n):\n    t += {term}\nprint(t)"


QUAD_INTEGRAND = ("SQRT(ABS(X-0.3)) + SQRT(ABS(X-0.71)) + SQRT(ABS(X-0.53)) + 0*(1/Z)"
                  " + 0.5*SIN(3*X) + 0.25*COS(2*X+1) + X*X/7 - EXP(-X)/3")
BC_QUAD = ("sqrt(abs(x-0.3)) + sqrt(abs(x-0.71)) + sqrt(abs(x-0.53)) + 0*(1/z)"
           " + 0.5*s(3*x) + 0.25*c(2*x+1) + x*x/7 - e(-x)/3")
AWK_QUAD = ("sqrt(abs(x-0.3)) + sqrt(abs(x-0.71)) + sqrt(abs(x-0.53)) + 0*(1/z)"
            " + 0.5*sin(3*x) + 0.25*cos(2*x+1) + x*x/7 - exp(-x)/3")
AWK_ABS = "abs(x) { if (x < 0) return (-x); return (x); }"
TAV_H = "H(A) = A*A*A - 2*A - 5 + 0.001*SIN(A) - 0.002*COS(A)*A"
BC_H = "define h(a) { return (a*a*a - 2*a - 5 + 0.001*s(a) - 0.002*c(a)*a); }"
AWK_H = "function h(a) { return a*a*a - 2*a - 5 + 0.001*sin(a) - 0.002*cos(a)*a }"
TAV_G = "G(T) = SQRT(T*T + 1)*EXP(-T/4)"
BC_G = "define g(t) { return (sqrt(t*t + 1)*e(-t/4)); }"
AWK_G = "function g(t) { return sqrt(t*t + 1)*exp(-t/4) }"


def count_nodes(expression):
    """Tree nodes of an expression written without unary plus: one per
    number, name and operator."""
    return len(re.findall(r"[0-9.]+|[A-Z][A-Z0-9]*|[-+*/^]", expression))


class NumericCase:
    """A numerical command repeated, and the same function for the peers
    (None: no such peer). `counting` is the command in the form that
    evaluations_of counts."""

    def __init__(self, name, setup, command, counting, repeats, bc, awk, python, twice=None,
                 probe=None):
        self.name = name
        self.setup = setup
        self.command = command
        self.counting = counting
        self.twice = twice  # the command with its expression evaluated twice at every point
        self.probe = probe  # a !QUAD of the same expression, timed per evaluation
        self.repeats = repeats  # the key of the sizes
        self.bc = bc
        self.awk = awk
        self.python = python
        self.stem = re.sub(r"[^A-Za-z0-9]+", "_", name)  # for file names


def numeric_cases():
    quad = f"!QUAD X, [0, 1] : {QUAD_INTEGRAND}"
    solve = "!SOLVE X, [0, 3] : H(X) + 0*(1/Z)"
    deriv = "!DERIV X, 1.5 : G(X)*H(X) + 0*(1/Z)"
    bc_q = lambda body: [f"define {AWK_ABS}", BC_H, BC_G, f"define q(x) {{ return ({body}); }}"]
    awk_q = lambda body: [f"function {AWK_ABS}", AWK_H, AWK_G,
                          f"function q(x) {{ return {body} }}"]
    return [
        NumericCase(f"!QUAD, {count_nodes(QUAD_INTEGRAND)}-node integrand", [], quad, quad,
                    "quad_repeats", bc_q(BC_QUAD), awk_q(AWK_QUAD), None),
        NumericCase("!SOLVE of a user function", [TAV_H], solve, solve, "solve_repeats",
                    bc_q("h(x) + 0*(1/z)"), awk_q("h(x) + 0*(1/z)"), None,
                    probe="!QUAD X, [0, 3] : H(X) + 0*(1/Z)"),
        NumericCase("!DERIV of user functions", [TAV_H, TAV_G], deriv, deriv, "deriv_repeats",
                    bc_q("g(x)*h(x) + 0*(1/z)"), awk_q("g(x)*h(x) + 0*(1/z)"), None,
                    probe="!QUAD X, [1, 2] : G(X)*H(X) + 0*(1/Z)"),
    ]


# The numerical kernels: one expression of the unknown each, written out in
# every language. In tavrimen -X^2 is (-X)^2, as it is in bc; the peers say
# so with parentheses.
KERNELS = [
    ("!QUAD", "X, [0, 1]", "EXP(-X^2)*COS(3*X) + X/(1 + X*X)", "kernel_quad_repeats",
     "e((-x)^2)*c(3*x) + x/(1 + x*x)", "exp((-x)^2)*cos(3*x) + x/(1 + x*x)",
     "exp((-x)**2)*cos(3*x) + x/(1 + x*x)"),
    ("!SOLVE", "X, [0, 3]", "X^3 - 2*X - COS(X)", "kernel_solve_repeats",
     "x^3 - 2*x - c(x)", "x^3 - 2*x - cos(x)", "x**3 - 2*x - cos(x)"),
    ("!DERIV", "X, 1.5", "LN(1 + X^2)*ATAN(X) + SQRT(X)", "kernel_deriv_repeats",
     "l(1 + x^2)*a(x) + sqrt(x)", "log(1 + x^2)*atan2(x, 1) + sqrt(x)",
     "log(1 + x**2)*atan(x) + sqrt(x)"),
]


def kernel_cases():
    cases = []
    for command, where, expression, repeats, bc, awk, python in KERNELS:
        cases.append(NumericCase(
            f"kernel {command} of {expression}", [], f"{command} {where} : {expression}",
            f"{command} {where} : {expression} + 0*(1/Z)", repeats,
            [f"define q(x) {{ return ({bc}); }}"], [f"function q(x) {{ return {awk} }}"],
            ["from math import *", f"def q(x): return {python}"],
            # 0 times a finite value adds nothing, not even to a zero's sign:
            # the method takes the same steps.
            f"{command} {where} : {expression} + 0*({expression})"))
    return cases


def baseline(text):
    """[LABEL=]PATH; the label defaults to the name of the build's folder."""
    label, _, path = text.rpartition("=")
    path = os.path.abspath(path)
    if not os.access(path, os.X_OK):
        raise argparse.ArgumentTypeError(f"{path} is not an executable")
    return Build(label or os.path.basename(os.path.dirname(path)), path)


# The parts of the table, in the order they run.
PARTS = ["throughput", "evaluation", "kernels", "numeric", "startup", "slopes", "variables",
         "memory"]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("tavrimen")
    p.add_argument("floor")
    p.add_argument("--quick", action="store_true")
    p.add_argument("--bc", default=shutil.which("bc"))
    p.add_argument("--mawk", default=shutil.which("mawk"))
    p.add_argument("--python", default=sys.executable)
    p.add_argument("--only", default="",
                   help="the parts to run, by name, separated by commas: " + ", ".join(PARTS))
    p.add_argument("--baseline", type=baseline, action="append", default=[],
                   help="another build to measure in the same rounds: [LABEL=]PATH")
    args = p.parse_args()
    sizes = QUICK if args.quick else FULL
    builds = [Build("tavrimen", os.path.abspath(args.tavrimen))] + args.baseline
    with tempfile.TemporaryDirectory(prefix="tavrimen-bench-") as workdir:
        bench = Bench(builds, os.path.abspath(args.floor), args.bc, args.mawk, args.python,
                      sizes, workdir)
        mode = "quick smoke sizes" if args.quick else "full sizes"
        print(f"tavrimen benchmarks ({mode}; medians of {sizes['rounds']} alternating rounds,\n"
              " ratios are medians of the per-round ratios)")
        for b in builds:
            print(f"{b.label}: {b.path}")
        for peer, path in (("bc", args.bc), ("mawk", args.mawk), ("python3", args.python)):
            if not path:
                print(f"({peer} not found: its comparisons are left out)")
        only = [name for name in args.only.split(",") if name]
        unknown = [name for name in only if name not in PARTS]
        if unknown:
            sys.exit(f"bench: no part {', '.join(unknown)}; the parts are {', '.join(PARTS)}")
        for name in PARTS:
            if not only or name in only:
                getattr(bench, name)()
        bench.outputs_note()
        bench.table.print()


if __name__ == "__main__":
    main()

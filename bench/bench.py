#!/usr/bin/env python3
"""The benchmark table of tavrimen.

Every figure is measured side by side with what it is compared against, in
the same run and in alternating order, and reported as the median of several
rounds together with the median of the per-round ratios. Nothing here fails
on a figure: a benchmark only reports.

Usage: bench.py TAVRIMEN FORMAT_FLOOR [--quick] [--bc PATH]
"""

import argparse
import os
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

FULL = dict(statements=200_000, rounds=5, chain_evals=4000, bc_chain_evals=1000,
            quad_repeats=100, solve_repeats=4000, deriv_repeats=5000, bc_evals=1000,
            startup_rounds=30, memory_statements=1_000_000, memory_variables=100_000)
QUICK = dict(statements=10_000, rounds=3, chain_evals=200, bc_chain_evals=20,
             quad_repeats=2, solve_repeats=100, deriv_repeats=200, bc_evals=100,
             startup_rounds=5, memory_statements=20_000, memory_variables=5_000)

CHAIN_LENGTH = 1000
# VARIABLE V1000 at the top, then ADD, VARIABLE, NUMBER for each of V1000..V2
# and the single NUMBER of V1.
CHAIN_NODES = 1 + 3 * (CHAIN_LENGTH - 1) + 1

BC_ENV = dict(os.environ, BC_LINE_LENGTH="0")


# ---------------------------------------------------------------- running

class Run:
    """One finished process: wall time and exit status."""

    def __init__(self, seconds, status):
        self.seconds = seconds
        self.status = status


def run_once(argv, stdin_path, stdout_path=os.devnull, env=None):
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=stdin, stdout=stdout,
                                stderr=subprocess.STDOUT, env=env)
        _, status = os.waitpid(proc.pid, 0)
        seconds = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
    return Run(seconds, proc.returncode)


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


# ---------------------------------------------------------------- scripts

def literal(rng, low=0.5, high=9.5):
    return f"{rng.uniform(low, high):.3f}"


class ScriptWriter:
    """Builds the same computations for tavrimen and for bc -l, statement by
    statement. Variables V0..V49 hold numbers; W0..W19 hold formulas of the
    V variables only, so no chain of formulas grows. bc keeps values, not
    formulas, so a reference to W is written out there as W's formula."""

    NUMBERS = 50
    FORMULAS = 20

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.tav = []
        self.bc = []
        self.formula_of = {}
        self.printing = 0  # statements that print one result line

    def add(self, tav, bc, prints=True):
        self.tav.append(tav)
        self.bc.append(bc)
        self.printing += prints

    def prelude(self):
        self.add("F(A, B) = A*B + A/B - 1",
                 "define f(a, b) { return (a*b + a/b - 1); }", prints=False)
        self.add("G(T) = SQRT(T*T + 1) - ABS(T)/2",
                 "define g(t) { return (sqrt(t*t + 1) - abs(t)/2); }", prints=False)
        self.bc.append("define abs(x) { if (x < 0) return (-x); return (x); }")
        for i in range(self.NUMBERS):
            self.assign_number(i)
        for j in range(self.FORMULAS):
            self.assign_formula(j)

    def any_number(self):
        return self.rng.randrange(self.NUMBERS)

    def assign_number(self, i=None):
        i = self.any_number() if i is None else i
        value = literal(self.rng)
        self.add(f"V{i} = {value}", f"(v{i} = {value})")

    def assign_formula(self, j=None):
        j = self.rng.randrange(self.FORMULAS) if j is None else j
        a, b = self.any_number(), self.any_number()
        c, d = literal(self.rng), literal(self.rng)
        self.formula_of[j] = f"(v{a}*{c} + v{b}/{d})"
        self.add(f"W{j} = V{a}*{c} + V{b}/{d}", f"(w{j} = v{a}*{c} + v{b}/{d})")

    def refer_formula(self):
        j, k = self.rng.randrange(self.FORMULAS), self.any_number()
        self.add(f"W{j}*2 - V{k}", f"{self.formula_of[j]}*2 - v{k}")

    def arithmetic(self):
        a, b, c, d, e = (literal(self.rng) for _ in range(5))
        self.add(f"{a}*{b} + {c}/{d} - {e}", f"{a}*{b} + {c}/{d} - {e}")

    def builtins(self):
        a, b, c = literal(self.rng), literal(self.rng), literal(self.rng, 0.1, 1.0)
        if self.rng.random() < 0.5:
            self.add(f"SQRT({a}) + SIN({b})*ATAN({c})", f"sqrt({a}) + s({b})*a({c})")
        else:
            self.add(f"EXP({c}) - LN({a})*COS({b})", f"e({c}) - l({a})*c({b})")

    def user_calls(self):
        a, k, m = literal(self.rng), self.any_number(), self.any_number()
        self.add(f"F({a}, V{k}) + G(V{m})", f"f({a}, v{k}) + g(v{m})")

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


def bc_values(output):
    return [float(v) for v in output.split()]


def values_agree(ours, theirs):
    if len(ours) != len(theirs):
        return False
    return all(abs(a - b) <= 1e-9 * max(1.0, abs(b)) for a, b in zip(ours, theirs))


# ---------------------------------------------------------------- table

class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, ours, peer, theirs, ratio):
        self.rows.append((figure, ours, peer, theirs, ratio))

    def note(self, text):
        self.rows.append((text,))

    def print(self):
        head = ("figure", "tavrimen", "compared with", "its figure", "ratio")
        full = [r for r in self.rows if len(r) == 5]
        widths = [max(len(r[i]) for r in full + [head]) for i in range(4)]
        line = "  ".join(h.ljust(w) for h, w in zip(head, widths)) + "  " + head[4]
        print(line)
        print("-" * len(line))
        for r in self.rows:
            if len(r) == 1:
                print(r[0])
            else:
                print("  ".join(c.ljust(w) for c, w in zip(r, widths)) + "  " + r[4])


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


# ---------------------------------------------------------------- bench

class Bench:
    def __init__(self, tavrimen, floor, bc, sizes, workdir):
        self.tav = tavrimen
        self.floor = floor
        self.bc = bc
        self.sizes = sizes
        self.dir = workdir
        self.table = Table()

    def path(self, name):
        return os.path.join(self.dir, name)

    def run_tav(self, script, out=os.devnull):
        return run_once([self.tav], script, out)

    def run_bc(self, script, out=os.devnull):
        return run_once([self.bc, "-l"], script, out, BC_ENV)

    def tav_rss(self, script):
        return peak_rss_kib([self.tav], script)

    def bc_rss(self, script):
        return peak_rss_kib([self.bc, "-l"], script, BC_ENV)

    def checked_output(self, runner, script, expected_status):
        out = self.path("out.txt")
        r = runner(script, out)
        if expected_status is not None and r.status != expected_status:
            sys.exit(f"bench: {script} ended with status {r.status}")
        with open(out) as f:
            return f.read()

    # -- 1. script throughput
    def throughput(self):
        n = self.sizes["statements"]
        w = ScriptWriter(seed=1)
        w.mixed(n)
        tav, bcs, values = self.path("mixed.tav"), self.path("mixed.bc"), self.path("values.bin")
        write_lines(tav, w.tav)
        write_lines(bcs, w.bc)
        ours = result_values(self.checked_output(self.run_tav, tav, 255))
        if len(ours) != n:
            sys.exit(f"bench: {len(ours)} results for {n} statements")
        with open(values, "wb") as f:
            f.write(struct.pack(f"{len(ours)}d", *ours))
        contestants = {
            "tav": lambda: self.run_tav(tav),
            "floor": lambda: run_once([self.floor], values),
        }
        if self.bc:
            theirs = bc_values(self.checked_output(self.run_bc, bcs, 0))
            agree = "agree" if values_agree(ours, theirs) else "DISAGREE"
            self.table.note(f"(bc -l and tavrimen results {agree} to 1e-9 on all {n} lines)")
            contestants["bc"] = lambda: self.run_bc(bcs)
        t = alternate(self.sizes["rounds"], contestants)
        label = f"script, {n} statements"
        ours_rate = rate(n / median(t["tav"]), "stmt/s")
        if self.bc:
            self.table.add(label, ours_rate, "bc -l, same computations",
                           rate(n / median(t["bc"]), "stmt/s"),
                           times_faster(ratio_median(t["bc"], t["tav"])))
        self.table.add(label, ours_rate, "only format+write the lines",
                       rate(n / median(t["floor"]), "stmt/s"),
                       f"{ratio_median(t['tav'], t['floor']):.3g}x the floor's time")

    # -- 2. evaluation of a chain of formulas
    def chain_scripts(self, evals, bc):
        if bc:
            lines = ["define v1() { return (1); }"]
            lines += [f"define v{i}() {{ return (v{i - 1}() + 1); }}"
                      for i in range(2, CHAIN_LENGTH + 1)]
            lines += [f"v{CHAIN_LENGTH}()"] * evals
        else:
            lines = ["V1 = 1"] + [f"V{i} = V{i - 1} + 1" for i in range(2, CHAIN_LENGTH + 1)]
            lines += [f"V{CHAIN_LENGTH}"] * evals
        return lines

    def chain_cost(self, runner, evals, bc, name):
        base, full = self.path(f"{name}0"), self.path(f"{name}1")
        write_lines(base, self.chain_scripts(0, bc))
        write_lines(full, self.chain_scripts(evals, bc))
        return {"base": lambda: runner(base), "full": lambda: runner(full)}

    def evaluation(self):
        k = self.sizes["chain_evals"]
        contestants = self.prefixed("tav", self.chain_cost(self.run_tav, k, False, "chain_tav"))
        kb = self.sizes["bc_chain_evals"]
        if self.bc:
            contestants.update(self.prefixed("bc", self.chain_cost(self.run_bc, kb, True,
                                                                   "chain_bc")))
        t = alternate(self.sizes["rounds"], contestants)
        per_chain = [(f - b) / k for f, b in zip(t["tav full"], t["tav base"])]
        ns_node = median(per_chain) / CHAIN_NODES * 1e9
        label = f"evaluation, chain of {CHAIN_LENGTH} formulas"
        self.table.note(f"{label}: {ns_node:.3g} ns per tree node visited "
                        f"({CHAIN_NODES} nodes per evaluation)")
        if self.bc:
            bc_chain = [(f - b) / kb for f, b in zip(t["bc full"], t["bc base"])]
            self.table.add(label, f"{duration(median(per_chain))}/evaluation",
                           f"bc -l, chain of {CHAIN_LENGTH} functions",
                           f"{duration(median(bc_chain))}/evaluation",
                           times_faster(ratio_median(bc_chain, per_chain)))

    @staticmethod
    def prefixed(prefix, contestants):
        return {f"{prefix} {k}": v for k, v in contestants.items()}

    # -- 3. numerical commands
    def numeric(self):
        for case in numeric_cases(self.sizes):
            self.numeric_case(*case)

    def numeric_case(self, name, setup, command, repeats, bc_function):
        counting = self.path(f"{name}_count.tav")
        write_lines(counting, setup + ["Z = 0", command])
        evals = self.checked_output(self.run_tav, counting, 255).count("div by zero")
        script, empty = self.path(f"{name}.tav"), self.path(f"{name}_empty.tav")
        write_lines(script, setup + ["Z = 1"] + [command] * repeats)
        write_lines(empty, setup + ["Z = 1"])
        contestants = {"tav": lambda: self.run_tav(script), "tav base": lambda: self.run_tav(empty)}
        n_bc = self.sizes["bc_evals"]
        if self.bc:
            bc_loop, bc_empty = self.path(f"{name}.bc"), self.path(f"{name}_empty.bc")
            write_lines(bc_loop, bc_function + [bc_evaluation_loop(n_bc)])
            write_lines(bc_empty, bc_function + [bc_evaluation_loop(0)])
            contestants["bc"] = lambda: self.run_bc(bc_loop)
            contestants["bc base"] = lambda: self.run_bc(bc_empty)
        t = alternate(self.sizes["rounds"], contestants)
        ours = [evals * repeats / (f - b) for f, b in zip(t["tav"], t["tav base"])]
        figure = f"{name} ({evals} evaluations each)"
        if self.bc:
            theirs = [n_bc / (f - b) for f, b in zip(t["bc"], t["bc base"])]
            self.table.add(figure, rate(median(ours), "eval/s"),
                           "bc -l, same function in a loop", rate(median(theirs), "eval/s"),
                           times_faster(median([o / b for o, b in zip(ours, theirs)])))
        else:
            self.table.add(figure, rate(median(ours), "eval/s"), "-", "-", "-")

    # -- 4. start-up
    def startup(self):
        contestants = {"tav": lambda: self.run_tav(os.devnull),
                       "true": lambda: run_once(["/bin/true"], os.devnull)}
        if self.bc:
            contestants["bc"] = lambda: self.run_bc(os.devnull)
        t = alternate(self.sizes["startup_rounds"], contestants)
        ours = duration(median(t["tav"]))
        self.table.add("start-up and exit, empty input", ours, "/bin/true",
                       duration(median(t["true"])),
                       f"{ratio_median(t['tav'], t['true']):.3g}x its time")
        if self.bc:
            self.table.add("start-up and exit, empty input", ours, "bc -l < /dev/null",
                           duration(median(t["bc"])),
                           times_faster(ratio_median(t["bc"], t["tav"])))

    # -- 5. memory
    def memory(self):
        if not os.access("/usr/bin/time", os.X_OK):
            self.table.note("(/usr/bin/time not found: no memory figures)")
            return
        empty = self.tav_rss(os.devnull)
        self.memory_after_statements(empty)
        self.memory_with_variables(empty)

    def memory_after_statements(self, empty):
        n = self.sizes["memory_statements"]
        w = ScriptWriter(seed=2)
        w.mixed(n)
        script = self.path("memory.tav")
        write_lines(script, w.tav)
        peak = self.tav_rss(script)
        os.remove(script)
        self.table.add(f"peak RSS after {n} statements", f"{peak} KiB",
                       "tavrimen, empty input", f"{empty} KiB", f"{peak / empty:.3g}x")

    def variable_scripts(self):
        n = self.sizes["memory_variables"]
        tav, bcs = self.path("vars.tav"), self.path("vars.bc")
        write_lines(tav, [f"V{i} = {i}" for i in range(n)])
        write_lines(bcs, [f"(v{i} = {i})" for i in range(n)])
        return n, tav, bcs

    # -- many variables: every definition looks its name up first
    def variables(self):
        n, tav, bcs = self.variable_scripts()
        contestants = {"tav": lambda: self.run_tav(tav)}
        if self.bc:
            contestants["bc"] = lambda: self.run_bc(bcs)
        t = alternate(self.sizes["rounds"], contestants)
        label = f"defining {n} variables"
        ours = rate(n / median(t["tav"]), "def/s")
        if self.bc:
            self.table.add(label, ours, "bc -l, same assignments", rate(n / median(t["bc"]), "def/s"),
                           times_faster(ratio_median(t["bc"], t["tav"])))
        else:
            self.table.add(label, ours, "-", "-", "-")

    def memory_with_variables(self, empty):
        n, tav, bcs = self.variable_scripts()
        peak = self.tav_rss(tav)
        per_var = (peak - empty) * 1024 / n
        label = f"peak RSS with {n} variables"
        self.table.add(label, f"{peak} KiB", "tavrimen, empty input", f"{empty} KiB",
                       f"{peak / empty:.3g}x ({per_var:.0f} B/variable)")
        if self.bc:
            bc_empty = self.bc_rss(os.devnull)
            bc_peak = self.bc_rss(bcs)
            bc_per_var = (bc_peak - bc_empty) * 1024 / n
            self.table.add(label, f"{peak} KiB", "bc -l, same variables", f"{bc_peak} KiB",
                           f"{peak / bc_peak:.3g}x ({bc_per_var:.0f} B/variable)")


def bc_evaluation_loop(n):
    return (f"n = {n}; t = 0; z = 1\n"
            f"for (i = 0; i < n; i++) t = t + q(i/n)\n"
            "t")


QUAD_INTEGRAND = ("SQRT(ABS(X-0.3)) + SQRT(ABS(X-0.71)) + SQRT(ABS(X-0.53)) + 0*(1/Z)"
                  " + 0.5*SIN(3*X) + 0.25*COS(2*X+1) + X*X/7 - EXP(-X)/3")
BC_QUAD = ("sqrt(abs(x-0.3)) + sqrt(abs(x-0.71)) + sqrt(abs(x-0.53)) + 0*(1/z)"
           " + 0.5*s(3*x) + 0.25*c(2*x+1) + x*x/7 - e(-x)/3")
BC_ABS = "define abs(x) { if (x < 0) return (-x); return (x); }"
TAV_H = "H(A) = A*A*A - 2*A - 5 + 0.001*SIN(A) - 0.002*COS(A)*A"
BC_H = "define h(a) { return (a*a*a - 2*a - 5 + 0.001*s(a) - 0.002*c(a)*a); }"
TAV_G = "G(T) = SQRT(T*T + 1)*EXP(-T/4)"
BC_G = "define g(t) { return (sqrt(t*t + 1)*e(-t/4)); }"


def count_nodes(expression):
    """Tree nodes of an expression written without unary plus: one per
    number, name and operator."""
    return len(re.findall(r"[0-9.]+|[A-Z][A-Z0-9]*|[-+*/^]", expression))


def numeric_cases(sizes):
    quad = f"!QUAD X, [0, 1] : {QUAD_INTEGRAND}"
    solve = "!SOLVE X, [0, 3] : H(X) + 0*(1/Z)"
    deriv = "!DERIV X, 1.5 : G(X)*H(X) + 0*(1/Z)"
    bc_q = lambda body: [BC_ABS, BC_H, BC_G, f"define q(x) {{ return ({body}); }}"]
    return [
        (f"!QUAD, {count_nodes(QUAD_INTEGRAND)}-node integrand", [], quad,
         sizes["quad_repeats"], bc_q(BC_QUAD)),
        ("!SOLVE of a user function", [TAV_H], solve, sizes["solve_repeats"],
         bc_q("h(x) + 0*(1/z)")),
        ("!DERIV of user functions", [TAV_H, TAV_G], deriv, sizes["deriv_repeats"],
         bc_q("g(x)*h(x) + 0*(1/z)")),
    ]


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("tavrimen")
    p.add_argument("floor")
    p.add_argument("--quick", action="store_true")
    p.add_argument("--bc", default=shutil.which("bc"))
    args = p.parse_args()
    sizes = QUICK if args.quick else FULL
    with tempfile.TemporaryDirectory(prefix="tavrimen-bench-") as workdir:
        bench = Bench(os.path.abspath(args.tavrimen), os.path.abspath(args.floor),
                      args.bc, sizes, workdir)
        mode = "quick smoke sizes" if args.quick else "full sizes"
        print(f"tavrimen benchmarks ({mode}; medians of {sizes['rounds']} alternating rounds,"
              " ratios are medians of the per-round ratios)")
        if not args.bc:
            print("(bc not found: its comparisons are left out)")
        for step in (bench.throughput, bench.evaluation, bench.numeric, bench.startup,
                     bench.variables, bench.memory):
            step()
        bench.table.print()


if __name__ == "__main__":
    main()

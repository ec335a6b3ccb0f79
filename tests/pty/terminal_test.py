#!/usr/bin/env python3
"""Drives the calculator through a pseudo-terminal, as a person would.

    terminal_test.py BINARY CASE [--time-factor N] [--no-line-editing]
                     [--hide-readline LIBRARY]
    terminal_test.py --list

runs one case, or lists the cases. Exit status 0: passed, 1: failed, 77:
skipped (no pseudo-terminal can be had here, or the case needs line editing
and the binary was built without it). Every case gets a fresh home folder, so the
real history file is never touched; the one case without HOME runs only
when the home folder of the password database has no history file, and
removes the one it made. The waits are for expected text or
terminal states, never fixed sleeps; --time-factor stretches every time
limit (for slow or sanitizer builds). --hide-readline names a library that,
preloaded, keeps GNU readline from loading, as on a machine without it.
"""

import argparse
import errno
import fcntl
import os
import pty
import pwd
import re
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import time

SKIP = 77
TIME_FACTOR = 1.0
HIDE_READLINE = None
UP = b"\x1b[A"
CTRL_C = b"\x03"
CTRL_D = b"\x04"
HISTORY_FILE = ".tavrimen_history"
INPUTRC = os.devnull  # no key bindings of the machine's own
F_SETPIPE_SZ = 1031  # fcntl: the capacity of a pipe


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def limit(seconds):
    return seconds * TIME_FACTOR


class Terminal:
    """The program running on the slave side of a pseudo-terminal."""

    def __init__(self, binary, home, cwd=None, columns=80, env=None, args=()):
        self.output = b""
        self.mark = 0  # expectations search the output from here on
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            self._exec_child([binary] + list(args), home, cwd, columns, env or {})

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    @staticmethod
    def _exec_child(argv, home, cwd, columns, more_env):
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
            default_signals()
            if cwd:
                os.chdir(cwd)
            env = {
                "TERM": "xterm",
                "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "INPUTRC": INPUTRC,
                "LANG": "C",
            }
            if home is not None:
                env["HOME"] = home
            env.update(more_env)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)

    def _read_some(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            data = b""
        if not data:
            return False
        self.output += data
        return True

    def expect(self, text, seconds=30):
        """Waits until `text` appears after the mark; moves the mark past it."""
        text = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + limit(seconds)
        while True:
            found = self.output.find(text, self.mark)
            if found >= 0:
                self.mark = found + len(text)
                return
            left = deadline - time.monotonic()
            if left <= 0 or not self._read_some(min(left, 0.2)):
                if self.output.find(text, self.mark) >= 0:
                    continue
                raise Failure("expected %r; the output after the mark was %r"
                              % (text, self.output[self.mark:]))

    def line_editing(self):
        return not termios.tcgetattr(self.fd)[3] & termios.ICANON

    def terminal_restored(self):
        """The terminal echoes and collects whole lines again."""
        flags = termios.tcgetattr(self.fd)[3]
        return bool(flags & termios.ICANON) and bool(flags & termios.ECHO)

    def resize(self, columns):
        """As a window would: the size changes and the program is told."""
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))

    def _wait_for_mode(self, editing, seconds, what):
        deadline = time.monotonic() + limit(seconds)
        while self.line_editing() != editing:
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for " + what)
            self._read_some(0.02)

    def wait_for_prompt(self, seconds=30):
        """The prompt is shown and the line editor waits for keys."""
        self.expect("> ", seconds)
        self._wait_for_mode(True, seconds, "the line editor")

    def wait_until_running(self, seconds=30):
        """The line editor has handed the terminal back: a statement runs."""
        self._wait_for_mode(False, seconds, "the statement to start")

    def send(self, data):
        os.write(self.fd, data.encode() if isinstance(data, str) else data)

    def enter(self, line):
        """Types a line at the prompt and ends it with the Return key."""
        self.wait_for_prompt()
        self.send(line + "\r")

    def skip_output(self):
        """Moves the mark past everything read so far."""
        self._read_some(0)
        self.mark = len(self.output)

    def finish(self, seconds=30):
        """Waits for the program to end; returns its exit status."""
        deadline = time.monotonic() + limit(seconds)
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            if time.monotonic() > deadline:
                self.kill()
                raise Failure("the program did not end; output %r" % self.output[self.mark:])
            self._read_some(0.05)
        while select.select([self.fd], [], [], 0)[0] and self._read_some(0):
            pass  # the last output
        return self.status

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
            self.status = -signal.SIGKILL

    def close(self):
        self.kill()
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


# ---------------------------------------------------------------- cases
# Each case takes the binary and a fresh home folder.

CASES = {}
NEEDS_LINE_EDITING = set()
NEEDS_PSEUDO_TERMINAL = set()


def case(function):
    CASES[function.__name__] = function
    return function


def needs_pseudo_terminal(function):
    NEEDS_PSEUDO_TERMINAL.add(function.__name__)
    return function


def at_terminal(function):
    """A case of sessions at a terminal with line editing."""
    NEEDS_LINE_EDITING.add(function.__name__)
    return needs_pseudo_terminal(function)


def in_one_session(function):
    """A case that runs one session at the terminal."""
    def run(binary, home):
        with Terminal(binary, home) as term:
            function(term)
    run.__name__ = function.__name__
    return at_terminal(run)


@case
@in_one_session
def value(term):
    term.enter("2+3")
    term.expect("                = 5\r\n")
    exit_normally(term)


@case
@in_one_session
def recall_with_up_arrow(term):
    term.enter("2+3")
    term.expect("= 5\r\n")
    term.enter("6*7")
    term.expect("= 42\r\n")
    term.wait_for_prompt()
    term.send(UP + UP + b"\r")
    term.expect("= 5\r\n")
    exit_normally(term)


@case
@in_one_session
def typed_ahead_lines_run_one_by_one(term):
    term.wait_for_prompt()
    term.send("1+1\r2+2\r3+3\r")  # as a paste arrives
    for value in ("= 2\r\n", "> 2+2", "= 4\r\n", "> 3+3", "= 6\r\n"):
        term.expect(value)
    exit_normally(term)


@case
@in_one_session
def complete_builtin(term):
    term.wait_for_prompt()
    term.send("SQ\t")
    term.expect("SQRT(")
    term.send("16)\r")
    term.expect("= 4\r\n")
    term.wait_for_prompt()
    term.send("hyp\t3, 4)\r")  # names are case-insensitive
    term.expect("= 5\r\n")
    exit_normally(term)


@case
@in_one_session
def complete_variable(term):
    term.enter("LONGNAME = 7")
    term.expect("= 7\r\n")
    term.wait_for_prompt()
    term.send("LONGN\t*2\r")
    term.expect("= 14\r\n")
    term.wait_for_prompt()
    term.send("longn\t*3\r")
    term.expect("= 21\r\n")
    exit_normally(term)


@case
@in_one_session
def complete_user_function(term):
    term.enter("TWICE(A) = A*2")
    term.wait_for_prompt()
    term.send("TWI\t5)\r")
    term.expect("= 10\r\n")
    exit_normally(term)


@case
@in_one_session
def complete_command_word(term):
    term.wait_for_prompt()
    term.send("!EX\t\r")
    term.expect("!EXIT ")
    check(term.finish() == 0, "exit status %s after a completed !EXIT" % term.status)


@case
@in_one_session
def complete_offers_no_parameter_symbols(term):
    term.enter("F(A, B) = A*B")
    term.enter("VALUE = 3")
    term.expect("= 3\r\n")
    term.wait_for_prompt()
    term.skip_output()
    term.send("\t\t")  # every name that can be completed
    term.expect("VALUE")
    term.send("\x15")  # Ctrl-U: clear the line again
    term.send("1\r")
    term.expect("= 1\r\n")
    listing = term.output
    for name in ("SQRT(", "DTOR(", "F(", "VALUE"):
        check(name.encode() in listing, "%s missing from the list of names" % name)
    check(b"$" not in listing, "a parameter symbol was offered: %r" % listing)
    exit_normally(term)


@case
@in_one_session
def interrupt_long_command(term):
    define_chain(term, 20)
    term.enter("!QUAD T, [-1, 2] : X20/T")
    term.wait_until_running()
    term.send(CTRL_C)
    term.expect("^C\r\nInterrupted.\r\n", 60)  # on a line of its own
    term.wait_for_prompt()
    term.send("X3\r")
    term.expect("= 8\r\n")
    exit_normally(term)


@case
@in_one_session
def interrupt_search_without_root(term):
    define_chain(term, 22)
    # No zero: some hundred evaluations of X22 before the search gives up.
    term.enter("!SOLVE T, [0, 1] : T*T + X22")
    term.wait_until_running()
    term.send(CTRL_C)
    term.expect("Interrupted.\r\n", 60)
    term.enter("X3 - X2")
    term.expect("= 4\r\n")
    exit_normally(term)


@case
@in_one_session
def interrupt_assignment_installs_nothing(term):
    define_chain(term, 22)
    term.enter("Z = " + "+".join(["X22"] * 100))
    term.wait_until_running()
    term.send(CTRL_C)
    term.expect("Interrupted.\r\n", 60)
    term.enter("Z")
    term.expect("Z: undefined variable\r\n")
    term.enter("X22")
    term.expect("= 4194304\r\n", 60)
    exit_normally(term)


@case
@at_terminal
def interrupt_stops_running_scripts(binary, home):
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    lines = ["X0 = 1"] + ["X%d = X%d + X%d" % (i, i - 1, i - 1) for i in range(1, 23)]
    with open(os.path.join(folder, "inner.txt"), "w") as f:
        f.write("\n".join(lines + ["Z = " + "+".join(["X22"] * 100), "AFTER = 1"]) + "\n")
    with open(os.path.join(folder, "outer.txt"), "w") as f:
        f.write("@inner.txt\nOUTER = 1\n")
    with Terminal(binary, home, cwd=folder) as term:
        term.enter("@outer.txt")
        term.expect("= 4194304\r\n", 60)
        term.wait_until_running()
        term.send(CTRL_C)
        term.expect("Interrupted.\r\n", 60)
        term.enter("AFTER + OUTER")
        term.expect("AFTER: undefined variable\r\n")
        term.enter("X3")
        term.expect("= 8\r\n")
        exit_normally(term)


@case
@in_one_session
def interrupt_at_prompt_discards_line(term):
    term.wait_for_prompt()
    term.send("1+2")
    term.expect("1+2")
    term.send(CTRL_C)
    term.wait_for_prompt()
    term.send("4*5\r")
    term.expect("= 20\r\n")
    check(b"Interrupted." not in term.output, "Ctrl-C at the prompt abandoned a statement")
    exit_normally(term)


@case
@in_one_session
def interrupt_system_command(term):
    term.enter("!SYS sleep 120")
    # Until the command runs, the process that will run it may still ignore
    # SIGINT, as the program does while it waits.
    deadline = time.monotonic() + limit(30)
    while not descendant_runs(term.pid, "sleep"):
        check(time.monotonic() < deadline, "the command never started")
        time.sleep(0.05)
    term.send(CTRL_C)
    term.enter("1+1")  # the Ctrl-C is spent: this statement runs
    term.expect("= 2\r\n")
    check(b"Interrupted." not in term.output, "Ctrl-C in a system command abandoned a statement")
    exit_normally(term)


@case
@at_terminal
def interrupt_system_command_stops_scripts(binary, home):
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    with open(os.path.join(folder, "inner.txt"), "w") as f:
        f.write("!SYS sleep 120\nAFTER = 1\n")
    with open(os.path.join(folder, "outer.txt"), "w") as f:
        f.write("@inner.txt\nOUTER = 1\n")
    with Terminal(binary, home, cwd=folder) as term:
        term.enter("@outer.txt")
        deadline = time.monotonic() + limit(30)
        while not descendant_runs(term.pid, "sleep"):
            check(time.monotonic() < deadline, "the command never started")
            time.sleep(0.05)
        term.send(CTRL_C)
        term.expect("Interrupted.\r\n", 60)
        term.enter("AFTER + OUTER")
        term.expect("AFTER: undefined variable\r\n")
        exit_normally(term)


@case
@in_one_session
def end_of_input(term):
    term.wait_for_prompt()
    term.send(CTRL_D)
    check(term.finish() == 255, "exit status %s at the end of the input" % term.status)


@case
@in_one_session
def interrupt_leaves_the_unknown_as_it_was(term):
    define_chain(term, 22)
    term.enter("X = 5")
    for command in ("!SOLVE X, [0, 1] : X*X + X22", "!QUAD X, [0, 1] : X22*X",
                    "!DERIV X, 1 : X22*X"):
        term.enter(command)
        term.wait_until_running()
        term.send(CTRL_C)
        term.expect("Interrupted.\r\n", 60)
        term.enter("X")
        term.expect("= 5\r\n")
    exit_normally(term)


@case
@in_one_session
def interrupt_stops_reading_an_endless_script(term):
    term.enter("@/dev/zero")
    term.expect("Line too long: ignored.\r\n", 60)
    term.send(CTRL_C)
    term.expect("^C\r\nInterrupted.\r\n", 60)
    term.enter("1+1")
    term.expect("= 2\r\n")
    exit_normally(term)


@case
@in_one_session
def end_of_input_ends_the_screen_line(term):
    term.wait_for_prompt()
    term.skip_output()
    term.send(CTRL_D)
    check(term.finish() == 255, "exit status %s at the end of the input" % term.status)
    check(term.output[term.mark:].endswith(b"\r\n"), "the line after the prompt was not ended: %r"
          % term.output[term.mark:])


@case
@at_terminal
def ending_signal_at_prompt_restores_terminal(binary, home):
    for sig in (signal.SIGPIPE, signal.SIGUSR1, signal.SIGTERM, signal.SIGHUP):
        with Terminal(binary, home) as term:
            term.enter("2+3")
            term.expect("= 5\r\n")
            term.wait_for_prompt()
            os.kill(term.pid, sig)
            status = term.finish()
            check(status == -sig, "exit status %s after signal %d" % (status, sig))
            check(term.terminal_restored(), "signal %d left the terminal in raw mode" % sig)


@case
@at_terminal
def resize_while_running_is_noticed_at_next_prompt(binary, home):
    with Terminal(binary, home, columns=200) as term:
        define_chain(term, 22)
        term.enter("Z = " + "+".join(["X22"] * 100))
        term.wait_until_running()
        term.resize(12)
        term.send(CTRL_C)
        term.expect("Interrupted.\r\n", 60)
        term.wait_for_prompt()
        term.skip_output()
        term.send("ACOS\t\t")  # ACOS( ACOSD( ACOSH(: listed in columns as wide as the window
        term.expect("ACOSH(")
        listing = term.output[term.mark - 200:]
        check(b"ACOS(" in listing and not re.search(rb"ACOS\( +ACOSD\(", listing),
              "the names were listed for the old width: %r" % listing)
        term.send("\x15")
        exit_normally(term)


@case
@at_terminal
def history_file_that_is_no_file_is_left_alone(binary, home):
    path = os.path.join(home, HISTORY_FILE)
    os.mkfifo(path)  # opening it to read would wait for a writer
    with Terminal(binary, home) as term:
        term.enter("2+3")
        term.expect("= 5\r\n", 10)
        term.wait_for_prompt()
        term.send(UP + b"\r")  # the session's own history still works
        term.expect("= 5\r\n")
        exit_normally(term)
    check(stat.S_ISFIFO(os.stat(path).st_mode), "the FIFO was replaced")


@case
@at_terminal
def history_keeps_the_lines_of_sessions_at_once(binary, home):
    old = ["%d+0" % i for i in range(1000)]  # at the cap already
    with open(os.path.join(home, HISTORY_FILE), "w") as f:
        f.writelines(line + "\n" for line in old)
    typed = []
    with Terminal(binary, home) as first, Terminal(binary, home) as second:
        for i in range(10):
            for term, name in ((first, "A"), (second, "B")):
                line = "%s%d = %d" % (name, i, i)
                term.enter(line)
                term.expect("= %d\r\n" % i)
                typed.append(line)
        exit_normally(first)
        exit_normally(second)
    lines = read_history(home)
    check(all(line in lines for line in typed),
          "lost: %r" % [line for line in typed if line not in lines])
    check(len(lines) == 1000 and lines[0] == old[len(typed) + 2],
          "%d lines, the first %r" % (len(lines), lines[:1]))


@case
@at_terminal
def lines_that_begin_with_a_blank_are_not_remembered(binary, home):
    with Terminal(binary, home) as term:
        term.enter("8*8")
        term.expect("= 64\r\n")
        term.enter(" 7*7")
        term.expect("= 49\r\n")
        term.wait_for_prompt()
        term.send(UP + b"\r")
        term.expect("= 64\r\n")
        exit_normally(term)
    check(read_history(home) == ["8*8", "!EXIT"], "history file: %r" % read_history(home))


@case
@at_terminal
def history_without_home_goes_to_the_password_database_home(binary, home):
    folder = pwd.getpwuid(os.getuid()).pw_dir
    path = os.path.join(folder or "/nonexistent", HISTORY_FILE)
    if not folder or not os.access(folder, os.W_OK) or os.path.exists(path):
        raise Skipped("the home folder of the password database is not free to use")
    marker = "%d+0" % os.getpid()
    try:
        with Terminal(binary, None) as term:
            term.enter(marker)
            term.expect("= %d\r\n" % os.getpid())
            exit_normally(term)
        check(os.path.exists(path) and marker in read_history(folder),
              "no history in %s" % folder)
    finally:
        if os.path.exists(path):
            os.remove(path)


@case
@at_terminal
def history_between_runs(binary, home):
    with Terminal(binary, home) as first:
        first.enter("6*7")
        first.expect("= 42\r\n")
        exit_normally(first)
    check(read_history(home)[-2:] == ["6*7", "!EXIT"], "history file: %r" % read_history(home))
    with Terminal(binary, home) as second:
        second.wait_for_prompt()
        second.send(UP + UP + b"\r")
        second.expect("= 42\r\n")
        exit_normally(second)


@case
@at_terminal
def history_is_bounded(binary, home):
    with open(os.path.join(home, HISTORY_FILE), "w") as f:
        f.writelines("%d+0\n" % i for i in range(1500))
    with Terminal(binary, home) as term:
        term.wait_for_prompt()
        term.send(UP + b"\r")  # the newest line of the file
        term.expect("= 1499\r\n")
        exit_normally(term)
    lines = read_history(home)
    check(len(lines) <= 1000, "history file has %d lines" % len(lines))
    check(lines[-2:] == ["1499+0", "!EXIT"], "history file ends %r" % lines[-2:])


@case
@at_terminal
def script_lines_stay_out_of_history(binary, home):
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    with open(os.path.join(folder, "demo.txt"), "w") as f:
        f.write("1000+1\n")
    with Terminal(binary, home, cwd=folder) as term:
        term.enter("@demo.txt")
        term.expect("= 1001\r\n")
        exit_normally(term)
    check(read_history(home) == ["@demo.txt", "!EXIT"], "history file: %r" % read_history(home))


@case
@at_terminal
def unwritable_history_is_silent(binary, home):
    missing = os.path.join(home, "no", "such", "folder")
    with Terminal(binary, missing) as term:
        term.enter("2+2")
        term.expect("= 4\r\n")
        term.wait_for_prompt()
        term.send(UP + b"\r")  # the session's own history still works
        term.expect("= 4\r\n")
        exit_normally(term)
        check(b"istory" not in term.output, "a message about the history: %r" % term.output)


@case
@at_terminal
def plain_output_at_terminal_prompts_without_banner(binary, home):
    """-q at a terminal: prompts where the person types, no banner, values
    alone; messages about typed lines name no place, those about a
    script's lines name the script; the status tells of the error."""
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    with open(os.path.join(folder, "s.txt"), "w") as f:
        f.write("10\nNOPE\n")
    with Terminal(binary, home, cwd=folder, args=["-q"]) as term:
        term.wait_for_prompt()
        check(term.output.startswith(b"> "), "something came before the prompt: %r" % term.output)
        term.send("2+3\r")
        term.expect("2+3\r\n5\r\n")
        term.enter("1/0")
        term.expect("1/0\r\nfloating point error: div by zero\r\n1.797693134862E+308\r\n")
        term.enter("@s.txt")
        term.expect("@s.txt\r\n10\r\ns.txt:2: NOPE: undefined variable\r\n")
        term.enter("!EXIT")
        check(term.finish() == 1, "exit status %s after an error" % term.status)


@case
@at_terminal
def interactive_after_a_file_goes_on_at_the_prompt(binary, home):
    """-i FILE runs the file, then reads the terminal in its workspace."""
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    with open(os.path.join(folder, "vars.txt"), "w") as f:
        f.write("X = 7\n")
    with Terminal(binary, home, cwd=folder, args=["-i", "vars.txt"]) as term:
        term.expect("7\r\n")
        term.enter("X*2")
        term.expect("X*2\r\n14\r\n")
        exit_normally(term)


@case
@at_terminal
def interrupt_stops_the_files_of_the_command_line(binary, home):
    """Ctrl-C in a file of -i FILE... stops it and the files after it."""
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    lines = ["X0 = 1"] + ["X%d = X%d + X%d" % (i, i - 1, i - 1) for i in range(1, 23)]
    with open(os.path.join(folder, "slow.txt"), "w") as f:
        f.write("\n".join(lines + ["Z = " + "+".join(["X22"] * 100), "AFTER = 1"]) + "\n")
    with open(os.path.join(folder, "next.txt"), "w") as f:
        f.write("NEXT = 1\n")
    with Terminal(binary, home, cwd=folder, args=["-i", "slow.txt", "next.txt"]) as term:
        term.expect("4194304\r\n", 60)
        term.wait_until_running()
        term.send(CTRL_C)
        term.expect("Interrupted.\r\n", 60)
        term.enter("AFTER")
        term.expect("AFTER: undefined variable\r\n")
        term.enter("NEXT")
        term.expect("NEXT: undefined variable\r\n")
        term.enter("X3")
        term.expect("X3\r\n8\r\n")
        term.enter("!EXIT")
        check(term.finish() == 1, "exit status %s after an interrupted file" % term.status)


@case
@at_terminal
def save_at_terminal_says_what_it_saved(binary, home):
    """At a terminal, and only there, !SAVE FILE says what it saved."""
    with Terminal(binary, home, cwd=home) as term:
        term.enter("X = 1")
        term.enter("Y = 2")
        term.enter("F(A) = A")
        term.enter("!SAVE work.txt")
        term.expect("!SAVE work.txt\r\nsaved 2 variables and 1 function to work.txt\r\n")
        exit_normally(term)
    with open(os.path.join(home, "work.txt")) as f:
        check(f.readline() == "; tavrimen workspace, load with @work.txt\n", "the saved file")
    with Terminal(binary, home, cwd=home, args=["-q"]) as term:
        term.enter("X = 1")
        term.enter("!SAVE plain.txt")
        term.enter("2+2")
        term.expect("4\r\n")
        check(b"saved" not in term.output, "plain output said %r" % term.output)
        term.enter("!EXIT")
        term.finish()


@case
def piped_input_is_unchanged(binary, home):
    result = run_plain(binary, home, b"2+3\nX = 4\n\x1b[A\n", stdout=subprocess.PIPE)
    expected = (banner(binary) +
                b">                 = 5\n"
                b">                 = 4\n"
                b"> ERROR\n"
                b"> ")
    check(result.stdout == expected, "output %r" % result.stdout)
    check(result.returncode == 255, "exit status %d" % result.returncode)
    check(not os.path.exists(os.path.join(home, HISTORY_FILE)), "piped input made a history file")


@case
@needs_pseudo_terminal
def piped_input_to_terminal_output(binary, home):
    """Input from a pipe, output to the terminal: still read plainly."""
    master, slave = pty.openpty()
    try:
        result = run_plain(binary, home, b"2+3\n", stdout=slave)
        shown = drain(master)
    finally:
        os.close(slave)
        os.close(master)
    check(result.returncode == 255, "exit status %d" % result.returncode)
    check(b"= 5" in shown and b"\x1b" not in shown, "output %r" % shown)


@case
@needs_pseudo_terminal
def terminal_input_to_piped_output(binary, home):
    """Output to a pipe: the terminal input is read plainly, not edited."""
    master, slave = pty.openpty()
    try:
        proc = subprocess.Popen([binary], stdin=slave, stdout=subprocess.PIPE,
                                env={"HOME": home, "TERM": "xterm"}, preexec_fn=default_signals)
        os.write(master, b"2+3\n" + CTRL_D)
        output, _ = proc.communicate(timeout=limit(60))
    finally:
        os.close(slave)
        os.close(master)
    check(output == banner(binary) + b">                 = 5\n> ", "output %r" % output)
    check(proc.returncode == 255, "exit status %d" % proc.returncode)
    check(not os.path.exists(os.path.join(home, HISTORY_FILE)), "a history file was made")


@case
@needs_pseudo_terminal
def without_readline_the_terminal_is_read_plainly(binary, home):
    """Where readline is not installed, the terminal's own line editing
    collects the line, the statement runs, and Ctrl-D ends the input; no
    history is kept."""
    if not HIDE_READLINE:
        raise Skipped("no library to hide readline with (--hide-readline)")
    # The preloaded library comes before the sanitizers' run-time.
    env = {"LD_PRELOAD": HIDE_READLINE, "ASAN_OPTIONS": "verify_asan_link_order=0"}
    with Terminal(binary, home, env=env) as term:
        term.expect("> ")
        check(not term.line_editing(), "readline took the terminal over")
        term.send("2+3\n")
        term.expect("                = 5\r\n> ")
        term.send(CTRL_D)
        check(term.finish() == 255, "exit status %s at the end of the input" % term.status)
    check(not os.path.exists(os.path.join(home, HISTORY_FILE)), "a history file was written")


@case
@needs_pseudo_terminal
def alone_the_program_still_reads_the_terminal(binary, home):
    """The program copied on its own, without the companion that it hands a
    terminal over to where it is linked statically, still runs at one."""
    alone = os.path.join(home, "alone", "tavrimen")
    os.mkdir(os.path.dirname(alone))
    shutil.copy(binary, alone)
    with Terminal(alone, home) as term:
        term.send("2+3\n")
        term.expect("                = 5\r\n> ")
        term.send(CTRL_D)
        check(term.finish() == 255, "exit status %s at the end of the input" % term.status)


@case
def ctrl_c_ends_piped_run(binary, home):
    """Without a terminal no handler is installed: SIGINT ends the run."""
    proc = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            env={"HOME": home}, preexec_fn=default_signals)
    try:
        proc.stdin.write(b"2+3\n")
        proc.stdin.flush()
        first = b""
        while b"= 5" not in first:
            data = os.read(proc.stdout.fileno(), 4096)
            check(data, "the run ended before the value: %r" % first)
            first += data
        proc.send_signal(signal.SIGINT)
        status = proc.wait(timeout=limit(30))
    finally:
        proc.kill()
        proc.wait()
    check(status == -signal.SIGINT, "exit status %d after SIGINT" % status)


@case
@at_terminal
def interrupt_stops_waiting_for_a_fifo_script(binary, home):
    """A script from a FIFO that nobody writes into is waited for where
    Ctrl-C reaches the wait."""
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    os.mkfifo(os.path.join(folder, "fifo"))
    with Terminal(binary, home, cwd=folder) as term:
        term.enter("@fifo")
        term.wait_until_running()
        term.send(CTRL_C)
        term.expect("Interrupted.\r\n", 60)
        term.enter("1+1")
        term.expect("= 2\r\n")
        exit_normally(term)


@case
@at_terminal
def control_bytes_of_names_are_escaped_at_the_terminal(binary, home):
    """A name that would retitle the window and clear the screen is shown
    with its control bytes escaped; a line echoed by !ECHO is shown as read."""
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    with open(os.path.join(folder, "names.txt"), "wb") as f:
        f.write(b"@\x1b]0;TITLE\x07\x1b[2J\n!HELP \x01X\n!LIST none/\x1b[1m\n!ECHO\n;\x1b[m\n")
    with Terminal(binary, home, cwd=folder) as term:
        term.enter("@names.txt")
        term.expect(b"can't open: \\033]0;TITLE\\007\\033[2J\r\n")
        term.expect(b"\\001X: no such command or function\r\n")
        term.expect(b"can't open: none/\\033[1m\r\n")
        term.expect(b";\x1b[m\r\n")
        exit_normally(term)


@case
@needs_pseudo_terminal
def plain_messages_are_escaped_at_the_terminal(binary, home):
    """In plain output the messages go to the error stream; at a terminal
    the names they echo, and where the line came from, show escaped."""
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    with open(os.path.join(folder, "\x1b[2J.txt"), "wb") as f:
        f.write(b"@\x1b[m\n")
    with Terminal(binary, home, cwd=folder, args=["\x1b[2J.txt", "\x1b[7m"]) as term:
        term.expect(b"tavrimen: can't open: \\033[7m\r\n")
        check(term.finish() == 2, "exit status %s for a missing FILE" % term.status)
    with Terminal(binary, home, cwd=folder, args=["\x1b[2J.txt"]) as term:
        term.expect(b"\\033[2J.txt:1: can't open: \\033[m\r\n")
        check(term.finish() == 1, "exit status %s after an error" % term.status)


@case
def sigterm_during_a_listing_ends_the_run(binary, home):
    """SIGTERM while !LIST waits to write into a full pipe: once the output is
    read the run ends with the signal, and the FIFO that the next line names
    is never waited for. The listing is shorter than the stretch of a
    statement between two looks at the requests of the evaluator alone; its
    lines are long, so that the output is put out while it is listed."""
    folder = os.path.join(home, "work")
    os.mkdir(folder)
    os.mkfifo(os.path.join(folder, "fifo"))
    script = os.path.join(folder, "input.txt")
    with open(script, "w") as f:
        f.write("".join("V%s%04d = 1234567.890123\n" % ("X" * 27, i) for i in range(900)))
        f.write("!LIST\n!LIST fifo\n!LIST b.txt\n")
    reader, writer = os.pipe()
    fcntl.fcntl(reader, F_SETPIPE_SZ, 4096)
    with open(script) as stdin:
        proc = subprocess.Popen([binary], stdin=stdin, stdout=writer, cwd=folder,
                                env={"HOME": home}, preexec_fn=default_signals)
    os.close(writer)
    try:
        writing_to_full_pipe(proc.pid)
        proc.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + limit(30)
        while select.select([reader], [], [], max(0, deadline - time.monotonic()))[0]:
            if not os.read(reader, 65536):
                break
        check(time.monotonic() < deadline, "the run did not end after SIGTERM")
        status = proc.wait(timeout=limit(30))
    finally:
        os.close(reader)
        proc.kill()
        proc.wait()
    check(status == -signal.SIGTERM, "exit status %d after SIGTERM" % status)
    check(not os.path.exists(os.path.join(folder, "b.txt")), "a line after the signal ran")


# ---------------------------------------------------------------- helpers

def check(condition, message):
    if not condition:
        raise Failure(message)


def exit_normally(term):
    term.enter("!EXIT")
    check(term.finish() == 0, "exit status %s after !EXIT" % term.status)


def define_chain(term, last):
    """X0 = 1 and Xi = X(i-1) + X(i-1): evaluating Xn takes 2^n steps."""
    term.enter("X0 = 1")
    for i in range(1, last + 1):
        term.enter("X%d = X%d + X%d" % (i, i - 1, i - 1))
        term.expect("= %d\r\n" % 2 ** i, 60)


def read_history(home):
    with open(os.path.join(home, HISTORY_FILE), "rb") as f:
        return f.read().decode().splitlines()


def processes():
    """(pid, parent pid, command name) of every process."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                head, tail = f.read().rsplit(")", 1)
        except OSError:
            continue
        yield int(entry), int(tail.split()[1]), head.split("(", 1)[1]


def descendant_runs(pid, name):
    """Whether a descendant of `pid` runs the program `name`."""
    table = list(processes())
    family = {pid}
    grew = True
    while grew:
        grew = False
        for child, parent, _ in table:
            if parent in family and child not in family:
                family.add(child)
                grew = True
    return any(child in family and command == name for child, _, command in table)


def writing_to_full_pipe(pid, seconds=30):
    """Waits until the process waits in a write to a full pipe, as far as
    the kernel tells."""
    deadline = time.monotonic() + limit(seconds)
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/wchan" % pid) as f:
                if f.read().strip() in ("pipe_write", "0", ""):
                    return
        except OSError:
            return
        time.sleep(0.01)
    raise Failure("the program never waited to write")


def default_signals():
    """As a shell starts a program: Python ignores SIGPIPE for itself."""
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


def banner(binary):
    """The start-up banner, as the program prints it before its first prompt."""
    out = subprocess.run([binary], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         timeout=limit(60)).stdout
    return out[:out.find(b"> ")]


def run_plain(binary, home, data, stdout):
    return subprocess.run([binary], input=data, stdout=stdout,
                          env={"HOME": home, "TERM": "xterm"}, timeout=limit(60),
                          preexec_fn=default_signals)


def drain(fd):
    shown = b""
    while select.select([fd], [], [], 0.2)[0]:
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        shown += data
    return shown


def pseudo_terminal_problem():
    try:
        master, slave = os.openpty()
    except OSError as e:
        return "no pseudo-terminal can be opened: %s" % e
    os.close(master)
    os.close(slave)
    return None


def skip_reason(name, line_editing):
    if name in NEEDS_LINE_EDITING and not line_editing:
        return "the binary was built without line editing"
    if name in NEEDS_PSEUDO_TERMINAL:
        return pseudo_terminal_problem()
    return None


def main():
    global TIME_FACTOR, HIDE_READLINE
    if sys.argv[1:] == ["--list"]:
        print("\n".join(CASES))
        return 0
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--time-factor", type=float, default=1.0)
    parser.add_argument("--no-line-editing", action="store_true")
    parser.add_argument("--hide-readline")
    args = parser.parse_args()
    TIME_FACTOR = args.time_factor
    HIDE_READLINE = args.hide_readline
    reason = skip_reason(args.case, not args.no_line_editing)
    if reason:
        print("SKIPPED %s: %s" % (args.case, reason))
        return SKIP
    home = tempfile.mkdtemp(prefix="tavrimen-home-")
    try:
        CASES[args.case](os.path.abspath(args.binary), home)
    except Failure as e:
        print("FAILED %s: %s" % (args.case, e))
        return 1
    except Skipped as e:
        print("SKIPPED %s: %s" % (args.case, e))
        return SKIP
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("passed " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())

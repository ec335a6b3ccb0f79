#!/usr/bin/env python3
"""Runs every transcript of the README and compares what it prints.

    readme_test.py BINARY README

A block indented by four blanks whose first line begins with "> " is a
session at the console: the text after each prompt is typed, the other
lines are what the program prints (piped, the typed text does not follow
the prompt). A block whose first line begins with "$ " holds shell
commands, each followed by what it prints, standard error included; the
shell blocks run one after the other in one folder, with the program first
on PATH. Other blocks are not transcripts.
"""

import os
import subprocess
import sys
import tempfile


def blocks(text):
    """The code blocks: runs of lines indented by four blanks."""
    block = []
    for line in text.splitlines() + [""]:
        if line.startswith("    "):
            block.append(line[4:])
        elif block:
            yield block
            block = []


def check_session(binary, lines, folder):
    typed = [line[2:] for line in lines if line.startswith("> ")]
    expected = "".join("> " if line.startswith("> ") else line + "\n" for line in lines)
    ends = typed[-1].upper() in ("!EXIT", "!QUIT")
    if not ends:
        expected += "> "
    run = subprocess.run([binary], input="".join(t + "\n" for t in typed), cwd=folder,
                         capture_output=True, text=True, timeout=60)
    shown = run.stdout[run.stdout.find("> "):]
    problems = []
    if shown != expected:
        problems.append("the session\n%s\nprints\n%s" % ("\n".join(lines), shown))
    if run.returncode != (0 if ends else 255):
        problems.append("the session starting %r ends with %d" % (lines[0], run.returncode))
    return problems


def check_commands(binary, lines, folder):
    problems = []
    commands = []
    for line in lines:
        if line.startswith("$ "):
            commands.append((line[2:], []))
        else:
            commands[-1][1].append(line)
    env = dict(os.environ, PATH=os.path.dirname(binary) + os.pathsep + os.environ.get("PATH", ""))
    for command, output in commands:
        run = subprocess.run(["bash", "-c", command], cwd=folder, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=60)
        expected = "".join(line + "\n" for line in output)
        if run.stdout != expected:
            problems.append("$ %s\nprints\n%s\ninstead of\n%s" % (command, run.stdout, expected))
    return problems


def main():
    binary, readme = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    problems = []
    sessions = commands = 0
    with tempfile.TemporaryDirectory(prefix="tavrimen-readme-") as shell_folder:
        for block in blocks(text):
            if block[0].startswith("> "):
                sessions += 1
                with tempfile.TemporaryDirectory(prefix="tavrimen-readme-") as folder:
                    problems += check_session(binary, block, folder)
            elif block[0].startswith("$ "):
                commands += 1
                problems += check_commands(binary, block, shell_folder)
    for problem in problems:
        print(problem + "\n")
    if problems:
        return 1
    print("README: %d sessions and %d shell transcripts run as shown" % (sessions, commands))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env bash
# Writes the seed corpus: the console input of every end-to-end case in
# tests/e2e/*.cases, one file per case, into OUT_DIR (default
# build-fuzz/seeds). Inputs larger than MAX_BYTES (default 4096) are cut.
#   fuzz/make_corpus.sh [OUT_DIR] [MAX_BYTES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-fuzz/seeds}
max=${2:-4096}
mkdir -p "$out"
exec python3 - "$root/tests/e2e" "$out" "$max" <<'PY'
import glob, os, re, sys

cases_dir, out, max_bytes = sys.argv[1], sys.argv[2], int(sys.argv[3])

def unescape(text):
    def one(m):
        s = m.group(0)
        simple = {"\\n": "\n", "\\t": "\t", "\\r": "\r", "\\0": "\0", "\\\\": "\\"}
        if s in simple:
            return simple[s]
        return chr(int(s[2:], 16))
    return re.sub(r"\\x[0-9a-fA-F]{2}|\\[ntr0\\]", one, text)

def inputs(path):
    """Yields (case name, input bytes) for every case with an input section."""
    name, lines, header = None, None, None
    def finish():
        if name is not None and lines is not None:
            words = header.split()[2:]
            text = "\n".join(lines)
            if "noeol" not in words:
                text += "\n"
            if "escaped" in words:
                text = unescape(text)
            yield name, text.encode("latin-1", "replace")
    with open(path, encoding="latin-1") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("=== "):
                yield from finish()
                name, lines, header = line[4:], None, None
            elif line.startswith("--- "):
                yield from finish()
                if line.split()[1] == "input":
                    lines, header = [], line
                else:
                    lines = None
                    header = None
            elif lines is not None:
                lines.append(line)
    yield from finish()

count = 0
for path in sorted(glob.glob(os.path.join(cases_dir, "*.cases"))):
    stem = os.path.splitext(os.path.basename(path))[0]
    for i, (name, data) in enumerate(inputs(path)):
        slug = re.sub(r"[^A-Za-z0-9]+", "_", name).strip("_")[:60]
        with open(os.path.join(out, f"{stem}-{i:03d}-{slug}"), "wb") as f:
            f.write(data[:max_bytes])
        count += 1
print(f"{count} seed inputs in {out}")
PY

#!/usr/bin/env python3
"""Compares what two korva binaries make of the same sources.

    python3 bench/compare.py OLD NEW SOURCE... [--mutated N] [--seed N] [--jobs N]

Each source is assembled by both binaries three times: alone, with /CON and with /H1234. Each
run is in a fresh temporary folder, with standard input from /dev/null. The listing, the HEX
file, standard output, standard error and the exit status must be equal byte for byte. Only
the date and time of the page headers are masked, since they differ between any two runs.
--mutated N also makes N sources from the lines of the given ones (seeded by --seed): a CPU line
first, then 5 to 60 lines, a few with blanks, tabs, quotes, operators, commas, carriage returns
or a byte 26 inserted, deleted or replaced, and now and then another CPU line. Prints each
difference found and a count; the exit status is 1 when any run differs.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree

DATE = re.compile(rb"\w{3} \w{3} \d{2} \d{2}:\d{2}:\d{2} \d{4}")
OPTION_SETS = ([], ["/CON"], ["/H1234"])
WHAT = ("status", "console", "standard error", "listing", "HEX file")
CPU_LINES = [b" CPU 6301\n", b" CPU 6305\n", b" CPU 68HC11\n", b" CPU 6303\n"]
MUTATION_BYTES = b" \t,;'\"#$%@*+-/<>&|^:XYxy01AFZ\r\x1a\n"


def run(korva, source, options, workroot):
    """The status, console, standard error, listing and HEX file of one run."""
    folder = tempfile.mkdtemp(dir=workroot)
    try:
        with open(os.path.join(folder, "p.asm"), "wb") as out:
            out.write(source)
        result = subprocess.run([korva, "p"] + options, cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        files = []
        for extension in (".prn", ".hex"):
            path = os.path.join(folder, "p" + extension)
            if os.path.exists(path):
                with open(path, "rb") as made:
                    files.append(DATE.sub(b"DATE", made.read()))
            else:
                files.append(None)
        return (result.returncode, DATE.sub(b"DATE", result.stdout), result.stderr, *files)
    finally:
        shutil.rmtree(folder)


def mutated_sources(sources, count, seed):
    """`count` sources made from the lines of `sources`."""
    rng = random.Random(seed)
    lines = [line for text in sources for line in text.split(b"\n")]
    made = []
    for _ in range(count):
        out = [rng.choice(CPU_LINES)]
        for _ in range(rng.randint(5, 60)):
            line = bytearray(rng.choice(lines))
            roll = rng.random()
            if roll < 0.3 and line:
                for _ in range(rng.randint(1, 3)):
                    at = rng.randrange(len(line) + 1)
                    how = rng.random()
                    if how < 0.4:
                        line[at:at] = bytes([rng.choice(MUTATION_BYTES)])
                    elif at < len(line) and how < 0.7:
                        del line[at]
                    elif at < len(line):
                        line[at] = rng.choice(MUTATION_BYTES)
            elif roll < 0.35:
                out.append(rng.choice(CPU_LINES))
            out.append(bytes(line) + b"\n")
        made.append(b"".join(out))
    return made


def main():
    ap = argparse.ArgumentParser(description="Compares the outputs of two korva binaries.")
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("sources", nargs="+")
    ap.add_argument("--mutated", type=int, default=0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args()
    old, new = os.path.abspath(args.old), os.path.abspath(args.new)
    named = []
    for path in args.sources:
        with open(path, "rb") as source:
            named.append((path, source.read()))
    named += [("mutated %d" % (i + 1), text) for i, text in
              enumerate(mutated_sources([text for _, text in named], args.mutated, args.seed))]
    jobs = [(name, text, options) for name, text in named for options in OPTION_SETS]
    workroot = tempfile.mkdtemp(prefix="korva-compare-")
    try:
        def both(job):
            name, text, options = job
            return job, run(old, text, options, workroot), run(new, text, options, workroot)

        differ = 0
        with ThreadPoolExecutor(args.jobs) as pool:
            for (name, _, options), a, b in pool.map(both, jobs):
                if a != b:
                    differ += 1
                    print("differs: %s %s: %s" % (name, " ".join(options) or "(no option)",
                                                  ", ".join(w for w, x, y in zip(WHAT, a, b)
                                                            if x != y)))
    finally:
        shutil.rmtree(workroot)
    print("%d runs, %d differ" % (len(jobs), differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())

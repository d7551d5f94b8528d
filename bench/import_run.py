#!/usr/bin/env python3
"""Times korva-import and measures its memory on sources that expand to much more than they
are, and on large plain ones.

    python3 bench/import_run.py KORVA_IMPORT [--measure M] [--repeat N]

Each source is written into a temporary folder and converted N times (default 5) by
korva_measure (built beside korva in bench/, --measure names another), which reports the wall
time and the peak resident memory of the run itself. One row a source: its bytes, the lines
korva-import wrote, its median wall time, its peak resident memory, and the figures aimed at
(any source up to 64 KB in at most 1 s and 64 MiB). The runner only prints figures;
it exits with 1 only when korva-import crashes or cannot be run.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def expansion_bomb():
    # Macros within macros, ten lines of each in the next: 10^5 lines from 60.
    lines = ["\tprocessor 68hc11", "\torg $e000", "\tmac m0"] + ["\tnop"] * 10 + ["\tendm"]
    for level in range(1, 5):
        lines += ["\tmac m%d" % level] + ["\tm%d" % (level - 1)] * 10 + ["\tendm"]
    return "\n".join(lines + ["\tm4"]) + "\n"


def repeat_bomb():
    # Repeated blocks within repeated blocks, of instructions with operands.
    lines = ["\tprocessor 68hc11", "\torg $e000"] + ["\trepeat 10"] * 5
    lines += ["\tldaa #1", "\tstaa $1000", "\tdc.b 1,2,3,4"] + ["\trepend"] * 5
    return "\n".join(lines) + "\n"


def data_bomb():
    # Data lines of sixty items each, repeated ten thousand times.
    lines = ["\tprocessor 68hc11", "\torg $e000"] + ["\trepeat 10"] * 4
    lines += ["\tdc.b " + ",".join(["$55"] * 60)] + ["\trepend"] * 4
    return "\n".join(lines) + "\n"


def wrong_dialect():
    # A Motorola-style source with macros read as dasm, whose REPEAT-like lines and column-1
    # words then mean other things: 4 KB.
    body = []
    for i in range(60):
        body.append("L%d\tLDAA\t#%d\tload\n\tSTAA\t$10%02d\n" % (i, i % 200, i % 100))
    lines = ["\tprocessor 68hc11", "\tmac twice", "\t{1}", "\t{1}", "\tendm",
             "\tmac four", "\ttwice {1}", "\ttwice {1}", "\tendm",
             "\tmac many", "\tfour {1}", "\tfour {1}", "\tfour {1}", "\tfour {1}", "\tendm",
             "\trepeat 40", "\tmany nop", "\trepend"]
    return ("\n".join(lines) + "\n" + "".join(body))[:4096]


def plain_64k():
    # A 64 KB program of ordinary lines: code, data and comments.
    out = ["\tprocessor 68hc11", "\torg $8000"]
    i = 0
    size = sum(len(line) + 1 for line in out)
    while size < 65000:
        line = [
            "S%d\tldaa\t#%d\t; step %d" % (i, i % 256, i),
            "\tstaa\t$10%02x" % (i % 256),
            "\tdc.b\t%d,%d,%d,%d" % (i % 256, (i * 3) % 256, (i * 7) % 256, (i * 11) % 256),
            "\tbne\tS%d" % i,
        ][i % 4]
        out.append(line)
        size += len(line) + 1
        i += 1
    return "\n".join(out) + "\n"


SOURCES = [
    ("expansion_bomb", expansion_bomb),
    ("repeat_bomb", repeat_bomb),
    ("data_bomb", data_bomb),
    ("wrong_dialect_4k", wrong_dialect),
    ("plain_64k", plain_64k),
]


def measure(launcher, argv):
    out = subprocess.run([launcher] + argv, capture_output=True, text=True, check=True).stdout
    nanoseconds, status, kib = out.split()
    return int(nanoseconds) / 1e9, int(status), int(kib)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("korva_import")
    ap.add_argument("--measure", help="the launcher (default: bench/korva_measure beside it)")
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    korva_import = os.path.abspath(args.korva_import)
    launcher = args.measure or os.path.join(os.path.dirname(korva_import), "bench",
                                            "korva_measure")
    if not os.access(launcher, os.X_OK):
        print("korva_measure not found at %s: give --measure" % launcher, file=sys.stderr)
        return 1
    print("%-18s %8s %8s %10s %10s" % ("source", "bytes", "lines", "median s", "peak MiB"))
    worst_time = worst_memory = 0.0
    with tempfile.TemporaryDirectory() as folder:
        for name, make in SOURCES:
            path = os.path.join(folder, name + ".asm")
            text = make()
            with open(path, "w") as f:
                f.write(text)
            argv = [korva_import, path, "--force", "--dialect", "dasm"]
            times, peaks = [], []
            for _ in range(args.repeat):
                seconds, status, kib = measure(launcher, argv)
                if status >= 128:
                    print("%s: korva-import ended by signal %d" % (name, status - 128))
                    return 1
                times.append(seconds)
                peaks.append(kib / 1024)
            with open(os.path.join(folder, name + ".korva.asm")) as f:
                written = sum(1 for _ in f)
            median = statistics.median(times)
            peak = max(peaks)
            worst_time, worst_memory = max(worst_time, median), max(worst_memory, peak)
            print("%-18s %8d %8d %10.3f %10.1f" % (name, len(text), written, median, peak))
    print("aim: at most 1 s and 64 MiB for any source up to 64 KB: %s (%.3f s, %.1f MiB at worst)"
          % ("met" if worst_time <= 1 and worst_memory <= 64 else "not met", worst_time,
             worst_memory))
    return 0


if __name__ == "__main__":
    sys.exit(main())

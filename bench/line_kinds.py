#!/usr/bin/env python3
"""Instructions that korva spends on each kind of line, counted under callgrind.

    python3 bench/line_kinds.py KORVA [--lines N] [--keep DIR]

For each kind of line (an instruction without operand, with an extended, direct, indexed or
immediate operand, with a label, a call to a routine further up and to one further down, a
branch, an EQU, DB and DW lists and a DB string) writes an MC68HC11 source of N copies of that
line (default 2,000) between the same header and trailer, assembles it under callgrind and
prints the instructions per line beyond those of a source of N comment lines. Each source is
first checked to assemble without an error line (exit status 0), so that every count is that of
correct lines. It prints figures only; the exit status is 1 only when a source does not
assemble, or valgrind is not installed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import executable  # noqa: E402

HEADER = '\tCPU\t68HC11\nVAR\tEQU\t$40\n\tORG\t$1000\nBACK\tNOP\n'
TRAILER = 'FWD\tNOP\n\tEND\n'

# Each kind's line; i is the copy's number, for the kinds that define a symbol.
KINDS = [
    ('comment', lambda i: '; a comment line'),
    ('inherent', lambda i: '\tNOP'),
    ('extended', lambda i: '\tLDAA\t$1234'),
    ('direct', lambda i: '\tLDAA\tVAR'),
    ('indexed', lambda i: '\tLDAA\t5,X'),
    ('immediate', lambda i: '\tLDAA\t#$12'),
    ('labelled', lambda i: 'L%d\tLDAA\t#$12' % i),
    ('call back', lambda i: '\tJSR\tBACK'),
    ('call forward', lambda i: '\tJSR\tFWD'),
    ('load forward', lambda i: '\tLDX\tFWD'),
    ('branch', lambda i: '\tBRA\t*'),
    ('equ', lambda i: 'E%d\tEQU\t$1000+%d' % (i, i)),
    ('db 8 numbers', lambda i: '\tDB\t25,$8D,55,179,%10111011,$1C,$3F,$F7'),
    ('dw 4 numbers', lambda i: '\tDW\t$9540,$BBE7,$A80F,$2B5F'),
    ('db string', lambda i: '\tDB\t"Menu",0'),
]


def instructions(argv, valgrind, folder):
    """The instructions of one run in `folder`, counted by callgrind; None without a count."""
    result = subprocess.run([valgrind, '--tool=callgrind', '--callgrind-out-file=/dev/null'] + argv,
                            cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    found = re.search(r'Collected\s*:\s*(\d+)', result.stderr)
    return int(found.group(1)) if found else None


def count(korva, valgrind, folder, name, line, copies):
    """The instructions of one run on the source of `copies` lines made by `line`."""
    path = os.path.join(folder, name.replace(' ', '_') + '.asm')
    with open(path, 'w') as source:
        source.write(HEADER + ''.join(line(i) + '\n' for i in range(copies)) + TRAILER)
    status = subprocess.run([korva, os.path.basename(path)], cwd=folder,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode
    if status != 0:
        sys.exit('line_kinds.py: %s: korva exited with %d' % (path, status))
    counted = instructions([korva, os.path.basename(path)], valgrind, folder)
    if counted is None:
        sys.exit('line_kinds.py: %s: no instruction count' % path)
    return counted


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('korva')
    ap.add_argument('--lines', type=int, default=2000, help='copies of each line (default 2000)')
    ap.add_argument('--keep', metavar='DIR', help='write the sources into DIR and keep them')
    args = ap.parse_args()
    korva = executable(args.korva)
    valgrind = shutil.which('valgrind')
    if not valgrind:
        sys.exit('line_kinds.py: valgrind is not installed')
    with tempfile.TemporaryDirectory() as scratch:
        folder = args.keep or scratch
        os.makedirs(folder, exist_ok=True)
        counts = [(name, count(korva, valgrind, folder, name, line, args.lines))
                  for name, line in KINDS]
    base = counts[0][1]
    print('%-14s %12s %10s' % ('kind', 'instructions', 'per line'))
    for name, counted in counts:
        print('%-14s %12d %10.0f' % (name, counted, (counted - base) / args.lines))
    print('(per line: beyond a comment line, in a source of %d such lines)' % args.lines)


if __name__ == '__main__':
    main()

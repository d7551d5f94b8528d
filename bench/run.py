#!/usr/bin/env python3
"""Times korva against the floor program on the benchmark sources.

    python3 bench/run.py KORVA FLOOR [--repeat N] [--seed N] [--keep DIR] [--measure M]

Generates the sources of generate.py into a temporary folder (or DIR), runs korva once on
each (standard input from /dev/null) and checks its exit status and its HEX file against the
expected one, then times korva and the floor program, N runs of each per source (default 15),
each run a fresh child process. A started program inherits the resident high-water mark of
the process that starts it, so every run is started by the small launcher korva_measure
(built beside the floor program; --measure names another), whose figures are the program's
own. Without the launcher the runs are measured here with os.wait4 and the peak memory shown
includes this script's own. Prints per source the lines, the
source bytes, korva's median wall time, lines per second, source megabytes per second, peak
resident memory, the floor's median and the ratio of the two. Where valgrind is installed it
also counts the instructions that korva and the floor program execute on each source, once
each under callgrind (instruction counts are stable where wall times are not), and prints them
and their ratio beside the wall times; --no-callgrind leaves them out. Then come the targets of
the speed work, each marked met or not met. It prints figures only and asserts nothing about
time; the exit status is 1 only when a result is wrong.
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402


def measure(argv, launcher):
    """Wall time in seconds, exit status and peak resident memory in KiB of one child."""
    if launcher:
        out = subprocess.run([launcher] + argv, stdout=subprocess.PIPE, check=True).stdout.split()
        return int(out[0]) / 1e9, int(out[1]), int(out[2])
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    return elapsed, os.waitstatus_to_exitcode(status), usage.ru_maxrss


def instructions(argv, valgrind):
    """The instructions that one run of the program executes, counted by callgrind; None when
    the count could not be had."""
    result = subprocess.run([valgrind, '--tool=callgrind', '--callgrind-out-file=/dev/null'] + argv,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    found = re.search(r'Collected\s*:\s*(\d+)', result.stderr)
    return int(found.group(1)) if found else None


def executable(path):
    found = shutil.which(path) if os.sep not in path else path
    if not found or not os.access(found, os.X_OK):
        sys.exit('run.py: not an executable: %s' % path)
    return os.path.abspath(found)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('korva')
    ap.add_argument('floor')
    ap.add_argument('--repeat', type=int, default=15, help='timed runs per program and source')
    ap.add_argument('--seed', type=int, default=1991)
    ap.add_argument('--keep', metavar='DIR', help='generate into DIR and leave it there')
    ap.add_argument('--measure', metavar='M',
                    help='the launcher (default: korva_measure beside FLOOR)')
    ap.add_argument('--no-callgrind', action='store_true',
                    help='count no instructions, even where valgrind is installed')
    args = ap.parse_args()
    valgrind = None if args.no_callgrind else shutil.which('valgrind')
    korva = executable(args.korva)
    floor = executable(args.floor)
    launcher = os.path.join(os.path.dirname(floor), 'korva_measure')
    if args.measure:
        launcher = executable(args.measure)
    elif not os.access(launcher, os.X_OK):
        print('run.py: no korva_measure beside the floor program; '
              'the peak memory shown includes run.py\'s own')
        launcher = None
    workdir = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix='korva-bench-')
    try:
        facts = generate.write_all(workdir, args.seed)
        print('Checking the results of korva first:')
        if generate.check(korva, workdir, facts):
            print('run.py: korva gave a wrong result; nothing was timed')
            return 1
        os.chdir(workdir)  # korva names its output files after the source argument
        rows = []
        for fact in facts:
            source = fact['name'] + '.asm'
            runs = {'korva': [], 'floor': []}
            rss = 0
            for argv in ([korva, source], [floor, source]):
                measure(argv, launcher)  # warm the caches
            for _ in range(args.repeat):
                elapsed, status, peak = measure([korva, source], launcher)
                if status != 0:
                    print('run.py: korva ended with status %d on %s' % (status, source))
                    return 1
                runs['korva'].append(elapsed)
                rss = max(rss, peak)
                runs['floor'].append(measure([floor, source], launcher)[0])
            counts = {}
            if valgrind:
                counts = dict(korva_ir=instructions([korva, source], valgrind),
                              floor_ir=instructions([floor, source], valgrind))
            rows.append(dict(fact, korva=statistics.median(runs['korva']),
                             floor=statistics.median(runs['floor']), rss=rss, **counts))
        report(rows, korva, floor, launcher, args.repeat, valgrind)
        return 0
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)


def counted(row):
    """True when both instruction counts of the row were had."""
    return row.get('korva_ir') is not None and row.get('floor_ir') is not None


def report(rows, korva, floor, launcher, repeat, valgrind):
    print()
    print('korva %s' % korva)
    print('floor %s' % floor)
    print('runs  %s' % (launcher or 'os.wait4 from run.py (peak memory includes run.py)'))
    print('instructions  %s' % ('callgrind (%s), one run each' % valgrind if valgrind
                               else 'not counted (no valgrind, or --no-callgrind)'))
    print('%s, %s, %d cores; median of %d runs each' % (
        platform.node(), platform.platform(), os.cpu_count() or 0, repeat))
    print()
    header = ('source', 'lines', 'bytes', 'korva ms', 'lines/s', 'MB/s', 'peak RSS', 'floor ms',
              'ratio', 'korva Ir', 'floor Ir', 'Ir ratio')
    print('%-12s %7s %9s %9s %11s %7s %10s %9s %7s %10s %10s %8s' % header)
    for r in rows:
        line = '%-12s %7d %9d %9.2f %11s %7.1f %6.2f MiB %9.2f %6.2fx' % (
            r['name'], r['lines'], r['source_bytes'], r['korva'] * 1e3,
            '{:,.0f}'.format(r['lines'] / r['korva']), r['source_bytes'] / 1e6 / r['korva'],
            r['rss'] / 1024.0, r['floor'] * 1e3, r['korva'] / r['floor'])
        if counted(r):
            line += ' %9.2fM %9.2fM %7.2fx' % (r['korva_ir'] / 1e6, r['floor_ir'] / 1e6,
                                               r['korva_ir'] / r['floor_ir'])
        print(line)
    by = {r['name']: r for r in rows}
    big, ten = by['hc11_36k'], by['hc11_10k']
    many, one = by['origins_16k'], by['origins_1']
    worst = max(rows, key=lambda r: r['rss'])
    targets = [
        ('korva / floor on hc11_36k', '%.2fx' % (big['korva'] / big['floor']), 'at most 3x',
         big['korva'] <= 3 * big['floor']),
        ('peak resident memory (%s)' % worst['name'], '%.2f MiB' % (worst['rss'] / 1024.0),
         'at most 4 MiB on every source', worst['rss'] <= 4096),
        ('origins_16k / origins_1', '%.2fx' % (many['korva'] / one['korva']), 'at most 1.5x',
         many['korva'] <= 1.5 * one['korva']),
        ('hc11_36k / hc11_10k', '%.2fx' % (big['korva'] / ten['korva']), 'at most 4x',
         big['korva'] <= 4 * ten['korva']),
    ]
    if counted(big):
        targets.append(('korva / floor instructions, hc11_36k',
                        '%.2fx' % (big['korva_ir'] / big['floor_ir']), 'at most 1.0x',
                        big['korva_ir'] <= big['floor_ir']))
    print()
    print('Targets')
    for name, figure, limit, met in targets:
        print('  %-36s %10s   %-30s %s' % (name, figure, limit, 'met' if met else 'NOT MET'))


if __name__ == '__main__':
    sys.exit(main())

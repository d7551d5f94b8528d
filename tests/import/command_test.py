#!/usr/bin/env python3
"""The korva-import command: its output file, messages, summary and exit status.

    command_test.py KORVA_IMPORT

KORVA_IMPORT is the command (or a script that runs it under an emulator). Every run happens in
a temporary folder of its own, with relative names, and nothing is written outside it.
"""

import os
import subprocess
import sys
import tempfile

IMPORT = os.path.abspath(sys.argv[1]) if os.sep in sys.argv[1] else sys.argv[1]
USAGE = ("usage: korva-import SOURCE [-o OUTPUT] [--cpu 6811|6301|6303|6305]\n"
         "                    [--dialect motorola|as11|asxxxx|dasm|tasm|auto] [-I DIR]... "
         "[--map FILE]\n                    [--keep-forms] [--force]\n")
failures = []


def run(arguments, folder):
    done = subprocess.run([IMPORT] + arguments, cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def expect(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  got      {actual!r}")


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as handle:
        handle.write(data)


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as handle:
        return handle.read()


def test_conversion_and_overwriting():
    with tempfile.TemporaryDirectory(prefix="korva-import-command-") as folder:
        write(folder, "prog.asm", b"* a title\nSTART LDAA #$10  load\n BRA START\n")
        status, out, err = run(["prog.asm"], folder)
        expect("converted: status", status, 0)
        expect("converted: stdout", out, "")
        expect("converted: stderr", err,
               "prog.asm: 3 lines read, 2 rewritten, 0 refused; written to prog.korva.asm\n")
        expect("converted: the output", read(folder, "prog.korva.asm"),
               b"; a title\nSTART\tLDAA\t#$10\t; load\n\tBRA\tSTART\n")

        # An existing output stays as it is without --force.
        write(folder, "prog.korva.asm", b"mine\n")
        status, _, err = run(["prog.asm"], folder)
        expect("existing output: status", status, 2)
        expect("existing output: stderr", err,
               "korva-import: prog.korva.asm exists; --force replaces it\n")
        expect("existing output: kept", read(folder, "prog.korva.asm"), b"mine\n")
        status, _, _ = run(["prog.asm", "--force"], folder)
        expect("--force: status", status, 0)
        expect("--force: replaced", read(folder, "prog.korva.asm")[:7], b"; a tit")

        # The source is never the output, even with --force.
        status, _, err = run(["prog.asm", "-o", "./prog.asm", "--force"], folder)
        expect("output is the source: status", status, 2)
        expect("output is the source: stderr", err,
               "korva-import: ./prog.asm is the source itself, which is never overwritten\n")
        expect("output is the source: kept", read(folder, "prog.asm")[:9], b"* a title")

        # With standard error closed, the messages go nowhere, never into the output.
        if not IMPORT.endswith("-under-emulator"):
            done = subprocess.run([IMPORT, "prog.asm", "--force"], cwd=folder,
                                  stdin=subprocess.DEVNULL, preexec_fn=lambda: os.close(2),
                                  timeout=120)
            expect("closed standard error: status", done.returncode, 0)
            expect("closed standard error: the output", read(folder, "prog.korva.asm"),
                   b"; a title\nSTART\tLDAA\t#$10\t; load\n\tBRA\tSTART\n")

        # A folder of the output's name: nothing is written, no temporary file is left.
        os.mkdir(os.path.join(folder, "out.asm"))
        status, _, err = run(["prog.asm", "-o", "out.asm", "--force"], folder)
        expect("output is a folder: status", status, 2)
        expect("output is a folder: stderr", err, "korva-import: cannot write out.asm\n")
        expect("output is a folder: files", sorted(os.listdir(folder)),
               ["out.asm", "prog.asm", "prog.korva.asm"])


def test_refusals_rejections_and_cpu():
    with tempfile.TemporaryDirectory(prefix="korva-import-command-") as folder:
        # A refused line is kept as a comment, and the status is 1.
        write(folder, "refused.asm", b" NOP\n LDZ #1\n NOP\n")
        status, _, err = run(["refused.asm", "-o", "refused.out"], folder)
        expect("refused: status", status, 1)
        expect("refused: stderr", err,
               "refused.asm:2: error: unknown mnemonic LDZ for the 68HC11\n"
               "refused.asm: 3 lines read, 0 rewritten, 1 refused; written to refused.out\n")
        expect("refused: the output", read(folder, "refused.out"),
               b"\tNOP\n;?  LDZ #1\n\tNOP\n")

        # A line KORVA rejects: a branch out of range.
        write(folder, "far.asm", b"L NOP\n RMB 200\n BRA L\n")
        status, _, err = run(["far.asm"], folder)
        expect("rejected: status", status, 1)
        expect("rejected: stderr", err,
               # BRA at 0201, its offset counted from 0203: 203 bytes back to L.
               "far.asm:3: error: KORVA reports R (a branch out of range) on the converted "
               "line: the branch target is 203 bytes away\n"
               "far.asm: 3 lines read, 1 rewritten, 0 refused, 1 with an error in KORVA; "
               "written to far.korva.asm\n")

        # Another CPU: its CPU line takes the place of the first comment line. The result
        # ends its lines as the source does.
        write(folder, "hd.asm", b"* stepper\r\n XGDX\r\n AIM #$FE,$40\r\n")
        status, _, err = run(["hd.asm", "--cpu", "6303"], folder)
        expect("6303: status", status, 0)
        expect("6303: the output", read(folder, "hd.korva.asm"),
               b"\tCPU\t6303\t; stepper\r\n\tXGDX\r\n\tAIM\t$FE $40\r\n")

        # Without --cpu, the source's CPU line gives the CPU.
        write(folder, "named.asm", b"\t.hd6303\n\tXGDX\n")
        status, _, _ = run(["named.asm"], folder)
        expect("CPU line: status", status, 0)
        expect("CPU line: the output", read(folder, "named.korva.asm"),
               b"\tCPU\t6303\t; .hd6303\n\tXGDX\n")

        # The evaluation order: refused where the two readings differ, else the one named.
        write(folder, "order.asm", b" LDD #2+3*4\n")
        status, _, err = run(["order.asm"], folder)
        expect("no dialect: status", status, 1)
        expect("no dialect: stderr", err.splitlines()[0],
               "order.asm:1: error: '2+3*4' is 20 left to right and 14 with precedence: "
               "--dialect as11 or --dialect motorola says which")
        for dialect, value in (("as11", b"$14"), ("motorola", b"$0E"), ("MOTOROLA", b"$0E")):
            status, _, _ = run(["order.asm", "--force", "--dialect", dialect], folder)
            expect(f"--dialect {dialect}: status", status, 0)
            expect(f"--dialect {dialect}: the output", read(folder, "order.korva.asm"),
                   b"\tLDD\t#" + value + b"\n")


def test_dialect_detection():
    with tempfile.TemporaryDirectory(prefix="korva-import-command-") as folder:
        # A source that mixes two dialects' lines is not converted: --dialect must say which.
        write(folder, "mixed.asm", b" FCB 1\n DC.B 2\n")
        status, out, err = run(["mixed.asm"], folder)
        expect("mixed: status, output", (status, out), (2, ""))
        expect("mixed: stderr", err,
               "mixed.asm:2: error: line 1 (FCB 1) is the Motorola style's and line 2 (DC.B 2) "
               "dasm's: --dialect says which the source is written in\n")
        expect("mixed: nothing written", os.path.exists(os.path.join(folder, "mixed.korva.asm")),
               False)
        # A dasm source is told by its lines, and the summary says by which.
        write(folder, "told.asm", b"; a blink\n\n\tPROCESSOR HD6303\n\torg $100\nloop\tdc.b 010\n")
        status, _, err = run(["told.asm"], folder)
        expect("told: status", status, 0)
        expect("told: summary", err,
               "told.asm: read as dasm, from line 3: PROCESSOR HD6303; 5 lines read, 3 rewritten, "
               "0 refused; written to told.korva.asm\n")
        expect("told: the output", read(folder, "told.korva.asm"),
               b"; a blink\n\n\tCPU\t6303\t; PROCESSOR HD6303\n\tORG\t$100\nloop\tDB\t8\n")
        # LDA for LDAA holds on a 68HC11 that --cpu or a CPU line names, not on the one taken
        # when nothing names a CPU (the source may be a 6805's).
        write(folder, "alias.asm", b" LDA #1\n")
        status, _, err = run(["alias.asm", "--force"], folder)
        expect("alias unnamed: status", (status, err.splitlines()[0]),
               (1, "alias.asm:1: error: unknown mnemonic LDA for the 68HC11"))
        status, _, _ = run(["alias.asm", "--force", "--cpu", "6811"], folder)
        expect("alias named: output", (status, read(folder, "alias.korva.asm")),
               (0, b"\tLDAA\t#1\n"))
                # Named, the dialect is not told from the lines.
        write(folder, "named.asm", b" FCB 1\n SEG code\n")
        status, _, err = run(["named.asm", "--dialect", "motorola"], folder)
        expect("named: status", status, 1)
        expect("named: summary", err.splitlines()[-1],
               "named.asm: 2 lines read, 1 rewritten, 1 refused; written to named.korva.asm")


def test_line_ends_and_default_names():
    with tempfile.TemporaryDirectory(prefix="korva-import-command-") as folder:
        # Every carriage return is dropped, as korva drops it; the result ends its lines with
        # CR LF when the source's first line does.
        cases = [
            (b" NOP\r\r\n NOP\r\r\r\n", b"\tNOP\r\n\tNOP\r\n"),
            (b"L NOP\r BRA L\n", b"L\tNOP\t; BRA L\n"),
            (b" NOP\n N\rOP\r\r", b"\tNOP\n\tNOP\n"),
        ]
        for source, converted in cases:
            write(folder, "cr.asm", source)
            status, _, err = run(["cr.asm", "-o", "cr.out", "--force"], folder)
            expect(f"{source!r}: status", status, 0)
            expect(f"{source!r}: the output", read(folder, "cr.out"), converted)
            expect(f"{source!r}: nothing refused", " 0 refused;" in err, True)

    # The default output is named as korva names its listing: the extension of the file-name
    # part replaced, or appended where that part has no dot.
    for source, output in [
        ("prog.asm", "prog.korva.asm"),
        ("prog", "prog.korva.asm"),
        ("prog.", "prog.korva.asm"),
        (".prog", ".korva.asm"),
        ("a.b.c", "a.b.korva.asm"),
        ("sub.d/prog", "sub.d/prog.korva.asm"),
        ("sub.d/.prog", "sub.d/.korva.asm"),
    ]:
        if source.endswith(".") and IMPORT.endswith("-under-emulator"):
            continue  # Windows drops a name's trailing dot: "prog." is the file "prog" there
        with tempfile.TemporaryDirectory(prefix="korva-import-command-") as folder:
            os.mkdir(os.path.join(folder, "sub.d"))
            write(folder, source, b" NOP\n")
            status, _, err = run([source], folder)
            expect(f"{source}: status", status, 0)
            expect(f"{source}: written to", err.rsplit("written to ", 1)[-1], output + "\n")
            expect(f"{source}: the output", os.path.exists(os.path.join(folder, output)), True)


def test_macros_includes_and_the_map():
    with tempfile.TemporaryDirectory(prefix="korva-import-command-") as folder:
        os.mkdir(os.path.join(folder, "inc"))
        write(folder, "main.asm", b' ORG $100\n INCLUDE "regs.inc"\nPUT MACRO\n STAA \\1\n'
              b' LDZ #1\n ENDM\n PUT PORTA\n')
        write(folder, os.path.join("inc", "regs.inc"), b"PORTA EQU $1000\n")
        status, _, err = run(["main.asm", "-I", "inc", "--map", "main.map"], folder)
        expect("map: status", status, 1)
        # A message in an expansion names the body's line and the invocation's.
        expect("map: stderr", err,
               "main.asm:5: error: unknown mnemonic LDZ for the 68HC11 (in expansion of PUT at "
               "main.asm:7)\n"
               "main.asm: 8 lines read, 0 rewritten, 1 refused; not line for line, since macros "
               "were expanded or files included; written to main.korva.asm, its map to "
               "main.map\n")
        expect("map: the output", read(folder, "main.korva.asm"),
               b"\tORG\t$100\n; INCLUDE regs.inc: the lines of inc/regs.inc follow\n"
               b"PORTA\tEQU\t$1000\n; the end of inc/regs.inc\n;PUT MACRO\n; STAA \\1\n"
               b"; LDZ #1\n; ENDM\n; PUT PORTA: expanded below\n\tSTAA\tPORTA\n;?  LDZ #1\n")
        expect("map: the map", read(folder, "main.map"),
               b"1\tmain.asm:1\n2\tmain.asm:2\n3\tinc/regs.inc:1\n4\tmain.asm:2\n"
               b"5\tmain.asm:3\n6\tmain.asm:4\n7\tmain.asm:5\n8\tmain.asm:6\n9\tmain.asm:7\n"
               b"10\tmain.asm:4\tin expansion of PUT at main.asm:7\n"
               b"11\tmain.asm:5\tin expansion of PUT at main.asm:7\n")
        # Without -I the file is not found; -IDIR is the same as -I DIR. A CPU line put in
        # front is a line of the map of its own.
        status, _, err = run(["main.asm", "--force"], folder)
        expect("no -I: status", status, 1)
        expect("no -I: the reason", err.splitlines()[0],
               'main.asm:2: error: INCLUDE regs.inc: no such file (looked for regs.inc); give '
               'its folder with -I DIR')
        write(folder, "cpu.asm", b" NOP\n")
        status, _, err = run(["cpu.asm", "-Iinc", "--cpu", "6303", "--map", "cpu.map"], folder)
        expect("cpu map: status", status, 0)
        expect("cpu map: the map", read(folder, "cpu.map"),
               b"1\tadded by korva-import\n2\tcpu.asm:1\n")
        # The map is never the source, nor a file there already without --force.
        status, _, err = run(["cpu.asm", "--map", "cpu.asm", "--force"], folder)
        expect("map is the source: status", status, 2)
        status, _, err = run(["cpu.asm", "--map", "cpu.map", "-o", "other.asm"], folder)
        expect("map exists: stderr", (status, err),
               (2, "korva-import: cpu.map exists; --force replaces it\n"))


def test_usage_errors():
    with tempfile.TemporaryDirectory(prefix="korva-import-command-") as folder:
        write(folder, "prog.asm", b" NOP\n")
        cases = [
            ([], "no source"),
            (["prog.asm", "other.asm"], "more than one source"),
            (["prog.asm", "--cpu", "6809"], "unknown CPU 6809"),
            (["prog.asm", "--cpu"], "--cpu needs a value"),
            (["prog.asm", "--dialect", "z80asm"],
             "unknown dialect z80asm (korva-import knows motorola, as11, asxxxx, dasm, tasm, "
             "auto)"),
            (["prog.asm", "--dialect"], "--dialect needs a value"),
            (["prog.asm", "-o"], "-o needs a value"),
            (["prog.asm", "-I"], "-I needs a value"),
            (["prog.asm", "--map"], "--map needs a value"),
            (["prog.asm", "--map", "x.asm", "-o", "x.asm"], "the map and the output are one file"),
            (["prog.asm", "--bogus"], "unknown option --bogus"),
        ]
        for arguments, why in cases:
            status, out, err = run(arguments, folder)
            expect(f"{arguments}: status", status, 2)
            expect(f"{arguments}: stdout", out, "")
            expect(f"{arguments}: stderr", err, f"korva-import: {why}\n{USAGE}")
        status, out, err = run(["missing.asm"], folder)
        expect("missing source: status", status, 2)
        expect("missing source: stderr", err, "korva-import: cannot read missing.asm\n")
        status, out, err = run(["--help"], folder)
        expect("--help", (status, out, err), (0, USAGE, ""))
        expect("no output after errors", sorted(os.listdir(folder)), ["prog.asm"])


test_conversion_and_overwriting()
test_refusals_rejections_and_cpu()
test_dialect_detection()
test_line_ends_and_default_names()
test_macros_includes_and_the_map()
test_usage_errors()
for failure in failures:
    print(failure)
print(f"korva-import command: {len(failures)} failures")
sys.exit(1 if failures else 0)

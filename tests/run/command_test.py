#!/usr/bin/env python3
"""korva-run on small programs: console, status and the files it writes, compared exactly.

The expected registers, flags and cycles are worked out by hand from the data sheets' tables;
the examples' test files of routine calls must pass, and a failing one must say where.
usage: command_test.py KORVA-RUN KORVA EXAMPLES
"""
import os
import subprocess
import sys
import tempfile

RUN, KORVA, EXAMPLES = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []

SOURCES = {
    "swi.asm": "; stops at SWI\n\tORG\t$E000\nSTART\tLDAA\t#$12\n\tLDAB\t#$34\n\tABA\n\tSTAA\t$40\n\tSWI\n"
               "\tORG\t$FFFE\n\tDW\tSTART\n",
    "loop.asm": "LOOP\tBRA\tLOOP\n\tORG\t$FFFE\n\tDW\tLOOP\n",
    "add.asm": "\tORG\t$E000\nADD16\tADDD\t$40\n\tRTS\n",
    "port.asm": "\tCPU\t6305\n\tORG\t$0100\nSTART\tLDA\t#$55\n\tSTA\t$01\n\tINC\t$01\n\tSWI\n"
                "\tORG\t$1FFE\n\tDW\tSTART\n",
    "illegal.asm": "\tCPU\t6305\n\tORG\t$0100\nSTART\tDB\t$42\n\tORG\t$1FFE\n\tDW\tSTART\n",
    "wait.asm": "\tCPU\t6303\n\tORG\t$E000\nSTART\tSEI\n\tWAI\n\tORG\t$FFFE\n\tDW\tSTART\n",
    "bad.asm": "\tLDAA\t#256\n",
    "fail.tests": "# the second call fails; the third expects nothing\nADD16 D=1 [$40]=0,2 => D=3 cycles<=10\n"
                  "ADD16 D=1 [$40]=0,2 => D=4 C=1 cycles<=9\nADD16 D=1 =>\n",
}

REGS_SWI = "PC=E007 A=46 B=34 X=0000 Y=0000 SP=0000 CCR=D0 SXHINZVC=11010000\n"
CASES = [
    # name, arguments, status, console
    ("swi_trace", ["swi.asm", "--trace"], 0,
     "MC68HC11 from the reset vector at E000 (swi.asm:3)\n"
     "E000     3  START LDAA #$12                   A=12 B=00 X=0000 Y=0000 SP=0000 CCR=D0 SXHINZVC=11010000  +2 = 2\n"
     "E002     4  LDAB #$34                         A=12 B=34 X=0000 Y=0000 SP=0000 CCR=D0 SXHINZVC=11010000  +2 = 4\n"
     "E004     5  ABA                               A=46 B=34 X=0000 Y=0000 SP=0000 CCR=D0 SXHINZVC=11010000  +2 = 6\n"
     "E005     6  STAA $40                          A=46 B=34 X=0000 Y=0000 SP=0000 CCR=D0 SXHINZVC=11010000  +3 = 9\n"
     "SWI at E007 (swi.asm:7) after 4 instructions\n" + REGS_SWI + "cycles 9\n"),
    ("until", ["swi.asm", "--until", "$E004"], 0,
     "MC68HC11 from the reset vector at E000 (swi.asm:3)\nreached E004 (swi.asm:5) after 2 instructions\n"
     "PC=E004 A=12 B=34 X=0000 Y=0000 SP=0000 CCR=D0 SXHINZVC=11010000\ncycles 4\n"),
    ("hex_file", ["swi.hex"], 0,
     "MC68HC11 from the reset vector at E000\nSWI at E007 after 4 instructions\n" + REGS_SWI + "cycles 9\n"),
    ("endless_loop_bound", ["loop.asm"], 2,
     "MC68HC11 from the reset vector at 0000 (loop.asm:1)\n"
     "stopped at 0000 (loop.asm:1) after 10000000 instructions: the program does not stop by itself "
     "(--steps sets the bound)\n"
     "PC=0000 A=00 B=00 X=0000 Y=0000 SP=0000 CCR=D0 SXHINZVC=11010000\ncycles 30000000\n"),
    ("cycle_limit", ["loop.asm", "--cycles", "5"], 0,
     "MC68HC11 from the reset vector at 0000 (loop.asm:1)\n"
     "stopped at the cycle limit at 0000 (loop.asm:1) after 2 instructions\n"
     "PC=0000 A=00 B=00 X=0000 Y=0000 SP=0000 CCR=D0 SXHINZVC=11010000\ncycles 6\n"),
    ("call", ["add.asm", "--start", "ADD16", "--set", "D=$1234", "--set", "[$40]=$0F,$F0"], 0,
     "MC68HC11 call of E000 (add.asm:2)\nreturned (RTS at E002 (add.asm:3)) after 2 instructions\n"
     "PC=FFFF A=22 B=24 X=0000 Y=0000 SP=00FF CCR=D0 SXHINZVC=11010000\ncycles 10\n"),
    ("hd6305_ports", ["port.asm", "--ports"], 0,
     "HD6305 from the reset vector at 0100 (port.asm:3)\nSWI at 0106 (port.asm:6) after 3 instructions\n"
     "PC=0106 A=55 X=00 SP=00FF CC=E8 HINZC=01000\ncycles 11\n"
     "port 0001 = 55 at cycle 2\nport 0001 = 56 at cycle 6\n"),
    ("hd6305_illegal_opcode", ["illegal.asm"], 5,
     "HD6305 from the reset vector at 0100 (illegal.asm:3)\n"
     "halted: illegal opcode at 0100 (illegal.asm:3) after 1 instructions\n"
     "PC=0100 A=00 X=00 SP=00FF CC=E8 HINZC=01000\ncycles 0\n"),
    ("wait_forever", ["wait.asm"], 5,
     "HD6301/HD6303 from the reset vector at E000 (wait.asm:3)\n"
     "halted: the wait at E001 (wait.asm:4) has no interrupt to end it (interrupts masked or none enabled)\n"
     "PC=E002 A=00 B=00 X=0000 SP=FFF9 CCR=D0 SXHINZVC=11010000\ncycles 10\n"),
    ("tests_fail", ["--test", "fail.tests", "add.asm"], 4,
     "fail.tests:3: ADD16 (add.asm:2): D=$0003, expected $0004; flag C=0, expected 1; took 10 cycles, "
     "expected at most 9 (returned at E002 (add.asm:3), 10 cycles)\n"
     "2 passed, 1 failed\n"),
    ("missing_file", ["nope.asm"], 3, ""),
    ("no_file", [], 1, ""),
]


def run(args, cwd):
    return subprocess.run([RUN] + args, cwd=cwd, capture_output=True, text=True, timeout=120)


def check(name, got, want):
    if got != want:
        failures.append("%s:\n--- expected\n%s--- got\n%s" % (name, want, got))


with tempfile.TemporaryDirectory() as work:
    for name, text in SOURCES.items():
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    subprocess.run([KORVA, "swi.asm"], cwd=work, capture_output=True, check=True)
    for name, args, status, console in CASES:
        result = run(args, work)
        check(name + " status", str(result.returncode) + "\n", str(status) + "\n")
        if console:
            check(name + " console", result.stdout, console)
    # The errors go to standard error, with the file and the line.
    check("missing_file message", run(["nope.asm"], work).stderr, "korva-run: nope.asm: cannot be read\n")
    check("no_file message", run([], work).stderr.splitlines()[0] + "\n", "korva-run: no file to run\n")
    bad = run(["bad.asm"], work)
    check("bad status", str(bad.returncode), "3")
    check("bad message", bad.stderr.splitlines()[:2][0] + "\n", "korva-run: bad.asm has errors:\n")
    check("bad line", bad.stderr.splitlines()[1][:12], "bad.asm:1: V")
    # The symbol files.
    result = run(["swi.asm", "--noi", "swi.noi", "--symbols", "swi.sym"], work)
    with open(os.path.join(work, "swi.noi")) as f:
        check("noi", f.read(), "DEFINE START E000\nFILE swi.asm\nLINE 3 E000\nLINE 4 E002\nLINE 5 E004\n"
                               "LINE 6 E005\nLINE 7 E007\nLINE 9 FFFE\n")
    with open(os.path.join(work, "swi.sym")) as f:
        check("symbols", f.read(), "E000 START\n")
    # The examples: their test files pass; the SCI echoes what it is given.
    for example in ("hc11_sci_echo", "hd6303_demo", "hd6305_demo"):
        result = run(["--test", os.path.join(EXAMPLES, example + ".tests"), os.path.join(EXAMPLES, example + ".asm")],
                     work)
        check(example + " tests", str(result.returncode) + " " + result.stdout.splitlines()[-1],
              "0 %d passed, 0 failed" % {"hc11_sci_echo": 4, "hd6303_demo": 1, "hd6305_demo": 1}[example])
    # cpu_switch's routines each run on the CPU in force at their label: the HD6303's ends in
    # its SLP, the HD6305's in its WAIT, both with no interrupt to end them.
    with open(os.path.join(work, "switch.tests"), "w") as f:
        f.write("SERRST =>\nKEYRST =>\n")
    result = run(["--test", "switch.tests", os.path.join(EXAMPLES, "cpu_switch.asm")], work)
    source = os.path.join(EXAMPLES, "cpu_switch.asm")
    check("cpu_switch calls", result.stdout,
          "switch.tests:1: SERRST (%s:28): did not return: halted: the wait at E010 (%s:35) has no "
          "interrupt to end it (interrupts masked or none enabled)\n"
          "switch.tests:2: KEYRST (%s:43): did not return: halted: the wait at 020D (%s:50) has no "
          "interrupt to end it (interrupts masked or none enabled)\n0 passed, 2 failed\n" % ((source,) * 4))
    banner = "\\r\\nKORVA SCI echo, 9600 baud\\r\\n? help  # checksum  ! restart\\r\\n"
    result = run([os.path.join(EXAMPLES, "hc11_sci_echo.asm"), "--input", "hi\\r", "--cycles", "400000"], work)
    check("hc11 echo", result.stdout.splitlines()[-1] + "\n", 'SCI output: "%shi\\r\\n"\n' % banner)
    result = run([os.path.join(EXAMPLES, "hd6303_demo.asm"), "--input", "\\xC1B", "--cycles", "40000"], work)
    check("hd6303 echo", result.stdout.splitlines()[-1] + "\n", 'SCI output: "AB"\n')

for failure in failures:
    print(failure)
print("korva-run: %d checks failed" % len(failures) if failures else "korva-run: all checks passed")
sys.exit(1 if failures else 0)

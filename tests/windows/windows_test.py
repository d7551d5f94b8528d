#!/usr/bin/env python3
"""korva.exe on Windows behaviour, run under Wine by the cross build: device names that are
never opened, names outside the ANSI code page, backslash paths, and a HEX file that another
program holds open. Usage: windows_test.py KORVA HOLD_OPEN (each a command that runs the
program, such as the build's emulator scripts)."""
import os
import subprocess
import sys
import tempfile
import time

KORVA = os.path.abspath(sys.argv[1])
HOLD_OPEN = os.path.abspath(sys.argv[2])
passes = []
failures = []


def check(condition, what):
    (passes if condition else failures).append(what)
    if not condition:
        print("FAIL:", what)


def run(arguments, folder, timeout=60):
    result = subprocess.run([KORVA] + arguments, cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
    return result.returncode, result.stdout


def folder_with(files):
    folder = tempfile.mkdtemp()
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return folder


NOP_HEX = b":0100000001FE\r\n:00000001FF\r\n"

# A device name is never opened as a source: "/CON" as the only argument tries "/CON.asm",
# which must end at once instead of waiting for typing at the console.
for argument in ("/CON", "CON", "con.asm", "NUL", "aux.src", "COM1", "lpt9.asm"):
    folder = folder_with({})
    started = time.monotonic()
    try:
        status, out = run([argument], folder, timeout=30)
    except subprocess.TimeoutExpired:
        status, out = None, b""
    source = argument if "." in argument else argument + ".asm"
    check(status == 3 and out.endswith(b"\n Do'not open - " + source.encode() + b"\n"),
          "source %s: Do'not open and status 3 (got %s)" % (argument, status))
    check(time.monotonic() - started < 30, "source %s: ends at once" % argument)
    check(os.listdir(folder) == [], "source %s: nothing written" % argument)

# Names outside the ANSI code page, in the arguments and in the files.
folder = folder_with({"тест.asm": b"\tNOP\r\n"})
status, out = run(["тест"], folder)
check(status == 0, "a source named тест.asm assembles (got %d)" % status)
check(sorted(os.listdir(folder)) == ["тест.asm", "тест.hex", "тест.prn"],
      "тест.prn and тест.hex are written beside it: %s" % sorted(os.listdir(folder)))
check(open(os.path.join(folder, "тест.hex"), "rb").read() == NOP_HEX, "тест.hex holds the NOP")

# A backslash separates folders: src.old\prog is the source, src.old\prog.prn and .hex the
# outputs.
folder = folder_with({"src.old/prog": b"\tNOP\n"})
status, out = run(["src.old\\prog"], folder)
check(status == 0 and sorted(os.listdir(os.path.join(folder, "src.old"))) ==
      ["prog", "prog.hex", "prog.prn"], "src.old\\prog writes src.old\\prog.prn and .hex")

# A HEX file that another program holds open for a moment is replaced once it is free; one
# held for longer keeps its earlier bytes, and the run ends with "Do'not write" and status 8.
for hold_ms, held_long in ((1500, False), (8000, True)):
    folder = folder_with({"prog.asm": b"\tNOP\n", "prog.hex": b"earlier"})
    holder = subprocess.Popen([HOLD_OPEN, "prog.hex", str(hold_ms)], cwd=folder,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ready = holder.stdout.readline().rstrip() == b"held"
    check(ready, "the holder holds prog.hex")
    status, out = run(["prog"], folder)
    holder.wait(timeout=60)
    hexfile = open(os.path.join(folder, "prog.hex"), "rb").read()
    if held_long:
        check(status == 8 and out.endswith(b"\n Do'not write - prog.hex\n"),
              "a HEX file held open: Do'not write and status 8 (got %d)" % status)
        check(hexfile == b"earlier", "a HEX file held open keeps its earlier bytes")
    else:
        check(status == 0 and hexfile == NOP_HEX,
              "a HEX file held for %d ms is replaced (got %d)" % (hold_ms, status))
    check(sorted(os.listdir(folder)) == ["prog.asm", "prog.hex", "prog.prn"],
          "held %d ms: no temporary file is left" % hold_ms)

# An output that is the source itself, by its name, another spelling or a hard link, is never
# opened: the run ends as for an output that cannot be opened, and the source keeps its bytes.
SOURCE = b"\tNOP\r\n; kept\r\n"
for files, argument, expected, name in [
        ({"s.prn": SOURCE}, "s.prn", 5, "s.prn"),
        ({"s.prn": SOURCE}, ".\\S.PRN", 5, ".\\S.prn"),
        ({"t.hex": SOURCE}, "t.hex", 8, "t.hex"),
        ({"x.asm": SOURCE, "x.prn": "=x.asm"}, "x", 5, "x.prn"),
        ({"x.asm": SOURCE, "x.hex": "=x.asm"}, "x", 8, "x.hex")]:
    folder = folder_with({n: data for n, data in files.items() if isinstance(data, bytes)})
    for link, target in files.items():
        if not isinstance(target, bytes):
            os.link(os.path.join(folder, target[1:]), os.path.join(folder, link))
    status, out = run([argument], folder)
    check(status == expected and out.endswith(b"\n Do'not open - " + name.encode() + b"\n"),
          "korva %s with %s: status %d and Do'not open - %s (got %d, %r)"
          % (argument, sorted(files), expected, name, status, out[-40:]))
    check(all(open(os.path.join(folder, n), "rb").read() == SOURCE for n in files),
          "korva %s with %s: the source keeps its bytes" % (argument, sorted(files)))

print("%d passed, %d failed" % (len(passes), len(failures)))
sys.exit(1 if failures else 0)

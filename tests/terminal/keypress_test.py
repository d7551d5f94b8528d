#!/usr/bin/env python3
"""The key-press poll under a pseudo-terminal: a waiting key stops the run, stays unread, and
the terminal settings are the same afterwards on every way out. Exits 77 (skipped) when no
pseudo-terminal can be opened."""
import os
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

KORVA = sys.argv[1]
failures = []
passes = []


def check(condition, what):
    if condition:
        passes.append(what)
    else:
        failures.append(what)
        print("FAIL:", what)


def open_terminal():
    try:
        master, slave = os.openpty()
    except OSError as error:
        print("no pseudo-terminal:", error)
        sys.exit(77)
    return master, slave


def run_on_terminal(source_path, key=None, stdin_slave=True):
    master, slave = open_terminal()
    before = termios.tcgetattr(slave)
    if key is not None:
        os.write(master, key)
        time.sleep(0.05)
    result = subprocess.run([KORVA, source_path], stdin=slave, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=60)
    after = termios.tcgetattr(slave)
    return master, slave, before, after, result


work = tempfile.mkdtemp()
source = os.path.join(work, "prog.asm")
with open(source, "w") as f:
    f.write("\tORG\t$100\nSTART\tNOP\n\tBRA\tSTART\n")
bad = os.path.join(work, "bad.asm")
with open(bad, "w") as f:
    f.write("\tLDAA\tNOWHERE\n")

# A key already waiting stops pass 1 after its first line.
master, slave, before, after, result = run_on_terminal(source, key=b"k")
check(result.returncode == 4, "a waiting key gives status 4 (got %d)" % result.returncode)
check(result.stdout.endswith(b"\n    Abort Assemble\n"), "the abort message ends the output")
check(not os.path.exists(os.path.join(work, "prog.prn")), "no listing after an abort in pass 1")
check(before == after, "terminal settings restored after the abort")
tty.setraw(slave, termios.TCSANOW)
os.set_blocking(slave, False)
try:
    left = os.read(slave, 16)
except BlockingIOError:
    left = b""
check(left == b"k", "the key is still unread afterwards (read %r)" % left)
os.close(master)
os.close(slave)

# A key pressed in pass 2, once the listing exists, stops the run with status 7; the listing
# keeps what was listed and an earlier HEX file is not touched. A run so quick that pass 2 ends
# before the key arrives is tried again with a longer source.
long_source = os.path.join(work, "long.asm")
with open(os.path.join(work, "long.hex"), "wb") as f:
    f.write(b"earlier")
stopped = None
for lines in (200000, 800000, 3200000):
    with open(long_source, "wb") as f:
        f.write(b"\tNOP\t; a line of the long source\n" * lines)
    listing = os.path.join(work, "long.prn")
    if os.path.exists(listing):
        os.remove(listing)
    master, slave = open_terminal()
    before = termios.tcgetattr(slave)
    child = subprocess.Popen([KORVA, long_source], stdin=slave, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 60
    while not os.path.exists(listing) and child.poll() is None and time.monotonic() < deadline:
        time.sleep(0.001)
    os.write(master, b"k")
    output = child.communicate(timeout=120)[0]
    after = termios.tcgetattr(slave)
    os.close(master)
    os.close(slave)
    if child.returncode != 0:
        stopped = (child.returncode, output, before == after)
        break
if stopped is None:
    print("skipped: pass 2 always ended before the key arrived")
else:
    status, output, restored = stopped
    check(status == 7, "a key in pass 2 gives status 7 (got %d)" % status)
    check(output.endswith(b"\n    Abort Assemble\n"), "the abort message ends the output")
    check(restored, "terminal settings restored after an abort in pass 2")
    check(open(os.path.join(work, "long.hex"), "rb").read() == b"earlier",
          "an abort in pass 2 leaves the earlier HEX file")
    partial = open(listing, "rb").read()
    check(partial.startswith(b"  Velkarino's") and partial.endswith(b"\r\n")
          and b"Assemble Completed" not in partial,
          "an abort in pass 2 leaves the listing of the lines before it")

# A terminal that hangs up while the run polls it (the pseudo-terminal's master closed, as when
# the terminal window goes away) stops the run in pass 1 with status 4, as a key would.
hung_source = os.path.join(work, "hung.asm")
with open(hung_source, "wb") as f:
    f.write(b"\tNOP\t; a line of the long source\n" * 800000)
master, slave = open_terminal()
child = subprocess.Popen([KORVA, hung_source], stdin=slave, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
os.close(slave)
time.sleep(0.02)
os.close(master)
output = child.communicate(timeout=120)[0]
check(child.returncode == 4, "a hung-up terminal gives status 4 (got %d)" % child.returncode)
check(output.endswith(b"\n    Abort Assemble\n"), "the abort message ends the output")
check(not os.path.exists(os.path.join(work, "hung.prn")), "no listing after a hang-up in pass 1")

# No key: the run goes to its end, with an error status too, and restores the terminal.
for path, status in ((source, 0), (bad, 6)):
    master, slave, before, after, result = run_on_terminal(path)
    check(result.returncode == status, "%s gives status %d (got %d)" % (path, status, result.returncode))
    check(before == after, "terminal settings restored after status %d" % status)
    os.close(master)
    os.close(slave)

# Ctrl-C while the run waits for its source (a pipe with no writer yet).
fifo = os.path.join(work, "wait.asm")
os.mkfifo(fifo)
master, slave = open_terminal()
before = termios.tcgetattr(slave)
child = subprocess.Popen([KORVA, fifo], stdin=slave, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
time.sleep(0.3)
child.send_signal(signal.SIGINT)
child.wait(timeout=30)
after = termios.tcgetattr(slave)
check(child.returncode == -signal.SIGINT, "Ctrl-C ends the run by its signal")
check(before == after, "terminal settings restored after Ctrl-C")
os.close(master)
os.close(slave)

# Without a terminal on standard input no run ever aborts, whatever is waiting there.
for stdin in (subprocess.DEVNULL, "pipe", "closed"):
    if stdin == "pipe":
        result = subprocess.run([KORVA, source], input=b"kkkk", stdout=subprocess.PIPE, timeout=60)
    elif stdin == "closed":
        result = subprocess.run([KORVA, source], stdin=None, stdout=subprocess.PIPE, timeout=60,
                                preexec_fn=lambda: os.close(0))
    else:
        result = subprocess.run([KORVA, source], stdin=stdin, stdout=subprocess.PIPE, timeout=60)
    check(result.returncode == 0, "stdin %s: status 0 (got %d)" % (stdin, result.returncode))

print("%d passed, %d failed" % (len(passes), len(failures)))
sys.exit(1 if failures else 0)

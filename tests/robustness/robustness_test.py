#!/usr/bin/env python3
"""End-to-end robustness of the built korva: hostile sources, table limits, failed writes,
bounded memory, unreadable sources and closed standard descriptors.
Usage: robustness_test.py KORVA [--sanitized] [--measure=KORVA_MEASURE]"""
import contextlib
import errno
import os
import re
import resource
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

KORVA = os.path.abspath(sys.argv[1])
SANITIZED = "--sanitized" in sys.argv
# The benchmark's launcher, which reports the peak resident memory of the program it starts.
MEASURE = next((os.path.abspath(a.split("=", 1)[1]) for a in sys.argv if a.startswith("--measure=")),
               None)
passes = []
failures = []


def check(condition, what):
    if os.environ.get("KORVA_TRACE"):
        print("check:", what, flush=True)
    (passes if condition else failures).append(what)
    if not condition:
        print("FAIL:", what)


def run(source_bytes, name="prog", args=(), folder=None):
    """Writes the source, runs korva on it with stdin from /dev/null; returns
    (status, console, listing or None, hex or None)."""
    folder = folder or tempfile.mkdtemp()
    with open(os.path.join(folder, name + ".asm"), "wb") as f:
        f.write(source_bytes)
    result = subprocess.run([KORVA, name] + list(args), cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, timeout=600)

    def read(extension):
        path = os.path.join(folder, name + extension)
        if os.path.islink(path):
            return os.readlink(path).encode()  # never read a device such as /dev/full
        return open(path, "rb").read() if os.path.exists(path) else None

    return result.returncode, result.stdout, read(".prn"), read(".hex")


def listed(listing):
    """The listed lines of a listing file, page headers and form feeds left out."""
    lines = []
    for line in listing.replace(b"\f", b"").split(b"\r\n"):
        if line.startswith(b"  Velkarino's") or line.startswith(b"  Source File Name:"):
            continue
        lines.append(line)
    return lines


DATE = re.compile(rb"\w{3} \w{3} \d{2} \d{2}:\d{2}:\d{2} \d{4}")


def undated(listing):
    """A listing with the date of its page headers masked."""
    return DATE.sub(b"DATE", listing)


def private_device(folder, like):
    """A character device like the system's `like` (/dev/full, /dev/null), made in `folder` so
    that a run writing through it can never replace the system's own; returns (path, None) or
    (None, the reason there is none)."""
    if os.geteuid() != 0:
        return None, "not root: no device node can be made"
    number = os.stat(like).st_rdev
    path = os.path.join(folder, os.path.basename(like))
    try:
        os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(os.major(number), os.minor(number)))
        os.close(os.open(path, os.O_WRONLY))
    except OSError as error:
        return None, "no usable device node like %s could be made (%s)" % (like, error)
    return path, None


def is_device(path):
    return stat.S_ISCHR(os.lstat(path).st_mode)


@contextlib.contextmanager
def small_tmpfs(mount_point, options):
    """A tmpfs of at most 1 MB mounted on `mount_point` for the block; yields whether it is."""
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", mount_point],
                             stderr=subprocess.DEVNULL).returncode == 0
    if mounted and shutil.disk_usage(mount_point).total > 1024 * 1024:
        subprocess.run(["umount", mount_point])
        mounted = False
    try:
        yield mounted
    finally:
        if mounted:
            subprocess.run(["umount", mount_point])


BLANKS = b" " * 13

# --- hostile bytes ---------------------------------------------------------------------

status, out, prn, hexfile = run(b"\tNOP\0junk\n\tNOP\n")
check(status == 6, "NUL inside a mnemonic: status 6")
check(b"S0001  " + BLANKS + b"        NOP\0junk\n" in out, "NUL: the error line shows the NUL")

status, out, prn, hexfile = run(b"\xe9LBL\tNOP\nL\xe9\tNOP\n\tDB\t'\xe9'\n\tDW\t'\xe9'\n"
                                b"\tLDAA\t#'\xe9'\n")
check(status == 6, "a label beginning with code E9 is S")
check(b"S0001  " in out and b"S0002" not in out, "only the code-E9-led label is an error")
check(b" 0001  E9           " in prn, "DB of code E9")
check(b" 0002  FFE9         " in prn, "DW of code E9 widens with FF")
check(b" 0004  86E9         " in prn, "immediate character constant E9")

# 100,000 blanks then NOP: 393 pieces of 254 blanks, listed without line ends since only the
# last piece of a line ends with its line feed, then the piece of 178 blanks and the NOP.
status, out, prn, hexfile = run(b" " * 100000 + b"NOP\n", args=["/CON"])
empty_piece = b" 0000  " + BLANKS + b" " * 254
check(status == 0, "a 100,000-character line assembles")
check(out.find(empty_piece * 393 + b" 0000  01" + b" " * 11 + b" " * 178 + b"NOP\n") > 0,
      "393 empty pieces, then the piece with the NOP")
check(hexfile == b":0100000001FE\r\n:00000001FF\r\n", "HEX of the NOP")

# A long comment: the pieces after the first begin in column 1 and are labels.
status, out, prn, hexfile = run(b";" + b"x" * 999 + b"\n")
check(status == 6, "pieces of a long comment after the first are labels, the repeats M")
check(b"M0003  " + BLANKS + b"x" * 254 in out and b"M0004" not in out and b"M0002" not in out,
      "the repeated 254-character label piece is M, the shorter last piece a new label")

# 200,000 comment lines succeed; an error on line 70,000 prints all its digits.
status, out, prn, hexfile = run(b"; c\n" * 200000)
check(status == 0 and b"     Last Line Number    200000\n" in out, "200,000 lines: line count")
status, out, prn, hexfile = run(b"; c\n" * 69999 + b"\tLDAA\tNOWHERE\n")
check(status == 6 and b"U70000  000000               LDAA    NOWHERE\n" in out,
      "line 70000 in full")

# A byte 26 ends the file; carriage returns are dropped.
status, out, prn, hexfile = run(b"\tNOP\n\x1a\tNOP\n")
check(status == 0 and b"Last Line Number    1\n" in out, "byte 26 ends the source")
check(hexfile == b":0100000001FE\r\n:00000001FF\r\n", "byte 26: one NOP in the HEX")
status, out, prn, hexfile = run(b"\tNOP\r\tNOP\r")
check(status == 0 and b"Last Line Number    1\n" in out, "CR-only line ends make one line")
check(hexfile == b":0100000001FE\r\n:00000001FF\r\n", "CR only: NOP with stray text is one byte")

# Unclosed quotes in every operand position.
status, out, prn, hexfile = run(b"\tLDAA\t#'A\n\tDB\t'abc\n\tBRSET\t$40 $80 'x\n"
                                b"\tBSET\t$40 'x\n\tLDAA\t'x\n\tDW\t1,\"ab\n")
check(status == 6, "unclosed quotes: status 6")
for expected in (b"S0001  0000         ", b"S0002  " + BLANKS, b"S0003  00000000     ",
                 b"S0004  000000       ", b"S0005  000000       ", b"S0006  " + BLANKS):
    check(expected in out, "unclosed quote: %r" % expected)

# Expressions: 120 operators in one piece; 1,000 operators cut into pieces.
status, out, prn, hexfile = run(b"\tDW\t" + b"1+" * 120 + b"1\n")
check(status == 0 and b" 0000  0079         " in prn, "120 operators: 121")
status, out, prn, hexfile = run(b"\tDW\t" + b"1+" * 1000 + b"1\n")
check(status == 6 and b"S0001  " in out, "1,000 operators cut into pieces: S, no crash")

# --- table limits ------------------------------------------------------------------------

status, out, prn, hexfile = run(b"".join(b"S%d\tEQU\t%d\n" % (i, i) for i in range(3854)))
check(status == 0 and b"Total Symbol Count  3854\n" in out, "3854 symbols assemble")
status, out, prn, hexfile = run(b"".join(b"S%d\tEQU\t%d\n" % (i, i) for i in range(3855)))
check(status == 9 and out.endswith(b"\n    number of symbol over flow  3854\n"), "symbol 3855: 9")
check(prn is None and hexfile is None, "symbol overflow: no listing, no HEX")

orgs = b"".join(b"\tORG\t$%04X\n" % i for i in range(16368))
status, out, prn, hexfile = run(orgs + b"\tNOP\n")
check(status == 0 and hexfile == b":013FEF0001D0\r\n:00000001FF\r\n", "16368 origins work")
status, out, prn, hexfile = run(orgs + b"\tORG\t$4000\n\tNOP\n")
check(status == 10 and out.endswith(b"\n    number of ORG & DS over flow  16368\n"), "origin 16369")
check(hexfile is None, "origin overflow: no HEX")
lines = [l for l in listed(prn) if l]
check(len(lines) == 16368 and lines[-1] == b" 3FEF  " + BLANKS + b"        ORG     $3FEF",
      "origin overflow: the listing holds the lines listed so far")

data = b"\tDB\t" + b"1," * 119 + b"1\n"  # 120 bytes a line
status, out, prn, hexfile = run(data * 546)
check(status == 0 and hexfile is not None and hexfile.count(b"\r\n") == 4096, "65520 bytes")
check(hexfile.startswith(b":10000000" + b"01" * 16 + b"E0\r\n"), "65520 bytes: first record")
status, out, prn, hexfile = run(data * 546 + b"\tNOP\n")
check(status == 11 and out.endswith(b"\n    number of code over flow  65520\n"), "code byte 65521")
check(hexfile is None and len([l for l in listed(prn) if l]) == 546, "code overflow: listing")

# --- failed writes -----------------------------------------------------------------------

# Writes to a full device fail; the device is a private node, never the system's /dev/full.
devices = tempfile.mkdtemp()
full, reason = private_device(devices, "/dev/full")
if full:
    folder = tempfile.mkdtemp()
    os.symlink(full, os.path.join(folder, "prog.hex"))
    status, out, prn, hexfile = run(b"\tNOP\n", folder=folder)
    check(status == 8 and out.endswith(b"\n Do'not write - prog.hex\n"), "HEX on a full device: 8")
    check(is_device(full), "HEX on a full device: the device stays a device")
    folder = tempfile.mkdtemp()
    os.symlink(full, os.path.join(folder, "prog.prn"))
    with open(os.path.join(folder, "prog.hex"), "wb") as f:
        f.write(b"earlier")
    status, out, prn, hexfile = run(b"\tNOP\n", folder=folder)
    check(status == 5 and out.endswith(b"\n Do'not write - prog.prn\n"),
          "listing on a full device: 5")
    check(hexfile == b"earlier", "listing failure keeps an earlier HEX file")
    check(is_device(full), "listing on a full device: the device stays a device")
    # A run with error lines whose listing is lost ends with the listing's status, not 6.
    status, out, prn, hexfile = run(b"\tLDAA\t#256\n", folder=folder)
    check(status == 5 and out.endswith(b"\n Do'not write - prog.prn\n"),
          "listing of a run with errors on a full device: 5")
    # The console on a full device. With /CON it carries the listing: a lost console is a lost
    # listing (status 5, no HEX file). Without /CON the listing file holds all the console
    # lost, and the status stays. Either way the loss is told on standard error. Each case:
    # the source, the options, the status, whether a HEX file is written.
    LOST_CONSOLE = b"\n Do'not write - standard output\n"
    for source, options, expected, hex_written in [
            (b"\tNOP\n", ["/CON"], 5, False),
            (b"\tLDAA\t#256\n", ["/con"], 5, False),
            (b"\tNOP\n", [], 0, True),
            (b"\tLDAA\t#256\n", [], 6, False),
            (None, [], 1, False)]:
        what = "console on a full device, %s %s" % (source, options)
        folder = tempfile.mkdtemp()
        with open(os.path.join(folder, "prog.hex"), "wb") as f:
            f.write(b"earlier")
        arguments = [KORVA]
        if source is not None:
            open(os.path.join(folder, "prog.asm"), "wb").write(source)
            arguments += ["prog"] + options
        with open(full, "wb") as console:
            result = subprocess.run(arguments, cwd=folder, stdin=subprocess.DEVNULL,
                                    stdout=console, stderr=subprocess.PIPE, timeout=60)
        check(result.returncode == expected, "%s: status %d (got %d)"
              % (what, expected, result.returncode))
        check(result.stderr == LOST_CONSOLE, "%s: told on standard error" % what)
        hexfile = open(os.path.join(folder, "prog.hex"), "rb").read()
        check((hexfile == b":0100000001FE\r\n:00000001FF\r\n") == hex_written
              and (hexfile == b"earlier") == (not hex_written), "%s: the HEX file" % what)
        if source is not None and not options:
            prn = open(os.path.join(folder, "prog.prn"), "rb").read()
            check((b"No Fatal Error" in prn) == hex_written and
                  (b"Total Error Count = 1" in prn) == (not hex_written),
                  "%s: the listing file holds the summary" % what)
    check(is_device(full), "console on a full device: the device stays a device")
    check(sorted(os.listdir(devices)) == ["full"], "full device: nothing made beside the device")
else:
    print("skipped: the full-device cases,", reason)

# A listing on a device such as the null device is written in place, not cut, and the run
# succeeds.
null, reason = private_device(devices, "/dev/null")
if null:
    folder = tempfile.mkdtemp()
    os.symlink(null, os.path.join(folder, "prog.prn"))
    status, out, prn, hexfile = run(b"\tNOP\n", folder=folder)
    check(status == 0 and hexfile == b":0100000001FE\r\n:00000001FF\r\n",
          "listing on the null device: status 0 and the HEX file")
    check(is_device(null), "listing on the null device: the device stays a device")
else:
    print("skipped: the null-device case,", reason)

# The HEX file gets the permissions of a new file under the umask, like the listing.
folder = tempfile.mkdtemp()
with open(os.path.join(folder, "prog.asm"), "wb") as f:
    f.write(b"\tNOP\n")
subprocess.run([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
               preexec_fn=lambda: os.umask(0o022))
modes = [stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode)
         for name in ("prog.prn", "prog.hex")]
check(modes == [0o644, 0o644], "listing and HEX file under umask 022: mode 644 (got %s)"
      % [oct(mode) for mode in modes])

# A HEX file its user may not write is left as it was: "Do'not open" and status 8. Run as an
# unprivileged user, since root may write any file.
folder = tempfile.mkdtemp()
os.chmod(folder, 0o777)
with open(os.path.join(folder, "prog.asm"), "wb") as f:
    f.write(b"\tNOP\n")
os.chmod(os.path.join(folder, "prog.asm"), 0o644)
with open(os.path.join(folder, "prog.hex"), "wb") as f:
    f.write(b"earlier")
os.chmod(os.path.join(folder, "prog.hex"), 0o444)


def as_unprivileged_user():
    if os.geteuid() == 0:
        os.setgid(65534)
        os.setuid(65534)


try:
    result = subprocess.run([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, preexec_fn=as_unprivileged_user)
except PermissionError as error:
    result = None
    print("skipped: the write-protected HEX file, korva cannot run as an unprivileged user (%s)"
          % error)
if result is not None:
    check(result.returncode == 8 and result.stdout.endswith(b"\n Do'not open - prog.hex\n"),
          "a write-protected HEX file: 8 (got %d)" % result.returncode)
    check(open(os.path.join(folder, "prog.hex"), "rb").read() == b"earlier",
          "a write-protected HEX file stays as it was")

# A HEX file reached through a symbolic link is replaced where the link points; the link stays.
folder, elsewhere = tempfile.mkdtemp(), tempfile.mkdtemp()
target = os.path.join(elsewhere, "target.hex")
with open(target, "wb") as f:
    f.write(b"earlier")
os.symlink(target, os.path.join(folder, "prog.hex"))
status, out, prn, hexfile = run(b"START\tLDAA\t#1\n\tNOP\n", folder=folder)
check(status == 0 and hexfile == target.encode(), "HEX through a link: the link stays as it was")
check(open(target, "rb").read() == b":0300000086010175\r\n:00000001FF\r\n"
      and os.listdir(elsewhere) == ["target.hex"], "HEX through a link: the target is replaced")

# An earlier, longer listing is written over and cut to the new one.
source = b"START\tLDAA\t#1\n\tNOP\n"
status, out, fresh, hexfile = run(source)
folder = tempfile.mkdtemp()
with open(os.path.join(folder, "prog.prn"), "wb") as f:
    f.write(b"OLD LISTING LINE\r\n" * 50000)
status, out, prn, hexfile = run(source, folder=folder)
check(status == 0 and b"OLD" not in prn and listed(prn) == listed(fresh)
      and len(prn) == len(fresh), "an earlier longer listing is cut to the new listing")

# A small file system that holds the listing but not the HEX file.
mount_point = tempfile.mkdtemp()
with small_tmpfs(mount_point, "size=256k") as mounted:
    if mounted:
        # 100 lines of 240 bytes: a listing of about 27 KB, a HEX file of about 68 KB.
        source = b"".join(b'\tDB\t"' + b"U" * 240 + b'"\n' for _ in range(100))
        with open(os.path.join(mount_point, "prog.hex"), "wb") as f:
            f.write(b"earlier")
        with open(os.path.join(mount_point, "prog.asm"), "wb") as f:
            f.write(source)
        free = shutil.disk_usage(mount_point).free
        with open(os.path.join(mount_point, "filler"), "wb") as f:
            f.write(b"\0" * (free - 48 * 1024))  # room for the listing, not for the HEX
        status, out, prn, hexfile = run(source, folder=mount_point)
        check(status == 8 and out.endswith(b"\n Do'not write - prog.hex\n"), "full disk HEX: 8")
        check(hexfile == b"earlier", "full disk: the earlier HEX file is kept byte for byte")
        check(sorted(os.listdir(mount_point)) == ["filler", "prog.asm", "prog.hex", "prog.prn"],
              "full disk: no temporary file left")
        os.remove(os.path.join(mount_point, "prog.prn"))
        with open(os.path.join(mount_point, "filler"), "ab") as f:
            f.write(b"\0" * (shutil.disk_usage(mount_point).free - 8 * 1024))
        status, out, prn, hexfile = run(source, folder=mount_point)
        check(status == 5 and out.endswith(b"\n Do'not write - prog.prn\n"), "full disk listing: 5")
        check(hexfile == b"earlier", "full disk listing: the earlier HEX file is kept")
    else:
        print("skipped: no small file system could be mounted for the full-disk cases")

# The temporary HEX file is made in the HEX file's own folder, so a HEX file on another file
# system than the current folder is replaced: named through a folder, or through a link.
folder = tempfile.mkdtemp()
out_folder = os.path.join(folder, "out")
os.mkdir(out_folder)
with small_tmpfs(out_folder, "size=1m") as mounted:
    if mounted:
        status, out, prn, hexfile = run(b"START\tLDAA\t#1\n\tNOP\n", name="out/prog", folder=folder)
        check(status == 0 and hexfile == b":0300000086010175\r\n:00000001FF\r\n",
              "HEX in a folder on another file system")
        check(sorted(os.listdir(out_folder)) == ["prog.asm", "prog.hex", "prog.prn"],
              "HEX in a folder on another file system: no temporary file left")
        os.symlink("out/prog.hex", os.path.join(folder, "prog.hex"))
        status, out, prn, hexfile = run(b"\tNOP\n", folder=folder)
        check(status == 0 and hexfile == b"out/prog.hex"
              and open(os.path.join(out_folder, "prog.hex"), "rb").read()
              == b":0100000001FE\r\n:00000001FF\r\n", "HEX linked to another file system")
        check(sorted(os.listdir(folder)) == ["out", "prog.asm", "prog.hex", "prog.prn"]
              and sorted(os.listdir(out_folder)) == ["prog.asm", "prog.hex", "prog.prn"],
              "HEX linked to another file system: no temporary file left")
    else:
        print("skipped: no file system could be mounted for the HEX folder on another one")

# No room for one more file beside the source, the earlier HEX file and the listing: the
# temporary HEX file cannot be made. The root folder of the file system takes one more inode.
source = b"".join(b"L%d\tLDAA\t#%d\n" % (i, i) for i in range(40))
status, out, fresh, hexfile = run(source)
mount_point = tempfile.mkdtemp()
with small_tmpfs(mount_point, "size=1m,nr_inodes=4") as mounted:
    room_for_one = False
    if mounted:
        with open(os.path.join(mount_point, "prog.hex"), "wb") as f:
            f.write(b"earlier")
        with open(os.path.join(mount_point, "prog.asm"), "wb") as f:
            f.write(source)
        room_for_one = os.statvfs(mount_point).f_ffree == 1
    if room_for_one:
        status, out, prn, hexfile = run(source, folder=mount_point)
        check(status == 8 and out.endswith(b"\n Do'not open - prog.hex\n"),
              "no temporary HEX file can be made: 8")
        check(hexfile == b"earlier", "no temporary HEX file: the earlier HEX file is kept")
        check(undated(prn) == undated(fresh).split(b"\r\n No Fatal Error")[0],
              "no temporary HEX file: the listing holds every line")
    else:
        print("skipped: no file system with room for exactly one more file could be mounted")

folder = tempfile.mkdtemp()
os.mkdir(os.path.join(folder, "prog.asm"))
status = subprocess.run([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE).returncode
check(status == 3, "a source that is a folder: 3")
result = subprocess.run([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE)
check(result.stdout.endswith(b"\n Do'not open - prog.asm\n"), "a source that is a folder: the message")

# A source that cannot be read twice, such as a pipe, is a read error: the second pass would
# find nothing.
folder = tempfile.mkdtemp()
fifo = os.path.join(folder, "prog.asm")
os.mkfifo(fifo)
with open(os.path.join(folder, "prog.hex"), "wb") as f:
    f.write(b"earlier")
child = subprocess.Popen([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE)
try:
    with open(fifo, "wb") as f:
        f.write(b"\tNOP\n")
except BrokenPipeError:
    pass  # the run may end before it reads anything
out = child.communicate(timeout=60)[0]
check(child.returncode == 3 and out.endswith(b"\n Do'not read - prog.asm\n"),
      "a source on a pipe: 3 (got %d)" % child.returncode)
check(open(os.path.join(folder, "prog.hex"), "rb").read() == b"earlier",
      "a source on a pipe: the earlier HEX file is kept")
if os.geteuid() != 0:
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "prog.asm")
    open(path, "w").write("\tNOP\n")
    os.chmod(path, 0)
    status = subprocess.run([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE).returncode
    check(status == 3, "an unreadable source: 3")

# --- an output that is the source itself -------------------------------------------------

# Named like the source, spelled otherwise, or linked to it: the output is refused as one that
# cannot be opened, before anything is written, and the source keeps every byte. Each case:
# the files made (a name and its bytes, or "=NAME" for a hard link, "->NAME" for a symbolic
# link), the argument, the status and the name the message gives.
SOURCE = b"START\tLDAA\t#1\n\tNOP\n" + b"; a comment line to be kept\n" * 200
SAME_FILE_CASES = [
    ({"s.prn": SOURCE, "s.hex": b"earlier"}, "s.prn", 5, "s.prn"),
    ({"s.prn": SOURCE, "s.hex": b"earlier"}, "./s.prn", 5, "./s.prn"),
    ({"t.hex": SOURCE}, "t.hex", 8, "t.hex"),
    ({"x.asm": SOURCE, "x.prn": "=x.asm", "x.hex": b"earlier"}, "x", 5, "x.prn"),
    ({"x.asm": SOURCE, "x.prn": "->x.asm", "x.hex": b"earlier"}, "x.asm", 5, "x.prn"),
    ({"x.asm": SOURCE, "x.hex": "->x.asm"}, "x", 8, "x.hex"),
    ({"real.asm": SOURCE, "s.prn": "->real.asm"}, "s.prn", 5, "s.prn"),
]
for files, argument, expected, name in SAME_FILE_CASES:
    what = "korva %s with %s" % (argument, sorted(files))
    folder = tempfile.mkdtemp()
    for file_name, content in files.items():
        path = os.path.join(folder, file_name)
        if isinstance(content, bytes):
            open(path, "wb").write(content)
        elif content.startswith("="):
            os.link(os.path.join(folder, content[1:]), path)
        else:
            os.symlink(content[2:], path)
    started = time.monotonic()
    result = subprocess.run([KORVA, argument], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, timeout=60)
    took = time.monotonic() - started
    check(result.returncode == expected and
          result.stdout.endswith(b"\n Do'not open - %s\n" % name.encode()),
          "%s: status %d and Do'not open - %s (got %d)" % (what, expected, name, result.returncode))
    check(took < 10, "%s: ends at once (%.1f s)" % (what, took))
    for file_name, content in files.items():
        path = os.path.join(folder, file_name)
        check(os.path.islink(path) == (not isinstance(content, bytes) and content[0] == "-"),
              "%s: %s is still what it was" % (what, file_name))
        if isinstance(content, bytes):
            check(open(path, "rb").read() == content, "%s: %s keeps its bytes" % (what, file_name))
    if expected == 8:
        listing = open(os.path.join(folder, name[:-4] + ".prn"), "rb").read()
        check(b" 0000  8601         START" in listing and b"No Fatal Error" not in listing,
              "%s: the listing is complete, without a summary" % what)
    shutil.rmtree(folder)

# --- bounded memory ----------------------------------------------------------------------

if not SANITIZED:
    folder = tempfile.mkdtemp()
    line = b"; " + b"comment text " * 4 + b"\n"
    with open(os.path.join(folder, "big.asm"), "wb") as f:
        block = line * 10000
        for _ in range(50 * 1024 * 1024 // len(block)):
            f.write(block)
    if MEASURE:
        # Started by the small launcher, the peak is korva's own: a child of this script
        # would count the pages it shares with the script as well.
        _, status, peak = subprocess.run([MEASURE, KORVA, "big"], cwd=folder, check=True,
                                         stdout=subprocess.PIPE).stdout.split()
        status, peak = int(status), int(peak)
    else:
        pid = os.fork()
        if pid == 0:
            os.chdir(folder)
            devnull = os.open(os.devnull, os.O_RDWR)
            os.dup2(devnull, 0)
            os.dup2(devnull, 1)
            os.execv(KORVA, [KORVA, "big"])
        _, status, usage = os.wait4(pid, 0)
        status, peak = os.waitstatus_to_exitcode(status), usage.ru_maxrss
    check(status == 0, "a 50 MB source of comments assembles")
    check(peak <= 16 * 1024, "peak memory %d KB within 16 MB" % peak)
    shutil.rmtree(folder)

# --- read errors and closed standard descriptors (after the bounded memory: the texts here
# would count in the peak memory of its run) -------------------------------------------------


def reading_memory_fails():
    """Whether reading a process's own memory file at offset 0 fails with an input error."""
    try:
        descriptor = os.open("/proc/self/mem", os.O_RDONLY)
    except OSError:
        return False
    try:
        os.pread(descriptor, 1, 0)
    except OSError as error:
        return error.errno == errno.EIO
    finally:
        os.close(descriptor)
    return False


# A source that opens but cannot be read is no empty source.
if reading_memory_fails():
    folder = tempfile.mkdtemp()
    os.symlink("/proc/self/mem", os.path.join(folder, "prog.asm"))
    with open(os.path.join(folder, "prog.hex"), "wb") as f:
        f.write(b"earlier")
    result = subprocess.run([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, timeout=600)
    check(result.returncode == 3 and result.stdout.endswith(b"\n Do'not read - prog.asm\n"),
          "a source that cannot be read: 3")
    check(open(os.path.join(folder, "prog.hex"), "rb").read() == b"earlier",
          "a source that cannot be read: the earlier HEX file is kept")
else:
    print("skipped: reading /proc/self/mem at offset 0 does not fail with an input error here")

# Started with standard descriptors closed, the assembler's files do not take their places:
# the listing is the listing of a normal run, with no console text in it and none of an
# earlier, longer listing left.
source = b"START\tLDAA\t#1\n\tNOP\n"
status, out, fresh, fresh_hex = run(source)
for closed in ((0, 1), (0, 1, 2)):
    folder = tempfile.mkdtemp()
    with open(os.path.join(folder, "prog.asm"), "wb") as f:
        f.write(source)
    with open(os.path.join(folder, "prog.prn"), "wb") as f:
        f.write(b"OLD LISTING LINE\r\n" * 50000)
    status = subprocess.run([KORVA, "prog"], cwd=folder, timeout=600,
                            preexec_fn=lambda: [os.close(d) for d in closed]).returncode
    prn = open(os.path.join(folder, "prog.prn"), "rb").read()
    what = "descriptors %s closed" % ", ".join(map(str, closed))
    check(status == 0, what + ": 0")
    check(undated(prn) == undated(fresh), what + ": the listing of a normal run")
    check(open(os.path.join(folder, "prog.hex"), "rb").read() == fresh_hex, what + ": the HEX file")

def run_closed(folder, args, closed, fifo_listing):
    """Runs korva on prog.asm in `folder` with the descriptors `closed` closed; returns
    (status, the listing's bytes). With `fifo_listing` the listing is a named pipe read while
    the run writes it: what goes into it is seen whole, never cut to the listing's own text
    as a regular listing file is at its close."""
    listing_path = os.path.join(folder, "prog.prn")
    command = [KORVA, "prog"] + args
    close = lambda: [os.close(d) for d in closed]
    if not fifo_listing:
        status = subprocess.run(command, cwd=folder, timeout=600, preexec_fn=close).returncode
        return status, open(listing_path, "rb").read()
    os.mkfifo(listing_path)
    # The test holds a writer of its own, so that the pipe never reads as ended before the run
    # has opened it; the run's end is the process's end.
    reader = os.open(listing_path, os.O_RDONLY | os.O_NONBLOCK)
    own_writer = os.open(listing_path, os.O_WRONLY)
    process = subprocess.Popen(command, cwd=folder, preexec_fn=close)
    received = bytearray()
    deadline = time.monotonic() + 600
    while process.poll() is None and time.monotonic() < deadline:
        select.select([reader], [], [], 0.05)
        with contextlib.suppress(BlockingIOError):
            received += os.read(reader, 1 << 16)
    if process.poll() is None:
        process.kill()
    os.close(own_writer)
    while True:
        try:
            part = os.read(reader, 1 << 16)
        except BlockingIOError:
            break
        if not part:
            break
        received += part
    os.close(reader)
    return process.wait(), bytes(received)


def closed_descriptors_and_a_long_console_text():
    """Runs whose console text outgrows the console's 64 KB buffer, so that it is written out
    while the listing file is open: started with descriptors 0 and 1 closed, the listing must
    not take descriptor 1 and receive the console's text (the error lines of a run with errors,
    or the console listing of /CON). Each run gives the status and the listing of the same run
    started with every descriptor open."""
    cases = (
        ("error lines", b"\tLDAA\tNOWHERE\t; an error line\n" * 4000, [], False),
        # A regular listing file would be cut back to the listing's own text (none with /CON)
        # at its close; a pipe keeps whatever was written into it.
        ("/CON listing", b"\tNOP\t; a listed line\n" * 4000, ["/CON"], True),
    )
    for what, source_bytes, args, fifo_listing in cases:
        status, out, fresh, fresh_hex = run(source_bytes, args=args)
        check(len(out) > 2 * 65536, what + ": the console text outgrows the console's buffer")
        for closed in ((0, 1), (0, 1, 2)):
            folder = tempfile.mkdtemp()
            with open(os.path.join(folder, "prog.asm"), "wb") as f:
                f.write(source_bytes)
            closed_status, listing = run_closed(folder, args, closed, fifo_listing)
            label = "%s, descriptors %s closed" % (what, ", ".join(map(str, closed)))
            check(closed_status == status, label + ": status %d (got %d)" % (status, closed_status))
            check(undated(listing) == undated(fresh),
                  label + ": the listing of a normal run (%d bytes, %d expected)"
                  % (len(listing), len(fresh)))
            hex_path = os.path.join(folder, "prog.hex")
            hex_text = open(hex_path, "rb").read() if os.path.exists(hex_path) else None
            check(hex_text == fresh_hex, label + ": the HEX file of a normal run")
            shutil.rmtree(folder)


closed_descriptors_and_a_long_console_text()


# --- a console that refuses one write, and a HEX file that is a pipe or a socket ----------

def console_refuses_one_write():
    """Standard output a datagram socket whose send buffer is smaller than the console's
    buffer, with /CON: the full buffer's write fails (a datagram too long), a shorter one after
    it would go through. Nothing after the failed write reaches the console, and the lost
    listing gives status 5."""
    folder = tempfile.mkdtemp()
    # A console text a little longer than one buffer: the first write is the full buffer, the
    # second the little rest, which the socket would take.
    lines = 800
    while True:
        with open(os.path.join(folder, "prog.asm"), "wb") as f:
            f.write(b"\tNOP\t; a listed line\n" * lines)
        whole = subprocess.run([KORVA, "prog", "/CON"], cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, timeout=600).stdout
        if len(whole) > 65536 + 512:
            break
        lines += 10
    check(len(whole) < 65536 + 4096,
          "the console text is one buffer and a little more (%d bytes)" % len(whole))
    ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_DGRAM)
    theirs.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 8192)
    ours.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    result = subprocess.run([KORVA, "prog", "/CON"], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=theirs.fileno(), stderr=subprocess.PIPE, timeout=600)
    theirs.close()
    ours.setblocking(False)
    received = b""
    with contextlib.suppress(BlockingIOError):
        while True:
            received += ours.recv(1 << 17)
    ours.close()
    check(result.returncode == 5, "a console that refused a write gives status 5 (got %d)"
          % result.returncode)
    check(received == b"", "nothing after the refused write reaches the console (%d bytes did)"
          % len(received))
    check(b"Do'not write - standard output" in result.stderr,
          "the lost console is told on standard error")
    shutil.rmtree(folder)


def hex_file_a_pipe_or_a_socket():
    """The HEX file's name a named pipe with a reader: the HEX text goes into the pipe, status
    0. The name a bound socket: it cannot be opened, status 8 with the message."""
    source = b"\tORG\t$100\nSTART\tNOP\n\tBRA\tSTART\n"
    _, _, _, expected_hex = run(source)
    folder = tempfile.mkdtemp()
    with open(os.path.join(folder, "prog.asm"), "wb") as f:
        f.write(source)
    hex_path = os.path.join(folder, "prog.hex")
    os.mkfifo(hex_path)
    reader = os.open(hex_path, os.O_RDONLY | os.O_NONBLOCK)
    process = subprocess.Popen([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL)
    received = bytearray()
    deadline = time.monotonic() + 600
    while process.poll() is None and time.monotonic() < deadline:
        select.select([reader], [], [], 0.05)
        with contextlib.suppress(BlockingIOError):
            received += os.read(reader, 1 << 16)
    with contextlib.suppress(BlockingIOError):
        while part := os.read(reader, 1 << 16):
            received += part
    os.close(reader)
    check(process.wait() == 0, "a HEX file that is a pipe with a reader gives status 0")
    check(bytes(received) == expected_hex, "the HEX text goes into the pipe whole")
    os.remove(hex_path)
    bound = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    bound.bind(hex_path)
    result = subprocess.run([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, timeout=600)
    bound.close()
    check(result.returncode == 8, "a HEX file that is a socket gives status 8 (got %d)"
          % result.returncode)
    check(b"Do'not open - prog.hex" in result.stdout, "the socket is told as not opened")
    shutil.rmtree(folder)


console_refuses_one_write()
hex_file_a_pipe_or_a_socket()


# --- stopped runs (last: its large texts would count in the peak memory of later runs) -----

# A run stopped by SIGTERM or SIGINT while it writes a listing over an earlier, longer one
# leaves none of the earlier text behind what it wrote. Signals at several moments of the
# run: some must land while the listing is being written.
source = b"".join(b"\tLDAA\t#%d\t; comment %d\n" % (i % 256, i) if i % 20 == 0 else
                 b"; comment line %d\n" % i for i in range(400000))
folder = tempfile.mkdtemp()
with open(os.path.join(folder, "prog.asm"), "wb") as f:
    f.write(source)
earlier = b"OLD LISTING LINE\r\n" * 2000000
started = time.monotonic()
status = subprocess.run([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL).returncode
whole = time.monotonic() - started
check(status == 0, "the source of the stopped runs assembles")
complete = open(os.path.join(folder, "prog.prn"), "rb").read()


def begins_the_complete_listing(part):
    """True when `part` is the complete listing cut short, the dates of its headers aside."""
    if len(part) > len(complete):
        return False
    part, whole_text = bytearray(part), bytearray(complete[:len(part)])
    for date in DATE.finditer(complete):
        for text in (part, whole_text):
            text[date.start():date.end()] = b"D" * (date.end() - date.start())
    return part == whole_text[:len(part)]


def wait_for_the_first_write(listing_path, process, limit):
    """Waits until the listing's first bytes are no longer the earlier text, or the run ends;
    True when they changed while the run went on."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and process.poll() is None:
        with open(listing_path, "rb") as f:
            if f.read(len(b"OLD LISTING LINE")) != b"OLD LISTING LINE":
                return process.poll() is None
        time.sleep(0.0005)
    return False


partial_listings = 0
written_listings = 0  # partial listings with text: every signal here lands after a write
listing_path = os.path.join(folder, "prog.prn")
for number, delay in enumerate([0, 0.02, 0.05, 0.1, 0.2, 0.3]):
    with open(listing_path, "wb") as f:
        f.write(earlier)
    run_process = subprocess.Popen([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL)
    # The signal is sent once the run has written the listing's first bytes, and some time
    # after: it lands while the listing is being written.
    if wait_for_the_first_write(listing_path, run_process, 30 + whole * 10):
        time.sleep(whole * delay)
        run_process.send_signal(signal.SIGTERM if number % 2 == 0 else signal.SIGINT)
    run_process.wait()
    listing = open(listing_path, "rb").read()
    if listing != earlier and run_process.returncode < 0:
        partial_listings += 1
        check(b"OLD LISTING" not in listing,
              "a signal %.0f%% of the run after the first write leaves no earlier listing text"
              % (delay * 100))
        check(begins_the_complete_listing(listing),
              "a signal %.0f%% of the run after the first write leaves the listing written so far"
              % (delay * 100))
        written_listings += len(listing) > 0
check(partial_listings > 0, "some signal landed while the listing was written (%d of 6)"
      % partial_listings)
check(written_listings == partial_listings,
      "signals after the first write leave what was written (%d of %d listings cut to nothing)"
      % (partial_listings - written_listings, partial_listings))

# Started with SIGINT ignored, as a background job of a shell is, a run is not stopped by it.
run_process = subprocess.Popen([KORVA, "prog"], cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL,
                               preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_IGN))
time.sleep(whole * 0.8)
run_process.send_signal(signal.SIGINT)
check(run_process.wait() == 0, "an ignored SIGINT stays ignored")

check(is_device("/dev/full"), "/dev/full is still a character device")
print("%d passed, %d failed" % (len(passes), len(failures)))
sys.exit(1 if failures else 0)

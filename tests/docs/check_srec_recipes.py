#!/usr/bin/env python3
"""Runs the README's srec_cat recipes and examples/Makefile, and checks the bytes they give.

Usage: check_srec_recipes.py README KORVA EXAMPLES_DIR
Exit status 0 when every check passes, 1 when one fails, 77 (skipped) without srec_cat or make.

Everything happens in a temporary folder, on copies of the examples:
- each command of RECIPES must be written in the README as it stands here; it is run on the
  examples assembled by korva, and its output is checked: S-records must hold exactly the
  bytes of the HEX file (both read here, every checksum verified); a binary image must have its
  size, the bytes of NAME.expected (worked out by hand) at their offsets and FF everywhere
  else; the even and odd halves of a split must interleave back into the whole;
- the Makefile is run with its default korva (../build/korva, a link to the one under test)
  and every example must give its HEX file, S-records and binary image as above, with the
  ranges of MAKEFILE_IMAGES; a second make must find everything up to date.
"""
import os
import shutil
import subprocess
import sys
import tempfile

# (command as the README writes it, check, arguments)
#   srecords NAME: the output holds the bytes of NAME.hex
#   image NAME FIRST SIZE: the output is the image of FIRST..FIRST+SIZE-1 of NAME
#   split WHOLE EVEN: the output and EVEN are the odd and even bytes of WHOLE
RECIPES = [
    ("srec_cat hc11_sci_echo.hex -intel -o hc11_sci_echo.s19 -motorola",
     "srecords", ("hc11_sci_echo",)),
    ("srec_cat hc11_sci_echo.hex -intel -crop 0xE000 0x10000 -fill 0xFF 0xE000 0x10000"
     " -offset -0xE000 -o hc11_sci_echo.bin -binary", "image", ("hc11_sci_echo", 0xE000, 8192)),
    ("srec_cat cpu_switch.hex -intel -crop 0xF800 0x10000 -fill 0xFF 0xF800 0x10000"
     " -offset -0xF800 -o cpu_switch_2716.bin -binary", "image", ("cpu_switch", 0xF800, 2048)),
    ("srec_cat hd6305_demo.hex -intel -crop 0 0x2000 -fill 0xFF 0 0x2000"
     " -o hd6305_demo_2764.bin -binary", "image", ("hd6305_demo", 0x0000, 8192)),
    ("srec_cat hd6303_demo.hex -intel -crop 0x8000 0x10000 -fill 0xFF 0x8000 0x10000"
     " -offset -0x8000 -o hd6303_demo_27256.bin -binary", "image", ("hd6303_demo", 0x8000, 32768)),
    ("srec_cat hc11_sci_echo.bin -binary -split 2 0 -o hc11_sci_echo_even.bin -binary",
     None, ()),
    ("srec_cat hc11_sci_echo.bin -binary -split 2 1 -o hc11_sci_echo_odd.bin -binary",
     "split", ("hc11_sci_echo.bin", "hc11_sci_echo_even.bin")),
]

# The range of each example's NAME.bin made by the Makefile: (first address, size).
MAKEFILE_IMAGES = {
    "hc11_sci_echo": (0xE000, 8192),
    "hd6303_demo": (0xE000, 8192),
    "hd6305_demo": (0x0000, 8192),
    "cpu_switch": (0xF800, 2048),
}


class Failure(Exception):
    pass


def put(image, address, byte, where):
    if address in image:
        raise Failure("%s: address %04X given twice" % (where, address))
    image[address] = byte


def read_intel(path):
    """Address-to-byte map of an Intel HEX file of data records and an end record."""
    image = {}
    lines = open(path, "rb").read().decode("ascii").split("\r\n")
    if lines[-1] != "" or lines[-2] != ":00000001FF":
        raise Failure("%s: does not end with the end record and CR LF" % path)
    for number, text in enumerate(lines[:-2], 1):
        record = bytes.fromhex(text[1:])
        if text[0] != ":" or len(record) != record[0] + 5 or record[3] != 0:
            raise Failure("%s line %d: not a data record: %r" % (path, number, text))
        if sum(record) % 256 != 0:
            raise Failure("%s line %d: wrong checksum: %s" % (path, number, text))
        address = record[1] << 8 | record[2]
        for i, byte in enumerate(record[4:-1]):
            put(image, address + i, byte, path)
    return image


def read_motorola(path):
    """Address-to-byte map of an S-record file; checksums and the S5 record count checked."""
    image = {}
    data_records = 0
    counted = None
    address_bytes = {"0": 2, "1": 2, "2": 3, "3": 4, "5": 2, "7": 4, "8": 3, "9": 2}
    for number, text in enumerate(open(path, "rb").read().decode("ascii").splitlines(), 1):
        if len(text) < 4 or text[0] != "S" or text[1] not in address_bytes:
            raise Failure("%s line %d: not an S-record: %r" % (path, number, text))
        record = bytes.fromhex(text[2:])
        if len(record) != record[0] + 1:
            raise Failure("%s line %d: byte count %d does not match" % (path, number, record[0]))
        if (sum(record[:-1]) + record[-1]) % 256 != 0xFF:
            raise Failure("%s line %d: wrong checksum: %s" % (path, number, text))
        size = address_bytes[text[1]]
        address = int.from_bytes(record[1:1 + size], "big")
        if text[1] in "123":
            data_records += 1
            for i, byte in enumerate(record[1 + size:-1]):
                put(image, address + i, byte, path)
        elif text[1] == "5":
            counted = address
    if counted is not None and counted != data_records:
        raise Failure("%s: S5 counts %d records, it holds %d" % (path, counted, data_records))
    return image


def read_expected(path):
    """Address-to-byte map of NAME.expected: "ADDRESS: BYTE ..." lines, ';' comments."""
    image = {}
    for line in open(path):
        line = line.split(";")[0].strip()
        if line and not line.startswith("#"):
            address, _, data = line.partition(":")
            for i, byte in enumerate(data.split()):
                put(image, int(address, 16) + i, int(byte, 16), path)
    return image


def same_maps(got, want, what):
    differ = ["%04X: %s, expected %s" % (a, show(got.get(a)), show(want.get(a)))
              for a in sorted(set(got) | set(want)) if got.get(a) != want.get(a)]
    if differ:
        raise Failure("%s: %d addresses differ: %s" % (what, len(differ), "; ".join(differ[:8])))


def show(byte):
    return "--" if byte is None else "%02X" % byte


def check_image(path, expected, first, size):
    if os.path.getsize(path) != size:
        raise Failure("%s: %d bytes, expected %d" % (path, os.path.getsize(path), size))
    data = open(path, "rb").read()
    inside = {a: b for a, b in expected.items() if first <= a < first + size}
    if not inside:
        raise Failure("%s: the example places no byte in %04X-%04X" % (path, first, first + size - 1))
    want = bytes(inside.get(first + i, 0xFF) for i in range(size))
    if data != want:
        differ = [i for i in range(size) if data[i] != want[i]]
        raise Failure("%s: %d bytes differ, the first at offsets %s"
                      % (path, len(differ), " ".join("%04X" % i for i in differ[:8])))


def check_split(odd_path, whole_path, even_path):
    whole, even, odd = (open(p, "rb").read() for p in (whole_path, even_path, odd_path))
    joined = bytes(b for pair in zip(even, odd) for b in pair)
    if len(even) != len(odd) or len(whole) != 2 * len(even) or joined != whole:
        raise Failure("%s (%d bytes) and %s (%d bytes) do not interleave into %s (%d bytes)"
                      % (even_path, len(even), odd_path, len(odd), whole_path, len(whole)))


def run(command, folder, environment=None):
    result = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                            env=environment, timeout=120)
    if result.returncode != 0:
        raise Failure("%s ended with %d:\n%s%s" % (" ".join(command), result.returncode,
                                                   result.stdout.decode(errors="replace"),
                                                   result.stderr.decode(errors="replace")))


def main(readme_path, korva, examples):
    if not shutil.which("srec_cat") or not shutil.which("make"):
        print("srec_cat (Debian package srecord) or make is not installed: skipped")
        return 77
    # A command may be broken over lines with a backslash.
    text = open(readme_path, encoding="utf-8").read().replace("\\\n", " ")
    readme = " ".join(text.split())
    names = sorted(n[:-4] for n in os.listdir(examples) if n.endswith(".asm"))
    expected = {n: read_expected(os.path.join(examples, n + ".expected")) for n in names}
    # ASan and UBSan settings reach korva; make's own settings from an outer make do not.
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "KORVA", "SREC_CAT")}
    work = tempfile.mkdtemp(prefix="korva_srec_")
    failures = 0
    try:
        recipes = os.path.join(work, "recipes")
        os.mkdir(recipes)
        try:
            for name in names:
                shutil.copy(os.path.join(examples, name + ".asm"), recipes)
                run([korva, name + ".asm"], recipes, environment)
        except Failure as failure:
            print("FAIL assembling the examples\n     %s" % failure)
            return 1
        for command, check, arguments in RECIPES:
            try:
                if command not in readme:
                    raise Failure("the README does not give this command")
                run(command.split(), recipes, environment)
                output = os.path.join(recipes, command.split()[command.split().index("-o") + 1])
                if check == "srecords":
                    same_maps(read_motorola(output),
                              read_intel(os.path.join(recipes, arguments[0] + ".hex")), output)
                elif check == "image":
                    check_image(output, expected[arguments[0]], *arguments[1:])
                elif check == "split":
                    check_split(output, *(os.path.join(recipes, a) for a in arguments))
                print("ok   %s" % command)
            except Failure as failure:
                print("FAIL %s\n     %s" % (command, failure))
                failures += 1

        # The Makefile in a copy of the examples, its korva found at its default path.
        copy = os.path.join(work, "tree", "examples")
        os.makedirs(os.path.join(work, "tree", "build"))
        os.symlink(os.path.realpath(korva), os.path.join(work, "tree", "build", "korva"))
        shutil.copytree(examples, copy, ignore=shutil.ignore_patterns("*.hex", "*.prn", "*.s19",
                                                                      "*.bin"))
        try:
            run(["make"], copy, environment)
            if subprocess.run(["make", "-q"], cwd=copy, env=environment,
                              capture_output=True).returncode != 0:
                raise Failure("a second make finds work to do")
            if set(MAKEFILE_IMAGES) != set(names):
                raise Failure("the examples are %s, MAKEFILE_IMAGES has %s"
                              % (names, sorted(MAKEFILE_IMAGES)))
            for name in names:
                path = os.path.join(copy, name)
                same_maps(read_intel(path + ".hex"), expected[name], path + ".hex")
                same_maps(read_motorola(path + ".s19"), expected[name], path + ".s19")
                check_image(path + ".bin", expected[name], *MAKEFILE_IMAGES[name])
            print("ok   make: %s" % ", ".join(names))
        except Failure as failure:
            print("FAIL make\n     %s" % failure)
            failures += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d recipes and the Makefile checked, %d failed" % (len(RECIPES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print("usage: check_srec_recipes.py README KORVA EXAMPLES_DIR", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3])))

#!/usr/bin/env python3
"""Checks korva-import on Motorola-style sources against independent assemblers.

    check_fixtures.py --import KORVA_IMPORT --korva KORVA [FIXTURE...]

Without FIXTURE arguments every fixtures/*.asm beside this script is checked. For each one:

1. The original source is assembled by its reference assembler (Debian's dasm, or GNU as for
   the 68HC11, m68hc11-as), giving a map from address to byte.
2. A copy of it in a temporary folder is converted by korva-import with the fixture's --cpu
   (and --dialect, where line 1 names one);
   the exit status must be 0 and the output must have as many lines as the input (and one more
   for each line korva-import says it added: a zero symbol after the last, a CPU line in front),
   unless korva-import says that macros were expanded. Its line map (--map) must have a line
   for each output line and name every line of the fixture, in their order.
3. The output is assembled by korva, and its Intel HEX file read into a second map.
4. The two maps must be equal.

A fixture names its reference on its first line, which is a comment:

    ; reference: dasm 68hc11, convert: --cpu 6811
    * reference: m68hc11-as, convert: --cpu 6811
    ; reference: dasm 68hc11, convert: --cpu 6811 --dialect motorola
    ; reference: dasm 68hc11 PAIR, convert: --cpu 6811 --dialect asxxxx
    ; reference: dasm 68hc11, convert: --cpu 6811 --dialect dasm --keep-forms

with dasm's processor name (68hc11, hd6303 or 68705) after "dasm". PAIR names a file beside the fixture that holds the
same program written for dasm, for a fixture in a dialect no reference assembler reads
(ASxxxx): dasm assembles PAIR (line 1 replaced as below) and korva-import's result must give
its bytes. Comment lines right after it
may add:

    expect-warning: LINE TEXT   korva-import must warn on LINE with a message that holds TEXT
                                (for the one case where its output cannot give the same bytes:
                                a direct-page address defined further down, which korva encodes
                                in the extended form). A fixture with such lines is compared only
                                up to the first of those lines' addresses; at that address the
                                bytes must be the extended form of the reference's direct form.
    reference-cut: COLUMN       the reference assembler sees each line only up to COLUMN - 1
                                (tabs expanded to every 8th column), for comment fields without
                                ';' that neither reference assembler accepts.

Any size warning of korva-import (a message holding "extended, since") in a fixture without
expect-warning lines is a failure.

What the reference assemblers get
---------------------------------
The fixture is given to the reference assembler as it is, except for these mechanical changes,
made only on the reference's copy (korva-import always gets the fixture unchanged):

- Line 1 (the reference comment) is replaced by an include of a fixed prelude, so that the
  line numbers of the fixture stay as they are.
- A line holding "; reference: TEXT" is given to the reference assembler as its label (the
  characters before the first blank or tab) followed by a tab and TEXT. A fixture uses this,
  written by hand, only for the few lines that neither reference assembler accepts in
  Motorola's syntax (FCC with / or ' delimiters, '>' forcing the extended form); TEXT is the
  same statement in the reference assembler's own syntax.
- With reference-cut, the text from that column on is dropped.

The files a fixture includes lie beside it, named after it: NAME*.inc for NAME.asm (they are
no fixtures themselves), and NAME*.bin for the files it reads with INCBIN, which both
assemblers get byte for byte. Both assemblers find them beside their copy of the fixture;
korva-import gets them unchanged, the reference assembler with the "; reference:" lines (and
reference-cut) applied as above, from their line 1. For m68hc11-as an included file has no ORG.

dasm (run as "dasm SOURCE -f2": random-access segments, a hunk per origin, so gaps between
origins stay gaps). dasm has no FCB, FDB, FCC, RMB, BSZ, ZMB, FILL, NAM, TTL, OPT, PAGE, SPC or
NOLIST, and no CMPA on the 68705. The prelude defines each of them as a one-line dasm macro
(FCB is dc.b, FDB dc.w, FCC dc.b of its "text", RMB moves the origin on without laying down
bytes, BSZ and ZMB lay down zeros, FILL VALUE,COUNT lays down COUNT bytes of VALUE, the listing
controls do nothing, CMPA is CMP). dasm's HD6303 AIM, OIM, EIM and TIM lay down two bytes
instead of three (its manual lists this as a bug), and a macro cannot take the name of an
instruction: for processor hd6303 these four mnemonics are renamed to prelude macros that lay
down the data sheet's bytes: opcode, mask, address (AIM 71, OIM 72, EIM 75, TIM 7B) or opcode,
mask, offset for an operand ending in ",X" (61, 62, 65, 6B).

m68hc11-as (run as "m68hc11-as --mri --short-branches": Motorola's $hex, %bin, @oct, nnH,
labels without a colon and '*' comment lines; no branch silently made long). It has no NAM or
OPT: the prelude defines both as empty macros. Its MRI mode has no ORG: each "ORG NUMBER" line
becomes a section of its own, which the linker (m68hc11-ld --section-start) places at NUMBER;
the object is linked and written as Intel HEX by m68hc11-objcopy. Its FCC lays down a zero byte
after the text, its RMB lays down zeros, after an FCB of an odd number of bytes it puts a zero
byte before the next instruction or FDB (to an even address), it takes the direct form only for
'*address' and it evaluates '<<' before '+': the fixtures for it use none of these.

Exit status: 0 when every fixture passed, 1 when one failed, 77 when a reference assembler or
tool that a chosen fixture needs is not installed. Nothing is written outside the temporary
folders.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE_DIR = os.path.join(HERE, "fixtures")
SIZE_WARNING = "extended, since"

DASM_PROCESSORS = {"68hc11", "hd6303", "68705"}
CONVERTER_CPUS = {"6811", "6301", "6303", "6305"}

# The prelude put in front of a fixture for dasm (after "processor NAME").
DASM_PRELUDE = """\
; macros for Motorola's data directives and listing controls, which dasm does not have
        mac fcb
        dc.b {0}
        endm
        mac fdb
        dc.w {0}
        endm
        mac fcc
        dc.b {0}
        endm
        mac rmb
        org .+[{0}]
        endm
        mac bsz
        ds [{0}]
        endm
        mac zmb
        ds [{0}]
        endm
        mac fill
        ds [{2}],{1}
        endm
        mac nam
        endm
        mac ttl
        endm
        mac opt
        endm
        mac page
        endm
        mac spc
        endm
        mac nolist
        endm
"""

# For the 68705 only: Motorola's 6805 assemblers also take CMPA for CMP.
DASM_PRELUDE_68705 = """\
        mac cmpa
        cmp {0}
        endm
"""

# For the HD6303 only: AIM, OIM, EIM and TIM as the data sheet encodes them (see the top).
DASM_PRELUDE_HD6303 = "".join(
    f"        mac _{name}_{form}\n        dc.b ${code:02X},{{1}},{{2}}\n        endm\n"
    for name, direct, indexed in (("aim", 0x71, 0x61), ("oim", 0x72, 0x62),
                                  ("eim", 0x75, 0x65), ("tim", 0x7B, 0x6B))
    for form, code in (("d", direct), ("x", indexed)))

GAS_PRELUDE = """\
* macros for Motorola's NAM and OPT, which GNU as does not have
nam     macro
        endm
opt     macro
        endm
"""

HD6303_IMM_MEM = re.compile(r"^(\S*[ \t]+)(aim|oim|eim|tim)(?=[ \t])", re.IGNORECASE)
GAS_ORG = re.compile(r"^[ \t]+org[ \t]+(\$[0-9A-F]+|[0-9][0-9A-F]*H|[0-9]+)[ \t]*(;.*)?$",
                     re.IGNORECASE)
REFERENCE_LINE = re.compile(r";\s*reference:\s?(.*)$")
WARNING_LINE = re.compile(r"^(.*?):(\d+):\s*warning:\s*(.*)$")


class FixtureError(Exception):
    """A fixture failed; the message says why."""


class Fixture:
    def __init__(self, path):
        self.path = path
        self.name = os.path.basename(path)
        with open(path, encoding="latin-1", newline="") as handle:
            text = handle.read()
        self.lines = text.split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()
        self.lines = [line.rstrip("\r") for line in self.lines]
        if not self.lines:
            raise FixtureError("the fixture is empty")
        first = re.match(r"^[*;]\s*reference:\s*(.*?)\s*,\s*convert:\s*--cpu\s+(\S+)"
                         r"(?:\s+--dialect\s+(\S+))?(\s+--keep-forms)?\s*$",
                         self.lines[0])
        if not first:
            raise FixtureError("line 1 must be '* reference: ASSEMBLER, convert: --cpu CPU'")
        words = first.group(1).split()
        # A fixture in a dialect no reference assembler reads names its pair: the same program
        # written for the reference, beside it, which the reference assembles instead.
        self.pair = None
        if len(words) == 3 and words[0] == "dasm":
            self.pair = os.path.join(os.path.dirname(path), words[2])
            words = words[:2]
        self.cpu = first.group(2)
        self.dialect = first.group(3)
        self.keep_forms = bool(first.group(4))
        if self.cpu not in CONVERTER_CPUS:
            raise FixtureError(f"--cpu {self.cpu} is no CPU of korva-import")
        if words[0] == "dasm" and len(words) == 2 and words[1].lower() in DASM_PROCESSORS:
            self.assembler, self.processor = "dasm", words[1].lower()
        elif words == ["m68hc11-as"]:
            self.assembler, self.processor = "m68hc11-as", "68hc11"
        else:
            raise FixtureError(f"unknown reference '{first.group(1)}'")
        self.reference_source = self.lines
        if self.pair:
            try:
                with open(self.pair, encoding="latin-1", newline="") as handle:
                    paired = handle.read().split("\n")
            except OSError:
                raise FixtureError(f"its pair {os.path.basename(self.pair)} cannot be read")
            if paired and paired[-1] == "":
                paired.pop()
            self.reference_source = [line.rstrip("\r") for line in paired]
        # The files it includes: those beside it named after it, NAME*.inc for NAME.asm.
        self.companions = sorted(glob.glob(os.path.join(
            glob.escape(os.path.dirname(path)), os.path.splitext(self.name)[0] + "*.inc")))
        # The files it reads with INCBIN: NAME*.bin, given to both assemblers byte for byte.
        self.binaries = sorted(glob.glob(os.path.join(
            glob.escape(os.path.dirname(path)), os.path.splitext(self.name)[0] + "*.bin")))
        self.expected_warnings = {}  # line number -> text
        self.cut = None
        for line in self.lines[1:]:
            meta = re.match(r"^[*;]\s*(expect-warning|reference-cut):\s*(.*?)\s*$", line)
            if not meta:
                if line.strip() and not re.match(r"^[*;]", line):
                    break
                continue
            if meta.group(1) == "expect-warning":
                number, _, wanted = meta.group(2).partition(" ")
                self.expected_warnings[int(number)] = wanted.strip()
            else:
                self.cut = int(meta.group(2))

    def reference_lines(self, lines=None, first=2):
        """The fixture's lines as the reference assembler gets them (after line 1), or those of
        a file it includes, numbered from first."""
        result = []
        source = self.reference_source[1:] if lines is None else lines
        for number, line in enumerate(source, first):
            substitute = REFERENCE_LINE.search(line)
            if substitute:
                label = re.match(r"^[^ \t]*", line).group(0)
                line = label + "\t" + substitute.group(1)
            if self.cut is not None:
                wide = line.expandtabs(8)
                kept, dropped = wide[: self.cut - 1], wide[self.cut - 1:]
                if (dropped.strip() and kept[-1:] not in (" ", "") and line[:1] not in "*;"
                        and ";" not in kept):
                    raise FixtureError(f"line {number}: column {self.cut} is inside a field")
                line = kept.rstrip()
            if self.assembler == "dasm" and self.processor == "hd6303":
                match = HD6303_IMM_MEM.match(line)
                if match:
                    statement = line.split(";", 1)[0].rstrip()
                    form = "x" if re.search(r",[ \t]*[xX]$", statement) else "d"
                    line = (match.group(1) + f"_{match.group(2).lower()}_{form}" +
                            line[match.end():])
            result.append(line)
        return result

    def write_companions(self, folder, for_reference):
        """Puts the files the fixture includes in folder: as they are, or as the reference
        assembler gets them."""
        for path in self.companions:
            with open(path, encoding="latin-1", newline="") as handle:
                lines = handle.read().split("\n")
            if lines and lines[-1] == "":
                lines.pop()
            lines = [line.rstrip("\r") for line in lines]
            if for_reference:
                lines = self.reference_lines(lines, 1)
            with open(os.path.join(folder, os.path.basename(path)), "w", encoding="latin-1",
                      newline="") as handle:
                handle.write("\n".join(lines) + "\n")
        for path in self.binaries:
            shutil.copyfile(path, os.path.join(folder, os.path.basename(path)))


def run(command, cwd, what):
    try:
        done = subprocess.run(command, cwd=cwd, capture_output=True, text=True,
                              errors="replace", timeout=120)
    except FileNotFoundError:
        raise FixtureError(f"{what}: cannot run {command[0]}")
    except subprocess.TimeoutExpired:
        raise FixtureError(f"{what}: {command[0]} did not end within 120 seconds")
    return done


def put(image, address, value, what):
    if address in image and image[address] != value:
        raise FixtureError(f"{what} places two different bytes at {address:04X}")
    image[address] = value


def read_dasm_ras(path):
    """The image of dasm's -f2 output: hunks of origin and length (little endian), bytes."""
    with open(path, "rb") as handle:
        data = handle.read()
    image, at = {}, 0
    while at < len(data):
        if at + 4 > len(data):
            raise FixtureError("dasm's output ends inside a hunk header")
        origin = data[at] | data[at + 1] << 8
        length = data[at + 2] | data[at + 3] << 8
        body = data[at + 4: at + 4 + length]
        if len(body) != length:
            raise FixtureError("dasm's output ends inside a hunk")
        for offset, value in enumerate(body):
            put(image, (origin + offset) & 0xFFFF, value, "dasm")
        at += 4 + length
    return image


def read_intel_hex(path, what):
    image, base = {}, 0
    with open(path, encoding="ascii", errors="replace") as handle:
        for number, line in enumerate(handle, 1):
            line = line.strip()
            if not line:
                continue
            if not line.startswith(":"):
                raise FixtureError(f"{what}: line {number} of {os.path.basename(path)} is no record")
            try:
                record = bytes.fromhex(line[1:])
            except ValueError:
                raise FixtureError(f"{what}: line {number} of {os.path.basename(path)} is no record")
            if len(record) < 5 or len(record) != record[0] + 5 or sum(record) & 0xFF:
                raise FixtureError(f"{what}: bad record on line {number}: {line}")
            kind = record[3]
            address = record[1] << 8 | record[2]
            if kind == 0:
                for offset, value in enumerate(record[4:-1]):
                    put(image, base + address + offset, value, what)
            elif kind == 1:
                break
            elif kind == 2:
                base = (record[4] << 8 | record[5]) << 4
            elif kind == 4:
                base = (record[4] << 8 | record[5]) << 16
    return image


def dasm_listing_addresses(path):
    """Line number -> address from dasm's listing of the fixture (macro lines are skipped)."""
    addresses, last, inside = {}, 0, False
    with open(path, encoding="latin-1") as handle:
        for line in handle:
            header = re.match(r"^------- FILE (\S+)", line)
            if header:
                inside = header.group(1) == "reference.asm"
                continue
            match = re.match(r"^\s*(\d+)\s+([0-9a-fA-F]{4})\b", line)
            if inside and match and int(match.group(1)) > last:
                last = int(match.group(1))
                addresses[last] = int(match.group(2), 16)
    return addresses


def assemble_with_dasm(fixture, work):
    prelude = f"        processor {fixture.processor}\n" + DASM_PRELUDE
    if fixture.processor == "68705":
        prelude += DASM_PRELUDE_68705
    if fixture.processor == "hd6303":
        prelude += DASM_PRELUDE_HD6303
    with open(os.path.join(work, "prelude.asm"), "w", encoding="latin-1") as handle:
        handle.write(prelude)
    source = ['        include "prelude.asm"'] + fixture.reference_lines()
    with open(os.path.join(work, "reference.asm"), "w", encoding="latin-1") as handle:
        handle.write("\n".join(source) + "\n")
    fixture.write_companions(work, True)
    done = run(["dasm", "reference.asm", "-f2", "-oreference.bin", "-lreference.lst", "-E2"],
               work, "dasm")
    if done.returncode != 0 or re.search(r"error", done.stdout + done.stderr, re.IGNORECASE):
        raise FixtureError("dasm refused the fixture:\n" + indent(done.stdout + done.stderr))
    return (read_dasm_ras(os.path.join(work, "reference.bin")),
            dasm_listing_addresses(os.path.join(work, "reference.lst")))


def parse_number(text):
    if text.startswith("$"):
        return int(text[1:], 16)
    if text[-1] in "hH":
        return int(text[:-1], 16)
    return int(text)


def assemble_with_gas(fixture, work):
    with open(os.path.join(work, "prelude.s"), "w", encoding="latin-1") as handle:
        handle.write(GAS_PRELUDE)
    source, sections = ["        include prelude.s"], []
    for line in fixture.reference_lines():
        org = GAS_ORG.match(line)
        if org:
            name = f".korg{len(sections)}"
            sections.append((name, parse_number(org.group(1))))
            line = f"        section {name}"
        source.append(line)
    with open(os.path.join(work, "reference.s"), "w", encoding="latin-1") as handle:
        handle.write("\n".join(source) + "\n")
    fixture.write_companions(work, True)
    done = run(["m68hc11-as", "--mri", "--short-branches", "-o", "reference.o", "reference.s"],
               work, "m68hc11-as")
    if done.returncode != 0 or done.stderr.strip():
        raise FixtureError("m68hc11-as refused the fixture:\n" + indent(done.stdout + done.stderr))
    flags = []
    for name, _ in sections:
        flags += ["--set-section-flags", f"{name}=alloc,load,contents,code"]
    steps = [["m68hc11-objcopy"] + flags + ["reference.o", "placed.o"],
             ["m68hc11-ld", "-e", "0"] +
             [f"--section-start={name}=0x{origin:X}" for name, origin in sections] +
             ["-o", "reference.elf", "placed.o"],
             ["m68hc11-objcopy", "-O", "ihex", "reference.elf", "reference.hex"]]
    for step in steps:
        done = run(step, work, step[0])
        if done.returncode != 0:
            raise FixtureError(f"{step[0]} failed:\n" + indent(done.stdout + done.stderr))
    return read_intel_hex(os.path.join(work, "reference.hex"), "m68hc11-objcopy"), None


def indent(text):
    return "\n".join("      " + line for line in text.strip().splitlines())


def describe_differences(reference, korva, limit=12):
    lines = []
    for address in sorted(set(reference) | set(korva)):
        want, got = reference.get(address), korva.get(address)
        if want != got:
            show = lambda value: "--" if value is None else f"{value:02X}"
            lines.append(f"{address:04X}: reference {show(want)}, korva {show(got)}")
    count = len(lines)
    if count > limit:
        lines = lines[:limit] + [f"... {count - limit} more"]
    return count, lines


def check(fixture, importer, korva, notes):
    with tempfile.TemporaryDirectory(prefix="korva-import-fixture-") as work:
        reference_dir = os.path.join(work, "reference")
        convert_dir = os.path.join(work, "convert")
        os.mkdir(reference_dir)
        os.mkdir(convert_dir)
        if fixture.assembler == "dasm":
            reference, addresses = assemble_with_dasm(fixture, reference_dir)
        else:
            reference, addresses = assemble_with_gas(fixture, reference_dir)
        if not reference:
            raise FixtureError("the reference assembler laid down no bytes")

        source = os.path.join(convert_dir, fixture.name)
        shutil.copyfile(fixture.path, source)
        fixture.write_companions(convert_dir, False)
        output = os.path.join(convert_dir, os.path.splitext(fixture.name)[0] + ".korva.asm")
        line_map = os.path.join(convert_dir, "lines.map")
        done = run([importer, fixture.name, "-o", os.path.basename(output), "--cpu", fixture.cpu,
                    "--map", os.path.basename(line_map)]
                   + (["--dialect", fixture.dialect] if fixture.dialect else [])
                   + (["--keep-forms"] if fixture.keep_forms else []),
                   convert_dir, "korva-import")
        warnings = {}
        for line in done.stderr.splitlines():
            match = WARNING_LINE.match(line)
            if match:
                warnings.setdefault(int(match.group(2)), []).append(match.group(3))
                notes.append(f"korva-import: {line}")
        if done.returncode != 0:
            raise FixtureError(f"korva-import ended with status {done.returncode}:\n" +
                               indent(done.stdout + done.stderr))
        if not os.path.isfile(output):
            raise FixtureError(f"korva-import wrote no {os.path.basename(output)}")
        with open(output, encoding="latin-1", newline="") as handle:
            converted = handle.read().split("\n")
        if converted and converted[-1] == "":
            converted.pop()
        # korva-import may add a line after the last one (a zero symbol for operands forced
        # extended) or put a CPU line in front of line 1; it says so when it does.
        added = sum(any(text.startswith(start) for texts in warnings.values() for text in texts)
                    for start in ("a line KORVA_EXTENDED", "a CPU line is put before line 1"))
        expanded = "not line for line" in done.stderr
        if not expanded and len(converted) != len(fixture.lines) + added:
            raise FixtureError(f"the output has {len(converted)} lines, the input "
                               f"{len(fixture.lines)}" +
                               (f" and {added} added" if added else ""))
        check_map(fixture, converted, line_map)

        size_lines = sorted(number for number, texts in warnings.items()
                            if any(SIZE_WARNING in text for text in texts))
        expected = sorted(fixture.expected_warnings)
        if size_lines != expected:
            raise FixtureError(f"size warnings on lines {size_lines or 'none'}, expected on "
                               f"{expected or 'none'}")
        for number, wanted in fixture.expected_warnings.items():
            if not any(wanted in text for text in warnings[number]):
                raise FixtureError(f"the warning on line {number} does not say '{wanted}'")

        done = run([korva, os.path.basename(output)], convert_dir, "korva")
        if done.returncode != 0:
            listing = os.path.splitext(output)[0] + ".prn"
            errors = ""
            if os.path.isfile(listing):
                with open(listing, encoding="latin-1") as handle:
                    errors = "".join(line for line in handle if re.match(r"^[A-Z]\d{4}", line))
            raise FixtureError(f"korva ended with status {done.returncode} on the output:\n" +
                               indent(errors or done.stdout))
        image = read_intel_hex(os.path.splitext(output)[0] + ".hex", "korva")

        if fixture.expected_warnings:
            explain_size_difference(fixture, reference, image, addresses, notes)
            return
        count, lines = describe_differences(reference, image)
        if count:
            raise FixtureError(f"{count} addresses differ:\n" + indent("\n".join(lines)))
        notes.append(f"{len(image)} bytes equal")


def check_map(fixture, converted, line_map):
    """The map has a line for each line of the output, and names every line of the fixture and
    of the files it includes, in their order within each file."""
    with open(line_map, encoding="latin-1") as handle:
        entries = handle.read().splitlines()
    if len(entries) != len(converted):
        raise FixtureError(f"the map has {len(entries)} lines, the output {len(converted)}")
    files = [fixture.name] + [os.path.basename(path) for path in fixture.companions]
    seen, last = {name: set() for name in files}, {name: 0 for name in files}
    for number, entry in enumerate(entries, 1):
        fields = entry.split("\t")
        if fields[0] != str(number):
            raise FixtureError(f"map line {number} is numbered {fields[0]}")
        if fields[1] == "added by korva-import":
            continue
        place = fields[2].rsplit(" at ", 1)[1] if len(fields) > 2 else fields[1]
        name, _, line = place.rpartition(":")
        if name not in last or int(line) < last[name]:
            raise FixtureError(f"map line {number} names {place}, after line "
                               f"{last.get(name, 0)} of {name}")
        last[name] = int(line)
        if len(fields) == 2:
            seen[name].add(last[name])
    for name in files:
        path = os.path.join(os.path.dirname(fixture.path), name)
        with open(path, encoding="latin-1", newline="") as handle:
            count = len(handle.read().rstrip("\n").split("\n"))
        missing = sorted(set(range(1, count + 1)) - seen[name])
        if missing:
            raise FixtureError(f"the map names no output line for the lines {missing[:10]} "
                               f"of {name}")


def explain_size_difference(fixture, reference, image, addresses, notes):
    """The bytes agree up to the first warned line, which korva has in the extended form."""
    if addresses is None:
        raise FixtureError("expect-warning needs a dasm fixture (its listing gives addresses)")
    first = min(fixture.expected_warnings)
    if first not in addresses:
        raise FixtureError(f"dasm's listing has no address for line {first}")
    start = addresses[first]
    below = lambda image_: {a: v for a, v in image_.items() if a < start}
    count, lines = describe_differences(below(reference), below(image))
    if count:
        raise FixtureError(f"{count} addresses below {start:04X} differ:\n" +
                           indent("\n".join(lines)))
    at = start
    if reference.get(at) in (0x18, 0x1A, 0xCD):  # the MC68HC11's page prefixes
        if image.get(at) != reference[at]:
            raise FixtureError(f"line {first}: the page prefix at {at:04X} differs")
        at += 1
    step = 0x10 if fixture.processor == "68705" else 0x20
    direct = [reference.get(at), reference.get(at + 1)]
    extended = [image.get(at), image.get(at + 1), image.get(at + 2)]
    if None in direct or extended != [direct[0] + step, 0, direct[1]]:
        raise FixtureError(f"line {first} at {start:04X}: reference {direct}, korva {extended}: "
                           "not the extended form of the direct one")
    notes.append(f"bytes equal below {start:04X}; line {first} is the extended form "
                 f"{' '.join(f'{v:02X}' for v in extended)} of the direct "
                 f"{' '.join(f'{v:02X}' for v in direct)}, as warned")


def print_reference(fixture, notes):
    with tempfile.TemporaryDirectory(prefix="korva-import-fixture-") as work:
        if fixture.assembler == "dasm":
            image, _ = assemble_with_dasm(fixture, work)
        else:
            image, _ = assemble_with_gas(fixture, work)
    print(f"{fixture.name}:")
    run_start = None
    for address in sorted(image):
        if run_start is None or address != previous + 1 or address % 16 == 0:
            if run_start is not None:
                print()
            print(f"  {address:04X}:", end="")
            run_start = address
        print(f" {image[address]:02X}", end="")
        previous = address
    print()
    notes.append(f"{len(image)} bytes from the reference assembler")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--import", dest="importer", help="korva-import command")
    parser.add_argument("--korva", help="korva command")
    parser.add_argument("--reference-only", action="store_true",
                        help="only assemble the fixtures with their reference assemblers and "
                             "print the bytes (no korva-import, no korva)")
    parser.add_argument("fixtures", nargs="*", help="fixtures (default: all in fixtures/)")
    args = parser.parse_args()
    if not args.reference_only and not (args.importer and args.korva):
        parser.error("--import and --korva are needed (or --reference-only)")
    paths = args.fixtures or sorted(glob.glob(os.path.join(FIXTURE_DIR, "*.asm")))
    if not paths:
        print("no fixtures found")
        return 1
    command = lambda name: os.path.abspath(name) if name and os.sep in name else name
    importer, korva = command(args.importer), command(args.korva)

    fixtures, passed, failed = [], 0, 0
    for path in paths:
        try:
            fixtures.append(Fixture(path))
        except (FixtureError, OSError) as problem:
            print(f"FAIL {os.path.basename(path)}: {problem}")
            failed += 1
    needed = set()
    for fixture in fixtures:
        needed |= ({"dasm"} if fixture.assembler == "dasm" else
                   {"m68hc11-as", "m68hc11-ld", "m68hc11-objcopy"})
    missing = sorted(tool for tool in needed if shutil.which(tool) is None)
    if missing:
        print("skipped: not installed: " + ", ".join(missing) +
              " (Debian packages dasm and binutils-m68hc1x)")
        return 77

    for fixture in fixtures:
        notes = []
        label = f"{fixture.name} ({fixture.assembler} {fixture.processor}, --cpu {fixture.cpu})"
        try:
            if args.reference_only:
                print_reference(fixture, notes)
            else:
                check(fixture, importer, korva, notes)
        except FixtureError as problem:
            print(f"FAIL {label}: {problem}")
            for note in notes:
                print(f"      {note}")
            failed += 1
            continue
        print(f"ok   {label}: {notes[-1]}")
        for note in notes[:-1]:
            print(f"      {note}")
        passed += 1
    print(f"fixtures: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

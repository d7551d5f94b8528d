#!/usr/bin/env python3
"""Random whole programs for dasm, converted by korva-import and assembled by korva, against
dasm's bytes.

    programs_against_dasm.py --import KORVA_IMPORT --korva KORVA [--seed S] [--count N]
                             [--cpu 68hc11,hd6303,68705] [--mode dasm,keep,motorola]
                             [--shrink [N]] [--show SEED] [--jobs J] [--programs N]
                             [--quiet]

Each program comes from random_programs.py (beside this script), deterministic from its seed
and processor: a program of a few dozen to a few hundred lines in dasm's dialect, for each of
dasm's processors 68hc11, hd6303 and 68705, and its mechanical rewrite in the Motorola style.
The seeds are S, S+1, ..., S+N-1, each for every processor chosen. dasm assembles each program
("dasm SOURCE -f2": a hunk per run of bytes in the order they are laid down, so that ORG gaps
stay gaps and bytes laid down twice keep the later ones) into the reference image, address to
byte. Three conversions of each program are held against it:

    dasm       korva-import --dialect dasm --cpu CPU
    keep       korva-import --dialect dasm --cpu CPU --keep-forms
    motorola   korva-import --dialect motorola --cpu CPU, of the Motorola rewrite, whose
               reference is dasm's image of the same program (without what the rewrite
               leaves out: random_programs.py says what and why)

and the result of each is assembled by korva, its HEX file read into an image. A run is judged
by what the option promises:

- pass: status 0 and the images equal;
- refused (counted as a pass, the reasons grouped in the summary): status 1 with at least one
  error message naming a line of the source. The program is then mended: the statements of the
  refused lines are left out (with those that need the symbols they define) and the mended
  program is judged in the same way, as dasm assembles it, up to three times;
- pass as warned: without --keep-forms, where korva-import warns that an operand is "extended,
  since X is defined later" (a direct-page symbol defined further down, for which korva takes
  the extended form, or on the 68705 the 16-bit offset, where dasm took a shorter one), KORVA's
  image must be the one dasm lays down with each warned operand forced to that longer form
  (.w on the line; for a line of a macro's expansion warned in some expansions only, on a copy
  of the macro that the warned invocation calls). Where that cannot be written (pass up to a
  warned line), the bytes laid down before the first warned line must be dasm's and that line
  the longer form of dasm's, as check_fixtures.py does with expect-warning;
- FAIL: anything else: status 0 with other bytes and no such warning; with --keep-forms any
  other byte at all; a crash, a run longer than 60 seconds, any other status; an output whose
  lines or line map do not match the source's; korva refusing what korva-import converted with
  status 0. A FAIL is printed with the seed, the program, and dasm's and KORVA's bytes at the
  first difference.

A program that dasm itself refuses, or whose values the generator did not foresee (each one
is checked with dasm), is a fault of the generator, and fails the run too.

With --shrink each FAIL is cut down to the fewest statements that still show it (the same
kind of failure, first seen in the bytes laid down by the same source statement), and printed
with the source, dasm's bytes, KORVA's and what korva-import wrote; with --shrink N, the
statements of the cut-down program are then left out of the failing one, and what fails
behind them is cut down too, up to N failures a run. --show SEED prints the programs of that
seed (for --cpu) and their rewrites, --programs N the programs of the first N FAILs (3).

Exit status: 0 when every run passed or was refused, 1 when one failed, 77 when dasm is not
installed. Nothing is written outside the temporary folder.
"""

import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import random_programs  # noqa: E402

MODES = ("dasm", "keep", "motorola")
CPUS = ("68hc11", "hd6303", "68705")
TIMEOUT = 60
SIZE_WARNING = re.compile(r"(extended|indexed with a 16-bit offset), since \S+ is defined later")
MESSAGE = re.compile(r"^([^:\n]+):(\d+): (error|warning): (.*?)(?: \(in expansion of (\S+) at "
                     r"([^)]*)\))?$")
PAGE_PREFIXES = (0x18, 0x1A, 0xCD)


class GeneratorFault(Exception):
    """dasm refuses a generated program, or gives a value the generator did not foresee."""


class Failure:
    def __init__(self, kind, detail, signature=None):
        self.kind, self.detail = kind, detail
        self.signature = signature if signature is not None else kind


# ---------------------------------------------------------------------------------------------
# Running the commands.

def run(command, folder, timeout=TIMEOUT):
    try:
        done = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return (done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1"))


def write(folder, name, text):
    with open(os.path.join(folder, name), "w", encoding="latin-1", newline="") as handle:
        handle.write(text)


def read_bytes(folder, name):
    with open(os.path.join(folder, name), "rb") as handle:
        return handle.read()


def dasm_stream(data):
    """The bytes of dasm's -f2 output in the order laid down: [(address, byte)]."""
    stream, at = [], 0
    while at + 4 <= len(data):
        origin = data[at] | data[at + 1] << 8
        length = data[at + 2] | data[at + 3] << 8
        body = data[at + 4: at + 4 + length]
        stream += [((origin + i) & 0xFFFF, value) for i, value in enumerate(body)]
        at += 4 + length
    return stream


def hex_stream(text):
    """The bytes of an Intel HEX file in the order of its records: [(address, byte)]."""
    stream, base = [], 0
    for line in text.splitlines():
        line = line.strip()
        if not line.startswith(":"):
            continue
        record = bytes.fromhex(line[1:])
        kind, address = record[3], record[1] << 8 | record[2]
        if kind == 0:
            stream += [(base + address + i, value) for i, value in enumerate(record[4:-1])]
        elif kind == 1:
            break
        elif kind in (2, 4):
            base = (record[4] << 8 | record[5]) << (4 if kind == 2 else 16)
    return stream


def image(stream):
    memory = {}
    for address, value in stream:
        memory[address] = value
    return memory


def assemble(text, folder, name="reference"):
    """dasm's bytes of a program: (stream, listing, None), or (None, {line: error}, output)
    where dasm refuses it (line 0: an error that names no line)."""
    write(folder, name + ".asm", text)
    done = run(["dasm", name + ".asm", "-f2", f"-o{name}.bin", f"-l{name}.lst", "-E2",
                f"-s{name}.sym"], folder)
    if done is None:
        raise GeneratorFault("dasm did not end")
    status, out, err = done
    errors = collections.OrderedDict()
    for line in (out + err).splitlines():
        found = re.match(rf"^{name}\.asm:(\d+): error: (.*)$", line)
        if found:
            errors.setdefault(int(found.group(1)), found.group(2))
    if status != 0 or errors:
        if not errors:
            errors[0] = (out + err).strip()
        return None, errors, out + err
    with open(os.path.join(folder, name + ".lst"), encoding="latin-1") as handle:
        listing = handle.read()
    return dasm_stream(read_bytes(folder, name + ".bin")), listing, None


def symbols(folder, name):
    values = {}
    with open(os.path.join(folder, name + ".sym"), encoding="latin-1") as handle:
        for line in handle:
            found = re.match(r"^(\S+)\s+([0-9a-f]+)\b", line)
            if found:
                value = int(found.group(2), 16)
                values[found.group(1)] = value - (1 << 64) if value >> 63 else value
    return values


# ---------------------------------------------------------------------------------------------
# Programs that dasm takes.

def repair(program, folder):
    """The program without the statements dasm refuses (a generated expression may be one that
    dasm's parser does not take, or out of its range), checked: dasm's values of the generator's
    expressions must be the generator's."""
    for _ in range(12):
        stream, errors, _ = assemble(program.dasm_text(), folder)
        if stream is not None:
            break
        owners = program.owned_lines("dasm")
        ids = {id(owners[number - 1][1]) for number in errors if 0 < number <= len(owners)}
        if not ids and errors:
            raise GeneratorFault("dasm refuses the program:\n" + "\n".join(
                f"  line {n}: {e}" for n, e in errors.items()))
        program = program.without(ids)
    else:
        raise GeneratorFault("dasm keeps refusing the program")
    check_values(program, folder)
    return program


def check_values(program, folder):
    lines = [text for text, _ in program.owned_lines("dasm")]
    checks = program.checks()
    inserted = collections.defaultdict(list)
    for index, (number, text, value) in enumerate(checks):
        inserted[number].append(f"CHECK_{index}\tequ\t{text}")
    out = []
    for number, line in enumerate(lines, 1):
        out += inserted.get(number, [])
        out.append(line)
    stream, errors, said = assemble("\n".join(out) + "\n", folder, "check")
    if stream is None:
        raise GeneratorFault("dasm refuses the checks of the generator's values:\n" + said)
    values = symbols(folder, "check")
    for index, (number, text, value) in enumerate(checks):
        got = values.get(f"CHECK_{index}")
        if got is not None and got != value:
            raise GeneratorFault(f"line {number}: dasm gives {text} the value {got}, "
                                 f"the generator {value}")


# ---------------------------------------------------------------------------------------------
# The judge.

def korva_listing(stdout):
    """[(address, byte count shown)] of the lines of korva's console listing."""
    lines = []
    for line in stdout.splitlines():
        found = re.match(r"^ ([0-9A-F]{4})  (.{13})", line + " " * 13)
        if found and re.fullmatch(r"[0-9A-F]* *", found.group(2)):
            lines.append((int(found.group(1), 16), len(found.group(2).strip()) // 2))
    return lines


def line_lengths(converted, listing):
    """The number of bytes korva lays down for each output line, from its listing: the bytes
    shown, or for a data line whose bytes the listing cuts short, the distance to the next
    line's address (None where an ORG follows it and the distance says nothing)."""
    lengths = []
    for index, (address, shown) in enumerate(listing):
        if re.match(r"^\S*\s+(EQU|SET)\b", converted[index], re.IGNORECASE):
            shown = 0  # the byte column shows the value
        elif shown >= 6:
            if index + 1 >= len(listing) or re.match(r"^\S*\s+ORG\b", converted[index + 1],
                                                     re.IGNORECASE):
                shown = None
            else:
                shown = (listing[index + 1][0] - address) & 0xFFFF
        lengths.append(shown)
    return lengths


def bytes_before(lengths, cut):
    """The number of bytes laid down before output line cut (1-based), and the line up to which
    that holds: cut, or an earlier one whose length cannot be told."""
    total = 0
    for index in range(cut - 1):
        if lengths[index] is None:
            return total, index + 1
        total += lengths[index]
    return total, cut


def line_of_byte(lengths, index):
    """The output line (1-based) whose bytes hold the index-th byte korva lays down."""
    total = 0
    for number, length in enumerate(lengths, 1):
        total += 6 if length is None else length
        if total > index:
            return number
    return None


def longer_form(cpu, want, got):
    """Whether got (korva's bytes) is the extended or 16-bit offset form of dasm's want."""
    if len(want) < 2 or len(got) < 3:
        return False
    if cpu == "68hc11" and want[0] in PAGE_PREFIXES:
        if got[0] != want[0]:
            return False
        want, got = want[1:], got[1:]
        if len(want) < 2 or len(got) < 3:
            return False
    if cpu == "68705":
        return ((got[0] == want[0] + 0x10 and got[1:3] == [0, want[1]])  # direct -> extended
                or (got[0] == want[0] - 0x10 and got[1:3] == [0, want[1]])  # 8 -> 16-bit offset
                or (got[0] == want[0] - 0x20 and got[1:3] == [0, 0]))  # ,X -> 16-bit offset
    return got[0] == want[0] + 0x20 and got[1:3] == [0, want[1]]


def show_bytes(memory, address, count=8):
    return " ".join("--" if memory.get(a) is None else f"{memory[a]:02X}"
                    for a in range(address, address + count))


def normalise(text):
    """A source line's statement as a signature: no label, comment or run of blanks."""
    statement = text.split(";", 1)[0]
    statement = re.sub(r"^\S*", "", statement).strip()
    return re.sub(r"\s+", " ", statement)


def judge(program, mode, folder):
    """(outcome, the program as korva-import got it): outcome is "pass", "warned", "cut",
    ("refused", error messages) or a Failure."""
    cpu = program.cpu
    source_program = program.motorola_program() if mode == "motorola" else program
    reference_text = source_program.dasm_text()
    stream, _, said = assemble(reference_text, folder)
    if stream is None:
        raise GeneratorFault("dasm refuses the program:\n" + said)
    reference = image(stream)
    source = source_program.motorola_text() if mode == "motorola" else reference_text
    for name in ("prog.korva.asm", "prog.map", "prog.korva.hex"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    write(folder, "prog.asm", source)
    command = [IMPORT, "prog.asm", "-o", "prog.korva.asm", "--map", "prog.map", "--cpu",
               random_programs.CPU_OPTION[cpu], "--dialect",
               "motorola" if mode == "motorola" else "dasm"]
    if mode == "keep":
        command.append("--keep-forms")
    done = run(command, folder)
    if done is None:
        return Failure("hang", f"korva-import did not end within {TIMEOUT} seconds"), None
    status, out, err = done
    if status < 0 or status > 2:
        return Failure("crash", f"korva-import ended with status {status}:\n{err[-2000:]}"), None
    messages = []
    for line in err.splitlines():
        found = MESSAGE.match(line)
        if found and found.group(1) == "prog.asm":
            messages.append((int(found.group(2)), found.group(3), found.group(4),
                             found.group(5), found.group(6)))
    errors = [m for m in messages if m[1] == "error"]
    if status == 1:
        if not errors:
            return Failure("status 1 without an error at a line", err[-2000:]), None
        return ("refused", errors), source_program
    if status != 0:
        return Failure(f"status {status}", err[-2000:]), None
    if errors:
        return Failure("status 0 with errors", err[-2000:]), None

    source_lines = source.count("\n")
    with open(os.path.join(folder, "prog.korva.asm"), encoding="latin-1", newline="") as handle:
        converted = handle.read().split("\n")
    if converted and converted[-1] == "":
        converted.pop()
    problem = check_lines(err, converted, source_lines, folder)
    if problem:
        return Failure("line map", problem), None

    done = run([KORVA, "prog.korva.asm", "/CON"], folder)
    if done is None:
        return Failure("hang", "korva did not end"), None
    status, out, _ = done
    if status != 0 or not os.path.exists(os.path.join(folder, "prog.korva.hex")):
        errors = "\n".join(line for line in out.splitlines() if re.match(r"^[A-Z]\d{4}", line))
        return Failure("korva refuses the result", f"korva status {status}:\n{errors}"), None
    with open(os.path.join(folder, "prog.korva.hex"), encoding="latin-1") as handle:
        korva_stream = hex_stream(handle.read())
    korva = image(korva_stream)
    if korva == reference:
        return "pass", None
    listing_k = korva_listing(out)
    if len(listing_k) != len(converted):
        return Failure("korva's listing", f"{len(listing_k)} listing lines for "
                       f"{len(converted)} lines"), None
    lengths = line_lengths(converted, listing_k)
    source_lines = source.split("\n")
    with open(os.path.join(folder, "prog.map"), encoding="latin-1") as handle:
        entries = [line.split("\t") for line in handle.read().splitlines()]

    def difference(reference_stream, reference_image, limit=None):
        """The first byte, in the order laid down, where KORVA's differ from the reference's:
        a text for the report and the statement of the source line KORVA's byte comes from."""
        count = min(len(reference_stream), len(korva_stream)) if limit is None else limit
        index = next((i for i in range(count) if reference_stream[i] != korva_stream[i]),
                     count)
        at_dasm = reference_stream[index][0] if index < len(reference_stream) else None
        at_korva = korva_stream[index][0] if index < len(korva_stream) else None
        number = line_of_byte(lengths, index)
        text = "(after the last line)"
        if number is not None:
            place = entries[number - 1][1].rpartition(":")[2]
            text = source_lines[int(place) - 1] if place.isdigit() else "(an added line)"
        where = lambda address: "(none)" if address is None else f"{address:04X}"
        detail = (f"the byte {index} laid down (dasm's at {where(at_dasm)}, KORVA's at "
                  f"{where(at_korva)}), from source line '{text.strip()}':")
        for address in sorted({a for a in (at_dasm, at_korva) if a is not None}):
            detail += (f"\n      at {address:04X} dasm:  {show_bytes(reference_image, address)}"
                       f"\n      at {address:04X} KORVA: {show_bytes(korva, address)}")
        return detail, normalise(text) if number is not None and place.isdigit() else text

    warned = [m for m in messages if m[1] == "warning" and SIZE_WARNING.search(m[2])]
    if not warned or mode == "keep":
        kind = "silent difference" if not warned else "--keep-forms: bytes moved, warned"
        detail, statement = difference(stream, reference)
        return Failure(kind, detail, (kind, statement)), None
    # The warned lines in the longer form, as dasm lays it down with .w: KORVA's bytes must be
    # those.
    forced = forced_text(source_program, mode, warned, entries)
    if forced is not None:
        forced_stream, _, _ = assemble(forced, folder, "forced")
        if forced_stream is not None:
            forced_image = image(forced_stream)
            if forced_image == korva:
                return "warned", None
            detail, statement = difference(forced_stream, forced_image)
            return Failure("silent difference", "with the warned lines forced extended (.w), "
                           + detail, ("silent difference", statement)), None
    # Else up to the first warned line the bytes must be dasm's, and that line the longer form.
    cut = first_output_line(warned, entries)
    if cut is None:
        return Failure("warned line not in the map", str(warned)), None
    count, upto = bytes_before(lengths, cut)
    if stream[:count] != korva_stream[:count]:
        detail, statement = difference(stream, reference,
                                       min(count, len(stream), len(korva_stream)))
        return Failure("silent difference", f"before the warned line {cut} of the output, "
                       + detail, ("silent difference", statement)), None
    if upto == cut:
        want = [v for _, v in stream[count:count + 3]]
        got = [v for _, v in korva_stream[count:count + 4]]
        if not longer_form(cpu, want, got):
            address = stream[count][0] if count < len(stream) else 0
            return Failure("warned line not the longer form",
                           f"output line {cut} ({converted[cut - 1].strip()}) at {address:04X}: "
                           f"dasm {' '.join(f'{v:02X}' for v in want)}, "
                           f"KORVA {' '.join(f'{v:02X}' for v in got)}",
                           ("warned line not the longer form", normalise(converted[cut - 1]))), \
                None
    return "cut", None


FORCE = re.compile(r"^(\S*\s+)([A-Za-z][A-Za-z0-9]*)(\.[A-Za-z]+)?(?=\s|$)")


def forced_text(program, mode, warned, entries):
    """The program for dasm with each warned operand forced to the longer form (.w): the line
    itself, or for a line of a macro's expansion, the line of a copy of the macro that the
    warned invocation calls instead. None where that cannot be written (a Motorola line that is
    not one dasm line, a statement without a mnemonic)."""
    dasm_lines = program.owned_lines("dasm")
    texts = [text for text, _ in dasm_lines]
    source_owners = program.owned_lines("motorola") if mode == "motorola" else dasm_lines

    def dasm_index(number):
        if mode != "motorola":
            return number - 1
        owner = source_owners[number - 1][1]
        indices = [i for i, (_, node) in enumerate(dasm_lines) if node is owner]
        return indices[0] if len(indices) == 1 else None

    def force(text):
        found = FORCE.match(text)
        return None if not found else \
            found.group(1) + found.group(2) + ".w" + text[found.end():]

    # A line all of whose expansions (or its one line) are warned is forced itself: a line of
    # a REPEAT block, a macro body line warned in every expansion.
    warnings = collections.Counter(number for number, *_ in warned)
    expanded = {number for number, _, _, macro, _ in warned if macro}
    whole = {number for number, count in warnings.items()
             if count >= sum(1 for fields in entries if fields[1] == f"prog.asm:{number}"
                             and (len(fields) > 2 or number not in expanded))}
    copies = collections.defaultdict(set)  # (macro, invocation index) -> body indices
    for number, _, _, macro, place in warned:
        index = dasm_index(number)
        if index is None:
            return None
        if number in whole:
            texts[index] = force(texts[index])  # (again, for each expansion: the same)
            if texts[index] is None:
                return None
            continue
        if macro == "REPEAT":
            return None
        invocation = dasm_index(int(place.rpartition(":")[2]))
        if invocation is None:
            return None
        copies[(macro, invocation)].add(index)
    extra = collections.defaultdict(list)  # index of a macro's ENDM -> lines after it
    for count, ((macro, invocation), indices) in enumerate(sorted(copies.items())):
        blocks = [i for i, (_, node) in enumerate(dasm_lines)
                  if isinstance(node, random_programs.Block) and node.kind == "macro"
                  and node.name == macro]
        if len(blocks) != 2:
            return None
        head, end = blocks
        name = f"{macro}_w{count}"
        lines = [f"\tmac\t{name}"]
        for i in range(head + 1, end):
            line = force(texts[i]) if i in indices else texts[i]
            if line is None:
                return None
            lines.append(line)
        extra[end] += lines + ["\tendm"]
        found = re.match(rf"^(\S*\s+){re.escape(macro)}(?=\s|$)", texts[invocation])
        if not found:
            return None
        texts[invocation] = found.group(1) + name + texts[invocation][found.end():]
    out = []
    for index, text in enumerate(texts):
        out.append(text)
        out += extra.get(index, [])
    return "".join(text + "\n" for text in out)


def check_lines(err, converted, source_lines, folder):
    """The output has a line for each line of the source (and those korva-import says it
    added), unless macros were expanded; the map has a line for each output line and names
    every line of the source, in their order."""
    added = err.count("a line KORVA_EXTENDED") + err.count("a CPU line is put before line 1")
    if "not line for line" not in err and len(converted) != source_lines + added:
        return f"the output has {len(converted)} lines, the source {source_lines}"
    with open(os.path.join(folder, "prog.map"), encoding="latin-1") as handle:
        entries = handle.read().splitlines()
    if len(entries) != len(converted):
        return f"the map has {len(entries)} lines, the output {len(converted)}"
    seen, last = set(), 0
    for number, entry in enumerate(entries, 1):
        fields = entry.split("\t")
        if fields[0] != str(number):
            return f"map line {number} is numbered {fields[0]}"
        if fields[1] == "added by korva-import":
            continue
        place = fields[2].rsplit(" at ", 1)[1] if len(fields) > 2 else fields[1]
        name, _, line = place.rpartition(":")
        if name != "prog.asm" or int(line) < last:
            return f"map line {number} names {place}, after line {last}"
        last = int(line)
        if len(fields) == 2:
            seen.add(last)
    missing = sorted(set(range(1, source_lines + 1)) - seen)
    if missing:
        return f"the map names no output line for the source lines {missing[:10]}"
    return None


def first_output_line(warned, entries):
    firsts = []
    for number, _, _, macro, place in warned:
        for fields in entries:
            if fields[1] != f"prog.asm:{number}":
                continue
            if macro and (len(fields) < 3 or not fields[2].startswith(
                    f"in expansion of {macro} at {place}")):
                continue
            firsts.append(int(fields[0]))
            break
        else:
            return None
    return min(firsts)


# ---------------------------------------------------------------------------------------------
# A program, its three runs, and the mended programs of refused runs.

def reason_group(text):
    text = re.sub(r"'[^']*'", "'…'", text)
    text = re.sub(r"\"[^\"]*\"", '"…"', text)
    text = re.sub(r"\$[0-9A-Fa-f]+|\b\d+\b", "N", text)
    text = re.sub(r"\b[A-Za-z_.][\w.]*\d\w*\b", "NAME", text)
    return text


def check_program(seed, cpu, modes, shrink):
    """The runs of one program, [(mode, round, outcome, program)] (round 0: the program, then
    the mended ones), and with shrink its failures cut down, [(mode, failure, cut)]."""
    results = []
    with tempfile.TemporaryDirectory(prefix="korva-import-programs-") as folder:
        try:
            program = repair(random_programs.generate(seed, cpu), folder)
        except GeneratorFault as fault:
            return [("generator", 0, Failure("generator fault", str(fault)), None)], []
        for mode in modes:
            results += judge_mended(program, mode, folder)
        shrunk = []
        if shrink:
            for mode, round_, outcome, failing in results:
                if not isinstance(outcome, Failure) or failing is None or \
                        outcome.kind == "generator fault":
                    continue
                # Each failure cut down; then the statements of the cut-down program are left
                # out of the failing one, to see what else fails behind it.
                for _ in range(shrink):
                    cut = shrink_program(failing, mode, outcome, folder)
                    shrunk.append((mode, outcome, cut))
                    peeled = {id(n) for n in cut["program"].live_nodes()
                              if not n.lines("dasm", failing)[0][0].strip().lower()
                              .startswith("processor")}
                    base = failing.motorola_program() if mode == "motorola" else failing
                    try:
                        failing = repair(base.without(peeled), folder)
                    except GeneratorFault:
                        break
                    _, _, outcome, failing = judge_mended(failing, mode, folder)[-1]
                    if not isinstance(outcome, Failure) or outcome.kind == "generator fault":
                        break
    return results, shrunk


def judge_mended(program, mode, folder):
    """The runs of a program in a mode: [(mode, round, outcome, program)], the first of the
    program itself, each further one of the program mended after a refusal: the refused lines
    left out, as dasm assembles the rest."""
    results = []
    current = program
    for round_ in range(4):
        try:
            outcome, source_program = judge(current, mode, folder)
        except GeneratorFault as fault:
            results.append((mode, round_, Failure("generator fault", str(fault)), current))
            break
        results.append((mode, round_, outcome, current))
        if not (isinstance(outcome, tuple) and outcome[0] == "refused"):
            break
        owners = source_program.owned_lines("motorola" if mode == "motorola" else "dasm")
        ids = {id(owners[m[0] - 1][1]) for m in outcome[1] if 0 < m[0] <= len(owners)}
        if not ids:
            break
        try:
            current = repair(source_program.without(ids), folder)
        except GeneratorFault:
            break
    return results


# ---------------------------------------------------------------------------------------------
# The shrinker: statements left out, a chunk at a time, while the same failure remains.

def same_failure(program, mode, signature, folder):
    """The program where dasm takes it and its run fails with the signature, else None."""
    try:
        stream, _, _ = assemble(program.dasm_text(), folder)
        if stream is None:
            return None
        outcome, _ = judge(program, mode, folder)
    except GeneratorFault:
        return None
    if isinstance(outcome, Failure) and outcome.signature == signature:
        return program
    return None


def shrink_program(program, mode, failure, folder):
    """The failing program cut down: chunks of its statements left out (halves, quarters, ...
    down to single ones, with those that need them), each kept out while dasm still takes the
    program and the run still fails in the same way. A dict of the cut-down program, its
    source, dasm's image, KORVA's, the outcome and what korva-import wrote."""
    signature = failure.signature
    if mode == "motorola":
        program = program.motorola_program()
    current = program
    size = len(current.live_nodes())
    chunk = max(1, size // 2)
    while chunk >= 1:
        changed = False
        nodes = [n for n in current.live_nodes()]
        at = 0
        while at < len(nodes):
            part = nodes[at:at + chunk]
            candidate = current.without(id(n) for n in part)
            if len(candidate.live_nodes()) < len(current.live_nodes()):
                kept = same_failure(candidate, mode, signature, folder)
                if kept is not None:
                    current = kept
                    nodes = [n for n in current.live_nodes()]
                    changed = True
                    continue
            at += chunk
        if not changed:
            chunk //= 2
    outcome, _ = judge(current, mode, folder)
    source = current.motorola_text() if mode == "motorola" else current.dasm_text()
    reference_stream, _, _ = assemble(current.dasm_text(), folder)
    korva = {}
    if os.path.exists(os.path.join(folder, "prog.korva.hex")):
        with open(os.path.join(folder, "prog.korva.hex"), encoding="latin-1") as handle:
            korva = image(hex_stream(handle.read()))
    converted = ""
    if os.path.exists(os.path.join(folder, "prog.korva.asm")):
        with open(os.path.join(folder, "prog.korva.asm"), encoding="latin-1") as handle:
            converted = handle.read()
    return {"program": current, "source": source, "dasm": image(reference_stream or []),
            "korva": korva,
            "outcome": outcome, "converted": converted,
            "dasm_source": current.dasm_text() if mode == "motorola" else None}


def show_image(memory):
    if not memory:
        return "      (no bytes)"
    lines, run_start, previous, row = [], None, None, []
    for address in sorted(memory):
        if run_start is None or address != previous + 1 or len(row) == 16:
            if row:
                lines.append(f"      {run_start:04X}: " + " ".join(row))
            run_start, row = address, []
        row.append(f"{memory[address]:02X}")
        previous = address
    lines.append(f"      {run_start:04X}: " + " ".join(row))
    return "\n".join(lines)


def indent(text, by="      "):
    return "\n".join(by + line for line in text.rstrip("\n").split("\n"))


# ---------------------------------------------------------------------------------------------

def main():
    global IMPORT, KORVA
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--import", dest="importer")
    parser.add_argument("--korva")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=20)
    parser.add_argument("--cpu", default=",".join(CPUS))
    parser.add_argument("--mode", default=",".join(MODES))
    parser.add_argument("--shrink", type=int, nargs="?", const=1, default=0,
                        help="cut each failure down; with a number, that many failures of a "
                             "run, each found with the ones before left out")
    parser.add_argument("--show", type=int)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--programs", type=int, default=3,
                        help="print the program of the first that many FAILs (the rest with "
                             "their seed only: --show SEED prints it)")
    parser.add_argument("--quiet", action="store_true",
                        help="no program printed, and each cut-down program only once")
    arguments = parser.parse_args()
    cpus = [c for c in arguments.cpu.split(",") if c]
    modes = [m for m in arguments.mode.split(",") if m]
    if any(c not in CPUS for c in cpus) or any(m not in MODES for m in modes):
        parser.error(f"--cpu takes {','.join(CPUS)}, --mode {','.join(MODES)}")
    if arguments.show is not None:
        for cpu in cpus:
            program = random_programs.generate(arguments.show, cpu)
            print(f"; ---- seed {arguments.show}, {cpu}, for dasm")
            print(program.dasm_text(), end="")
            rewrite = program.motorola_program()
            print(f"; ---- the Motorola rewrite (left out: {rewrite.left_out or 'nothing'})")
            print(rewrite.motorola_text(), end="")
        return 0
    if not (arguments.importer and arguments.korva):
        parser.error("--import and --korva are needed")
    if shutil.which("dasm") is None:
        print("skipped: dasm is not installed (Debian package dasm)")
        return 77
    IMPORT = os.path.abspath(arguments.importer) if os.sep in arguments.importer \
        else arguments.importer
    KORVA = os.path.abspath(arguments.korva) if os.sep in arguments.korva else arguments.korva

    started = time.time()
    jobs = [(seed, cpu) for seed in range(arguments.seed, arguments.seed + arguments.count)
            for cpu in cpus]
    counts = collections.Counter()
    reasons = collections.Counter()
    left_out = collections.Counter()
    failures = 0
    signatures = collections.Counter()
    shapes = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, arguments.jobs)) as pool:
        futures = [pool.submit(check_program, seed, cpu, modes, arguments.shrink)
                   for seed, cpu in jobs]
        for (seed, cpu), future in zip(jobs, futures):
            results, shrunk = future.result()
            for mode, round_, outcome, program in results:
                name = mode if round_ == 0 else f"{mode}, mended"
                if isinstance(outcome, Failure):
                    failures += 1
                    counts[(name, "FAIL")] += 1
                    signatures[(mode, outcome.signature)] += 1
                    print(f"FAIL seed {seed} {cpu} {name}: {outcome.kind}")
                    print(indent(outcome.detail, "    "))
                    if program is not None and not arguments.quiet and \
                            failures <= arguments.programs:
                        source = program.motorola_program().motorola_text() \
                            if mode == "motorola" else program.dasm_text()
                        print("    the program:")
                        print(indent(source, "    | "))
                elif outcome == "pass":
                    counts[(name, "pass")] += 1
                elif outcome == "warned":
                    counts[(name, "pass as warned")] += 1
                elif outcome == "cut":
                    counts[(name, "pass up to a warned line")] += 1
                else:
                    counts[(name, "refused")] += 1
                    for message in outcome[1]:
                        reasons[(mode, reason_group(message[2]))] += 1
                if mode == "motorola" and round_ == 0 and program is not None:
                    for why, n in program.motorola_program().left_out.items():
                        left_out[why] += n
            for mode, outcome, cut in shrunk:
                shape = shape_of(cut["source"])
                shapes[(mode, shape)] += 1
                if shapes[(mode, shape)] > 1 and arguments.quiet:
                    continue
                kind = getattr(cut["outcome"], "kind", cut["outcome"])
                print(f"SHRUNK seed {seed} {cpu} {mode}: {kind} "
                      f"{getattr(cut['outcome'], 'signature', '')}")
                print(indent(cut["source"], "    | "))
                if cut["dasm_source"] is not None:
                    print("    as dasm gets it:")
                    print(indent(cut["dasm_source"], "    | "))
                print("    dasm:")
                print(show_image(cut["dasm"]))
                print("    KORVA:")
                print(show_image(cut["korva"]))
                print("    korva-import wrote:")
                print(indent(cut["converted"], "    > "))
    print(f"programs against dasm: seeds {arguments.seed} to "
          f"{arguments.seed + arguments.count - 1}, {', '.join(cpus)}, "
          f"{time.time() - started:.1f} s")
    for mode in modes:
        for name in (mode, f"{mode}, mended"):
            row = ", ".join(f"{counts[(name, k)]} {k}" for k in
                            ("pass", "pass as warned", "pass up to a warned line",
                             "refused", "FAIL")
                            if counts[(name, k)])
            if row:
                print(f"  {name}: {row}")
    if reasons:
        print("  refusals, by reason:")
        for (mode, reason), n in sorted(reasons.items(), key=lambda item: (-item[1], item[0])):
            print(f"    {n:5} {mode}: {reason}")
    if left_out:
        print("  left out of the Motorola rewrite:")
        for why, n in sorted(left_out.items(), key=lambda item: -item[1]):
            print(f"    {n:5} {why}")
    if signatures:
        print("  failures, by kind and source statement:")
        for (mode, signature), n in sorted(signatures.items(), key=lambda item: -item[1]):
            print(f"    {n:5} {mode}: {signature}")
    if shapes:
        print(f"  {len(shapes)} distinct cut-down programs")
    return 1 if failures else 0


def shape_of(source):
    """A cut-down program with its names and numbers taken out, to tell the same one again."""
    text = re.sub(r"\b[A-Za-z_.][\w.]*\d\w*\$?|\b\d+\$", "N", source)
    text = re.sub(r"\$[0-9A-Fa-f]+|%[01]+|\b0x[0-9A-Fa-f]+|\b\d+\b", "#", text)
    return text


IMPORT = KORVA = None

if __name__ == "__main__":
    sys.exit(main())

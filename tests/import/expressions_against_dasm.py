#!/usr/bin/env python3
"""Random expressions read by korva-import with --dialect motorola, against dasm's values.

    expressions_against_dasm.py --import KORVA_IMPORT --korva KORVA [--count N] [--seed S]

Each expression is generated once as a tree (numbers in every notation, constants defined
before, labels defined before and after, every binary operator, unary minus and ~, parentheses)
and written twice: for dasm, an assembler with the usual precedence, as "E<i> EQU <text>"
(dasm's symbol list gives its full value), and in Motorola style as "FDB <text>" after an ORG
of its own, converted by korva-import --dialect motorola and assembled by korva. Then:

- every FDB that korva-import converts without a message gives dasm's word (its value taken
  modulo 65536), and that value lies from -32768 to 65535;
- a value outside that range is refused, or warned, at its line;
- at least half the lines are converted, so that the check says something.

The few texts dasm's own parser refuses are left out.

Exit status 0 when all hold, 1 when one does not, 77 when dasm is not installed. Nothing is
written outside the temporary folder.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

CONSTANTS = {"K1": 5, "K2": 0x1234, "K3": 300}
LABELS_BEFORE = {"LB": 0x0123}
LABELS_AFTER = {"LA": 0x8123, "LC": 0x9FFE}
DATA = 0x1000


def number_texts(value):
    """The notations of a non-negative number: (Motorola style, dasm)."""
    forms = [
        (f"${value:X}", f"${value:X}"),
        (f"%{value:b}", f"%{value:b}"),
        (f"@{value:o}", str(value)),
        (f"0x{value:X}", f"${value:X}"),
        (f"0{value:X}H", f"${value:X}"),
        (f"{value:b}B", str(value)),
        (f"{value:o}Q", str(value)),
        (f"{value:o}O", str(value)),
        (f"{value}D", str(value)),
        (str(value), str(value)),
    ]
    if 0x21 <= value <= 0x7E and chr(value) not in "'\",;":
        forms.append((f"'{chr(value)}", f"'{chr(value)}"))
    return forms


class Generator:
    def __init__(self, rng):
        self.rng = rng

    def leaf(self):
        """(Motorola text, dasm text, value or None when it holds a label)."""
        rng = self.rng
        roll = rng.random()
        if roll < 0.25:
            name = rng.choice(sorted(CONSTANTS))
            return name, name
        if roll < 0.4:
            name = rng.choice(sorted(list(LABELS_BEFORE) + list(LABELS_AFTER)))
            return name, name
        value = rng.choice([rng.randint(0, 9), rng.randint(0, 0xFF), rng.randint(0, 0xFFF)])
        return rng.choice(number_texts(value))

    def small(self, low, high):
        return self.rng.choice(number_texts(self.rng.randint(low, high)))

    def tree(self, depth):
        rng = self.rng
        if depth == 0 or rng.random() < 0.3:
            return self.leaf()
        roll = rng.random()
        if roll < 0.12:
            op = rng.choice(["-", "~"])
            inner = self.tree(depth - 1)
            return op + self.group(inner), op + self.group(inner, dasm=True)
        op = rng.choice(["+", "-", "*", "/", "%", "<<", ">>", "&", "^", "|", "!"])
        left = self.tree(depth - 1)
        if op in ("/", "%"):
            right = self.small(1, 17)
        elif op in ("<<", ">>"):
            right = self.small(0, 7)
        elif op == "*":
            right = self.small(0, 20) if rng.random() < 0.7 else self.tree(depth - 1)
        else:
            right = self.tree(depth - 1)
        if rng.random() < 0.5:
            left = ("(" + left[0] + ")", "(" + left[1] + ")")
        if rng.random() < 0.5:
            right = ("(" + right[0] + ")", "(" + right[1] + ")")
        dasm_op = "|" if op == "!" else op
        return left[0] + op + right[0], left[1] + dasm_op + right[1]

    @staticmethod
    def group(pair, dasm=False):
        text = pair[1] if dasm else pair[0]
        return "(" + text + ")"


def run(command, folder):
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=300)


def read_hex(path):
    memory = {}
    with open(path, encoding="latin-1") as handle:
        for line in handle:
            line = line.strip()
            if not line.startswith(":"):
                continue
            data = bytes.fromhex(line[1:])
            if data[3] != 0:
                continue
            address = (data[1] << 8) | data[2]
            for i, byte in enumerate(data[4:4 + data[0]]):
                memory[address + i] = byte
    return memory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--import", dest="importer", required=True)
    parser.add_argument("--korva", required=True)
    parser.add_argument("--count", type=int, default=400)
    parser.add_argument("--seed", type=int, default=19)
    arguments = parser.parse_args()
    dasm = shutil.which("dasm")
    if dasm is None:
        print("dasm is not installed")
        return 77
    importer = os.path.abspath(arguments.importer)
    korva = os.path.abspath(arguments.korva)

    generator = Generator(random.Random(arguments.seed))
    expressions = [generator.tree(3) for _ in range(arguments.count)]

    with tempfile.TemporaryDirectory(prefix="korva-import-expressions-") as folder:
        # dasm: each expression's full value from its symbol list. A few texts dasm's parser
        # does not take (it has quirks, such as "10/2|~1"); they are left out and the rest
        # assembled again.
        values = None
        for _ in range(10):
            lines = ["\tprocessor 68hc11"]
            lines += [f"{name}\tEQU\t{value}" for name, value in CONSTANTS.items()]
            for name, address in LABELS_BEFORE.items():
                lines += [f"\torg\t${address:X}", f"{name}\tdc.b\t0"]
            first = len(lines) + 1
            lines += [f"E{i}\tEQU\t{dasm_text}" for i, (_, dasm_text) in enumerate(expressions)]
            for name, address in LABELS_AFTER.items():
                lines += [f"\torg\t${address:X}", f"{name}\tdc.b\t0"]
            with open(os.path.join(folder, "ref.asm"), "w", encoding="latin-1") as handle:
                handle.write("\n".join(lines) + "\n")
            done = run([dasm, "ref.asm", "-f3", "-oref.bin", "-sref.sym"], folder)
            output = done.stdout.decode("latin-1")
            wrong = {int(n) - first for n in re.findall(r"^ref\.asm \((\d+)\): error", output, re.M)}
            if done.returncode == 0 and not wrong:
                values = {}
                break
            if not wrong:
                print("dasm refused the expressions:\n" + output)
                return 1
            expressions = [e for i, e in enumerate(expressions) if i not in wrong]
        if values is None:
            print("dasm kept refusing expressions")
            return 1
        with open(os.path.join(folder, "ref.sym"), encoding="latin-1") as handle:
            for line in handle:
                found = re.match(r"^E(\d+)\s+([0-9a-fA-F]+)\b", line)
                if found:
                    value = int(found.group(2), 16)
                    values[int(found.group(1))] = value - (1 << 64) if value >> 63 else value

        # korva-import: FDB lines, each after an ORG of its own, so that a refused line moves
        # nothing.
        lines = [f"{name}\tEQU\t{value}" for name, value in CONSTANTS.items()]
        for name, address in LABELS_BEFORE.items():
            lines += [f"\tORG\t${address:X}", f"{name}\tFCB\t0"]
        line_of = {}
        for i, (motorola_text, _) in enumerate(expressions):
            lines.append(f"\tORG\t${DATA + 2 * i:X}")
            lines.append(f"\tFDB\t{motorola_text}")
            line_of[len(lines)] = i
        for name, address in LABELS_AFTER.items():
            lines += [f"\tORG\t${address:X}", f"{name}\tFCB\t0"]
        text = "\n".join(lines) + "\n"
        with open(os.path.join(folder, "expr.asm"), "w", encoding="latin-1") as handle:
            handle.write(text)
        done = run([importer, "expr.asm", "--dialect", "motorola"], folder)
        if done.returncode not in (0, 1):
            print("korva-import failed:\n" + done.stderr.decode("latin-1"))
            return 1
        messages = {}
        for line in done.stderr.decode("latin-1").splitlines():
            found = re.match(r"^expr\.asm:(\d+): (error|warning): (.*)$", line)
            if found:
                messages.setdefault(int(found.group(1)), []).append(found.group(3))
        with open(os.path.join(folder, "expr.korva.asm"), encoding="latin-1") as handle:
            converted = handle.read().splitlines()
        done = run([korva, "expr.korva.asm"], folder)
        memory = read_hex(os.path.join(folder, "expr.korva.hex"))

        failures = []
        accepted = 0
        for number, i in sorted(line_of.items()):
            value = values.get(i)
            motorola_text, dasm_text = expressions[i]
            if value is None:
                failures.append(f"line {number}: dasm gave no value for {dasm_text}")
                continue
            said = messages.get(number, [])
            if converted[number - 1].startswith(";?") or said:
                if not said:
                    failures.append(f"line {number}: refused without a message")
                continue
            accepted += 1
            address = DATA + 2 * i
            word = (memory.get(address, -1) << 8) | memory.get(address + 1, -1)
            if not -32768 <= value <= 65535:
                failures.append(f"line {number}: {motorola_text} is {value} for dasm, outside "
                                f"16 bits, but converted without a word")
            elif word != value & 0xFFFF:
                failures.append(f"line {number}: {motorola_text} ({converted[number - 1]}) "
                                f"gives ${word & 0xFFFF:04X}, dasm's {dasm_text} ${value & 0xFFFF:04X}")
        if accepted * 2 < len(expressions):
            failures.append(f"only {accepted} of {len(expressions)} lines converted")
        for failure in failures:
            print(failure)
        print(f"expressions against dasm: {accepted} of {len(expressions)} converted, "
              f"{len(failures)} failures")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Holds the statements of the README against the built korva.

Usage: check_readme.py README KORVA

The README marks what is checked with HTML comments, each right before the block or table it
concerns:

  <!-- check: source NAME -->       the next code block is written to the file NAME
  <!-- check: run STATUS ARGS -->   runs korva ARGS, which must end with STATUS; a code block
                                    right after the marker is the exact console output
  <!-- check: file NAME -->         the next code block is the file NAME as the last run left
                                    it: line ends CR LF, up to its first form feed
  <!-- check: expressions ADDR -->  table: `Expression` and the `$XXXX` of `Value`; each is
                                    assembled as LDX #expression on a line at ADDR
  <!-- check: operands CPU -->      table: the `Example` line assembled under CPU gives the
                                    `Bytes`, and nothing else
  <!-- check: records -->           table: ORG `Origin`, then `Bytes` data bytes, with the
                                    `Option`, give the HEX records `Records`
  <!-- check: errors -->            table: the `Example` lines give exactly one error line,
                                    with the `Letter`, and status 6

Example lines of the tables: several lines are divided by <br>; a line whose first token ends
with ':' (a label) or that begins with '*' is written in column 1, any other is indented by a
tab. Dates in listing page headers are not compared.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

DATE = re.compile(r"(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)"
                  r" \d\d \d\d:\d\d:\d\d \d{4}")
ERROR_LINE = re.compile(r"^([SMURV])(\d{4,})  ", re.MULTILINE)
REQUIRED = {"source", "run", "file", "expressions", "operands", "records", "errors"}


class Checker:
    def __init__(self, readme, korva):
        self.lines = open(readme, encoding="utf-8").read().split("\n")
        self.korva = os.path.realpath(korva)
        self.work = tempfile.mkdtemp(prefix="korva_readme_")
        self.failures = 0
        self.checks = 0
        self.seen = set()
        self.environment = {k: v for k, v in os.environ.items()
                            if k.startswith(("ASAN_", "UBSAN_", "LSAN_"))}

    # ---- reading the README ----

    def fail(self, where, message):
        self.failures += 1
        print("FAIL README line %d: %s" % (where + 1, message))

    def block_after(self, index, immediately=False):
        """The code block that follows the marker at index (skipping other markers), or None."""
        i = index + 1
        while i < len(self.lines) and self.lines[i].startswith("<!-- check:"):
            if immediately:
                return None
            i += 1
        if i >= len(self.lines) or not self.lines[i].startswith("```"):
            return None
        body = []
        i += 1
        while i < len(self.lines) and not self.lines[i].startswith("```"):
            body.append(self.lines[i])
            i += 1
        return "\n".join(body) + "\n"

    def table_after(self, index):
        i = index + 1
        while i < len(self.lines) and not self.lines[i].startswith("|"):
            i += 1
        rows = []
        while i < len(self.lines) and self.lines[i].startswith("|"):
            cells = re.split(r"(?<!\\)\|", self.lines[i].strip())[1:-1]
            rows.append((i, [c.strip().replace("\\|", "|") for c in cells]))
            i += 1
        header = rows[0][1]
        return [(line, dict(zip(header, cells))) for line, cells in rows[2:]]

    @staticmethod
    def code(cell):
        return re.findall(r"`([^`]*)`", cell)

    @staticmethod
    def source_lines(cell):
        lines = []
        for part in cell.split("<br>"):
            for text in Checker.code(part):
                first = text.split()[0] if text.split() else ""
                column_one = first.endswith(":") or text.startswith("*")
                lines.append(text if column_one else "\t" + text)
        return lines

    # ---- running korva ----

    def run(self, arguments, folder=None):
        folder = folder or self.work
        result = subprocess.run([self.korva] + arguments, cwd=folder, stdin=subprocess.DEVNULL,
                                capture_output=True, env=self.environment, timeout=60)
        return result.returncode, result.stdout.decode("latin-1")

    def assemble(self, source, arguments=()):
        """Status, console text and the HEX records [(address, bytes)] of a source."""
        folder = tempfile.mkdtemp(dir=self.work)
        with open(os.path.join(folder, "t.asm"), "w", encoding="latin-1", newline="\n") as f:
            f.write(source)
        status, console = self.run(["t.asm"] + list(arguments), folder)
        records = None
        hex_path = os.path.join(folder, "t.hex")
        if os.path.exists(hex_path):
            records = read_hex(open(hex_path, "rb").read())
        return status, console, records

    # ---- the checks ----

    def check_source(self, index, name):
        body = self.block_after(index)
        if body is None:
            return self.fail(index, "no code block after the source marker")
        with open(os.path.join(self.work, name), "w", encoding="latin-1", newline="\n") as f:
            f.write(body)

    def check_run(self, index, status, arguments):
        got_status, console = self.run(arguments)
        self.checks += 1
        if got_status != status:
            self.fail(index, "korva %s ended with %d, the README says %d"
                      % (" ".join(arguments), got_status, status))
        body = self.block_after(index, immediately=True)
        if body is not None and body != console:
            self.fail(index, "console output of korva %s differs:\n%s\n--- README:\n%s"
                      % (" ".join(arguments), console, body))

    def check_file(self, index, name):
        body = self.block_after(index)
        path = os.path.join(self.work, name)
        self.checks += 1
        if body is None:
            return self.fail(index, "no code block after the file marker")
        if not os.path.exists(path):
            return self.fail(index, "%s was not written" % name)
        data = open(path, "rb").read().decode("latin-1")
        if "\n" in data.replace("\r\n", "") or "\r" in data.replace("\r\n", ""):
            self.fail(index, "%s has line ends other than CR LF" % name)
        text = data.replace("\r\n", "\n").split("\f")[0]
        if DATE.sub("DATE", text) != DATE.sub("DATE", body):
            self.fail(index, "%s differs from the README:\n%s\n--- README:\n%s" % (name, text, body))

    def check_expressions(self, index, address):
        for line, row in self.table_after(index):
            expression = self.code(row["Expression"])[0]
            value = int(re.search(r"\$([0-9A-F]{4})", row["Value"]).group(1), 16)
            status, console, records = self.assemble(
                "\tCPU\t68HC11\n\tORG\t$%s\n\tLDX\t#%s\n" % (address, expression))
            self.checks += 1
            want = [(int(address, 16), [0xCE, value >> 8, value & 0xFF])]
            if status != 0 or records != want:
                self.fail(line, "%s: status %d, records %s, expected %s\n%s"
                          % (expression, status, show(records), show(want), console))

    def check_operands(self, index, cpu):
        for line, row in self.table_after(index):
            example = self.source_lines(row["Example"])
            want = [int(b, 16) for b in self.code(row["Bytes"])[0].split()]
            status, console, records = self.assemble(
                "\tCPU\t%s\n\tORG\t$1000\n%s\n" % (cpu, "\n".join(example)))
            self.checks += 1
            if status != 0 or records != [(0x1000, want)]:
                self.fail(line, "%s: status %d, records %s, expected 1000: %s\n%s"
                          % (" / ".join(example), status, show(records),
                             " ".join("%02X" % b for b in want), console))

    def check_records(self, index):
        for line, row in self.table_after(index):
            origin = self.code(row["Origin"])[0]
            count = int(row["Bytes"])
            options = self.code(row["Option"])
            data = [i & 0xFF for i in range(count)]
            source = "\tORG\t%s\n" % origin
            for start in range(0, count, 16):
                source += "\tDB\t%s\n" % ",".join(str(b) for b in data[start:start + 16])
            status, console, records = self.assemble(source, options)
            self.checks += 1
            want = [(int(a, 16), int(n)) for a, n in
                    re.findall(r"([0-9A-F]{4}): (\d+)", self.code(row["Records (address: bytes)"])[0])]
            got = None if records is None else [(a, len(b)) for a, b in records]
            flat = None if records is None else [b for _, bytes_ in records for b in bytes_]
            if status != 0 or got != want or flat != data:
                self.fail(line, "ORG %s, %d bytes %s: records %s, expected %s"
                          % (origin, count, " ".join(options), records_text(got),
                             records_text(want)))

    def check_errors(self, index):
        for line, row in self.table_after(index):
            letter = row["Letter"].strip()
            example = self.source_lines(row["Example"])
            status, console, records = self.assemble(
                "\tCPU\t68HC11\n\tORG\t$1000\n%s\n" % "\n".join(example))
            self.checks += 1
            errors = ERROR_LINE.findall(console)
            first, last = 3, 2 + len(example)
            if (status != 6 or records is not None or len(errors) != 1 or errors[0][0] != letter
                    or not first <= int(errors[0][1]) <= last):
                self.fail(line, "%s: status %d, error lines %s, expected one %s\n%s"
                          % (" / ".join(example), status, errors, letter, console))

    def check(self):
        for index, text in enumerate(self.lines):
            marker = re.match(r"<!-- check: (\S+)(.*?) -->$", text)
            if not marker:
                continue
            kind, arguments = marker.group(1), marker.group(2).split()
            self.seen.add(kind)
            if kind == "source":
                self.check_source(index, arguments[0])
            elif kind == "run":
                self.check_run(index, int(arguments[0]), arguments[1:])
            elif kind == "file":
                self.check_file(index, arguments[0])
            elif kind == "expressions":
                self.check_expressions(index, arguments[0])
            elif kind == "operands":
                self.check_operands(index, arguments[0])
            elif kind == "records":
                self.check_records(index)
            elif kind == "errors":
                self.check_errors(index)
            else:
                self.fail(index, "unknown check marker %r" % kind)
        for kind in sorted(REQUIRED - self.seen):
            self.failures += 1
            print("FAIL: no '%s' check marker in the README" % kind)
        print("%d README statements checked, %d failed" % (self.checks, self.failures))
        return 1 if self.failures else 0


def read_hex(data):
    """Data records [(address, bytes)] of an Intel HEX text; None when it is malformed."""
    records = []
    lines = data.split(b"\r\n")
    if lines[-1] != b"":
        return None
    for text in lines[:-1]:
        if not text.startswith(b":"):
            return None
        record = bytes.fromhex(text[1:].decode("ascii"))
        if len(record) != record[0] + 5 or sum(record) % 256 != 0:
            return None
        if record[3] == 1:
            return records if text == lines[-2] else None
        records.append((record[1] << 8 | record[2], list(record[4:-1])))
    return None


def records_text(records):
    if records is None:
        return "none"
    return ", ".join("%04X: %d" % (a, n) for a, n in records)


def show(records):
    if records is None:
        return "none"
    return ", ".join("%04X: %s" % (a, " ".join("%02X" % b for b in data)) for a, data in records)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: check_readme.py README KORVA", file=sys.stderr)
        sys.exit(2)
    checker = Checker(sys.argv[1], sys.argv[2])
    try:
        status = checker.check()
    finally:
        shutil.rmtree(checker.work, ignore_errors=True)
    sys.exit(status)

#!/usr/bin/env python3
"""Runs the built korva on one end-to-end case and compares its results byte for byte.

Usage: run_case.py KORVA CASE_DIR

The case folder layout is described in README.md beside this file. Exit status 0 when every
result matches, 1 with a report of each difference otherwise.
"""

from __future__ import annotations

import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

CONTROL_FILES = {"args", "expected.out", "expected.status", "expected.prn", "expected.hex"}
DATE_PATTERN = re.compile(rb"\w{3} \w{3} \d{2} \d{2}:\d{2}:\d{2} \d{4}")
# Settings of the sanitizer runtimes pass through; nothing else of the caller's environment.
PASSED_ENVIRONMENT_PREFIXES = ("ASAN_", "UBSAN_", "LSAN_")


def read_arguments(case: Path) -> list[str]:
    """One argument per line of `args`; no `args` file means the single argument `source`."""
    path = case / "args"
    if not path.exists():
        return ["source"]
    text = path.read_bytes().decode("utf-8")
    if text == "":
        return []
    if text.endswith("\n"):
        text = text[:-1]
    return text.split("\n")


def output_name(argument: str, extension: str) -> str:
    """The listing or HEX name the assembler derives from its source argument."""
    folder, slash, name = argument.rpartition("/")
    if "." in name:
        name = name[: name.rfind(".")]
    return folder + slash + name + extension


def snapshot(root: Path) -> dict[str, bytes | None]:
    """Every file (its bytes) and folder (None) below root, by relative path."""
    tree: dict[str, bytes | None] = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames:
            tree[os.path.relpath(os.path.join(dirpath, name), root)] = None
        for name in filenames:
            full = os.path.join(dirpath, name)
            tree[os.path.relpath(full, root)] = Path(full).read_bytes()
    return tree


def describe_difference(what: str, expected: bytes, actual: bytes) -> str:
    offset = next(
        (i for i, (e, a) in enumerate(zip(expected, actual)) if e != a),
        min(len(expected), len(actual)),
    )
    diff = difflib.unified_diff(
        [repr(line) for line in expected.splitlines(keepends=True)],
        [repr(line) for line in actual.splitlines(keepends=True)],
        "expected",
        "actual",
        lineterm="",
    )
    return (
        f"{what} differs from byte {offset} on (expected {len(expected)} bytes, "
        f"got {len(actual)}):\n" + "\n".join(diff)
    )


def run_case(korva: Path, case: Path) -> list[str]:
    failures: list[str] = []
    arguments = read_arguments(case)
    expected_status = int((case / "expected.status").read_text().strip())
    expected_console = (case / "expected.out").read_bytes()

    with tempfile.TemporaryDirectory(prefix="korva-e2e-") as temp:
        work = Path(temp)
        for entry in case.iterdir():
            if entry.name in CONTROL_FILES:
                continue
            if entry.is_dir():
                shutil.copytree(entry, work / entry.name)
            else:
                shutil.copy2(entry, work / entry.name)
        inputs = snapshot(work)

        environment = {
            key: value
            for key, value in os.environ.items()
            if key.startswith(PASSED_ENVIRONMENT_PREFIXES)
        }
        completed = subprocess.run(
            [str(korva), *arguments],
            cwd=work,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            env=environment,
            timeout=120,
        )

        if completed.returncode != expected_status:
            failures.append(f"exit status {completed.returncode}, expected {expected_status}")
        if completed.stdout != expected_console:
            failures.append(describe_difference("console output", expected_console, completed.stdout))
        if completed.stderr:
            failures.append("standard error is not empty:\n" + completed.stderr.decode(errors="replace"))

        after = snapshot(work)
        checked: set[str] = set()
        if arguments:
            for extension, expected_name in ((".prn", "expected.prn"), (".hex", "expected.hex")):
                name = output_name(arguments[0], extension)
                if os.path.isabs(name):
                    continue
                relative = os.path.normpath(name)
                expected_path = case / expected_name
                if not expected_path.exists():
                    continue  # then the name must not be written: checked with the other files
                checked.add(relative)
                actual = after.get(relative)
                if actual is None:
                    failures.append(f"{relative} was not written as a file")
                    continue
                expected = expected_path.read_bytes()
                if extension == ".prn":
                    actual = DATE_PATTERN.sub(b"DATE", actual)
                if actual != expected:
                    failures.append(describe_difference(relative, expected, actual))

        for relative, content in sorted(after.items()):
            if relative in checked:
                continue
            if relative not in inputs:
                failures.append(f"unexpected file or folder written: {relative}")
            elif inputs[relative] != content:
                failures.append(f"{relative}, present before the run, was changed")
        for relative in sorted(set(inputs) - set(after)):
            if relative not in checked:
                failures.append(f"{relative}, present before the run, was removed")

    return failures


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    korva = Path(sys.argv[1]).resolve()
    case = Path(sys.argv[2]).resolve()
    failures = run_case(korva, case)
    for failure in failures:
        print(f"{case.name}: {failure}\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

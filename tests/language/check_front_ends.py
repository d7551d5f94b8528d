#!/usr/bin/env python3
"""The front ends' own files against the description of the language that korva_describe
prints from the assembler's tables: whatever a file states of the language must be what the
description says.

- the TextMate grammar (editors/vscode): its mnemonics and its directives;
- the extension's manifest: the CPU names of the language's firstLine, and the console error
  line of the problem matcher `korva`, which is the description's pattern itself;
- the snippets: one per directive, and the CPU snippet's choices, the CPU directive's;
- the Vim syntax: its mnemonics and directives; the filetype detection: its CPU names; the
  compiler: the letters and the byte column of its error format.

Run by the build, which fails when a file and the description disagree.

Usage: check_front_ends.py KORVA_DESCRIBE SOURCE_DIR [STAMP]
"""
import json
import os
import re
import subprocess
import sys

failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def cpu_names_of_pattern(alternation):
    """The texts an alternation of CPU names matches: [Hh] stands for H."""
    return {re.sub(r"\[(.)(.)\]", lambda m: m.group(1).upper(), name).upper()
            for name in alternation.split("|")}


def check(language, source):
    mnemonics = language["mnemonics"]
    directives = language["directives"]
    matches = [choice["match"] for choice in language["choices"]]
    letters = {entry["letter"] for entry in language["letters"]}
    table_mnemonics = sorted({m for table in language["tables"] for m in table})
    expect("the description's mnemonics are its tables'", mnemonics, table_mnemonics)
    if len(mnemonics) < 200 or len(directives) < 7 or len(matches) < 5:
        failures.append(f"the description is short: {len(mnemonics)} mnemonics, "
                        f"{len(directives)} directives, {len(matches)} CPU choices")

    vscode = os.path.join(source, "editors", "vscode")
    grammar = json.loads(read(os.path.join(vscode, "syntaxes", "korva-asm.tmLanguage.json")))
    rules = grammar["repository"]
    listed = re.search(r"\(([A-Z0-9|]+)\)", rules["instruction"]["begin"]).group(1).split("|")
    expect("the grammar's mnemonics", sorted(listed), mnemonics)
    expect("the grammar lists each mnemonic once", len(listed), len(set(listed)))
    grammar_directives = []
    for rule in ("data", "directive"):
        grammar_directives += re.search(r"\(([A-Z|]+)\)", rules[rule]["begin"]).group(1).split("|")
    expect("the grammar's directives", sorted(grammar_directives), sorted(directives))

    manifest = json.loads(read(os.path.join(vscode, "package.json")))
    language_entry = next(entry for entry in manifest["contributes"]["languages"]
                          if entry["id"] == "korva-asm")
    alternation = re.search(r"\(([^()]*)\)$", language_entry["firstLine"]).group(1)
    expect("the CPU names of the extension's firstLine", cpu_names_of_pattern(alternation),
           set(matches))
    matcher = next(m for m in manifest["contributes"]["problemMatchers"] if m["name"] == "korva")
    expect("the error line of the problem matcher korva", matcher["pattern"][1]["regexp"],
           language["error_line"]["pattern"])

    snippets = json.loads(read(os.path.join(vscode, "snippets", "korva-asm.json")))
    expect("the snippets' directives", sorted(snippets), sorted(directives))
    choices = re.search(r"\$\{1\|([^|}]*)\|\}", snippets["CPU"]["body"]).group(1).split(",")
    expect("the CPU snippet's choices", choices, matches)

    vim = os.path.join(source, "editors", "vim")
    syntax = read(os.path.join(vim, "syntax", "korva.vim"))
    vim_mnemonics = " ".join(re.findall(r"syntax keyword korvaMnemonic contained (.*)",
                                        syntax)).split()
    expect("the Vim syntax's mnemonics", sorted(vim_mnemonics), mnemonics)
    expect("the Vim syntax lists each mnemonic once", len(vim_mnemonics), len(set(vim_mnemonics)))
    vim_directives = " ".join(re.findall(r"syntax keyword korvaDirective contained (.*)",
                                         syntax)).split()
    expect("the Vim syntax's directives", sorted(vim_directives), sorted(directives))
    detection = read(os.path.join(vim, "ftdetect", "korva.vim"))
    names = re.search(r"\\%\(([^)]*)\\\)", detection).group(1).split("\\|")
    expect("the CPU names of the Vim filetype detection", {n.upper() for n in names},
           set(matches))
    compiler = read(os.path.join(vim, "compiler", "korva.vim"))
    error_format = re.search(r"\\%\[([A-Z]+)\]%\\\\@=%t%l\\ \\ %\.%\\\\\{(\d+)\}%m", compiler)
    if not error_format:
        failures.append("the Vim compiler has no error format of korva's error line")
    else:
        expect("the letters of the Vim compiler's error format", set(error_format.group(1)),
               letters)
        expect("the byte column of the Vim compiler's error format", int(error_format.group(2)),
               language["error_line"]["byte_column"])


def main():
    if len(sys.argv) not in (3, 4):
        print("usage: check_front_ends.py KORVA_DESCRIBE SOURCE_DIR [STAMP]", file=sys.stderr)
        return 2
    describe, source = sys.argv[1:3]
    language = json.loads(subprocess.run([describe], check=True, capture_output=True,
                                         text=True).stdout)
    check(language, source)
    for failure in failures:
        print("front end against the language's description: " + failure, file=sys.stderr)
    if failures:
        return 1
    if len(sys.argv) == 4:
        with open(sys.argv[3], "w") as stamp:
            stamp.write("checked\n")
    print("the front ends agree with the language's description")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The Vim files of editors/vim, run in Vim's silent Ex mode (vim -es, no vimrc, a temporary
HOME):

- every file loads without an error message;
- filetype detection: a table of (file name, first lines, g:korva_asm, expected file type);
- syntax: every mnemonic of KORVA's instruction tables (as the description of the language,
  printed by korva_describe from the tables the assembler searches, gives them) is highlighted
  as a mnemonic in the mnemonic field, in upper and lower case, and the syntax file lists no
  other; a table of (line, token, expected syntax group);
- the compiler: :make with the compiler korva on the sources of the end-to-end cases with errors
  (with their options), on sources of more than 9,999 lines made here, and with korva-import as
  the make program on Motorola-style sources: the quickfix list holds exactly one valid entry
  per error line, with its file, line and letter (or e/w for korva-import's errors and
  warnings), and nothing else.

Usage: vim_test.py VIM_DIR KORVA KORVA_IMPORT KORVA_DESCRIBE
Skipped (status 77) when vim is not installed.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "e2e", "cases")
FIXTURES = os.path.join(HERE, "..", "import", "fixtures")

failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


def run_vim(vim_dir, work, script_lines, path=None):
    """Runs the script in vim -es in `work`; returns what it wrote with g:Out (JSON)."""
    script = os.path.join(work, "test.vim")
    result = os.path.join(work, "result.json")
    if os.path.exists(result):
        os.remove(result)
    prologue = [
        f"set runtimepath^={vim_dir}",
        "let g:out = []",
        "let v:errmsg = ''",
        "try",
    ]
    epilogue = [
        "catch",
        "  call add(g:out, ['exception', v:exception, v:throwpoint])",
        "endtry",
        "call add(g:out, ['errmsg', v:errmsg])",
        f"call writefile([json_encode(g:out)], '{result}')",
        "qall!",
    ]
    with open(script, "w") as out:
        out.write("\n".join(prologue + script_lines + epilogue) + "\n")
    environment = dict(os.environ, HOME=work)
    if path:
        environment["PATH"] = path + os.pathsep + environment["PATH"]
    subprocess.run(["vim", "-es", "-u", "NONE", "-i", "NONE", "-N", "-S", script], cwd=work,
                   env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    if not os.path.exists(result):
        failures.append(f"vim wrote no result for {script_lines[:3]}")
        return []
    with open(result) as data:
        entries = json.load(data)
    for entry in entries:
        if entry[0] == "exception" or (entry[0] == "errmsg" and entry[1]):
            failures.append(f"vim reported {entry}")
    return [entry for entry in entries if entry[0] not in ("exception", "errmsg")]


def vim_string(text):
    return "'" + text.replace("'", "''") + "'"


def check_loading(vim_dir, work):
    got = run_vim(vim_dir, work, [
        "filetype plugin on", "syntax on",
        "enew", "set filetype=korva",
        "call add(g:out, ['syntax', get(b:, 'current_syntax', '')])",
        "compiler korva",
        "call add(g:out, ['compiler', get(b:, 'current_compiler', '')])",
    ])
    expect("the syntax file and the compiler load", got,
           [["syntax", "korva"], ["compiler", "korva"]])


# (file name, its first lines, g:korva_asm, the file type Vim must give it)
DETECTION = [
    ("hd.asm", ["\tCPU\t6303", "\tXGDX"], False, "korva"),
    ("hd.s", ["; a keypad", "\tcpu\thd6305", "\tTAX"], False, "korva"),
    ("late.a11", [";"] * 49 + ["\tCPU\t68HC11"], False, "korva"),
    ("labelled.src", ["SETUP CPU MC68HC11A8"], False, "korva"),
    ("too_late.asm", [";"] * 50 + ["\tCPU\t6303"], False, "asm"),
    ("hc05.asm", ["\tCPU\t68HC05", "\tMUL"], False, "korva"),
    ("no_korva_cpu.asm", ["\tCPU\t68HC08"], False, "asm"),
    ("nasm.asm", ["\tcpu 8086", "\tmov ax,bx"], False, "asm"),
    ("comment.asm", ["; CPU 6303", "\tNOP"], False, "asm"),
    ("main.c", ["\tCPU\t6303"], False, "c"),
    ("plain.asm", ["\tNOP"], False, "asm"),
    ("plain.asm", ["\tNOP"], True, "korva"),
    ("plain.s", ["\tNOP"], True, "asm"),
    ("chosen.asm", ["; asmsyntax=korva", "\tNOP"], False, "korva"),
]


# Every example is a KORVA source: its CPU line follows an opening comment of up to 12 lines.
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
DETECTION += [(name, open(os.path.join(EXAMPLES, name), encoding="latin-1").read().split("\n")[:60],
               False, "korva") for name in sorted(os.listdir(EXAMPLES)) if name.endswith(".asm")]


def check_detection(vim_dir, work):
    lines = ["filetype on"]
    for index, (name, text, korva_asm, _) in enumerate(DETECTION):
        folder = os.path.join(work, f"detect{index}")
        os.makedirs(folder)
        with open(os.path.join(folder, name), "w") as out:
            out.write("\n".join(text) + "\n")
        lines += [
            f"let g:korva_asm = {int(korva_asm)}",
            f"edit {folder}/{name}",
            f"call add(g:out, [{index}, &filetype])",
            "bwipeout!",
        ]
    got = dict(run_vim(vim_dir, work, lines))
    for index, (name, text, korva_asm, wanted) in enumerate(DETECTION):
        expect(f"file type of {name} {text[:2]} with g:korva_asm={int(korva_asm)}",
               got.get(str(index), got.get(index)), wanted)


# (line, token, occurrence of the token in the line, the syntax group at its first character)
SYNTAX = [
    ("; a comment line", ";", 0, "korvaComment"),
    ("LOOP\tLDAA\t#$41\t; load", "LOOP", 0, "korvaLabel"),
    ("LOOP\tLDAA\t#$41\t; load", "LDAA", 0, "korvaMnemonic"),
    ("LOOP\tLDAA\t#$41\t; load", "#", 0, "korvaImmediate"),
    ("LOOP\tLDAA\t#$41\t; load", "$41", 0, "korvaNumber"),
    ("LOOP\tLDAA\t#$41\t; load", "; load", 0, "korvaComment"),
    ("LOOP:\tnop", "nop", 0, "korvaMnemonic"),
    ("\tldaa\t5,x", "ldaa", 0, "korvaMnemonic"),
    ("\tldaa\t5,x", "5", 0, "korvaNumber"),
    ("\tldaa\t5,x", "x", 0, "korvaRegister"),
    ("\tLDAA\t0,Y", "Y", 0, "korvaRegister"),
    ("TEXT\tDB\t\"Hi there\",13,10,0\t; items", "DB", 0, "korvaDirective"),
    ("TEXT\tDB\t\"Hi there\",13,10,0\t; items", "\"Hi", 0, "korvaString"),
    ("TEXT\tDB\t\"Hi there\",13,10,0\t; items", "13", 0, "korvaNumber"),
    ("TEXT\tDB\t\"Hi there\",13,10,0\t; items", "; items", 0, "korvaItemComment"),
    ("\tdw\t'AB',START", "'AB'", 0, "korvaString"),
    ("\tDB\t1,2;rest", ";rest", 0, "korvaItemComment"),
    ("\tCMPA\t#'A'", "'A'", 0, "korvaCharacter"),
    ("\tLDAA\t#' '", "' '", 0, "korvaCharacter"),
    ("\tLDX\t#%1010+@17-031", "%1010", 0, "korvaNumber"),
    ("\tLDX\t#%1010+@17-031", "@17", 0, "korvaNumber"),
    ("\tLDX\t#%1010+@17-031", "031", 0, "korvaNumber"),
    ("\tLDX\t#$", "$", 0, "korvaNumber"),
    ("\tLDAA\tFF", "FF", 0, "korvaOperands"),
    ("\tLDAA\tF1", "1", 0, "korvaOperands"),
    ("\tLDAA\t#12AB", "12AB", 0, "korvaOperands"),
    ("\tBNE\t*+4", "*", 0, "korvaLocation"),
    ("\tLDX\t#2*3", "*", 0, "korvaOperands"),
    ("\tLDX\t#***", "*", 0, "korvaLocation"),
    ("\tLDX\t#***", "*", 1, "korvaOperands"),
    ("\tLDX\t#***", "*", 2, "korvaLocation"),
    ("\tDW\t*+2", "*", 0, "korvaLocation"),
    ("* setup", "*", 0, "korvaBadLabel"),
    ("1ST:\tNOP", "1ST", 0, "korvaBadLabel"),
    ("TAB\tEQU\t$10", "TAB", 0, "korvaLabel"),
    ("TAB\tEQU\t$10", "EQU", 0, "korvaDirective"),
    ("\tLDX\t#TAB", "TAB", 0, "korvaOperands"),
    ("\tcpu\t6303", "cpu", 0, "korvaDirective"),
    ("\tORG\t$E000", "ORG", 0, "korvaDirective"),
    ("BUF\tDS\t16", "DS", 0, "korvaDirective"),
    ("\tEND", "END", 0, "korvaDirective"),
    ("\tNOP\tjunk;x", ";x", 0, "korvaOperands"),
    ("\tLDQ\t#1", "LDQ", 0, "korvaField"),
    ("\tBSET3\t$40", "BSET3", 0, "korvaMnemonic"),
]


def column_of(line, token, occurrence):
    at = -1
    for _ in range(occurrence + 1):
        at = line.index(token, at + 1)
    return len(line[:at].encode()) + 1


def check_syntax(vim_dir, work, describe):
    mnemonics = json.loads(subprocess.run([describe], check=True, capture_output=True,
                                          text=True).stdout)["mnemonics"]
    if len(mnemonics) < 200:
        failures.append(f"the description gives only {len(mnemonics)} mnemonics")
    with open(os.path.join(vim_dir, "syntax", "korva.vim")) as syntax_file:
        listed = []
        for line in syntax_file:
            match = re.match(r"syntax keyword korvaMnemonic contained (.*)", line)
            if match:
                listed += match.group(1).split()
    if sorted(listed) != sorted(set(mnemonics)) or len(listed) != len(set(listed)):
        block = "\n".join(" ".join(mnemonics[i:i + 14]) for i in range(0, len(mnemonics), 14))
        failures.append(
            "syntax/korva.vim does not list exactly the tables' mnemonics: missing "
            f"{sorted(set(mnemonics) - set(listed))}, not in the tables "
            f"{sorted(set(listed) - set(mnemonics))}; the tables hold:\n{block}")

    buffer_lines = [line for line, _, _, _ in SYNTAX]
    probes = [(i + 1, column_of(line, token, nth)) for i, (line, token, nth, _) in
              enumerate(SYNTAX)]
    for mnemonic in mnemonics:
        for line in (f"\t{mnemonic}", f"L1\t{mnemonic.lower()}"):
            buffer_lines.append(line)
            probes.append((len(buffer_lines), line.index("\t") + 2))
    with open(os.path.join(work, "syntax.asm"), "w") as out:
        out.write("\n".join(buffer_lines) + "\n")
    lines = ["syntax on", "edit syntax.asm", "set filetype=korva"]
    lines += [f"call add(g:out, synIDattr(synID({line}, {column}, 1), 'name'))"
              for line, column in probes]
    got = run_vim(vim_dir, work, lines)
    if len(got) != len(probes):
        failures.append(f"syntax: {len(got)} groups for {len(probes)} probes")
        return
    for (line, token, nth, wanted), group in zip(SYNTAX, got):
        expect(f"syntax group of {token!r} ({nth}) in {line!r}", group, wanted)
    for (line, _), group in zip(probes[len(SYNTAX):], got[len(SYNTAX):]):
        expect(f"syntax group of the mnemonic in {buffer_lines[line - 1]!r}", group,
               "korvaMnemonic")


def big_source(error_lines, total):
    """A source of `total` lines of NOP with the errors of `error_lines` ({line: letter})."""
    errors = {"V": "\tLDAA\t#256", "U": "\tJMP\tNOWHERE", "S": "\tFOO", "M": "START\tNOP",
              "R": "\tBRA\t*+200"}
    lines = ["START\tNOP"] + ["\tNOP"] * (total - 1)
    for line, letter in error_lines.items():
        lines[line - 1] = errors[letter]
    return ("\n".join(lines) + "\n").encode()


def e2e_case(name):
    """The source and the options of an end-to-end case (its args: source first)."""
    folder = os.path.join(E2E, name)
    arguments = ["source"]  # no args file: the source alone
    if os.path.exists(os.path.join(folder, "args")):
        with open(os.path.join(folder, "args")) as args:
            arguments = [argument for argument in args.read().split("\n") if argument]
    with open(os.path.join(folder, "source.asm"), "rb") as source:
        return source.read(), arguments[1:]


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as source:
        return source.read()


# The error lines of the end-to-end cases' source, read from the source by hand: line 2 a
# byte of 256, 3 an undefined symbol, 4 a second START, 6 a label that begins with a digit,
# 7 no mnemonic, 8 a DB item of 256, 9 a branch to $0300 from $0209.
E2E_ERRORS = [(2, "V"), (3, "U"), (4, "M"), (6, "S"), (7, "S"), (8, "V"), (9, "R")]
BIG_ERRORS = {5: "V", 9999: "U", 10000: "S", 10001: "M", 10049: "R"}

# (name, file name, source bytes, make program (None: the compiler's), options of :make,
#  the expected entries (line, type))
COMPILER_CASES = [
    ("errors_console_listing", "source.asm", *e2e_case("errors_console_listing"), None,
     E2E_ERRORS),
    ("errors_keep_earlier_hex", "source.asm", *e2e_case("errors_keep_earlier_hex"), None,
     E2E_ERRORS),
    ("a file name with a blank", "my prog.asm", e2e_case("errors_keep_earlier_hex")[0], [],
     None, E2E_ERRORS),
    ("10,050 lines", "big.asm", big_source(BIG_ERRORS, 10050), [], None,
     sorted(BIG_ERRORS.items())),
    ("10,050 lines on the console", "big.asm", big_source(BIG_ERRORS, 10050), ["/CON"], None,
     sorted(BIG_ERRORS.items())),
    ("no error", "fine.asm", b"\tNOP\n\tRTS\n", [], None, []),
    ("korva-import: warnings", "forward_direct_page.asm", fixture("forward_direct_page.asm"),
     [], "korva-import %:S --force", [(15, "w"), (16, "w"), (17, "w")]),
    ("korva-import: a refused line", "macro.asm", b" NOP\n MACRO\n NOP\n", [],
     "korva-import %:S --force", [(2, "e")]),
    ("korva-import: a line KORVA rejects", "far.asm", b"L NOP\n RMB 200\n BRA L\n", [],
     "korva-import %:S --force", [(3, "e")]),
]


def check_compiler(vim_dir, work, korva, korva_import):
    commands = os.path.join(work, "bin")
    os.makedirs(commands)
    os.symlink(os.path.abspath(korva), os.path.join(commands, "korva"))
    os.symlink(os.path.abspath(korva_import), os.path.join(commands, "korva-import"))
    lines = []
    for index, (_, name, source, options, program, _) in enumerate(COMPILER_CASES):
        folder = os.path.join(work, f"make{index}")
        os.makedirs(folder)
        with open(os.path.join(folder, name), "wb") as out:
            out.write(source)
        lines += [
            f"execute 'cd' fnameescape({vim_string(folder)})",
            f"execute 'edit' fnameescape({vim_string(name)})",
            "compiler korva",
        ]
        if program:
            lines.append(f"let &l:makeprg = {vim_string(program)}")
        lines += [
            f"silent make! {' '.join(options)}",
            "for e in getqflist()",
            "  call add(g:out, [" + str(index) + ", e.bufnr == 0 ? '' :"
            " fnamemodify(bufname(e.bufnr), ':p'), e.lnum, e.type, e.valid])",
            "endfor",
            "bwipeout!",
        ]
    got = run_vim(vim_dir, work, lines, path=commands)
    for index, (what, name, _, _, _, wanted) in enumerate(COMPILER_CASES):
        path = os.path.join(work, f"make{index}", name)
        entries = [entry[1:] for entry in got if entry[0] == index]
        expect(f"quickfix list of {what}", entries,
               [[path, line, letter, 1] for line, letter in wanted])


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    if not shutil.which("vim"):
        print("skipped: vim is not installed (Debian package vim or vim-nox)")
        return 77
    vim_dir = os.path.abspath(sys.argv[1])
    korva, korva_import, describe = sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="korva-vim-") as work:
        for name, check in [("load", lambda w: check_loading(vim_dir, w)),
                            ("detect", lambda w: check_detection(vim_dir, w)),
                            ("syntax", lambda w: check_syntax(vim_dir, w, describe)),
                            ("make", lambda w: check_compiler(vim_dir, w, korva, korva_import))]:
            folder = os.path.join(work, name)
            os.makedirs(folder)
            check(folder)
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        return 1
    print(f"ok: loading, {len(DETECTION)} detections, {len(SYNTAX)} syntax cases and the "
          f"tables' mnemonics, {len(COMPILER_CASES)} quickfix lists")
    return 0


if __name__ == "__main__":
    sys.exit(main())

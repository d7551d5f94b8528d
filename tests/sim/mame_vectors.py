#!/usr/bin/env python3
"""The simulator against MAME's CPU cores, one instruction at a time.

For every opcode of a chip (as the assembler's tables give them, printed by korva_vectors) it
draws random cases: random registers and flags, the operand's bytes, the stack around SP and the
vectors in reach. MAME runs each case in its debugger, headless, from a Lua script, on a machine
driver that has the chip (a ROM of 0xFF bytes runs with a checksum warning), and so does the
simulator; the registers, flags, memory writes and cycles after the instruction must agree.
Where MAME and the data sheet differ, the data sheet decides: such opcodes are named below, and
their cases carry the reason.

  mame_vectors.py --tool korva_vectors --chip mc68hc11 --write sim/vectors/mc68hc11.txt
      writes the published vectors (MAME's results; the data sheet's for the named cases)
  mame_vectors.py --tool korva_vectors --chip mc68hc11 --check
      compares a fresh set of random cases with MAME (exit 77 where MAME is not installed)
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# Each chip's stand-in in MAME: the machine, its ROM files (made of 0xFF bytes), the ROM region
# and its first address, the names of MAME's registers for ours, and where the machine has RAM
# for the direct page, for data, for the code and for the stack.
MACHINES = {
    "mc68hc11": dict(
        machine="mtd1256", cpu="MC68HC11A1",
        roms={"mtd1256": [("cieenres.b_26-11-92.u7", 65536)], "hd44780_a00": [("hd44780_a00.bin", 4096)]},
        region=":program", region_base=0x0000,
        registers=[("PC", "PC"), ("A", "A"), ("B", "B"), ("X", "IX"), ("Y", "IY"), ("SP", "SP"), ("CCR", "CCR")],
        direct=(0x0000, 0x00FF), data=(0x0100, 0x07FF), code=(0x0800, 0x0BFF), stack=(0x0C10, 0x0FEF),
        rom_from=0x2000, swi=0xFFF6, trap=0xFFF8, width=0xFFFF, nop=0x01),
    "hd6301": dict(
        machine="dx9", cpu="HD6303R",
        roms={"dx9": [("dx9.bin", 16384)], "hd44780_a00": [("hd44780_a00.bin", 4096)]},
        region=":program", region_base=0xC000,
        registers=[("PC", "PC"), ("A", "A"), ("B", "B"), ("X", "X"), ("SP", "S"), ("CCR", "CC")],
        direct=(0x0040, 0x00FF), data=(0x0800, 0x0FFF), code=(0x1000, 0x13FF), stack=(0x1410, 0x17EF),
        rom_from=0xC000, swi=0xFFFA, trap=0xFFEE, width=0xFFFF, nop=0x01),
    "hd6305": dict(
        machine="m6805evs", cpu="MC68HC05C8",
        roms={"m6805evs": [("evsbug12.bin", 8192), ("mc68hc705p9cp.bin", 8192)]},
        region=":maincpu", region_base=0x0000,
        registers=[("PC", "PC"), ("A", "A"), ("X", "X"), ("SP", "S"), ("CC", "CC")],
        direct=(0x0050, 0x00BF), data=(0x0050, 0x00BF), code=(0x0100, 0x1EFF), stack=(0x00C0, 0x00FF),
        rom_from=0x0100, swi=0x1FFC, trap=None, width=0x1FFF, nop=0x9D),
}

# Opcodes that are not compared with MAME, and why.
NOT_RUN = {
    # They wait for an interrupt or stop the clocks: one step never ends in the debugger.
    ("mc68hc11", "WAI"): "waits", ("mc68hc11", "STOP"): "stops the clocks",
    ("hd6301", "WAI"): "waits", ("hd6301", "SLP"): "sleeps",
    ("hd6305", "WAIT"): "waits", ("hd6305", "STOP"): "stops the clocks",
}

# Where MAME's core is not the chip's data sheet. The data sheet decides; the cases of these
# opcodes are written from the simulator, with the reason after a '#'.
DATA_SHEET = {
    # MAME's stand-in for the HD6305 is an MC68HC05, which has no DAA.
    ("hd6305", "DAA"): "DAA is the HD6305's own (HD6305 data sheet); the MC68HC05 has none",
    # MAME's MC68HC11 ends with a fatal error at an opcode its map does not have.
    ("mc68hc11", "-"): "an illegal opcode takes the illegal opcode trap, vector FFF8 (MC68HC11 "
                       "reference manual); MAME's core stops with a fatal error",
    ("mc68hc11", "TEST"): "TEST runs only in the test modes; in the normal modes it is an illegal "
                          "opcode and takes the trap (MC68HC11 reference manual)",
    # MAME's MC68HC11 takes N of ROR before the carry is rotated in.
    ("mc68hc11", "ROR"): "N is bit 7 of the result, the old carry (MC68HC11 reference manual); "
                         "MAME's core takes it before the rotation",
    # Four forms on Y that MAME's core counts a cycle short.
    ("mc68hc11", "LSR"): "Z tells a zero result (MC68HC11 reference manual); MAME's core "
                                      "leaves Z as it was",
    ("mc68hc11", "ROL", "indexed_y"): "ROL n,Y takes 7 cycles (MC68HC11 reference manual); MAME's core 6",
    ("mc68hc11", "TST", "indexed_y"): "TST n,Y takes 7 cycles (MC68HC11 reference manual); MAME's core 6",
    ("mc68hc11", "JSR", "indexed_y"): "JSR n,Y takes 7 cycles (MC68HC11 reference manual); MAME's core 6",
    # MAME's HD6301 counts the cycle of these three with the instruction after them.
    ("hd6301", "CLI"): "CLI takes 1 cycle (HD6301 data sheet); MAME's core counts it with the next instruction",
    ("hd6301", "SEI"): "SEI takes 1 cycle (HD6301 data sheet); MAME's core counts it with the next instruction",
    ("hd6301", "TAP"): "TAP takes 1 cycle and the top two bits of the condition codes read as 1 (HD6301 "
                       "data sheet); MAME's core counts the cycle with the next instruction and keeps A's bits",
    ("hd6301", "RTI"): "the top two bits of the condition codes read as 1 (HD6301 data sheet); MAME's "
                       "core keeps those of the byte pulled",
    ("hd6305", "RTI"): "the top three bits of the condition codes read as 1 (HD6305 data sheet); MAME's "
                       "core keeps those of the byte pulled",
    ("hd6301", "-"): "an undefined opcode's TRAP stacks the registers as SWI does, in 12 cycles (HD6301 data "
                     "sheet); MAME's core takes 17",
}


def data_sheet_note(chip, row):
    return DATA_SHEET.get((chip, row["mnemonic"], row["addressing"])) or DATA_SHEET.get((chip, row["mnemonic"]))


def opcode_map(tool, chip):
    rows = []
    for line in subprocess.run([tool, "opcodes", chip], check=True, capture_output=True, text=True).stdout.splitlines():
        page, prefix, opcode, mnemonic, addressing, length, mask, mask_first, branch, cycles = line.split()
        rows.append(dict(page=int(page), prefix=int(prefix), opcode=int(opcode), mnemonic=mnemonic,
                         addressing=addressing, length=int(length), mask=mask == "1",
                         mask_first=mask_first == "1", branch=branch == "1", cycles=int(cycles)))
    return rows


def draw_case(rng, chip, m, row):
    """A random state and the bytes of one instruction of the row's opcode."""
    six05 = chip == "hd6305"
    lo, hi = m["data"]
    pc = rng.randint(m["code"][0] + 1, m["code"][1] - 8)
    regs = {"PC": pc, "A": rng.randrange(256)}
    if six05:
        regs["X"] = rng.randrange(256)
        regs["SP"] = 0xC0 | rng.randrange(0x08, 0x38)
        regs["CC"] = 0xE0 | rng.randrange(32)
    else:
        regs["B"] = rng.randrange(256)
        regs["X"] = rng.randrange(lo, hi)
        if chip == "mc68hc11":
            regs["Y"] = rng.randrange(lo, hi)
        regs["SP"] = rng.randint(*m["stack"])
        regs["CCR"] = rng.randrange(256) | (0xC0 if chip == "hd6301" else 0)
        if chip == "mc68hc11" and rng.random() < 0.5:
            regs["CCR"] &= 0xBF  # the X bit both ways
    memory = {}
    operand = []
    ea = None
    a = row["addressing"]
    if a == "imm8":
        operand = [rng.randrange(256)]
    elif a == "imm16":
        operand = [rng.randrange(256), rng.randrange(256)]
    elif a == "direct":
        ea = rng.randint(m["direct"][0], m["direct"][1] - 1)
        operand = [ea]
    elif a == "extended":
        ea = rng.randint(lo, hi - 1)
        operand = [ea >> 8, ea & 0xFF]
    elif a in ("indexed_x", "indexed_y"):
        offset = rng.randrange(256)
        if six05:
            regs["X"] = rng.randint(0, lo)
            offset = rng.randint(lo - regs["X"], min(255, hi - 1 - regs["X"]))
            ea = regs["X"] + offset
        else:
            reg = "X" if a == "indexed_x" else "Y"
            regs[reg] = rng.randint(lo, hi - 256)
            ea = regs[reg] + offset
        operand = [offset]
    elif a == "indexed_x0":
        regs["X"] = rng.randint(lo, hi - 1)
        ea = regs["X"]
    elif a == "indexed_x16":
        regs["X"] = rng.randrange(hi)
        ea = rng.randint(max(lo, regs["X"]), hi - 1)
        offset = ea - regs["X"]
        operand = [offset >> 8, offset & 0xFF]
    elif a == "relative":
        operand = [rng.randrange(256)]
    if row["mask"]:
        mask = rng.randrange(256)
        operand = [mask] + operand if row["mask_first"] else operand + [mask]
    if row["branch"]:
        operand.append(rng.randrange(256))
    if ea is not None:
        memory[ea] = rng.randrange(256)
        if ea + 1 <= hi:
            memory[ea + 1] = rng.randrange(256)
    # The stack above SP, for pulls and returns; the vectors, for SWI and the traps.
    mnemonic = row["mnemonic"]
    if mnemonic in ("RTS", "RTI") or mnemonic.startswith("PUL"):
        sp = regs["SP"]
        for address in range(sp + 1, sp + 10):
            if six05:
                address = 0xC0 | (address & 0x3F)
            if address not in memory:
                memory[address] = rng.randrange(256)
    if mnemonic in ("SWI", "TEST", "-"):
        for vector in (m["swi"], m["trap"]):
            if vector is not None:
                memory[vector] = rng.randrange(256)
                memory[vector + 1] = rng.randrange(256)
    opcode = ([row["prefix"]] if row["page"] else []) + [row["opcode"]]
    code = opcode + operand
    return regs, memory, code


def case_line(chip, regs, memory, code):
    names = ["PC", "A", "B", "X", "Y", "SP", "CCR"] if chip != "hd6305" else ["PC", "A", "X", "SP", "CC"]
    width = {"A": 2, "B": 2, "CCR": 2, "CC": 2}
    parts = ["%s=%0*X" % (n, width.get(n, 2 if chip == "hd6305" and n == "X" else 4), regs[n])
             for n in names if n in regs]
    if chip == "mc68hc11" and "Y" not in regs:
        parts.insert(4, "Y=0000")
    parts += ["M%04X=%02X" % (a, v) for a, v in sorted(memory.items())]
    return " ".join(parts) + " | " + " ".join("%02X" % b for b in code)


def mame_case(chip, m, regs, memory, code):
    """The same case for the Lua script: MAME's register names, RAM writes and ROM writes, with a
    NOP before the instruction, where the script starts (see mame_cases.lua)."""
    names = dict(m["registers"])
    reg_text = " ".join("%s=%X" % (names[n], v if n != "PC" else v - 1) for n, v in regs.items() if n in names)
    ram, rom = [], []
    placed = dict(memory)
    placed[regs["PC"] - 1] = m["nop"]
    for i, b in enumerate(code):
        placed[(regs["PC"] + i) & m["width"]] = b
    for address, value in sorted(placed.items()):
        (rom if address >= m["rom_from"] else ram).append("%X=%X" % (address, value))
    return reg_text + " | " + " ".join(ram) + " | " + " ".join(rom)


def run_mame(mame, chip, m, cases, workdir):
    roms = os.path.join(workdir, "roms")
    for folder, files in m["roms"].items():
        os.makedirs(os.path.join(roms, folder), exist_ok=True)
        for name, size in files:
            with open(os.path.join(roms, folder, name), "wb") as f:
                f.write(b"\xff" * size)
    cases_path = os.path.join(workdir, "cases.txt")
    results_path = os.path.join(workdir, "results.txt")
    with open(cases_path, "w") as f:
        f.write("\n".join(cases) + "\n")
    env = dict(os.environ, KORVA_CASES=cases_path, KORVA_RESULTS=results_path, KORVA_ROM_REGION=m["region"],
               KORVA_ROM_BASE="%X" % m["region_base"],
               KORVA_REGISTERS=" ".join(name for _, name in m["registers"]), HOME=workdir)
    subprocess.run([mame, m["machine"], "-rompath", roms, "-video", "none", "-sound", "none", "-nothrottle",
                    "-debug", "-debugger", "none", "-skip_gameinfo", "-nonvram_save", "-norewind",
                    "-cfg_directory", os.path.join(workdir, "cfg"),
                    "-autoboot_script", os.path.join(HERE, "mame_cases.lua")],
                   env=env, cwd=workdir, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=1800)
    with open(results_path) as f:
        lines = f.read().splitlines()
    if lines and lines[-1].startswith("error:"):
        sys.exit("MAME's script failed: " + lines[-1])
    if len(lines) != len(cases):
        sys.exit("MAME ran %d of %d cases" % (len(lines), len(cases)))
    ours = {v: k for k, v in m["registers"]}
    results = []
    for line in lines:
        regs_text, writes, cycles = [field.strip() for field in line.split("|")]
        values = dict(item.split("=") for item in regs_text.split())
        parts = []
        for name, mame_name in m["registers"]:
            value = int(values[mame_name], 16)
            digits = 2 if name in ("A", "B", "CCR", "CC") or (chip == "hd6305" and name == "X") else 4
            if chip == "hd6305" and name == "PC":
                value &= 0x1FFF
            if chip == "hd6305" and name == "SP":
                value &= 0xFF
            parts.append("%s=%0*X" % (name, digits, value))
        results.append((" ".join(parts), writes, int(cycles)))
    return results


def run_ours(tool, chip, lines, workdir):
    path = os.path.join(workdir, "ours.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    out = subprocess.run([tool, "run", chip, path], check=True, capture_output=True, text=True).stdout
    results = []
    for line in out.splitlines():
        after, writes, cycles = [field.strip() for field in line.split("|")]
        results.append((after, writes, int(cycles)))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tool", required=True, help="korva_vectors")
    parser.add_argument("--chip", required=True, choices=sorted(MACHINES))
    parser.add_argument("--mame", default=shutil.which("mame") or "/usr/games/mame")
    parser.add_argument("--cases", type=int, default=8, help="cases per opcode")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--write", help="the vector file to write")
    parser.add_argument("--check", action="store_true", help="compare fresh cases with MAME")
    args = parser.parse_args()
    if not os.path.exists(args.mame):
        print("skipped: MAME is not installed (Debian package mame)")
        return 77
    chip, m = args.chip, MACHINES[args.chip]
    seed = args.seed if args.seed is not None else (1 if args.write else random.randrange(1 << 30))
    rng = random.Random(seed)
    rows = [r for r in opcode_map(args.tool, chip) if (r["mnemonic"], chip) and (chip, r["mnemonic"]) not in NOT_RUN]
    if chip == "hd6305":
        rows = [r for r in rows if r["mnemonic"] != "-"]  # the data sheet leaves them undefined
    lines, mame_cases, kinds = [], [], []
    for row in rows:
        # An opcode without an instruction traps whatever its state: one case each.
        for _ in range(1 if row["mnemonic"] == "-" else args.cases):
            regs, memory, code = draw_case(rng, chip, m, row)
            lines.append(case_line(chip, regs, memory, code))
            mame_cases.append(mame_case(chip, m, regs, memory, code))
            kinds.append(row)
    with tempfile.TemporaryDirectory() as workdir:
        ours = run_ours(args.tool, chip, lines, workdir)
        data_sheet = [i for i, r in enumerate(kinds) if data_sheet_note(chip, r)]
        mame_lines = [c for i, c in enumerate(mame_cases) if i not in set(data_sheet)]
        theirs_list = run_mame(args.mame, chip, m, mame_lines, workdir)
    theirs, it = [], iter(theirs_list)
    for i in range(len(lines)):
        theirs.append(ours[i] if i in set(data_sheet) else next(it))
    differences = []
    for i, (line, row) in enumerate(zip(lines, kinds)):
        if ours[i] != theirs[i]:
            differences.append("%s (%s %s): MAME %s | %s | %d; simulator %s | %s | %d" % (
                line, row["mnemonic"], row["addressing"], *theirs[i], *ours[i]))
    print("%s: %d cases of %d opcodes, seed %d, against MAME's %s (%s): %d differ" % (
        chip, len(lines), len(rows), seed, m["cpu"], m["machine"], len(differences)))
    for d in differences[:40]:
        print("  " + d)
    if args.write:
        with open(args.write, "w") as f:
            f.write("; %s: one case per line: the state before (M: memory the instruction may read) | its bytes |\n"
                    "; the state after | the memory writes in order | the cycles. Made by tests/sim/mame_vectors.py\n"
                    "; against MAME's %s core (machine %s), seed %d; %s.\n" % (
                        chip, m["cpu"], m["machine"], seed,
                        "; ".join("%s: %s" % (k[1], v) for k, v in NOT_RUN.items() if k[0] == chip) +
                        " are not run in MAME"))
            for i, line in enumerate(lines):
                after, writes, cycles = theirs[i]
                note = ""
                if data_sheet_note(chip, kinds[i]):
                    note = " # " + data_sheet_note(chip, kinds[i])
                f.write("%s | %s | %s | %d%s\n" % (line, after, writes, cycles, note))
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())

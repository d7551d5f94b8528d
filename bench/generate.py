#!/usr/bin/env python3
"""Benchmark sources for the KORVA assembler, each beside the Intel HEX file it must give.

    python3 generate.py OUTDIR [--seed N] [--check KORVA]

writes NAME.asm and NAME.expected.hex into OUTDIR for every benchmark source (see SOURCES).
The sources read like firmware: a header, register and constant equates in all four radices,
direct-page variables reserved with ORG and DS, routines with local labels, branches both
ways, calls between routines, bit instructions, comment blocks and trailing comments, DB
strings and tables, DW jump and vector tables.

The HEX file comes from this script's own model of the program (its own instruction
encoder, its own symbol values, its own HEX record writer), never from running korva. The
model stays small because every instruction form emitted here has a size that no symbol of a
later line can change: such symbols appear only in immediate, extended, branch, call, data
and 16-bit-offset operands; direct-page operands use numbers or symbols of earlier lines.

With --check KORVA every source is then assembled by korva (standard input from /dev/null),
which must end with status 0 and write exactly the expected HEX file; the exit status is 1
when any source fails.
"""

import argparse
import os
import random
import subprocess
import sys

# --------------------------------------------------------------------------------------------
# Expressions: rendered as source text and evaluated as the assembler does (left to right,
# 16-bit unsigned, no precedence).


class Ctx:
    __slots__ = ('syms', 'loc')

    def __init__(self, syms, loc):
        self.syms = syms
        self.loc = loc


class Num:
    __slots__ = ('v', 'radix', 'lower')

    def __init__(self, v, radix='$', lower=False):
        assert 0 <= v <= 0xFFFF
        self.v = v
        self.radix = radix
        self.lower = lower

    def text(self):
        v = self.v
        if self.radix == '$':
            s = '$%02X' % v if v < 256 else '$%04X' % v
            return s.lower() if self.lower else s
        if self.radix == '%':
            return '%' + format(v, '08b' if v < 256 else '016b')
        if self.radix == '@':
            return '@%o' % v
        return str(v)

    def value(self, ctx):
        return self.v

    def names(self):
        return ()


class Char:
    __slots__ = ('c',)

    def __init__(self, c):
        assert len(c) == 1 and c not in '\'";'
        self.c = c

    def text(self):
        return "'" + self.c + "'"

    def value(self, ctx):
        return ord(self.c)

    def names(self):
        return ()


class Slot:
    """A branch target whose label is chosen once the routine around it is laid out."""
    __slots__ = ('name', 'pref', 'fixed')

    def __init__(self, pref=None, fixed=None):
        self.name = None
        self.pref = pref
        self.fixed = fixed


class Sym:
    __slots__ = ('ref',)

    def __init__(self, ref):
        self.ref = ref

    def name(self):
        return self.ref if isinstance(self.ref, str) else self.ref.name

    def text(self):
        return self.name()

    def value(self, ctx):
        return ctx.syms[self.name()]

    def names(self):
        return (self.name(),)


class Star:
    __slots__ = ()

    def text(self):
        return '*'

    def value(self, ctx):
        return ctx.loc

    def names(self):
        return ()


def apply_operator(op, a, b):
    if op == '+':
        r = a + b
    elif op == '-':
        r = a - b
    elif op == '*':
        r = a * b
    elif op == '/':
        assert b != 0
        r = a // b
    elif op == '&':
        r = a & b
    elif op == '|':
        r = a | b
    elif op == '^':
        r = a ^ b
    elif op == '<':
        r = a << (b & 31)
    elif op == '>':
        r = a >> (b & 31)
    else:
        raise ValueError(op)
    return r & 0xFFFF


class Chain:
    __slots__ = ('first', 'rest')

    def __init__(self, first, *rest):
        self.first = first
        self.rest = rest

    def text(self):
        return self.first.text() + ''.join(op + t.text() for op, t in self.rest)

    def value(self, ctx):
        v = self.first.value(ctx)
        for op, t in self.rest:
            v = apply_operator(op, v, t.value(ctx))
        return v

    def names(self):
        out = list(self.first.names())
        for _, t in self.rest:
            out.extend(t.names())
        return out


# Operands of an instruction.


class Imm:
    __slots__ = ('e',)

    def __init__(self, e):
        self.e = e

    def text(self, st):
        return '#' + self.e.text()


class Mem:
    """A plain address operand: direct or extended, as the assembler decides."""
    __slots__ = ('e',)

    def __init__(self, e):
        self.e = e

    def text(self, st):
        return self.e.text()


class Idx:
    """expr,X or expr,Y; with e None the HD6305 operand X alone."""
    __slots__ = ('e', 'reg')

    def __init__(self, e, reg='X'):
        self.e = e
        self.reg = reg

    def text(self, st):
        r = self.reg.lower() if st.lower else self.reg
        return r if self.e is None else self.e.text() + ',' + r


class Rel:
    __slots__ = ('e',)

    def __init__(self, e):
        self.e = e

    def text(self, st):
        return self.e.text()


class Bare:
    """A bit mask or AIM/OIM/EIM/TIM immediate, written without '#'."""
    __slots__ = ('e',)

    def __init__(self, e):
        self.e = e

    def text(self, st):
        return self.e.text()


def operand_exprs(op):
    e = getattr(op, 'e', None)
    return [] if e is None else [e]


# --------------------------------------------------------------------------------------------
# Instruction tables: the opcode maps of the three CPUs, for the mnemonics emitted here.

ACC8 = {  # immediate opcode n; MC68HC11 and HD6301/03: ,X n+20 ; direct n+10 ; extended n+30
    'ADCA': 0x89, 'ADCB': 0xC9, 'ADDA': 0x8B, 'ADDB': 0xCB, 'ANDA': 0x84, 'ANDB': 0xC4,
    'BITA': 0x85, 'BITB': 0xC5, 'CMPA': 0x81, 'CMPB': 0xC1, 'EORA': 0x88, 'EORB': 0xC8,
    'LDAA': 0x86, 'LDAB': 0xC6, 'ORAA': 0x8A, 'ORAB': 0xCA, 'SBCA': 0x82, 'SBCB': 0xC2,
    'SUBA': 0x80, 'SUBB': 0xC0,
}
RMW = {  # ,X opcode n; extended n+10 (MC68HC11 ,Y: 18 n)
    'ASL': 0x68, 'ASR': 0x67, 'CLR': 0x6F, 'COM': 0x63, 'DEC': 0x6A, 'INC': 0x6C, 'JMP': 0x6E,
    'LSL': 0x68, 'LSR': 0x64, 'NEG': 0x60, 'ROL': 0x69, 'ROR': 0x66, 'TST': 0x6D,
}
BRANCH = {
    'BCC': 0x24, 'BCS': 0x25, 'BEQ': 0x27, 'BGE': 0x2C, 'BGT': 0x2E, 'BHI': 0x22, 'BHS': 0x24,
    'BLE': 0x2F, 'BLO': 0x25, 'BLS': 0x23, 'BLT': 0x2D, 'BMI': 0x2B, 'BNE': 0x26, 'BPL': 0x2A,
    'BRA': 0x20, 'BRN': 0x21, 'BSR': 0x8D, 'BVC': 0x28, 'BVS': 0x29,
}
HC11_INH = {
    'ABA': [0x1B], 'ABX': [0x3A], 'ABY': [0x18, 0x3A], 'ASLA': [0x48], 'ASLB': [0x58],
    'ASLD': [0x05], 'ASRA': [0x47], 'ASRB': [0x57], 'CBA': [0x11], 'CLC': [0x0C], 'CLI': [0x0E],
    'CLRA': [0x4F], 'CLRB': [0x5F], 'CLV': [0x0A], 'COMA': [0x43], 'COMB': [0x53], 'DAA': [0x19],
    'DECA': [0x4A], 'DECB': [0x5A], 'DES': [0x34], 'DEX': [0x09], 'DEY': [0x18, 0x09],
    'FDIV': [0x03], 'IDIV': [0x02], 'INCA': [0x4C], 'INCB': [0x5C], 'INS': [0x31], 'INX': [0x08],
    'INY': [0x18, 0x08], 'LSLA': [0x48], 'LSLB': [0x58], 'LSLD': [0x05], 'LSRA': [0x44],
    'LSRB': [0x54], 'LSRD': [0x04], 'MUL': [0x3D], 'NEGA': [0x40], 'NEGB': [0x50], 'NOP': [0x01],
    'PSHA': [0x36], 'PSHB': [0x37], 'PSHX': [0x3C], 'PSHY': [0x18, 0x3C], 'PULA': [0x32],
    'PULB': [0x33], 'PULX': [0x38], 'PULY': [0x18, 0x38], 'ROLA': [0x49], 'ROLB': [0x59],
    'RORA': [0x46], 'RORB': [0x56], 'RTI': [0x3B], 'RTS': [0x39], 'SBA': [0x10], 'SEC': [0x0D],
    'SEI': [0x0F], 'SEV': [0x0B], 'STOP': [0xCF], 'SWI': [0x3F], 'TAB': [0x16], 'TAP': [0x06],
    'TBA': [0x17], 'TEST': [0x00], 'TPA': [0x07], 'TSTA': [0x4D], 'TSTB': [0x5D], 'TSX': [0x30],
    'TSY': [0x18, 0x30], 'TXS': [0x35], 'TYS': [0x18, 0x35], 'WAI': [0x3E], 'XGDX': [0x8F],
    'XGDY': [0x18, 0x8F],
}
HC11_WORD = {  # immediate (two bytes), ,X  ,Y  direct  extended
    'ADDD': ([0xC3], [0xE3], [0x18, 0xE3], [0xD3], [0xF3]),
    'CPD': ([0x1A, 0x83], [0x1A, 0xA3], [0xCD, 0xA3], [0x1A, 0x93], [0x1A, 0xB3]),
    'CPX': ([0x8C], [0xAC], [0xCD, 0xAC], [0x9C], [0xBC]),
    'CPY': ([0x18, 0x8C], [0x1A, 0xAC], [0x18, 0xAC], [0x18, 0x9C], [0x18, 0xBC]),
    'LDD': ([0xCC], [0xEC], [0x18, 0xEC], [0xDC], [0xFC]),
    'LDS': ([0x8E], [0xAE], [0x18, 0xAE], [0x9E], [0xBE]),
    'LDX': ([0xCE], [0xEE], [0xCD, 0xEE], [0xDE], [0xFE]),
    'LDY': ([0x18, 0xCE], [0x1A, 0xEE], [0x18, 0xEE], [0x18, 0xDE], [0x18, 0xFE]),
    'SUBD': ([0x83], [0xA3], [0x18, 0xA3], [0x93], [0xB3]),
}
HC11_STORE = {  # ,X  ,Y  direct  extended
    'JSR': ([0xAD], [0x18, 0xAD], [0x9D], [0xBD]),
    'STAA': ([0xA7], [0x18, 0xA7], [0x97], [0xB7]),
    'STAB': ([0xE7], [0x18, 0xE7], [0xD7], [0xF7]),
    'STD': ([0xED], [0x18, 0xED], [0xDD], [0xFD]),
    'STS': ([0xAF], [0x18, 0xAF], [0x9F], [0xBF]),
    'STX': ([0xEF], [0xCD, 0xEF], [0xDF], [0xFF]),
    'STY': ([0x1A, 0xEF], [0x18, 0xEF], [0x18, 0xDF], [0x18, 0xFF]),
}
HC11_BIT = {  # ,X  ,Y  direct; operands: address, mask (and the branch target)
    'BCLR': ([0x1D], [0x18, 0x1D], [0x15]), 'BSET': ([0x1C], [0x18, 0x1C], [0x14]),
    'BRCLR': ([0x1F], [0x18, 0x1F], [0x13]), 'BRSET': ([0x1E], [0x18, 0x1E], [0x12]),
}
HD63_INH = {
    'ABA': 0x1B, 'ABX': 0x3A, 'ASLA': 0x48, 'ASLB': 0x58, 'ASLD': 0x05, 'ASRA': 0x47,
    'ASRB': 0x57, 'CBA': 0x11, 'CLC': 0x0C, 'CLI': 0x0E, 'CLRA': 0x4F, 'CLRB': 0x5F, 'CLV': 0x0A,
    'COMA': 0x43, 'COMB': 0x53, 'DAA': 0x19, 'DECA': 0x4A, 'DECB': 0x5A, 'DES': 0x34, 'DEX': 0x09,
    'INCA': 0x4C, 'INCB': 0x5C, 'INS': 0x31, 'INX': 0x08, 'LSLA': 0x48, 'LSLB': 0x58, 'LSLD': 0x05,
    'LSRA': 0x44, 'LSRB': 0x54, 'LSRD': 0x04, 'MUL': 0x3D, 'NEGA': 0x40, 'NEGB': 0x50, 'NOP': 0x01,
    'PSHA': 0x36, 'PSHB': 0x37, 'PSHX': 0x3C, 'PULA': 0x32, 'PULB': 0x33, 'PULX': 0x38,
    'ROLA': 0x49, 'ROLB': 0x59, 'RORA': 0x46, 'RORB': 0x56, 'RTI': 0x3B, 'RTS': 0x39, 'SBA': 0x10,
    'SEC': 0x0D, 'SEI': 0x0F, 'SEV': 0x0B, 'SLP': 0x1A, 'SWI': 0x3F, 'TAB': 0x16, 'TAP': 0x06,
    'TBA': 0x17, 'TPA': 0x07, 'TSTA': 0x4D, 'TSTB': 0x5D, 'TSX': 0x30, 'TXS': 0x35, 'WAI': 0x3E,
    'XGDX': 0x18,
}
HD63_WORD = {  # immediate (two bytes), ,X  direct  extended
    'ADDD': (0xC3, 0xE3, 0xD3, 0xF3), 'CPX': (0x8C, 0xAC, 0x9C, 0xBC),
    'LDD': (0xCC, 0xEC, 0xDC, 0xFC), 'LDS': (0x8E, 0xAE, 0x9E, 0xBE),
    'LDX': (0xCE, 0xEE, 0xDE, 0xFE), 'SUBD': (0x83, 0xA3, 0x93, 0xB3),
}
HD63_STORE = {  # ,X  direct  extended
    'JSR': (0xAD, 0x9D, 0xBD), 'STAA': (0xA7, 0x97, 0xB7), 'STAB': (0xE7, 0xD7, 0xF7),
    'STD': (0xED, 0xDD, 0xFD), 'STS': (0xAF, 0x9F, 0xBF), 'STX': (0xEF, 0xDF, 0xFF),
}
HD63_IMM_MEM = {'AIM': (0x61, 0x71), 'EIM': (0x65, 0x75), 'OIM': (0x62, 0x72), 'TIM': (0x6B, 0x7B)}
HD05_INH = {
    'ASLA': 0x48, 'ASLX': 0x58, 'ASRA': 0x47, 'ASRX': 0x57, 'CLC': 0x98, 'CLI': 0x9A,
    'CLRA': 0x4F, 'CLRX': 0x5F, 'COMA': 0x43, 'COMX': 0x53, 'DAA': 0x8D, 'DECA': 0x4A,
    'DECX': 0x5A, 'INCA': 0x4C, 'INCX': 0x5C, 'LSLA': 0x48, 'LSLX': 0x58, 'LSRA': 0x44,
    'LSRX': 0x54, 'NEGA': 0x40, 'NEGX': 0x50, 'NOP': 0x9D, 'ROLA': 0x49, 'ROLX': 0x59,
    'RORA': 0x46, 'RORX': 0x56, 'RSP': 0x9C, 'RTI': 0x80, 'RTS': 0x81, 'SEC': 0x99, 'SEI': 0x9B,
    'STOP': 0x8E, 'SWI': 0x83, 'TAX': 0x97, 'TSTA': 0x4D, 'TSTX': 0x5D, 'TXA': 0x9F, 'WAIT': 0x8F,
}
# Register/memory rows, low opcode nibble n: # A0+n, X F0+n, 8-bit ,X E0+n, 16-bit ,X D0+n,
# direct B0+n, extended C0+n (JMP, JSR, STA, STX have no immediate form).
HD05_REGMEM = {
    'ADC': 0x9, 'ADD': 0xB, 'AND': 0x4, 'BIT': 0x5, 'CMP': 0x1, 'CPX': 0x3, 'EOR': 0x8,
    'LDA': 0x6, 'LDX': 0xE, 'ORA': 0xA, 'SBC': 0x2, 'SUB': 0x0,
}
HD05_NOIMM = {'JMP': 0xC, 'JSR': 0xD, 'STA': 0x7, 'STX': 0xF}
# Read-modify-write rows: X 70+n, 8-bit ,X 60+n, direct 30+n.
HD05_RMW = {
    'ASL': 0x8, 'ASR': 0x7, 'CLR': 0xF, 'COM': 0x3, 'DEC': 0xA, 'INC': 0xC, 'LSL': 0x8,
    'LSR': 0x4, 'NEG': 0x0, 'ROL': 0x9, 'ROR': 0x6, 'TST': 0xD,
}
HD05_BRANCH = {
    'BCC': 0x24, 'BCS': 0x25, 'BEQ': 0x27, 'BHCC': 0x28, 'BHCS': 0x29, 'BHI': 0x22, 'BHS': 0x24,
    'BIH': 0x2F, 'BIL': 0x2E, 'BLO': 0x25, 'BLS': 0x23, 'BMC': 0x2C, 'BMI': 0x2B, 'BMS': 0x2D,
    'BNE': 0x26, 'BPL': 0x2A, 'BRA': 0x20, 'BRN': 0x21, 'BSR': 0xAD,
}


def encode_hc11(p, mn, ops):
    """The form and the byte plan of an MC68HC11 instruction."""
    if mn in HC11_INH:
        assert not ops
        return [('op', HC11_INH[mn])]
    if mn in ACC8:
        n = ACC8[mn]
        forms = {'imm': [n], 'x': [n + 0x20], 'y': [0x18, n + 0x20], 'dir': [n + 0x10],
                 'ext': [n + 0x30]}
        return p.memory_form(forms, ops[0], 1)
    if mn in HC11_WORD:
        return p.memory_form(dict(zip(('imm', 'x', 'y', 'dir', 'ext'), HC11_WORD[mn])), ops[0], 2)
    if mn in HC11_STORE:
        return p.memory_form(dict(zip(('x', 'y', 'dir', 'ext'), HC11_STORE[mn])), ops[0], 0)
    if mn in RMW:
        n = RMW[mn]
        return p.memory_form({'x': [n], 'y': [0x18, n], 'ext': [n + 0x10]}, ops[0], 0)
    if mn in BRANCH:
        return [('op', [BRANCH[mn]]), ('r', ops[0].e)]
    if mn in HC11_BIT:
        fx, fy, fdir = HC11_BIT[mn]
        plan = p.memory_form({'x': fx, 'y': fy, 'dir': fdir}, ops[0], 0)
        plan.append(('b', ops[1].e))
        if mn.startswith('BR'):
            plan.append(('r', ops[2].e))
        return plan
    raise KeyError(mn)


def encode_hd6301(p, mn, ops):
    """The form and the byte plan of an HD6301/03 instruction."""
    if mn in HD63_INH:
        assert not ops
        return [('op', [HD63_INH[mn]])]
    if mn in ACC8:
        n = ACC8[mn]
        forms = {'imm': [n], 'x': [n + 0x20], 'dir': [n + 0x10], 'ext': [n + 0x30]}
        return p.memory_form(forms, ops[0], 1)
    if mn in HD63_WORD:
        forms = dict(zip(('imm', 'x', 'dir', 'ext'), ([c] for c in HD63_WORD[mn])))
        return p.memory_form(forms, ops[0], 2)
    if mn in HD63_STORE:
        forms = dict(zip(('x', 'dir', 'ext'), ([c] for c in HD63_STORE[mn])))
        return p.memory_form(forms, ops[0], 0)
    if mn in RMW:
        n = RMW[mn]
        return p.memory_form({'x': [n], 'ext': [n + 0x10]}, ops[0], 0)
    if mn in BRANCH:
        return [('op', [BRANCH[mn]]), ('r', ops[0].e)]
    if mn in HD63_IMM_MEM:
        indexed, direct = HD63_IMM_MEM[mn]
        mask, place = ops
        if isinstance(place, Idx):
            return [('op', [indexed]), ('b', mask.e), ('b', place.e)]
        return [('op', [direct]), ('b', mask.e), ('b', place.e)]
    raise KeyError(mn)


def encode_hd6305(p, mn, ops):
    """The form and the byte plan of an HD6305 instruction."""
    if mn in HD05_INH:
        assert not ops
        return [('op', [HD05_INH[mn]])]
    if mn in HD05_REGMEM or mn in HD05_NOIMM:
        n = HD05_REGMEM.get(mn, HD05_NOIMM.get(mn))
        op = ops[0]
        if isinstance(op, Imm):
            assert mn in HD05_REGMEM
            return [('op', [0xA0 + n]), ('b', op.e)]
        if isinstance(op, Idx):
            if op.e is None:
                return [('op', [0xF0 + n])]
            if p.known_now(op.e):
                v = p.value_now(op.e)
                if v == 0:
                    return [('op', [0xF0 + n])]
                if v <= 255:
                    return [('op', [0xE0 + n]), ('b', op.e)]
            return [('op', [0xD0 + n]), ('w', op.e)]
        if p.short_now(op.e):
            return [('op', [0xB0 + n]), ('b', op.e)]
        return [('op', [0xC0 + n]), ('w', op.e)]
    if mn in HD05_RMW:
        n = HD05_RMW[mn]
        op = ops[0]
        if isinstance(op, Idx):
            if op.e is None or (p.known_now(op.e) and p.value_now(op.e) == 0):
                return [('op', [0x70 + n])]
            return [('op', [0x60 + n]), ('b', op.e)]
        return [('op', [0x30 + n]), ('b', op.e)]
    if mn in HD05_BRANCH:
        return [('op', [HD05_BRANCH[mn]]), ('r', ops[0].e)]
    if mn[:-1] in ('BSET', 'BCLR', 'BRSET', 'BRCLR') and mn[-1] in '01234567':
        b = int(mn[-1])
        base = {'BSET': 0x10, 'BCLR': 0x11, 'BRSET': 0x00, 'BRCLR': 0x01}[mn[:-1]]
        plan = [('op', [base + 2 * b]), ('b', ops[0].e)]
        if mn.startswith('BR'):
            plan.append(('r', ops[1].e))
        return plan
    raise KeyError(mn)


ENCODERS = {'HC11': encode_hc11, 'HD6303': encode_hd6301, 'HD6305': encode_hd6305}


# --------------------------------------------------------------------------------------------
# The program model: lines with their addresses, sizes and byte plans.


class Style:
    def __init__(self, tabs=True, lower=False, colon=False, long=False):
        self.tabs = tabs
        self.lower = lower
        self.colon = colon
        self.long = long


class Line:
    __slots__ = ('kind', 'label', 'mnem', 'ops', 'items', 'comment', 'addr', 'size', 'plan',
                 'value', 'exprs', 'text', 'pad')

    def __init__(self, kind, label=None, mnem=None, ops=(), comment=None):
        self.kind = kind
        self.label = label
        self.mnem = mnem
        self.ops = list(ops)
        self.items = ()
        self.comment = comment
        self.addr = 0
        self.size = 0
        self.plan = ()
        self.value = 0
        self.exprs = ()
        self.text = None
        self.pad = 0


class Program:
    def __init__(self, rng, style):
        self.rng = rng
        self.st = style
        self.lines = []
        self.loc = 0
        self.known = {}
        self.defline = {}
        self.used = set()
        self.cpu = 'HC11'
        self.fwd = 0
        self.refs = 0

    # Names and symbols.
    def fresh(self, base):
        name, n = base, 2
        while name in self.used:
            name = '%s%d' % (base, n)
            n += 1
        self.used.add(name)
        return name

    def define(self, name, value, index):
        assert name not in self.known, name
        self.known[name] = value & 0xFFFF
        self.defline[name] = index

    def known_now(self, e):
        return all(n in self.known for n in e.names())

    def value_now(self, e):
        return e.value(Ctx(self.known, self.loc))

    def short_now(self, e):
        """The direct-form rule: every symbol from earlier lines and a value below 256."""
        return self.known_now(e) and self.value_now(e) <= 255

    def note_refs(self, exprs):
        for e in exprs:
            for n in e.names():
                if n is None:
                    continue  # a branch slot, counted when its label is chosen
                self.refs += 1
                if n not in self.known:
                    self.fwd += 1

    def forward_share(self):
        return self.fwd / max(1, self.refs)

    def memory_form(self, forms, op, imm_bytes):
        if isinstance(op, Imm):
            return [('op', forms['imm']), ('b' if imm_bytes == 1 else 'w', op.e)]
        if isinstance(op, Idx):
            return [('op', forms['x' if op.reg == 'X' else 'y']), ('b', op.e)]
        if 'dir' in forms and self.short_now(op.e):
            return [('op', forms['dir']), ('b', op.e)]
        return [('op', forms['ext']), ('w', op.e)]

    # Lines.
    def _add(self, line):
        line.addr = self.loc
        if self.st.long:
            line.pad = self.rng.randint(230, 253)
        self.lines.append(line)
        return len(self.lines) - 1

    def blank(self):
        if self.st.long:
            return self.comment(';')
        return self._add(Line('blank'))

    def comment(self, text):
        return self._add(Line('comment', comment=text))

    def equ(self, name, e, comment=None):
        line = Line('equ', name, 'EQU', comment=comment)
        line.exprs = (e,)
        self.note_refs(line.exprs)
        line.value = self.value_now(e)
        i = self._add(line)
        self.define(name, line.value, i)
        return i

    def org(self, e, comment=None):
        line = Line('org', None, 'ORG', comment=comment)
        line.exprs = (e,)
        self.note_refs(line.exprs)
        line.value = self.value_now(e)
        i = self._add(line)
        self.loc = line.value
        return i

    def ds(self, name, e, comment=None):
        line = Line('ds', name, 'DS', comment=comment)
        line.exprs = (e,)
        self.note_refs(line.exprs)
        line.value = self.value_now(e)
        i = self._add(line)
        if name:
            self.define(name, self.loc, i)
        self.loc = (self.loc + line.value) & 0xFFFF
        return i

    def data(self, kind, name, items, comment=None):
        """DB or DW; items are ('s', text, quote) strings or expressions."""
        line = Line(kind, name, kind.upper(), comment=comment)
        line.items = list(items)
        line.exprs = tuple(it for it in items if not isinstance(it, tuple))
        self.note_refs(line.exprs)
        units = sum(len(it[1]) if isinstance(it, tuple) else 1 for it in items)
        line.size = units * (2 if kind == 'dw' else 1)
        plan = []
        for it in items:
            if isinstance(it, tuple):
                plan.append(('s' if kind == 'db' else 'ws', it[1]))
            else:
                plan.append(('b' if kind == 'db' else 'w', it))
        line.plan = plan
        i = self._add(line)
        if name:
            self.define(name, self.loc, i)
        self.loc = (self.loc + line.size) & 0xFFFF
        return i

    def cpu_line(self, operand, cpu, comment=None):
        line = Line('cpu', None, 'CPU', comment=comment)
        line.ops = [operand]
        self.cpu = cpu
        return self._add(line)

    def end(self):
        return self._add(Line('end', None, 'END'))

    def label_only(self, name):
        i = self._add(Line('label', name))
        self.define(name, self.loc, i)
        return i

    def ins(self, label, mnem, ops, comment=None):
        plan = ENCODERS[self.cpu](self, mnem, ops)
        line = Line('ins', label, mnem, ops, comment)
        line.plan = plan
        line.size = sum(len(part[1]) if part[0] == 'op' else (2 if part[0] == 'w' else 1)
                        for part in plan)
        line.exprs = tuple(e for op in ops for e in operand_exprs(op))
        self.note_refs(line.exprs)
        i = self._add(line)
        if label:
            self.define(label, self.loc, i)
        self.loc = (self.loc + line.size) & 0xFFFF
        return i

    def attach_label(self, index, name):
        line = self.lines[index]
        assert line.label is None
        line.label = name
        self.define(name, line.addr, index)

    # The model's own assembly: addresses, bytes, origins.
    def assemble(self):
        loc = 0
        code = bytearray()
        origins = []
        pending = False
        syms = self.known
        for i, line in enumerate(self.lines):
            assert line.addr == loc, ('address drift', i, line.kind)
            if line.label and line.kind != 'equ':
                assert syms[line.label] == line.addr, line.label
            if line.kind == 'org':
                loc = line.value
                origins.append((len(code), loc))
            elif line.kind == 'ds':
                loc = (loc + line.value) & 0xFFFF
                pending = True
            elif line.kind in ('ins', 'db', 'dw'):
                if pending:
                    origins.append((len(code), loc))
                    pending = False
                out = self.encode(line)
                assert len(out) == line.size
                code.extend(out)
                loc = (loc + line.size) & 0xFFFF
        assert len(code) <= 65520, len(code)
        assert len(origins) <= 16368, len(origins)
        assert len(syms) <= 3854, len(syms)
        return bytes(code), origins

    def encode(self, line):
        ctx = Ctx(self.known, line.addr)
        out = []
        for part in line.plan:
            kind = part[0]
            if kind == 'op':
                out.extend(part[1])
            elif kind == 'b':
                v = part[1].value(ctx)
                assert v <= 255, (line.addr, part[1].text())
                out.append(v)
            elif kind == 'w':
                v = part[1].value(ctx)
                out += [v >> 8, v & 0xFF]
            elif kind == 'r':
                target = part[1].value(ctx)
                distance = target - ((line.addr + line.size) & 0xFFFF)
                assert -128 <= distance <= 127, ('branch out of reach', line.addr, part[1].text())
                out.append(distance & 0xFF)
            elif kind == 's':
                out.extend(ord(c) for c in part[1])
            elif kind == 'ws':
                for c in part[1]:
                    assert ord(c) < 128
                    out += [0, ord(c)]
        return out

    def forward_stats(self):
        total = fwd = 0
        for i, line in enumerate(self.lines):
            for e in line.exprs:
                for n in e.names():
                    total += 1
                    if self.defline[n] > i:
                        fwd += 1
        return fwd, total

    # Rendering.
    def render(self, filler):
        st = self.st
        out = []
        for line in self.lines:
            text = self.render_line(line)
            if st.long:
                text = pad_line(text, line, filler)
                assert 230 <= len(text) <= 253, (len(text), text)
            assert len(text) <= 253
            out.append(text)
        return '\n'.join(out) + '\n'

    def render_line(self, line):
        st = self.st
        if line.kind == 'blank':
            return ''
        if line.kind == 'comment':
            return '' if st.long else line.comment
        label = line.label or ''
        if label and st.colon:
            label += ':'
        if line.kind == 'label':
            return label
        mnem = line.mnem.lower() if st.lower else line.mnem
        if line.kind in ('equ', 'org', 'ds'):
            operands = line.exprs[0].text()
        elif line.kind in ('db', 'dw'):
            operands = ','.join(item_text(it) for it in line.items)
        elif line.kind == 'cpu':
            operands = line.ops[0]
        elif line.kind == 'end':
            operands = ''
        else:
            operands = ' '.join(op.text(st) for op in line.ops)
        if st.tabs:
            text = label + '\t' + mnem
            if operands:
                text += '\t' + operands
            if line.comment and not st.long:
                width = 8 + 8 + len(operands) if operands else 16
                text += '\t' * max(1, (40 - width + 7) // 8) + '; ' + line.comment
        else:
            text = column(label, 10) + (column(mnem, 8) + operands if operands else mnem)
            if line.comment and not st.long:
                text = column(text, 40) + '; ' + line.comment
        return text


def item_text(item):
    return item[2] + item[1] + item[2] if isinstance(item, tuple) else item.text()


def column(text, width):
    return text + ' ' * max(1, width - len(text))


def pad_line(text, line, filler):
    """Stretches a line of the long-line source to its chosen length with a comment."""
    target = line.pad
    if line.kind == 'comment':
        s = line.comment + ' ' if line.comment != ';' else '; '
    else:
        s = text + '\t; ' + (line.comment + ' ' if line.comment else '')
    assert len(s) < target, (len(s), s)
    i = line.addr + len(s)
    while len(s) < target:
        word = filler[i % len(filler)]
        i += 7
        if len(s) + len(word) + 1 <= target:
            s += word + ' '
        else:
            s += '.' * (target - len(s))
    return s[:target]


def intel_hex(code, origins, offset=0):
    """The Intel HEX text of a code image and its origin records."""
    at = {}
    for index, address in origins:
        at[index] = address  # the last record of an index counts
    out = []
    record = []
    address = offset & 0xFFFF

    def flush():
        if record:
            total = len(record) + (address >> 8) + (address & 0xFF) + sum(record)
            out.append(':%02X%04X00%s%02X' % (len(record), address,
                                               ''.join('%02X' % b for b in record),
                                               (-total) & 0xFF))

    for i, b in enumerate(code):
        if i in at:
            flush()
            record = []
            address = (offset + at[i]) & 0xFFFF
        record.append(b)
        if len(record) == 16 or ((address + len(record)) & 0xFF) == 0x10:
            flush()
            address = (address + len(record)) & 0xFFFF
            record = []
    flush()
    out.append(':00000001FF')
    return ''.join(s + '\r\n' for s in out)


# --------------------------------------------------------------------------------------------
# Vocabulary.

VERBS = ['INIT', 'READ', 'WRITE', 'SEND', 'RECV', 'GET', 'PUT', 'SCAN', 'SET', 'CLEAR',
         'CHECK', 'CALC', 'CONV', 'UPDATE', 'SHOW', 'WAIT', 'LOAD', 'SAVE', 'FILL', 'COPY',
         'TEST', 'START', 'STOP', 'POLL', 'HANDLE', 'PARSE', 'FORMAT', 'ENCODE', 'DECODE',
         'SELECT', 'MOVE', 'STEP', 'TRIM', 'SCALE', 'FILTER', 'SORT', 'FIND', 'PRINT', 'BEEP',
         'ARM', 'LOCK', 'FEED']
NOUNS = ['SCI', 'SPI', 'ADC', 'KEY', 'LCD', 'TIMER', 'MOTOR', 'CRC', 'BUF', 'EEPROM', 'PORT',
         'LED', 'MENU', 'CMD', 'TEMP', 'PWM', 'CLOCK', 'ALARM', 'RELAY', 'PUMP', 'VALVE',
         'SENSOR', 'DIGIT', 'HEX', 'BCD', 'QUEUE', 'FRAME', 'PACKET', 'CHKSUM', 'MODE', 'STATE',
         'ERROR', 'LOG', 'TICK', 'SPEED', 'LIMIT', 'LEVEL', 'INPUT', 'OUTPUT', 'DISPLAY',
         'BUTTON', 'ENCODER', 'HEATER', 'FAN', 'DOOR', 'SCALE', 'PRESET', 'PAGE', 'CURSOR']
CONST_SUFFIX = ['MAX', 'MIN', 'MASK', 'CNT', 'LEN', 'DLY', 'INIT', 'STEP', 'ON', 'OFF', 'HI',
                'LO', 'DIV', 'RATE', 'SIZE', 'ID', 'LIM', 'DEF']
VAR_SUFFIX = ['FLAGS', 'CNT', 'PTR', 'VAL', 'STAT', 'TMP', 'IDX', 'HEAD', 'TAIL', 'SUM', 'LAST',
              'NEW', 'OLD', 'MODE', 'BITS', 'TIME', 'ACC', 'REQ']
TRAILING = [
    'wait for TDRE', 'clear the flag', 'next byte', 'point at the table', 'loop until done',
    'save the result', 'restore X', 'bump the pointer', 'high byte first',
    'mask off the low nibble', 'one more tick', 'is it zero?', 'carry into the high byte',
    'enable interrupts', 'select the channel', 'count down', 'skip if clear',
    'start the conversion', 'read the status', 'store the digit', 'index times two',
    'keep the old value', 'strobe the latch', 'toggle the LED', 'timeout?',
    'fetch the next command', 'convert to ASCII', 'back to the top', 'end of table?',
    'A = key code', 'X -> buffer', 'D = running sum', 'set the busy bit',
    'acknowledge the interrupt', 'kick the watchdog', 'reload the timer',
    'shift in the next bit', 'checksum so far', 'limit reached?', 'no: try again',
    'debounce', 'two stop bits', 'rising edge only', 'ignore the parity bit', 'wrap around',
]
SENTENCES = [
    'The routine below is called from the main loop with interrupts enabled.',
    'Registers A and B are destroyed; X is preserved.',
    'Timing: about 40 cycles per byte at 2 MHz E clock.',
    'The table is indexed by the command code times two.',
    'Called with X pointing at the register block.',
    'Do not move this code: the boot loader jumps here directly.',
    'Uses the scratch bytes in the direct page; not reentrant.',
    'Values are kept in BCD so the display routine can show them as is.',
    'Returns with carry set when the buffer was empty.',
    'The watchdog must be served at least every 16 ms.',
    'Port bits are active low on the rev B board.',
    'Interrupts are masked while the 16-bit counter is read.',
]
STRINGS = ['READY', 'ERROR', 'Press any key', 'Overload!', 'Calibrating', 'Door open',
           'Temperature', 'Set point', 'Version 2.14', 'Low battery', 'Self test passed',
           'EEPROM write failed', 'Hello, world', 'Motor stalled', 'Service required',
           'Enter code', 'Code accepted', 'Pump 1 running', 'Pump 2 running', 'Alarm reset',
           'Sensor fault', 'Checksum OK', 'Checksum BAD', 'Menu', 'Exit', 'Yes', 'No']
FILLER = ('the value is kept in the direct page so that the bit instructions reach it and '
          'the interrupt handler may change it at any time between two instructions of the '
          'main loop which is why it is read only once per pass and copied to the scratch '
          'byte before it is tested').split()

HC11_REGS = [('PORTA', 0x00), ('PIOC', 0x02), ('PORTC', 0x03), ('PORTB', 0x04),
             ('PORTCL', 0x05), ('DDRC', 0x07), ('PORTD', 0x08), ('DDRD', 0x09), ('PORTE', 0x0A),
             ('CFORC', 0x0B), ('OC1M', 0x0C), ('OC1D', 0x0D), ('TCNT', 0x0E), ('TIC1', 0x10),
             ('TIC2', 0x12), ('TIC3', 0x14), ('TOC1', 0x16), ('TOC2', 0x18), ('TOC3', 0x1A),
             ('TOC4', 0x1C), ('TOC5', 0x1E), ('TCTL1', 0x20), ('TCTL2', 0x21), ('TMSK1', 0x22),
             ('TFLG1', 0x23), ('TMSK2', 0x24), ('TFLG2', 0x25), ('PACTL', 0x26),
             ('PACNT', 0x27), ('SPCR', 0x28), ('SPSR', 0x29), ('SPDR', 0x2A), ('BAUD', 0x2B),
             ('SCCR1', 0x2C), ('SCCR2', 0x2D), ('SCSR', 0x2E), ('SCDR', 0x2F), ('ADCTL', 0x30),
             ('ADR1', 0x31), ('ADR2', 0x32), ('ADR3', 0x33), ('ADR4', 0x34), ('OPTION', 0x39),
             ('COPRST', 0x3A), ('PPROG', 0x3B), ('HPRIO', 0x3C), ('INIT', 0x3D),
             ('CONFIG', 0x3F)]
HD63_REGS = [('P1DDR', 0x00), ('P2DDR', 0x01), ('PORT1', 0x02), ('PORT2', 0x03),
             ('P3DDR', 0x04), ('P4DDR', 0x05), ('PORT3', 0x06), ('PORT4', 0x07), ('TCSR', 0x08),
             ('FRCH', 0x09), ('FRCL', 0x0A), ('OCRH', 0x0B), ('OCRL', 0x0C), ('ICRH', 0x0D),
             ('ICRL', 0x0E), ('P3CSR', 0x0F), ('RMCR', 0x10), ('TRCSR', 0x11), ('RDR', 0x12),
             ('TDR', 0x13), ('RAMCR', 0x14)]
HD05_REGS = [('PORTA', 0x00), ('PORTB', 0x01), ('PORTC', 0x02), ('PORTD', 0x03), ('DDRA', 0x04),
             ('DDRB', 0x05), ('DDRC', 0x06), ('DDRD', 0x07), ('TDR', 0x08), ('TCR', 0x09),
             ('MISC', 0x0A), ('PORTE', 0x0B), ('DDRE', 0x0C), ('SCR', 0x10), ('SSR', 0x11),
             ('SDR', 0x12), ('TDR2', 0x1C), ('TCR2', 0x1D)]

CPU_INFO = {
    # cpu: registers, direct-page RAM (start, end), vector base, vector names
    'HC11': dict(regs=HC11_REGS, ram=(0x0000, 0x0100), vectors=(0xFFD6, [
        'SCI', 'SPI', 'PAI', 'PAO', 'TOF', 'OC5', 'OC4', 'OC3', 'OC2', 'OC1', 'IC3', 'IC2',
        'IC1', 'RTI', 'IRQ', 'XIRQ', 'SWI', 'ILLOP', 'COP', 'CMF', 'RESET']), title='MC68HC11E9'),
    'HD6303': dict(regs=HD63_REGS, ram=(0x0080, 0x0100), vectors=(0xFFEE, [
        'TRAP', 'SCI', 'TOF', 'OCF', 'ICF', 'IRQ', 'SWI', 'NMI', 'RESET']), title='HD6303R'),
    'HD6305': dict(regs=HD05_REGS, ram=(0x0040, 0x0100), vectors=(0xFFF6, [
        'SCI', 'TIMER', 'INT', 'SWI', 'RESET']), title='HD6305V0'),
}


# --------------------------------------------------------------------------------------------
# Firmware-like sources.


class Pools:
    """The symbols one CPU's code may use, by kind."""

    def __init__(self):
        self.small = []      # equates 0..255
        self.masks = []      # one-bit equates
        self.words = []      # equates above 255
        self.offsets = []    # small structure offsets
        self.dp = []         # (name, size) direct-page variables
        self.regs = []       # direct-page register names (HD6301/03, HD6305)
        self.reg_offsets = []  # MC68HC11 register offsets from REGS
        self.xram = []       # (name, size) variables above the direct page
        self.reg_base = None  # MC68HC11 register block equate


class Section:
    def __init__(self, cpu):
        self.cpu = cpu
        self.routines = []   # planned names, in order
        self.tables = []     # planned tables
        self.isrs = []


class Firmware:
    def __init__(self, p, rng):
        self.p = p
        self.rng = rng
        self.pools = {}
        self.late = []       # small equates defined at the end of the source
        self.comment_share = 0.4

    # Small helpers.
    def chance(self, x):
        return self.rng.random() < x

    def pick(self, seq):
        return self.rng.choice(seq)

    def weighted(self, pairs):
        total = sum(w for _, w in pairs)
        r = self.rng.random() * total
        for item, w in pairs:
            r -= w
            if r < 0:
                return item
        return pairs[-1][0]

    def trailing(self):
        return self.pick(TRAILING) if self.chance(self.comment_share) else None

    def want_forward(self, base=0.5):
        share = self.p.forward_share()
        if share < 0.19:
            return self.chance(min(0.95, base * 1.8))
        if share > 0.21:
            return self.chance(base * 0.3)
        return self.chance(base)

    def num8(self, v=None):
        if v is None:
            v = self.rng.randint(0, 255)
        radix = self.weighted([('$', 55), ('d', 25), ('%', 14), ('@', 6)])
        return Num(v, radix, self.p.st.lower)

    def num16(self, v=None):
        if v is None:
            v = self.rng.randint(256, 0xFFFF)
        radix = self.weighted([('$', 70), ('d', 25), ('@', 3), ('%', 2)])
        return Num(v, radix, self.p.st.lower)

    def bit_mask(self):
        pools = self.pools[self.p.cpu]
        if pools.masks and self.chance(0.6):
            return Sym(self.pick(pools.masks))
        bits = 1 << self.rng.randint(0, 7)
        if self.chance(0.3):
            bits |= 1 << self.rng.randint(0, 7)
        return self.num8(bits)

    # The header and the equates.
    def header(self, name, title, cpu_title):
        p = self.p
        p.comment(';' + '*' * 70)
        p.comment(';  %s.ASM  --  %s' % (name.upper(), title))
        p.comment(';')
        p.comment(';  Target:  %s, crystal 8 MHz' % cpu_title)
        p.comment(';  ' + self.pick(SENTENCES))
        p.comment(';')
        p.comment(';  Revision history')
        for i in range(self.rng.randint(2, 5)):
            p.comment(';    1.%02d  %02d-%s-199%d  %s' % (
                i, self.rng.randint(1, 28), self.pick(['Jan', 'Mar', 'Jun', 'Sep', 'Nov']),
                self.rng.randint(0, 3), self.pick(TRAILING)))
        p.comment(';' + '*' * 70)
        p.blank()

    def prelude(self, cpu, n_regs, n_consts, n_vars, xram=None):
        p = self.p
        info = CPU_INFO[cpu]
        pools = Pools()
        self.pools[cpu] = pools
        p.comment('; ---- On-chip registers ' + '-' * 40)
        regs = info['regs'][:max(4, min(len(info['regs']), n_regs))]
        if cpu == 'HC11':
            base = p.fresh('REGS')
            p.equ(base, self.num16(0x1000), 'register block')
            pools.reg_base = base
        for rname, addr in regs:
            name = p.fresh(rname)
            p.equ(name, Num(addr, '$', p.st.lower), self.trailing())
            (pools.reg_offsets if cpu == 'HC11' else pools.regs).append(name)
        p.blank()
        p.comment('; ---- Constants ' + '-' * 48)
        for _ in range(n_consts):
            self.constant(pools)
        p.blank()
        p.comment('; ---- Direct-page variables ' + '-' * 36)
        start, end = info['ram']
        p.org(Num(start, '$', p.st.lower))
        room = end - start
        for _ in range(n_vars):
            size = self.weighted([(1, 55), (2, 30), (4, 8), (8, 5), (16, 2)])
            if size > room:
                break
            name = p.fresh('%s_%s' % (self.pick(NOUNS), self.pick(VAR_SUFFIX)))
            count = Num(size, 'd')
            if size >= 4 and pools.small and self.chance(0.3):
                cname = p.fresh(name + '_SZ')
                p.equ(cname, Num(size, 'd'))
                count = Sym(cname)
            p.ds(name, count, self.trailing())
            pools.dp.append((name, size))
            room -= size
        if room and self.chance(0.5):
            p.equ(p.fresh('RAM_END'), Star(), 'first free byte')
        p.blank()
        if xram:
            p.comment('; ---- External RAM ' + '-' * 45)
            p.org(Num(xram[0], '$', p.st.lower))
            for _ in range(xram[1]):
                size = self.weighted([(1, 30), (2, 30), (8, 20), (32, 15), (64, 5)])
                name = p.fresh('X%s_%s' % (self.pick(NOUNS), self.pick(VAR_SUFFIX)))
                p.ds(name, Num(size, 'd'), self.trailing())
                pools.xram.append((name, size))
            p.blank()

    def constant(self, pools):
        p = self.p
        name = p.fresh('%s_%s' % (self.pick(NOUNS), self.pick(CONST_SUFFIX)))
        kind = self.weighted([('small', 45), ('mask', 20), ('word', 15), ('offset', 10),
                              ('char', 4), ('expr', 6)])
        if kind == 'mask':
            e = Num(1 << self.rng.randint(0, 7), self.pick(['%', '$', '%']), p.st.lower)
        elif kind == 'word':
            e = self.num16()
        elif kind == 'offset':
            e = Num(self.rng.randint(0, 15), 'd')
        elif kind == 'char':
            e = Char(self.pick('ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/=?!#'))
        elif kind == 'expr' and pools.small and pools.masks:
            a = self.pick(pools.small)
            e = self.pick([
                Chain(Sym(a), ('&', Num(0xF0, '$'))),
                Chain(Sym(self.pick(pools.masks)), ('|', Sym(self.pick(pools.masks)))),
                Chain(Sym(a), ('>', Num(1, 'd'))),
                Chain(Num(0xFF, '$'), ('^', Sym(self.pick(pools.masks)))),
            ])
        else:
            e = self.num8()
        p.equ(name, e, self.trailing())
        v = p.known[name]
        if kind == 'mask':
            pools.masks.append(name)
        elif kind == 'offset':
            pools.offsets.append(name)
        if v <= 255:
            pools.small.append(name)
        else:
            pools.words.append(name)

    # Operand choices; sec is the section whose routines and tables may be named.
    def dp_operand(self, pools, want_word=False):
        choices = [v for v in pools.dp if v[1] >= 2] if want_word else pools.dp
        name, size = self.pick(choices or pools.dp)
        if size > 1 and self.chance(0.3):
            k = self.rng.randint(1, size - 1)
            if want_word and k > size - 2:
                return Sym(name)
            return Chain(Sym(name), ('+', Num(k, 'd')))
        return Sym(name)

    def table_ref(self, sec, fwd=None):
        if fwd is None:
            fwd = self.want_forward(0.5)
        done = [t['name'] for t in sec.tables if t['name'] in self.p.known and t['bytes']]
        todo = [t['name'] for t in sec.tables if t['name'] not in self.p.known and t['bytes']]
        pool = todo if (fwd and todo) or not done else done
        return self.pick(pool) if pool else None

    def routine_ref(self, sec, current):
        i = sec.routines.index(current)
        later = sec.routines[i + 1:]
        earlier = sec.routines[:i]
        if later and (self.want_forward(0.5) or not earlier):
            return self.pick(later[:40])
        if earlier:
            return self.pick(earlier[-60:])
        return None

    def imm8(self, sec):
        pools = self.pools[self.p.cpu]
        r = self.rng.random()
        if r < 0.42 or not pools.small:
            return self.num8()
        if r < 0.66:
            return Sym(self.pick(pools.small))
        if r < 0.74 and pools.masks:
            return Sym(self.pick(pools.masks))
        if r < 0.80:
            c = Char(self.pick('ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789?:=-+.'))
            return Chain(c, ('+', Num(1, 'd'))) if self.chance(0.1) else c
        if r < 0.83:
            return Char(' ')  # a quoted blank, read whole from the raw line
        if r < 0.93:
            t = self.table_ref(sec)
            if t:
                return Chain(Sym(t), ('&', Num(0xFF, '$'))) if self.chance(0.5) \
                    else Chain(Sym(t), ('>', Num(8, 'd')))
        if self.late and self.chance(0.5 if self.p.forward_share() < 0.2 else 0.1):
            return Sym(self.pick(self.late))
        return Sym(self.pick(pools.small))

    def imm16(self, sec):
        pools = self.pools[self.p.cpu]
        r = self.rng.random()
        if r < 0.25:
            return self.num16(self.rng.randint(0, 0xFFFF))
        if r < 0.40 and pools.words:
            return Sym(self.pick(pools.words))
        if r < 0.75:
            t = self.table_ref(sec)
            if t:
                if self.chance(0.8):
                    return Sym(t)
                return Chain(Sym(t), ('+', Num(self.rng.randint(1, 6), 'd')))
        if r < 0.88 and pools.dp:
            return Sym(self.pick(pools.dp)[0])
        if pools.xram:
            return Sym(self.pick(pools.xram)[0])
        return self.num16()

    def extended(self, sec):
        p = self.p
        pools = self.pools[p.cpu]
        r = self.rng.random()
        if p.cpu == 'HC11' and r < 0.45:
            return Chain(Sym(pools.reg_base), ('+', Sym(self.pick(pools.reg_offsets))))
        if r < 0.65 and pools.xram:
            name, size = self.pick(pools.xram)
            if size > 1 and self.chance(0.3):
                return Chain(Sym(name), ('+', Num(self.rng.randint(1, size - 1), 'd')))
            return Sym(name)
        t = self.table_ref(sec)
        if t and r < 0.95:
            if self.chance(0.6):
                return Sym(t)
            return Chain(Sym(t), ('+', Num(self.rng.randint(1, 4), 'd')))
        return self.num16(self.pick([0xB600, 0xB601, 0xB7FF, 0x4000, 0x4001, 0x6000]))

    def offset(self, pools, hc11_regs=False):
        if hc11_regs and pools.reg_offsets and self.chance(0.6):
            return Sym(self.pick(pools.reg_offsets))
        if pools.offsets and self.chance(0.4):
            return Sym(self.pick(pools.offsets))
        return Num(self.rng.randint(0, 31), self.pick(['d', 'd', '$']), self.p.st.lower)

    # Routines.
    def routine(self, sec, name, t_lines, t_bytes, t_labels, kind='plain'):
        p = self.p
        start_index = len(p.lines)
        start_loc = p.loc
        p.comment(';' + '-' * 60)
        p.comment('; %s: %s' % (name, self.pick(TRAILING)))
        if self.chance(0.6):
            p.comment(';   ' + self.pick(SENTENCES))
        if self.chance(0.4):
            p.comment(';   In:  ' + self.pick(['A = value', 'X -> buffer', 'B = count',
                                                'D = word', 'nothing']))
            p.comment(';   Out: ' + self.pick(['A = result', 'carry set on error', 'X advanced',
                                                'nothing']))
        p.comment(';' + '-' * 60)
        slots = []   # (line index, slot)
        first = True
        epilogue = 1 if kind != 'main' else 2
        avg = 2.5
        while True:
            emitted = (p.loc - start_loc) & 0xFFFF
            if emitted >= t_bytes - epilogue and not first:
                break
            lines_left = t_lines - (len(p.lines) - start_index) - 2
            needed = max(0.0, (t_bytes - emitted) / avg)
            if not first and lines_left > needed + 1 and self.chance(1 - needed / lines_left):
                if self.chance(0.15):
                    p.blank()
                else:
                    indent = self.pick(['', '\t', '        '])
                    p.comment(indent + '; ' + self.pick(TRAILING + SENTENCES))
                continue
            label = name if first else None
            first = False
            self.body_step(sec, name, label, slots, kind)
        self.epilogue(sec, name, kind, slots)
        self.resolve(start_index, name, slots, t_labels)

    def body_step(self, sec, rname, label, slots, kind):
        """One instruction, or a short loop idiom."""
        p = self.p
        cpu = p.cpu
        if label and kind == 'main':
            if cpu == 'HD6305':
                p.ins(label, 'RSP', [], 'reset the stack pointer')
            else:
                p.ins(label, 'LDS', [Imm(self.num16(0x00FF))], 'top of the direct page')
            return
        if not label and self.chance(0.05):
            self.counted_loop(sec, rname, slots)
            return
        mnem, ops, slot = self.instruction(sec, rname)
        i = p.ins(label, mnem, ops, self.trailing())
        if slot is not None:
            slots.append((i, slot))

    def counted_loop(self, sec, rname, slots):
        p = self.p
        counter = {'HC11': ('LDAB', 'DECB'), 'HD6303': ('LDAB', 'DECB'),
                   'HD6305': ('LDX', 'DECX')}[p.cpu]
        p.ins(None, counter[0], [Imm(self.num8(self.rng.randint(2, 64)))], 'loop count')
        top = None
        for _ in range(self.rng.randint(2, 5)):
            mnem, ops, slot = self.instruction(sec, rname, branches=False)
            i = p.ins(None, mnem, ops, self.trailing())
            if top is None:
                top = i
        p.ins(None, counter[1], [])
        slot = Slot(fixed=top)
        i = p.ins(None, 'BNE', [Rel(Sym(slot))], 'loop')
        slots.append((i, slot))

    def epilogue(self, sec, name, kind, slots):
        p = self.p
        if kind == 'main':
            slot = Slot(pref='back')
            i = p.ins(None, 'BRA', [Rel(Sym(slot))], 'main loop')
            slots.append((i, slot))
        elif kind == 'isr':
            p.ins(None, 'RTI', [])
        elif kind == 'tail' and sec.routines.index(name) + 1 < len(sec.routines):
            target = sec.routines[sec.routines.index(name) + 1]
            p.ins(None, 'JMP', [Mem(Sym(target))], 'continue there')
        else:
            p.ins(None, 'RTS', [], self.trailing())

    def resolve(self, start_index, rname, slots, t_labels):
        """Chooses the target line of every branch of a routine within reach."""
        p = self.p
        lines = p.lines
        code = [j for j in range(start_index, len(lines)) if lines[j].kind == 'ins']
        made = 0
        for i, slot in slots:
            nxt = lines[i].addr + lines[i].size
            if slot.fixed is not None:
                j = slot.fixed
            elif slot.pref == 'self':
                j = i
            else:
                reach = [j for j in code if -128 <= lines[j].addr - nxt <= 127]
                fwd = [j for j in reach if j > i]
                back = [j for j in reach if j < i] or [i]
                if slot.pref == 'fwd':
                    pool = fwd or back
                elif slot.pref == 'back':
                    pool = back
                else:
                    pool = fwd if fwd and self.want_forward(0.55) else back
                if made >= t_labels or self.chance(0.3):
                    # within the label budget: branch to a line that has a label already
                    labelled = [j for j in pool if lines[j].label] or \
                        ([] if slot.pref else [j for j in reach if lines[j].label])
                    pool = labelled or pool
                j = self.pick(pool)
            assert -128 <= lines[j].addr - nxt <= 127
            if lines[j].label is None:
                made += 1
                p.attach_label(j, p.fresh('%s_%d' % (rname, made)))
            slot.name = lines[j].label
            p.refs += 1
            if j > i:
                p.fwd += 1

    def instruction(self, sec, rname, branches=True):
        cpu = self.p.cpu
        if cpu == 'HC11':
            return self.hc11_instruction(sec, rname, branches)
        if cpu == 'HD6303':
            return self.hd6303_instruction(sec, rname, branches)
        return self.hd6305_instruction(sec, rname, branches)

    def memory_operand(self, sec, pools, modes, word=False):
        mode = self.weighted(modes)
        if mode == 'imm':
            return Imm(self.imm16(sec) if word else self.imm8(sec))
        if mode == 'dir':
            if pools.regs and self.chance(0.35):
                return Mem(Sym(self.pick(pools.regs)))
            return Mem(self.dp_operand(pools, word))
        if mode == 'ext':
            return Mem(self.extended(sec))
        if mode == 'x':
            return Idx(self.offset(pools, hc11_regs=True), 'X')
        return Idx(self.offset(pools), 'Y')

    def hc11_instruction(self, sec, rname, branches):
        pools = self.pools['HC11']
        kinds = [('inh', 14), ('acc', 30), ('store', 9), ('word', 10), ('wstore', 3), ('rmw', 8),
                 ('bit', 6), ('call', 5)]
        if branches:
            kinds += [('branch', 12), ('brbit', 4)]
        kind = self.weighted(kinds)
        if kind == 'inh':
            return self.pick(['INX', 'DEX', 'INY', 'DEY', 'CLRA', 'CLRB', 'TAB', 'TBA', 'PSHA',
                              'PULA', 'PSHB', 'PULB', 'PSHX', 'PULX', 'PSHY', 'PULY', 'ASLA',
                              'ASLB', 'LSRA', 'LSRB', 'ROLA', 'RORA', 'INCA', 'DECA', 'INCB',
                              'DECB', 'COMA', 'NEGA', 'TSTA', 'TSTB', 'ABX', 'ABY', 'ASLD',
                              'LSRD', 'MUL', 'IDIV', 'FDIV', 'CLC', 'SEC', 'CLI', 'SEI', 'NOP',
                              'XGDX', 'XGDY', 'ABA', 'SBA', 'CBA', 'TSX', 'TXS', 'DAA', 'CLV',
                              'TPA', 'TAP', 'DES', 'INS', 'TSY', 'TYS']), [], None
        if kind == 'acc':
            mn = self.pick(['LDAA', 'LDAA', 'LDAB', 'LDAB', 'CMPA', 'CMPA', 'CMPB', 'ANDA', 'ANDB',
                            'ORAA', 'ORAB', 'ADDA', 'ADDB', 'SUBA', 'SUBB', 'EORA', 'BITA',
                            'BITB', 'ADCA', 'ADCB', 'SBCA', 'SBCB', 'EORB'])
            modes = [('imm', 35), ('dir', 30), ('ext', 15), ('x', 15), ('y', 5)]
            return mn, [self.memory_operand(sec, pools, modes)], None
        if kind == 'store':
            mn = self.pick(['STAA', 'STAA', 'STAB'])
            modes = [('dir', 45), ('ext', 25), ('x', 25), ('y', 5)]
            return mn, [self.memory_operand(sec, pools, modes)], None
        if kind == 'word':
            mn = self.pick(['LDD', 'LDD', 'LDX', 'LDX', 'LDY', 'CPX', 'ADDD', 'SUBD', 'CPD', 'CPY',
                            'LDS'])
            modes = [('imm', 45), ('dir', 30), ('ext', 15), ('x', 8), ('y', 2)]
            return mn, [self.memory_operand(sec, pools, modes, word=True)], None
        if kind == 'wstore':
            mn = self.pick(['STD', 'STD', 'STX', 'STY'])
            modes = [('dir', 50), ('ext', 30), ('x', 15), ('y', 5)]
            return mn, [self.memory_operand(sec, pools, modes, word=True)], None
        if kind == 'rmw':
            mn = self.pick(['CLR', 'CLR', 'INC', 'INC', 'DEC', 'TST', 'TST', 'COM', 'LSR', 'ASL',
                            'ROL', 'ROR', 'NEG', 'ASR'])
            return mn, [self.memory_operand(sec, pools, [('ext', 50), ('x', 45), ('y', 5)])], None
        if kind == 'bit' or kind == 'brbit':
            mn = self.pick(['BSET', 'BCLR']) if kind == 'bit' else self.pick(['BRSET', 'BRCLR'])
            place = self.memory_operand(sec, pools, [('dir', 50), ('x', 45), ('y', 5)])
            ops = [place, Bare(self.bit_mask())]
            if kind == 'bit':
                return mn, ops, None
            slot = Slot(pref='self' if self.chance(0.3) else None)
            return mn, ops + [Rel(Sym(slot))], slot
        if kind == 'call':
            target = self.routine_ref(sec, rname)
            if target is None:
                return 'NOP', [], None
            if self.chance(0.1):
                return 'JMP', [Mem(Sym(target))], None
            return 'JSR', [Mem(Sym(target))], None
        slot = Slot()
        mn = self.pick(['BNE', 'BNE', 'BEQ', 'BEQ', 'BRA', 'BCC', 'BCS', 'BPL', 'BMI', 'BHI', 'BLS',
                        'BGE', 'BLT', 'BGT', 'BLE', 'BHS', 'BLO', 'BVC', 'BVS', 'BRN'])
        return mn, [Rel(Sym(slot))], slot

    def hd6303_instruction(self, sec, rname, branches):
        pools = self.pools['HD6303']
        kinds = [('inh', 14), ('acc', 30), ('store', 10), ('word', 10), ('wstore', 3), ('rmw', 8),
                 ('immmem', 8), ('call', 5)]
        if branches:
            kinds.append(('branch', 13))
        kind = self.weighted(kinds)
        if kind == 'inh':
            return self.pick(['INX', 'DEX', 'CLRA', 'CLRB', 'TAB', 'TBA', 'PSHA', 'PULA', 'PSHB',
                              'PULB', 'PSHX', 'PULX', 'ASLA', 'ASLB', 'LSRA', 'LSRB', 'ROLA',
                              'RORA', 'INCA', 'DECA', 'INCB', 'DECB', 'COMA', 'NEGA', 'TSTA',
                              'TSTB', 'ABX', 'ASLD', 'LSRD', 'MUL', 'CLC', 'SEC', 'CLI', 'SEI',
                              'NOP', 'XGDX', 'XGDX', 'ABA', 'SBA', 'CBA', 'TSX', 'TXS', 'DAA',
                              'SLP', 'TPA', 'TAP']), [], None
        if kind == 'acc':
            mn = self.pick(['LDAA', 'LDAA', 'LDAB', 'CMPA', 'CMPB', 'ANDA', 'ANDB', 'ORAA', 'ADDA',
                            'ADDB', 'SUBA', 'SUBB', 'EORA', 'BITA', 'BITB', 'ADCA', 'SBCB'])
            modes = [('imm', 35), ('dir', 35), ('ext', 12), ('x', 18)]
            return mn, [self.memory_operand(sec, pools, modes)], None
        if kind == 'store':
            mn = self.pick(['STAA', 'STAA', 'STAB'])
            modes = [('dir', 55), ('ext', 20), ('x', 25)]
            return mn, [self.memory_operand(sec, pools, modes)], None
        if kind == 'word':
            mn = self.pick(['LDD', 'LDD', 'LDX', 'LDX', 'CPX', 'ADDD', 'SUBD', 'LDS'])
            modes = [('imm', 50), ('dir', 30), ('ext', 12), ('x', 8)]
            return mn, [self.memory_operand(sec, pools, modes, word=True)], None
        if kind == 'wstore':
            mn = self.pick(['STD', 'STD', 'STX'])
            modes = [('dir', 55), ('ext', 30), ('x', 15)]
            return mn, [self.memory_operand(sec, pools, modes, word=True)], None
        if kind == 'rmw':
            mn = self.pick(['CLR', 'CLR', 'INC', 'INC', 'DEC', 'TST', 'COM', 'LSR', 'ASL', 'ROL',
                            'NEG'])
            return mn, [self.memory_operand(sec, pools, [('ext', 50), ('x', 50)])], None
        if kind == 'immmem':
            mn = self.pick(['AIM', 'OIM', 'OIM', 'EIM', 'TIM', 'TIM'])
            mask = self.bit_mask()
            if mn == 'AIM' and self.chance(0.5):
                if isinstance(mask, Sym):
                    mask = Chain(Num(0xFF, '$', self.p.st.lower), ('^', mask))
                else:
                    mask = Num(0xFF ^ mask.v, '$', self.p.st.lower)
            place = self.memory_operand(sec, pools, [('dir', 70), ('x', 30)])
            return mn, [Bare(mask), place], None
        if kind == 'call':
            target = self.routine_ref(sec, rname)
            if target is None:
                return 'NOP', [], None
            if self.chance(0.1):
                return 'JMP', [Mem(Sym(target))], None
            return 'JSR', [Mem(Sym(target))], None
        slot = Slot()
        mn = self.pick(['BNE', 'BNE', 'BEQ', 'BEQ', 'BRA', 'BCC', 'BCS', 'BPL', 'BMI', 'BHI', 'BLS',
                        'BGE', 'BLT', 'BGT', 'BLE'])
        return mn, [Rel(Sym(slot))], slot

    def hd6305_instruction(self, sec, rname, branches):
        p = self.p
        pools = self.pools['HD6305']
        kinds = [('inh', 15), ('regmem', 36), ('rmw', 10), ('bit', 9), ('call', 5)]
        if branches:
            kinds += [('branch', 12), ('brbit', 6)]
        kind = self.weighted(kinds)
        if kind == 'inh':
            return self.pick(['TAX', 'TXA', 'INCX', 'DECX', 'CLRA', 'CLRX', 'ASLA', 'ASLX', 'LSRA',
                              'LSRX', 'ROLA', 'RORA', 'INCA', 'DECA', 'COMA', 'NEGA', 'TSTA',
                              'TSTX', 'CLC', 'SEC', 'CLI', 'SEI', 'NOP', 'DAA', 'WAIT', 'RSP',
                              'ASRA', 'COMX', 'NEGX']), [], None
        if kind == 'regmem':
            mn = self.pick(['LDA', 'LDA', 'LDA', 'STA', 'STA', 'CMP', 'AND', 'ORA', 'ADD', 'SUB',
                            'EOR', 'BIT', 'LDX', 'LDX', 'STX', 'CPX', 'ADC', 'SBC'])
            modes = [('dir', 32), ('ext', 8), ('xonly', 10), ('x8', 12), ('x0', 3), ('x16', 12)]
            if mn not in ('STA', 'STX'):
                modes.append(('imm', 25))
            mode = self.weighted(modes)
            if mode == 'imm':
                op = Imm(self.imm8(sec))
            elif mode == 'dir':
                op = Mem(Sym(self.pick(pools.regs)) if self.chance(0.35)
                         else self.dp_operand(pools))
            elif mode == 'ext':
                op = Mem(self.extended(sec))
            elif mode == 'xonly':
                op = Idx(None)
            elif mode == 'x0':
                op = Idx(Num(0, 'd'))
            elif mode == 'x8':
                op = Idx(Sym(self.pick(pools.offsets)) if pools.offsets and self.chance(0.3)
                         else Num(self.rng.randint(1, 200), self.pick(['d', '$'])))
            else:
                t = self.table_ref(sec)
                op = Idx(Sym(t) if t else self.num16())
            return mn, [op], None
        if kind == 'rmw':
            mn = self.pick(['CLR', 'CLR', 'INC', 'INC', 'DEC', 'TST', 'TST', 'COM', 'LSR', 'ASL',
                            'ROL', 'ROR', 'NEG'])
            mode = self.weighted([('dir', 55), ('xonly', 20), ('x8', 25)])
            if mode == 'dir':
                op = Mem(Sym(self.pick(pools.regs)) if self.chance(0.3) else self.dp_operand(pools))
            elif mode == 'xonly':
                op = Idx(None)
            else:
                op = Idx(self.offset(pools))
            return mn, [op], None
        if kind in ('bit', 'brbit'):
            bit = self.rng.randint(0, 7)
            place = Mem(Sym(self.pick(pools.regs)) if self.chance(0.5)
                        else Sym(self.pick(pools.dp)[0]))
            if kind == 'bit':
                return self.pick(['BSET', 'BCLR']) + str(bit), [place], None
            slot = Slot(pref='self' if self.chance(0.3) else None)
            return self.pick(['BRSET', 'BRCLR']) + str(bit), [place, Rel(Sym(slot))], slot
        if kind == 'call':
            i = sec.routines.index(rname)
            if i > 0 and sec.routines[i - 1] in p.known and self.chance(0.4):
                target = sec.routines[i - 1]
                if p.known[target] - (p.loc + 2) >= -128:
                    return 'BSR', [Rel(Sym(target))], None
            target = self.routine_ref(sec, rname)
            if target is None:
                return 'NOP', [], None
            return ('JMP' if self.chance(0.1) else 'JSR'), [Mem(Sym(target))], None
        slot = Slot()
        mn = self.pick(['BNE', 'BNE', 'BEQ', 'BEQ', 'BRA', 'BCC', 'BCS', 'BPL', 'BMI', 'BHI',
                        'BLS', 'BHCC', 'BHCS', 'BMC', 'BMS', 'BIL', 'BIH'])
        return mn, [Rel(Sym(slot))], slot

    # Data tables, planned ahead so that their sizes are known before code names them.
    def row(self, label, make, per):
        """per items, or on the long-line source as many as fit the line."""
        if not self.p.st.long:
            return [make() for _ in range(per)]
        room = 212 - (len(label) if label else 0)
        items = []
        while True:
            item = make()
            width = len(item_text(item)) + 1
            if width > room:
                return items
            items.append(item)
            room -= width

    def plan_table(self, sec, after, kind=None):
        p = self.p
        long = p.st.long
        kind = kind or self.weighted([('msg', 30), ('btab', 35), ('wtab', 12), ('jtab', 18),
                                      ('rsv', 5)])
        prefix = {'msg': 'MSG_', 'btab': 'TBL_', 'wtab': 'WTB_', 'jtab': 'JT_',
                  'rsv': 'PATCH_'}[kind]
        name = p.fresh(prefix + self.pick(NOUNS))
        rows = []
        if kind == 'msg':
            for r in range(self.rng.randint(1, 3)):
                if long:
                    text = ' '.join(self.pick(STRINGS) for _ in range(12))
                    text = text[:self.rng.randint(150, 180)]
                else:
                    text = self.pick(STRINGS)
                quote = '"' if self.chance(0.7) else "'"
                items = [('s', text, quote)]
                if r == 0 and self.chance(0.3):
                    items.insert(0, Num(len(text), 'd'))
                rows.append(items)
            if self.chance(0.5):
                rows[-1] += [Num(0x0D, '$'), Num(0x0A, '$')]
            rows[-1].append(Num(0, 'd'))
        elif kind == 'btab':
            per = self.pick([8, 8, 8, 16, 4])
            for r in range(self.rng.randint(2, 8)):
                rows.append(self.row(name if r == 0 else None, self.num8, per))
        elif kind == 'wtab':
            per = self.pick([4, 8])
            for r in range(self.rng.randint(1, 4)):
                rows.append(self.row(name if r == 0 else None,
                                     lambda: self.num16(self.rng.randint(0, 0xFFFF)), per))
        elif kind == 'jtab':
            i = after
            pool = sec.routines

            def entry():
                if self.chance(0.3) and i + 1 < len(pool):
                    return Sym(self.pick(pool[i + 1:i + 30]))
                return Sym(self.pick(pool[max(0, i - 40):i + 1]))

            for r in range(self.rng.randint(1, 3)):
                rows.append(self.row(name if r == 0 else None, entry, 4))
        else:
            rows.append([Num(self.pick([4, 8, 16, 32]), 'd')])
        units = 0
        if kind != 'rsv':
            for row in rows:
                units += sum(len(it[1]) if isinstance(it, tuple) else 1 for it in row)
        size = units * (2 if kind in ('wtab', 'jtab') else 1)
        table = dict(kind=kind, name=name, rows=rows, bytes=size, lines=len(rows) + 1)
        if kind == 'rsv':
            table['bytes'] = 0
        return table

    def emit_table(self, table):
        p = self.p
        if table['kind'] == 'rsv':
            p.ds(table['name'], table['rows'][0][0], 'patch area')
            p.blank()
            return
        kind = 'dw' if table['kind'] in ('wtab', 'jtab') else 'db'
        for r, row in enumerate(table['rows']):
            p.data(kind, table['name'] if r == 0 else None, row,
                   self.trailing() if not p.st.long else None)
        p.blank()

    # A section: routines and tables of one CPU in one code region.
    def section(self, sec, code_org, limit, lines, code_bytes, syms, kind_first='main'):
        p = self.p
        rng = self.rng
        start_lines = len(p.lines)
        start_syms = len(p.known)
        per_routine = 34 if p.st.long else 41
        n = max(3, int(lines / (per_routine + 1.2)))
        for _ in range(n):
            words = [self.pick(VERBS), self.pick(NOUNS)]
            if self.chance(0.1):
                words.append(self.pick(NOUNS))
            sec.routines.append(p.fresh('_'.join(words)))
        share = 0.25 if p.st.long else 0.2
        plan = []
        for i in range(n):
            plan.append(('routine', sec.routines[i]))
            if i == n // 2:
                # a reserved patch area in the middle of the code: an origin after a DS
                t = self.plan_table(sec, i, 'rsv')
                sec.tables.append(t)
                plan.append(('table', t))
            elif i > 0 and self.chance(share):
                t = self.plan_table(sec, i)
                sec.tables.append(t)
                plan.append(('table', t))
        kinds = {}
        kinds[sec.routines[0]] = kind_first
        for r in sec.routines[1:]:
            x = rng.random()
            kinds[r] = 'isr' if x < 0.05 else 'tail' if x < 0.08 else 'plain'
            if kinds[r] == 'isr':
                sec.isrs.append(r)
        p.comment('; ---- Code ' + '-' * 53)
        p.org(Num(code_org, '$', p.st.lower))
        start_loc = p.loc
        table_lines = sum(t['lines'] for t in sec.tables)
        table_bytes = sum(t['bytes'] for t in sec.tables)
        table_syms = len(sec.tables)
        left_routines = n
        for what, obj in plan:
            if what == 'table':
                self.emit_table(obj)
                assert p.loc <= limit, ('code region overflow', hex(p.loc), hex(limit))
                table_lines -= obj['lines']
                table_bytes -= obj['bytes']
                table_syms -= 1
                continue
            used_lines = len(p.lines) - start_lines
            used_bytes = (p.loc - start_loc) & 0xFFFF
            used_syms = len(p.known) - start_syms
            t_lines = (lines - used_lines - table_lines) / left_routines
            t_bytes = (code_bytes - used_bytes - table_bytes) / left_routines
            t_labels = (syms - used_syms - table_syms - left_routines) / left_routines
            t_lines = max(8, min(120, t_lines))
            t_bytes = max(6, min(250, t_bytes))
            jitter = rng.uniform(0.6, 1.4)
            labels = max(0, int(t_labels + rng.random()))
            self.routine(sec, obj, t_lines * jitter, t_bytes * jitter, labels, kinds[obj])
            p.blank()
            left_routines -= 1
            assert p.loc <= limit, ('code region overflow', hex(p.loc), hex(limit))

    def vectors(self, cpu, sec):
        p = self.p
        base, names = CPU_INFO[cpu]['vectors']
        p.comment('; ---- Interrupt vectors ' + '-' * 40)
        p.org(Num(base, '$', p.st.lower))
        items = []
        for vname in names:
            if vname == 'RESET':
                items.append(Sym(sec.routines[0]))
            elif sec.isrs and self.chance(0.6):
                items.append(Sym(self.pick(sec.isrs)))
            else:
                items.append(Sym(sec.routines[0]))
        k = 0
        while k < len(items):
            row = items[k:k + 4]
            if p.st.long:
                width, n = 0, 0
                while k + n < len(items) and width + len(items[k + n].text()) + 1 <= 200:
                    width += len(items[k + n].text()) + 1
                    n += 1
                row = items[k:k + n]
            p.data('dw', None, row, None if p.st.long else 'vectors from $%04X' % (base + 2 * k))
            k += len(row)

    def late_equates(self, count):
        prefixes = ['BUILD', 'REV', 'HW', 'CAL', 'BOARD']
        names = [self.p.fresh('%s_%s' % (self.pick(prefixes), self.pick(CONST_SUFFIX)))
                 for _ in range(count)]
        self.late = names
        self.p.used.update(names)
        return names

    def emit_late(self):
        p = self.p
        if not self.late:
            return
        p.comment('; ---- Build settings, set by the release script ' + '-' * 15)
        for name in self.late:
            p.equ(name, self.num8(), self.trailing())
        p.blank()


def firmware_source(name, seed, cpu, lines, code_bytes, syms, code_org, xram=None,
                    style=None, cpu_line=None, title='firmware'):
    rng = random.Random(seed)
    st = style or Style()
    p = Program(rng, st)
    fw = Firmware(p, rng)
    info = CPU_INFO[cpu]
    fw.header(name, title, info['title'])
    if cpu_line:
        p.cpu_line(cpu_line, cpu, 'instruction set')
        p.blank()
    n_regs = max(10, int(syms * 0.045))
    n_consts = max(8, int(syms * 0.07))
    n_vars = max(6, int(syms * 0.04))
    fw.late_equates(max(2, syms // 400))
    fw.prelude(cpu, n_regs, n_consts, n_vars, xram)
    sec = Section(cpu)
    vec_base = info['vectors'][0]
    tail_lines = len(fw.late) + 12
    fw.section(sec, code_org, vec_base, lines - len(p.lines) - tail_lines,
               code_bytes - 2 * len(info['vectors'][1]), syms - len(p.known) - len(fw.late) - 2)
    fw.emit_late()
    fw.vectors(cpu, sec)
    p.blank()
    p.end()
    return p


def mixed_source(name, seed, lines, code_bytes, syms):
    rng = random.Random(seed)
    p = Program(rng, Style())
    fw = Firmware(p, rng)
    fw.header(name, 'boot images of the three controllers of the terminal',
              'MC68HC11, HD6303, HD6305')
    fw.late_equates(3)
    order = [('HC11', '68HC11'), ('HD6303', '6303'), ('HD6305', '6305'),
             ('HC11', 'MC68HC11A8'), ('HD6303', 'HD6301'), ('HD6305', 'HD6305')]
    bases = [0x8000, 0x9000, 0xA000, 0xB000, 0xC000, 0xD000]
    sec = None
    for k, (cpu, operand) in enumerate(order):
        p.comment('; ==== %s section %d ' % (CPU_INFO[cpu]['title'], k + 1) + '=' * 40)
        p.cpu_line(operand, cpu)
        p.blank()
        if cpu not in fw.pools:
            fw.prelude(cpu, 12, 25, 14)
        left = len(order) - k
        sec = Section(cpu)
        fw.section(sec, bases[k], bases[k] + 0x1000,
                   (lines - len(p.lines) - 30) / left, code_bytes / len(order),
                   (syms - len(p.known)) / left - 3)
    fw.emit_late()
    fw.vectors('HD6305', sec)
    p.blank()
    p.end()
    return p


def origins_source(name, seed, blocks, single):
    """Many short runs of code, each at its own ORG (or, with single, all after one ORG)."""
    rng = random.Random(seed)
    p = Program(rng, Style())
    fw = Firmware(p, rng)
    p.comment('; %s: %d code runs of a few bytes, %s' % (
        name.upper(), blocks, 'all after one ORG' if single else 'each at its own ORG'))
    p.comment('; (the same bytes at the same addresses in both variants)')
    p.blank()
    regs = p.fresh('REGS')
    p.equ(regs, Num(0x1000), 'register block')
    flag = p.fresh('FLAGS')
    p.equ(flag, Num(0x40), 'status byte in the direct page')
    labels = []
    addr = 0x0100
    for b in range(blocks):
        origin = '\tORG\t$%04X' % addr
        if b == 0 or not single:
            p.org(Num(addr))
        else:
            p.comment(';' + origin[1:])  # the ORG commented out: same length
        label = None
        if b % 40 == 7:
            label = p.fresh('BLK%d' % b)
            labels.append(label)
        kind = fw.weighted([('ldaa', 20), ('ldx', 15), ('staa', 15), ('ldy', 10), ('bset', 10),
                            ('db', 15), ('dw', 8), ('jsr', 7)])
        if kind == 'ldaa':
            p.ins(label, 'LDAA', [Imm(fw.num8())], fw.trailing())
        elif kind == 'ldx':
            p.ins(label, 'LDX', [Imm(fw.num16(rng.randint(0, 0xFFFF)))], fw.trailing())
        elif kind == 'staa':
            place = Chain(Sym(regs), ('+', Num(rng.randint(0, 0x3F))))
            p.ins(label, 'STAA', [Mem(place)], fw.trailing())
        elif kind == 'ldy':
            p.ins(label, 'LDY', [Imm(fw.num16(rng.randint(0, 0xFFFF)))], fw.trailing())
        elif kind == 'bset':
            mask = Bare(fw.num8(1 << rng.randint(0, 7)))
            p.ins(label, fw.pick(['BSET', 'BCLR']), [Mem(Sym(flag)), mask], fw.trailing())
        elif kind == 'db':
            p.data('db', label, [fw.num8() for _ in range(rng.randint(2, 5))], fw.trailing())
        elif kind == 'dw':
            words = [fw.num16(rng.randint(0, 0xFFFF)) for _ in range(rng.randint(1, 2))]
            p.data('dw', label, words, fw.trailing())
        else:
            # a call into one of the labelled runs, earlier or (by name only) later
            later = ((b // 40) + 1) * 40 + 7
            if later >= blocks or (labels and rng.random() < 0.7):
                target = fw.pick(labels) if labels else None
            else:
                target = 'BLK%d' % later
            if target is None:
                p.ins(label, 'NOP', [], fw.trailing())
                addr = p.loc
                continue
            p.ins(label, 'JSR', [Mem(Sym(target))], fw.trailing())
        addr = p.loc
    p.blank()
    p.end()
    return p


def long_lines_source(name, seed):
    return firmware_source(name, seed, 'HC11', 3000, 9000, 330, 0x1000,
                           style=Style(long=True), title='every line 230 to 253 characters')


# name, builder
SOURCES = [
    ('hc11_1k', lambda s: firmware_source('hc11_1k', s, 'HC11', 1000, 1800, 110, 0xE000,
                                          xram=(0x0200, 4), title='SCI terminal monitor')),
    ('hc11_10k', lambda s: firmware_source('hc11_10k', s + 1, 'HC11', 10000, 18000, 1050, 0x8000,
                                           xram=(0x0200, 12), title='pump station controller')),
    ('hd6303_10k', lambda s: firmware_source('hd6303_10k', s + 2, 'HD6303', 10000, 18000, 1050,
                                             0x8000, xram=(0x0200, 10),
                                             style=Style(tabs=False, lower=True),
                                             cpu_line='hd6303', title='serial protocol converter')),
    ('hd6305_10k', lambda s: firmware_source('hd6305_10k', s + 3, 'HD6305', 10000, 16000, 1050,
                                             0x1000, style=Style(colon=True), cpu_line='6305',
                                             title='keypad and display controller')),
    ('hc11_36k', lambda s: firmware_source('hc11_36k', s + 4, 'HC11', 36000, 64900, 3800, 0x0100,
                                           title='machine controller, full address space')),
    ('mixed', lambda s: mixed_source('mixed', s + 5, 9000, 16000, 950)),
    ('origins_16k', lambda s: origins_source('origins_16k', s + 6, 16000, False)),
    ('origins_1', lambda s: origins_source('origins_1', s + 6, 16000, True)),
    ('long_lines', lambda s: long_lines_source('long_lines', s + 7)),
]


def write_all(outdir, seed=1991, names=None):
    """Writes every source and its expected HEX file; returns their facts, in order."""
    os.makedirs(outdir, exist_ok=True)
    facts = []
    for name, build in SOURCES:
        if names and name not in names:
            continue
        p = build(seed)
        code, origins = p.assemble()
        text = p.render(FILLER)
        hex_text = intel_hex(code, origins)
        with open(os.path.join(outdir, name + '.asm'), 'w', newline='\n') as f:
            f.write(text)
        with open(os.path.join(outdir, name + '.expected.hex'), 'w', newline='') as f:
            f.write(hex_text)
        fwd, refs = p.forward_stats()
        facts.append(dict(name=name, lines=len(p.lines), source_bytes=len(text.encode()),
                          code=len(code), symbols=len(p.known), origins=len(origins),
                          forward=fwd, refs=refs, program=p))
    return facts


def describe_mismatch(fact, expected, actual):
    """The first differing HEX record and the source lines that place its bytes."""
    e_lines = expected.decode(errors='replace').split('\r\n')
    a_lines = actual.decode(errors='replace').split('\r\n')
    for k, (e, a) in enumerate(zip(e_lines, a_lines)):
        if e != a:
            break
    else:
        k = min(len(e_lines), len(a_lines))
        e = e_lines[k] if k < len(e_lines) else '(end of file)'
        a = a_lines[k] if k < len(a_lines) else '(end of file)'
    out = ['  first difference in HEX line %d' % (k + 1), '    expected %s' % e,
           '    korva    %s' % a]
    try:
        start = int(e[3:7], 16)
        count = int(e[1:3], 16)
    except ValueError:
        return '\n'.join(out)
    p = fact['program']
    for i, line in enumerate(p.lines):
        if line.kind in ('ins', 'db', 'dw') and line.size and \
                line.addr < start + count and start < line.addr + line.size:
            out.append('    line %d at $%04X: %s' % (i + 1, line.addr, p.render_line(line).strip()))
    return '\n'.join(out)


def check(korva, outdir, facts):
    failed = 0
    for fact in facts:
        name = fact['name']
        run = subprocess.run([korva, name + '.asm'], cwd=outdir, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        hex_path = os.path.join(outdir, name + '.hex')
        with open(os.path.join(outdir, name + '.expected.hex'), 'rb') as f:
            expected = f.read()
        if run.returncode != 0:
            failed += 1
            print('%-12s FAILED: korva exit status %d' % (name, run.returncode))
            errors = [l for l in run.stdout.decode(errors='replace').splitlines()
                      if l[:1] in 'SMURV' and l[1:5].isdigit()]
            for l in errors[:10]:
                print('    ' + l)
            continue
        with open(hex_path, 'rb') as f:
            actual = f.read()
        if actual != expected:
            failed += 1
            print('%-12s FAILED: HEX file differs' % name)
            print(describe_mismatch(fact, expected, actual))
            continue
        print('%-12s ok' % name)
    return failed


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('outdir')
    ap.add_argument('--seed', type=int, default=1991)
    ap.add_argument('--check', metavar='KORVA', help='assemble every source with this korva')
    ap.add_argument('--only', nargs='*', help='write only these sources')
    args = ap.parse_args()
    facts = write_all(args.outdir, args.seed, args.only)
    print('%-12s %7s %9s %6s %7s %7s %8s' % ('source', 'lines', 'bytes', 'code', 'symbols',
                                             'origins', 'forward'))
    for f in facts:
        print('%-12s %7d %9d %6d %7d %7d %7.1f%%' % (
            f['name'], f['lines'], f['source_bytes'], f['code'], f['symbols'], f['origins'],
            100.0 * f['forward'] / max(1, f['refs'])))
    if args.check:
        korva = os.path.abspath(args.check)
        if check(korva, args.outdir, facts):
            sys.exit(1)


if __name__ == '__main__':
    main()

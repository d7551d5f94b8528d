"""Random whole programs in dasm's dialect, and the same programs in the Motorola style.

    from random_programs import generate
    program = generate(seed, "68hc11")      # or "hd6303", "68705"
    program.dasm_text()                     # the program for dasm
    rewrite = program.motorola_program()    # what of it the Motorola rewrite holds
    rewrite.motorola_text()                 # that rewrite, for --dialect motorola
    rewrite.dasm_text()                     # the same statements for dasm: its reference

A program is a tree of nodes (statements and blocks). Each node has its text for dasm and its
mechanical rewrite in the Motorola style, names the symbols it defines and uses, and keeps the
values of its expressions that the generator counted on (programs_against_dasm.py checks them
with dasm), so that a program can be cut down node by node (the shrinker does that) and stay
a program that dasm assembles.

What the programs hold (for the three processors of dasm that KORVA has: 68hc11, hd6303 and
68705): constants by EQU, = and SET (SET assigned again, negative constants, values beyond 16
bits, constants defined at the end and used before, now and then a symbol named X, Y, A or B);
direct-page variables in an uninitialised segment (SEG.U, now and then by HEX, which dasm lays
down nothing for there) and in one that lays down its zeros; a block of variables across the
direct-page boundary ($00FF/$0100), defined before the code or after it; routines with
SUBROUTINE scopes, .name and nnn$ labels, labels with a colon or by EQU ., branches back and
forward within the routine and to .+2; every instruction of the processor in each of its
addressing modes (inherent, immediate, direct, extended, indexed by X and by Y, dasm's three
indexed forms of the 68705, relative, the bit instructions), forced with .b/.z/.d and .w/.e/.a;
data by DC, DC.B, DC.W, DC.L, BYTE, WORD, HEX and DS/DS.B/DS.W (counts and fills as
expressions); strings with backslashes, quotes and semicolons (dasm lays every character down
as it stands: it has no escapes); ORG forward, backward and over bytes laid down already, a
label on an ORG line and . = ORIGIN; ALIGN with and without a fill value, a label on it too;
IF/ELSE/ENDIF (EIF), nested, on constants, on IFCONST/IFNCONST, on labels and on the location;
REPEAT counts from the location (a pad to a boundary);
MAC and MACRO macros with {1} to {2} and {0} (character
constants among the arguments, {1} inside a string, an argument more than the body uses, .name
labels of each expansion); REPEAT blocks; C comments; expressions of C's precedence with every
operator of dasm, [ ] and ( ) grouping, blanks, numbers in every notation, unary < and >;
negative addresses and index offsets (dasm takes their low byte).

The HD6303's AIM, OIM, EIM and TIM are left out (dasm lays them down with a byte missing), and
so are the instructions dasm lacks (the 68705 has no MUL, STOP, WAIT, DAA).

The Motorola rewrite (FCB, FDB, FCC, RMB, ORG, EQU, SET, NAME MACRO with \\1, IF/ELSE/ENDIF,
IFDEF/IFNDEF, < and > forcing, ( ) grouping, * for the location) leaves out, with the reason in
the node:
- expressions with dasm's comparisons, &&, ||, ? and logical !, which the Motorola style lacks
  (the statement is left out; an IF on one has its branch written out, its value being known);
- negative addresses and index offsets, which dasm takes as their low byte where the Motorola
  style has the 16-bit value;
- DC.L of an expression the Motorola style lacks, dasm's {0} (the whole argument text), .w
  forcing of an indexed operand, IF blocks on labels and on the location (their value is
  dasm's to find), REPEAT counts from the location, and ALIGN, which the Motorola style
  lacks.
IFCONST/IFNCONST on a symbol become IFDEF/IFNDEF, on an expression their branch written out.
A label on an ORG line (dasm gives it the new origin; the Motorola assemblers differ) goes on a
line of its own after the ORG. REPEAT blocks and SUBROUTINE scopes are written out (the body
that many times; .name and nnn$ labels named after their scope), C comments become ; comments,
DS is FCB of its fill (RMB in SEG.U), strings FCC with a delimiter the text lacks (or FCB of
their codes), dasm's "AB" as 'A*256+'B, < and > bytes as & $FF and >> 8.
"""

import random
import re

# ---------------------------------------------------------------------------------------------
# Instruction sets, as dasm takes them (each form checked with dasm 2.20.14.1).

HC11_INHERENT = """aba abx aby asla aslb asld asra asrb cba clc cli clra clrb clv coma comb daa
    deca decb des dex dey fdiv idiv inca incb ins inx iny lsla lslb lsld lsra lsrb lsrd mul nega
    negb nop psha pshb pshx pshy pula pulb pulx puly rola rolb rora rorb rti rts sba sec sei sev
    swi tab tap tba tpa tsta tstb tsx tsy txs tys wai xgdx xgdy""".split()
HD6303_INHERENT = """aba abx asla aslb asld asra asrb cba clc cli clra clrb clv coma comb daa
    deca decb des dex inca incb ins inx lsla lslb lsld lsra lsrb lsrd mul nega negb nop psha
    pshb pshx pula pulb pulx rola rolb rora rorb rti rts sba sec sei sev swi tab tap tba tpa tsta
    tstb tsx txs wai xgdx slp""".split()
M6805_INHERENT = """nega negx coma comx lsra lsrx rora rorx asra asrx lsla lslx asla aslx rola
    rolx deca decx inca incx tsta tstx clra clrx rti rts swi tax txa clc sec cli sei rsp
    nop""".split()
M68_ALU8 = """adca adcb adda addb anda andb bita bitb cmpa cmpb eora eorb ldaa ldab oraa orab
    sbca sbcb suba subb""".split()
M68_RMW = "asl asr clr com dec inc lsl lsr neg rol ror tst".split()
M68_BRANCH = "bcc bcs beq bge bgt bhi bhs ble blo bls blt bmi bne bpl bra brn bsr bvc bvs".split()
M6805_ALU = "sub cmp sbc cpx and bit lda eor adc ora add ldx".split()
M6805_BRANCH = """bra brn bhi bls bcc bcs bhs blo bne beq bhcc bhcs bpl bmi bmc bms bil bih
    bsr""".split()


def _table(*groups):
    table = {}
    for names, modes in groups:
        for name in names:
            table.setdefault(name, set()).update(modes.split())
    return table


# Modes: inh, imm8, imm16, dir, ext, ix (offset,X), iy (offset,Y), ix0 (,X of the 68705), ix1
# and ix2 (its 8- and 16-bit offsets), rel, bit (a bit of a direct address), bitx, bity (of an
# indexed one), brbit, brbitx, brbity (branch on it).
INSTRUCTIONS = {
    "68hc11": _table(
        (HC11_INHERENT, "inh"),
        (M68_ALU8, "imm8 dir ext ix iy"),
        ("addd cpd cpx cpy ldd lds ldx ldy subd".split(), "imm16 dir ext ix iy"),
        ("staa stab std sts stx sty".split(), "dir ext ix iy"),
        (M68_RMW, "ext ix iy"),
        (["jmp"], "ext ix iy"), (["jsr"], "dir ext ix iy"),
        (M68_BRANCH, "rel"),
        (["bset", "bclr"], "bit bitx bity"), (["brset", "brclr"], "brbit brbitx brbity")),
    "hd6303": _table(
        (HD6303_INHERENT, "inh"),
        (M68_ALU8, "imm8 dir ext ix"),
        ("addd cpx ldd lds ldx subd".split(), "imm16 dir ext ix"),
        ("staa stab std sts stx".split(), "dir ext ix"),
        (M68_RMW, "ext ix"),
        (["jmp"], "ext ix"), (["jsr"], "dir ext ix"),
        (M68_BRANCH, "rel")),
    "68705": _table(
        (M6805_INHERENT, "inh"),
        (M6805_ALU, "imm8 dir ext ix0 ix1 ix2"),
        (["sta", "stx", "jmp", "jsr"], "dir ext ix0 ix1 ix2"),
        (M68_RMW, "dir ix0 ix1"),
        (M6805_BRANCH, "rel"),
        (["bset", "bclr"], "bit"), (["brset", "brclr"], "brbit")),
}

# The most bytes an instruction of each CPU takes (for keeping branches in range).
LONGEST = {"68hc11": 5, "hd6303": 3, "68705": 3}

# Where the code of a program starts.
CODE_ORIGINS = [0xE000, 0xC000, 0x8000, 0xF000, 0x1000]

# ---------------------------------------------------------------------------------------------
# Expressions: trees with their value as dasm works it out (C's operators on 64-bit integers,
# a shift count taken modulo 64), written for dasm and for the Motorola style.

MASK64 = (1 << 64) - 1


def wrap64(value):
    value &= MASK64
    return value - (1 << 64) if value >> 63 else value


def c_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def c_mod(a, b):
    return a - c_div(a, b) * b


# dasm's binary operators, by precedence (higher binds tighter).
PRECEDENCE = {"*": 19, "/": 19, "%": 19, "+": 18, "-": 18, "<<": 17, ">>": 17, "<": 16,
              "<=": 16, ">": 16, ">=": 16, "==": 15, "!=": 15, "&": 14, "^": 13, "|": 12,
              "&&": 11, "||": 10, "?": 9}
MOTOROLA_OPERATORS = {"*", "/", "%", "+", "-", "<<", ">>", "&", "^", "|"}


def apply(op, a, b):
    if a is None or b is None:
        return None
    if op == "+":
        return wrap64(a + b)
    if op == "-":
        return wrap64(a - b)
    if op == "*":
        return wrap64(a * b)
    if op == "/":
        return None if b == 0 else wrap64(c_div(a, b))
    if op == "%":
        return None if b == 0 else wrap64(c_mod(a, b))
    if op == "<<":
        return wrap64(a << (b & 63))
    if op == ">>":
        return a >> (b & 63)
    if op == "&":
        return a & b
    if op == "|":
        return a | b
    if op == "^":
        return a ^ b
    if op in ("<", "<=", ">", ">=", "==", "!="):
        return int({"<": a < b, "<=": a <= b, ">": a > b, ">=": a >= b, "==": a == b,
                    "!=": a != b}[op])
    if op == "&&":
        return int(bool(a) and bool(b))
    if op == "||":
        return int(bool(a) or bool(b))
    if op == "?":
        return b if a else 0
    raise ValueError(op)


class Expr:
    """value: dasm's value, or None where it holds a symbol whose value the generator does not
    know (a label of the code). symbols: the names it uses."""

    def __init__(self, kind, value, symbols=(), **parts):
        self.kind, self.value, self.symbols = kind, value, frozenset(symbols)
        self.__dict__.update(parts)

    # Writing. dasm gets [ ] (or, where dasm takes them, ( )) and blanks here and there; the
    # Motorola style ( ) and no blanks. None: the Motorola style has no such operator.
    def dasm(self, parens="[]", blanks=False):
        return self._text("dasm", parens, blanks)

    def motorola(self):
        try:
            return self._text("motorola", "()", False)
        except NoMotorola:
            return None

    def _text(self, style, parens, blanks):
        open_, close = parens[0], parens[1]
        kind = self.kind
        if kind == "num":
            return self.dasm_text if style == "dasm" else self.motorola_text
        if kind == "sym":
            if style == "dasm" and self.name.lower() in ("x", "y"):
                # grouped: dasm reads ",x" as the register's mark and "[x+" as its increment
                return open_ + self.name + close
            return self.name if style == "dasm" else self.motorola_name
        if kind == "loc":
            return "." if style == "dasm" else "*"
        if kind == "group":
            return open_ + self.inner._text(style, parens, blanks) + close
        if kind == "unary":
            inner = self.inner._text(style, parens, blanks)
            if self.inner.kind in ("binary",):
                inner = open_ + inner + close
            if style == "dasm" or self.op in ("-", "~"):
                return self.op + inner
            if self.op == "<":
                return f"(({inner})&$FF)"
            if self.op == ">":
                return f"((({inner})>>8)&$FF)"
            raise NoMotorola()
        if kind == "binary":
            if style == "motorola" and self.op not in MOTOROLA_OPERATORS:
                raise NoMotorola()
            mine = PRECEDENCE[self.op]
            left = self.left._text(style, parens, blanks)
            right = self.right._text(style, parens, blanks)
            wrapped = False
            if self.left.kind == "binary" and PRECEDENCE[self.left.op] < mine:
                left, wrapped = open_ + left + close, True
            if self.right.kind == "binary" and PRECEDENCE[self.right.op] <= mine:
                right = open_ + right + close
            # A unary operand after a binary operator is grouped: dasm would read "a<<b" and
            # "a< >b" in more than one way.
            if self.right.kind == "unary" and (style == "motorola" or self.right.op in "<>"):
                right = open_ + right + close
            if self.left.kind == "unary" and self.left.op in "<>" and style == "dasm":
                left, wrapped = open_ + left + close, True
            # dasm refuses "10/2|~1", "5&-1&-1" and "~[4]|%1100" (a term that begins with an
            # operator after one that is no plain term), and takes "[10/2]|~1".
            if (style == "dasm" and right[:1] in "-~%!<>" and self.left.kind in ("binary",
                                                                             "unary")
                    and not wrapped):
                left = open_ + left + close
            gap = " " if blanks and self.blank else ""
            if style == "dasm" and self.op in ("<", "<=", ">", ">=", "<<", ">>"):
                gap = " "
            return left + gap + self.op + gap + right
        raise ValueError(kind)


class NoMotorola(Exception):
    pass


NEGATIVE = ("a negative address or index offset, which dasm takes as its low byte (the Motorola "
            "style's is the 16-bit value)")


def negative(e):
    """Whether an address or offset is negative (a label distance made so included)."""
    return getattr(e, "negative", False) or (e.value is not None and e.value < 0)


def number(value, rng, style=None):
    """A non-negative number in one of dasm's notations, with its Motorola spelling."""
    assert value >= 0
    forms = [(f"${value:X}", f"${value:X}"), (str(value), str(value)),
             (f"${value:x}", f"${value:X}")]
    if value < 1 << 16:
        forms.append((f"%{value:b}", f"%{value:b}"))
    if 8 <= value:
        forms.append((f"0{value:o}", f"@{value:o}"))
    forms.append((f"0x{value:X}", f"${value:X}"))
    # (not * or /: dasm would read '*/ and '/* as the ends of a C comment)
    if 0x21 <= value <= 0x7E and chr(value) not in "'\"\\;{}[]()*/":
        forms.append((f"'{chr(value)}", f"'{chr(value)}"))
    dasm_text, motorola_text = forms[style] if style is not None else rng.choice(forms)
    return Expr("num", value, dasm_text=dasm_text, motorola_text=motorola_text)


def symbol(name, value, motorola_name=None):
    return Expr("sym", value, {name}, name=name, motorola_name=motorola_name or name)


def unary(op, inner):
    if inner.value is None:
        value = None
    elif op == "-":
        value = wrap64(-inner.value)
    elif op == "~":
        value = ~inner.value
    elif op == "!":
        value = int(not inner.value)
    elif op == "<":
        value = inner.value & 0xFF
    else:
        value = (inner.value >> 8) & 0xFF
    return Expr("unary", value, inner.symbols, op=op, inner=inner)


def binary(op, left, right, blank=False):
    return Expr("binary", apply(op, left.value, right.value), left.symbols | right.symbols,
                op=op, left=left, right=right, blank=blank)


def group(inner):
    return Expr("group", inner.value, inner.symbols, inner=inner)


def location(value=None):
    return Expr("loc", value)


class Values:
    """Builds expressions of a wanted value from numbers and the constants in force."""

    def __init__(self, rng, constants, rich):
        self.rng = rng
        self.constants = constants  # name -> value, each usable at the line
        self.rich = rich            # operators only dasm has, too

    def leaf(self, value):
        rng = self.rng
        names = [n for n, v in self.constants.items() if v == value]
        if names and rng.random() < 0.6:
            return symbol(rng.choice(names), value)
        if value < 0:
            return unary("-", number(-value, rng))
        return number(value, rng)

    def make(self, value, depth=2):
        """An expression whose value (as dasm works it out) is value."""
        made = self._make(value, depth)
        return made if made.value == value else self.leaf(value)

    def _make(self, value, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.3:
            return self.leaf(value)
        d = depth - 1
        constants = sorted(self.constants.items())
        roll = rng.random()
        blank = rng.random() < 0.2
        if roll < 0.18 and constants:
            name, k = rng.choice(constants)
            if abs(value - k) < 1 << 40:
                return binary("+", self.make(value - k, d), symbol(name, k), blank)
        if roll < 0.3:
            k = rng.choice([1, 2, 3, 8, 16, 100, 255, 256, 0x1000, 70000])
            return binary("-", self.make(value + k, d), self.leaf(k), blank)
        if roll < 0.38:
            k = rng.choice([2, 3, 4, 10, 16])
            if value % k == 0:
                return binary("*", self.make(value // k, d), self.leaf(k), blank)
        if roll < 0.46:
            # C's division: toward zero, a negative divisor too
            k = rng.choice([2, 3, 7, 16, 256, 70000, -5, -2])
            negative = [v for v in self.constants.values() if -300 < v < 0]
            if negative and rng.random() < 0.2:
                k = rng.choice(sorted(negative))
            r = rng.randrange(abs(k)) if rng.random() < 0.5 else 0
            a = value * k + (r if value >= 0 else -r)
            return binary("/", self.make(a, d), self.leaf(k), blank)
        if roll < 0.52:
            # C's remainder: the sign of the dividend
            k = rng.choice([3, 8, 10, 256, 1000])
            if 0 <= value < k:
                return binary("%", self.make(value + k * rng.randrange(4), d), self.leaf(k),
                              blank)
            if -k < value < 0:
                return binary("%", self.make(value - k * rng.randrange(4), d), self.leaf(k),
                              blank)
        if roll < 0.58:
            s = rng.choice([1, 2, 4, 8, 12, 16, 20])
            if value % (1 << s) == 0 and value:
                return binary("<<", self.make(value >> s, d), self.leaf(s), blank)
        if roll < 0.64:
            s = rng.choice([1, 3, 4, 8, 16])
            a = (value << s) | rng.randrange(1 << s)
            return binary(">>", self.make(a, d), self.leaf(s), blank)
        if roll < 0.70:
            m = value | rng.choice([0, 0xF, 0xFF, 0xF0F0])
            a = value | (rng.randrange(1 << 16) & ~m)
            return binary("&", self.make(a, d), self.leaf(m), blank)
        if roll < 0.76 and value >= 0:
            b = value & rng.randrange(1 << 16)
            return binary("|", self.make(value & ~b, d), self.leaf(b), blank)
        if roll < 0.80:
            b = rng.randrange(256)
            return binary("^", self.make(value ^ b, d), self.leaf(b), blank)
        if roll < 0.84:
            return unary("-", group(self.make(wrap64(-value), d))) if rng.random() < 0.5 \
                else unary("-", self.leaf(wrap64(-value)))
        if roll < 0.87:
            return unary("~", group(self.make(~value, d)))
        if roll < 0.90 and 0 <= value <= 0xFF and self.rich:
            return unary("<", group(self.make(value + 256 * rng.randrange(1, 300), d)))
        if roll < 0.92 and 0 <= value <= 0xFF and self.rich:
            return unary(">", group(self.make(value * 256 + rng.randrange(256), d)))
        if roll < 0.95 and value in (0, 1) and self.rich:
            a = rng.randrange(-300, 300)
            op = rng.choice(["<", "<=", ">", ">="])
            # a < b and a <= b hold for b above a; a > b and a >= b for b below it
            b = a + rng.choice([1, 2, 50]) * (1 if op in ("<", "<=") else -1) * \
                (1 if value else -1)
            return binary(op, self.make(a, d), self.make(b, d), blank)
        if roll < 0.97 and value in (0, 1) and self.rich:
            op = rng.choice(["&&", "||", "==", "!="])
            if op == "&&":
                pair = (rng.randrange(1, 5), rng.randrange(1, 5)) if value else (0, 3)
            elif op == "||":
                pair = (0, rng.randrange(1, 5)) if value else (0, 0)
            elif op == "==":
                k = rng.randrange(100)
                pair = (k, k) if value else (k, k + 1)
            else:
                k = rng.randrange(100)
                pair = (k, k + 2) if value else (k, k)
            return binary(op, self.make(pair[0], d), self.make(pair[1], d), blank)
        if roll < 0.98 and value in (0, 1) and self.rich:
            return unary("!", group(self.make(0 if value else rng.randrange(1, 9), d)))
        if roll < 0.99 and self.rich:
            if value:
                return binary("?", self.make(rng.randrange(1, 4), d), self.make(value, d), blank)
        if rng.random() < 0.3:
            return group(self.make(value, d))
        return self.leaf(value)


# ---------------------------------------------------------------------------------------------
# Program nodes.

class Node:
    """A statement or a block: its lines for dasm and in the Motorola style (None: left out of
    the rewrite, why says why), the symbols it defines and uses, and the values the generator
    counted on (checks: dasm's expression text and its value)."""

    why = None

    def children(self):
        return []


class Stmt(Node):
    def __init__(self, dasm, motorola, defines=(), uses=(), why=None, checks=()):
        self.dasm_lines = [dasm] if isinstance(dasm, str) else list(dasm)
        if motorola is None:
            self.motorola_lines = None
        else:
            self.motorola_lines = [motorola] if isinstance(motorola, str) else list(motorola)
        self.defines, self.uses, self.why = frozenset(defines), frozenset(uses), why
        self.own_uses = self.uses
        self.checks = list(checks)

    def lines(self, style, program):
        """[(text, node that owns it)], or None where the style has no form for it."""
        texts = self.dasm_lines if style == "dasm" else self.motorola_lines
        return None if texts is None else [(text, self) for text in texts]


class Block(Node):
    """Lines around bodies: a REPEAT, an IF/ELSE/ENDIF, a macro definition."""

    def __init__(self, kind, bodies, **parts):
        self.kind, self.bodies = kind, bodies
        self.own_uses = frozenset()
        self.__dict__.update(parts)
        self.own_uses = frozenset(self.own_uses)
        self.checks = list(parts.get("checks", ()))
        self.defines = frozenset({self.name} if kind == "macro" else ())

    def children(self):
        return [n for body in self.bodies for n in body]

    def lines(self, style, program):
        own = lambda text: (text, self)
        if style == "dasm":
            if self.kind == "repeat":
                return ([own(f"\t{self.word}\t{self.count_dasm}")]
                        + render(self.bodies[0], style, program) + [own(f"\t{self.end_word}")])
            if self.kind == "if":
                lines = [own(f"{self.label}\t{self.word}\t{self.cond_dasm}")]
                lines += render(self.bodies[0], style, program)
                if self.has_else:
                    lines += [own("\telse")] + render(self.bodies[1], style, program)
                return lines + [own(f"\t{self.end_word}")]
            return ([own(f"\t{self.word}\t{self.name}")] + render(self.bodies[0], style, program)
                    + [own("\tendm")])
        if self.kind == "repeat":
            body = render(self.bodies[0], style, program)
            if body is None or self.count is None:
                return None
            return [own(f"; repeat {self.count}")] + body * self.count + [own("; repend")]
        if self.kind == "if":
            then = render(self.bodies[0], style, program)
            other = render(self.bodies[1], style, program) if self.has_else else []
            if then is None or other is None:
                return None
            if self.cond_motorola is not None:
                lines = [own(f"{self.label}\t{self.motorola_word}\t{self.cond_motorola}")] + then
                if self.has_else:
                    lines += [own("\tELSE")] + other
                return lines + [own("\tENDIF")]
            if self.cond_value is None:
                return None
            # Written out: the branch dasm takes.
            return ([own(f"; if {self.cond_dasm}")] + (then if self.cond_value else other)
                    + [own("; endif")])
        body = render(self.bodies[0], style, program)
        if body is None or self.whole_arguments:
            return None
        return [own(f"{self.name}\tMACRO")] + body + [own("\tENDM")]


def render(nodes, style, program):
    """The lines of nodes with their owners, those the program drops left out; None where one
    has no form in the style."""
    lines = []
    for node in nodes:
        if id(node) in program.dropped:
            continue
        text = node.lines(style, program)
        if text is None:
            return None
        lines += text
    return lines


def walk(nodes):
    for node in nodes:
        yield node
        yield from walk(node.children())


def satisfied(use, defined):
    """Whether a symbol a node uses is defined; "!after:A:B" (a statement after the SEG line B
    that ends the uninitialised segment A) holds where B is there or A is not."""
    if use.startswith("!after:"):
        _, segment, code = use.split(":")
        return segment not in defined or code in defined
    return use in defined


class Program:
    def __init__(self, seed, cpu, nodes, dropped=frozenset()):
        self.seed, self.cpu, self.nodes = seed, cpu, nodes
        self.dropped = frozenset(dropped)  # ids of the nodes left out
        self.left_out = {}  # why -> how many nodes, for the Motorola rewrite

    def live_nodes(self):
        """The nodes that are in the program (not dropped, nor inside a dropped one)."""
        live = []

        def visit(nodes):
            for node in nodes:
                if id(node) not in self.dropped:
                    live.append(node)
                    visit(node.children())
        visit(self.nodes)
        return live

    def without(self, ids):
        """The program without the nodes of ids, nor those that use a symbol only they define."""
        dropped = set(self.dropped) | set(ids)
        while True:
            program = Program(self.seed, self.cpu, self.nodes, dropped)
            live = program.live_nodes()
            defined = set().union(*[n.defines for n in live])
            more = {id(n) for n in live if not all(satisfied(use, defined) for use in n.own_uses)}
            if not more:
                program.left_out = dict(self.left_out)
                return program
            dropped |= more

    def text(self, style):
        return "".join(line + "\n" for line, _ in self.owned_lines(style))

    def owned_lines(self, style):
        lines = render(self.nodes, style, self)
        assert lines is not None, "a node without a Motorola form is left in"
        return lines

    def dasm_text(self):
        return self.text("dasm")

    def motorola_program(self):
        """The program as far as it is rewritten: the nodes without a Motorola form (and those
        that need them) dropped; left_out says why."""
        program = self
        reasons = {}
        while True:
            out = []
            for node in program.live_nodes():
                if node.lines("motorola", program) is None and all(
                        c.lines("motorola", program) is not None for c in node.children()
                        if id(c) not in program.dropped):
                    out.append(node)
            if not out:
                program.left_out = reasons
                return program
            for node in out:
                reason = node.why or "no Motorola form"
                reasons[reason] = reasons.get(reason, 0) + 1
            program = program.without(id(n) for n in out)

    def motorola_text(self):
        return self.text("motorola")

    def checks(self):
        """(line number in the dasm text, expression, value) for every value counted on."""
        found = []
        for number, (_, node) in enumerate(self.owned_lines("dasm"), 1):
            if node.checks and id(node) not in {id(n) for _, n in found}:
                found.append((number, node))
        return [(number, text, value) for number, node in found for text, value in node.checks]


# ---------------------------------------------------------------------------------------------
# The generator.


class Generator:
    def __init__(self, seed, cpu):
        self.rng = random.Random(f"{cpu}/{seed}")
        self.cpu = cpu
        self.table = INSTRUCTIONS[cpu]
        self.names = set()
        self.constants = {}      # name -> value, usable from here on
        self.late_constants = {}  # name -> value, defined at the end
        self.set_symbol = None   # (name, value) of the SET symbol in force
        self.dp = {}             # direct-page variable -> address (known exactly)
        self.late_dp = {}        # those defined after the code
        self.wide = {}           # variables at $0100 and above -> address
        self.code_labels = []    # labels of the code (address unknown to the generator)
        self.macros = []         # (name, parameter kinds, byte bound)
        self.rich = True
        self.upper = self.rng.random() < 0.3

    # Names -----------------------------------------------------------------------------------
    def fresh(self, stem):
        rng = self.rng
        while True:
            name = stem + str(rng.randrange(1, 1000))
            if rng.random() < 0.1:
                name = name.upper()
            if name not in self.names and name.lower() not in ("x", "y", "a", "b", "d"):
                self.names.add(name)
                return name

    def word(self, text):
        return text.upper() if self.upper else text

    # Values ----------------------------------------------------------------------------------
    def values(self, constants=None):
        return Values(self.rng, self.constants if constants is None else constants, self.rich)

    def expr(self, value, depth=2, constants=None):
        return self.values(constants).make(value, depth)

    def byte_value(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.6:
            return rng.randrange(256)
        if roll < 0.85:
            return rng.randrange(16)
        if roll < 0.97:
            return -rng.randrange(1, 129)
        return rng.choice([-129, -200, -255])

    def word_value(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.5:
            return rng.randrange(1 << 16)
        if roll < 0.8:
            return rng.randrange(0x100, 0x2000)
        if roll < 0.95:
            return -rng.randrange(1, 0x8000)
        return rng.choice([0x10000, 0x12345, -0x8001, 0x1FFFF])

    # Operands --------------------------------------------------------------------------------
    def byte_operand(self, allow_labels=True):
        """(expression, checks): a byte for an immediate operand or DC.B."""
        rng = self.rng
        roll = rng.random()
        if allow_labels and roll < 0.1 and self.code_labels:
            name = rng.choice(self.code_labels)
            e = unary(rng.choice("<>"), symbol(name, None))
            return e
        if allow_labels and roll < 0.15 and self.routine_labels and len(self.routine_labels) > 1:
            # the distance between two labels of this routine, laid down in its order
            first, second = self.routine_labels[0], self.routine_labels[-1]
            return binary("-", symbol(second, None), symbol(first, None))
        if roll < 0.2 and (self.dp or self.wide):
            name, address = rng.choice(sorted({**self.dp, **self.wide}.items()))
            return unary(rng.choice("<>"), self.address_expr(name, address))
        return self.expr(self.byte_value())

    def address_expr(self, name, address, offset_range=3):
        rng = self.rng
        base = symbol(name, address)
        roll = rng.random()
        if roll < 0.5:
            return base
        k = rng.randrange(1, offset_range + 1)
        if roll < 0.8:
            return binary("+", base, self.expr(k, 1))
        return binary("-", binary("+", base, self.expr(k + 1, 1)), number(1, rng))

    def direct_address(self):
        """An address expression below $100: a variable, a constant or a late one."""
        rng = self.rng
        roll = rng.random()
        pools = []
        if self.dp:
            pools.append(("dp", self.dp))
        if self.late_dp and rng.random() < 0.5:
            pools.append(("late", self.late_dp))
        if roll < 0.75 and pools:
            _, pool = rng.choice(pools)
            name, address = rng.choice(sorted(pool.items()))
            e = self.address_expr(name, address)
            if 0 <= e.value <= 0xFF:
                return e
            return symbol(name, address)
        small = [n for n, v in self.constants.items() if 0 <= v <= 0xFF]
        if roll < 0.85 and small:
            name = rng.choice(sorted(small))
            return symbol(name, self.constants[name])
        late = [n for n, v in self.late_constants.items() if 0 <= v <= 0xFF]
        if roll < 0.9 and late:
            name = rng.choice(sorted(late))
            return symbol(name, self.late_constants[name])
        negative = [n for n, v in self.constants.items() if -0x100 < v < 0]
        if roll < 0.93 and negative:
            name = rng.choice(sorted(negative))
            return symbol(name, self.constants[name])
        if roll < 0.95 and len(self.routine_labels) > 1:
            # a negative distance: dasm takes its low byte as a direct address
            e = binary("-", symbol(self.routine_labels[0], None),
                       symbol(self.routine_labels[-1], None))
            e.negative = True
            return e
        return self.expr(rng.randrange(0x100), 1)

    def extended_address(self):
        rng = self.rng
        roll = rng.random()
        if roll < 0.35 and self.wide:
            name, address = rng.choice(sorted(self.wide.items()))
            return self.address_expr(name, address)
        if roll < 0.65 and self.code_labels:
            name = rng.choice(self.code_labels)
            e = symbol(name, None)
            if rng.random() < 0.3:
                e = binary(rng.choice("+-"), e, self.expr(rng.randrange(1, 4), 1))
            return e
        big = [n for n, v in self.constants.items() if 0x100 <= v <= 0xFFFF]
        if roll < 0.8 and big:
            name = rng.choice(sorted(big))
            return symbol(name, self.constants[name])
        if roll < 0.83:
            return self.expr(rng.choice([0x10000, 0x10010, 0x1FFFF]), 1)
        return self.expr(rng.randrange(0x100, 0x10000), 2)

    def offset(self, big=False):
        rng = self.rng
        roll = rng.random()
        if big:
            return self.expr(rng.randrange(0x100, 0x10000), 1) if roll < 0.6 or not \
                self.code_labels else symbol(rng.choice(self.code_labels), None)
        if roll < 0.2 and self.dp:
            name, address = rng.choice(sorted(self.dp.items()))
            return symbol(name, address)
        if roll < 0.25:
            return self.expr(-1, 1)
        return self.expr(rng.randrange(256) if roll < 0.6 else rng.randrange(16), 2)

    # Statements ------------------------------------------------------------------------------
    def instruction(self, label=""):
        """An instruction line (dasm, Motorola, uses, checks, bytes at most)."""
        rng = self.rng
        mnemonic = rng.choice(sorted(self.table))
        modes = sorted(self.table[mnemonic] - {"rel", "brbit", "brbitx", "brbity"})
        if not modes:
            return self.inherent_or_simple(label)
        mode = rng.choice(modes)
        return self.instruction_in(mnemonic, mode, label)

    def inherent_or_simple(self, label):
        inherent = [m for m, modes in self.table.items() if "inh" in modes]
        return self.instruction_in(self.rng.choice(sorted(inherent)), "inh", label)

    def instruction_in(self, mnemonic, mode, label=""):
        rng = self.rng
        m = self.word(mnemonic)
        suffix, force = "", ""
        e = None
        text_d = text_m = ""
        why = None
        if mode == "inh":
            pass
        elif mode in ("imm8", "imm16"):
            e = self.byte_operand() if mode == "imm8" else self.word_operand()
            paren = "()" if rng.random() < 0.5 else "[]"
            text_d = "#" + self.dasm_of(e, paren)
            text_m = "#" + (e.motorola() or "")
        elif mode in ("dir", "ext"):
            both = {"dir", "ext"} <= self.table[mnemonic]
            if mode == "dir":
                e = self.direct_address()
            else:
                e = self.extended_address()
                if not both and rng.random() < 0.3:
                    # no direct form: dasm takes the extended one for a direct-page address
                    e = self.direct_address()
                if both and rng.random() < 0.2:
                    e = self.direct_address()
                    suffix, force = rng.choice([".w", ".e", ".a"]), ">"
            if both and mode == "dir" and rng.random() < 0.15 and e.value is not None:
                suffix, force = rng.choice([".b", ".z", ".d"]), "<"
            text_d = self.dasm_of(e)
            text_m = force + (e.motorola() or "")
        elif mode in ("ix", "iy", "ix1", "ix2", "ix0"):
            reg = {"iy": "y"}.get(mode, "x")
            if mode == "ix0":
                text_d = text_m = "," + reg
                if rng.random() < 0.4:
                    e = number(0, rng)
                    text_d = "0," + reg
                    text_m = "0," + reg
            else:
                e = self.offset(big=mode == "ix2")
                text_d = self.dasm_of(e) + "," + reg
                text_m = (e.motorola() or "") + "," + reg
                if mode == "ix1" and rng.random() < 0.1:
                    suffix = ".w"
                    why = ".w forcing of an indexed operand"
            if rng.random() < 0.5:
                text_d = text_d.replace(",x", ",X").replace(",y", ",Y")
            text_m = text_m.upper() if len(text_m) <= 2 else text_m[:-1] + reg.upper()
        elif mode in ("bit", "bitx", "bity"):
            text_d, text_m, e = self.bit_operands(mode)
        else:
            raise ValueError(mode)
        uses = set(e.symbols) if e is not None else set()
        if e is not None and e.motorola() is None:
            why = why or "an operator the Motorola style lacks"
        if e is not None and mode not in ("imm8", "imm16") and negative(e):
            why = why or NEGATIVE
        if e is not None and mode in ("bit", "bitx", "bity"):
            uses |= self.bit_uses
            if "!no-motorola" in uses:
                uses.discard("!no-motorola")
                why = why or "an operator the Motorola style lacks"
        checks = [(self.dasm_of(e), e.value)] if e is not None and e.value is not None else []
        checks += self.extra_checks
        self.extra_checks = []
        gap = "\t" if text_d else ""
        dasm = f"{label}\t{m}{suffix}{gap}{text_d}"
        motorola = None if why else f"{label}\t{m.upper()}{gap}{text_m}"
        return Stmt(self.comment(dasm), motorola, {label} if label else (), uses, why, checks)

    extra_checks = []
    bit_uses = set()

    def bit_operands(self, mode):
        rng = self.rng
        if self.cpu == "68705":
            bit = rng.randrange(8)
            b = self.expr(bit, 1) if rng.random() < 0.5 else number(bit, rng)
            a = self.direct_address()
            self.bit_uses = set(b.symbols)
            if b.motorola() is None:
                self.bit_uses |= {"!no-motorola"}
            self.extra_checks = [(self.dasm_of(b), bit)]
            return (f"{self.dasm_of(b)},{self.dasm_of(a)}",
                    f"{b.motorola() or ''},{a.motorola() or ''}", a)
        mask = self.expr(rng.randrange(256), 1)
        hash_ = "#" if rng.random() < 0.5 else ""
        self.bit_uses = set(mask.symbols)
        self.extra_checks = [(self.dasm_of(mask), mask.value)]
        if mask.motorola() is None:
            self.bit_uses |= {"!no-motorola"}
        if mode == "bit":
            a = self.direct_address()
            return (f"{self.dasm_of(a)},{hash_}{self.dasm_of(mask)}",
                    f"{a.motorola() or ''},#{mask.motorola() or ''}", a)
        reg = "x" if mode == "bitx" else "y"
        a = self.offset()
        return (f"{self.dasm_of(a)},{reg},{hash_}{self.dasm_of(mask)}",
                f"{a.motorola() or ''},{reg.upper()},#{mask.motorola() or ''}", a)

    def word_operand(self, string=True):
        rng = self.rng
        roll = rng.random()
        if roll < 0.25 and self.code_labels:
            return self.extended_address()
        if roll < 0.35 and (self.dp or self.wide):
            name, address = rng.choice(sorted({**self.dp, **self.wide}.items()))
            return self.address_expr(name, address)
        if roll < 0.38 and string:
            text = "".join(rng.choice("ABCZaz09!#") for _ in range(2))
            value = ord(text[0]) << 8 | ord(text[1])
            return Expr("num", value, dasm_text=f'"{text}"',
                        motorola_text=f"('{text[0]}*256+'{text[1]})")
        value = self.word_value()
        if not -0x8000 <= value <= 0xFFFF:
            value = rng.randrange(1 << 16)
        return self.expr(value)

    def dasm_of(self, e, parens="[]"):
        return e.dasm(parens, blanks=True)

    def comment(self, line):
        rng = self.rng
        roll = rng.random()
        if roll < 0.1:
            return line + "\t; " + rng.choice(["next", "a 'quote", "x;y", "done", "{1}"])
        return line

    # The program -----------------------------------------------------------------------------
    routine_labels = []
    forward = None
    pending_seg = False

    def generate(self):
        rng = self.rng
        nodes = []
        nodes.append(Stmt(f"\t{self.word('processor')}\t{self.cpu}", f"; processor {self.cpu}"))
        if rng.random() < 0.5:
            nodes.append(Stmt(f"; a program of seed {self.rng.randrange(10**6)}",
                              "* a program written for dasm"))
        nodes += self.constants_block()
        self.plan_late()
        nodes += self.direct_page_block()
        if rng.random() < 0.5:
            nodes += self.boundary_block()
            late_boundary = False
        else:
            late_boundary = True
        nodes += self.macro_definitions()
        origin = rng.choice(CODE_ORIGINS)
        code_label = rng.random() < 0.2
        start = self.fresh("start")
        if code_label:
            here = self.fresh("here")
            nodes.append(self.org(origin, here))
            self.code_labels.append(here)
        else:
            nodes.append(self.org(origin))
        nodes.append(Stmt(f"{start}\t{self.word('lds' if self.cpu != '68705' else 'rsp')}"
                          + ("\t#$FF" if self.cpu != "68705" else ""),
                          f"{start}\t{'LDS' if self.cpu != '68705' else 'RSP'}"
                          + ("\t#$FF" if self.cpu != "68705" else ""), {start}))
        self.code_labels.append(start)
        regions = [(origin, origin + 0x400)]
        for index in range(rng.randrange(3, 8)):
            nodes += self.routine()
            roll = rng.random()
            if roll < 0.15:
                nodes += self.org_jump(regions)
        nodes += self.data_block()
        if rng.random() < 0.4:
            nodes += self.overlap(origin)
        if late_boundary:
            nodes += self.boundary_block()
        nodes += self.late_block()
        if self.cpu != "68705":
            nodes.append(self.org(0xFFFE))
            nodes.append(Stmt(f"\t{self.word('dc.w')}\t{start}", f"\tFDB\t{start}", uses={start}))
        else:
            nodes.append(self.org(0x1FFE))
            nodes.append(Stmt(f"\t{self.word('dc.w')}\t{start}", f"\tFDB\t{start}", uses={start}))
        return nodes

    def org(self, address, label=""):
        """An ORG line (or . = ADDRESS); a label on it takes the new origin in dasm, so the
        Motorola rewrite puts it on a line of its own after the ORG."""
        org_d = f"{label}\t{self.word('org')}\t${address:X}"
        org_m = [f"\tORG\t${address:X}"] + ([label] if label else [])
        defines = {label} if label else ()
        if self.pending_seg:
            # back to the code segment, with its ORG right after (korva-import needs it there)
            self.pending_seg = False
            return Stmt([f"\t{self.word('seg')}\tcode", org_d], ["; seg code"] + org_m, defines)
        if label:
            return Stmt(org_d, org_m, defines)
        if self.rng.random() < 0.1:
            return Stmt(f".\t=\t${address:X}", f"\tORG\t${address:X}")
        return Stmt(f"\t{self.word('org')}\t${address:X}", f"\tORG\t${address:X}")

    def constants_block(self):
        rng = self.rng
        nodes = []
        for index in range(rng.randrange(3, 9)):
            name = self.fresh(rng.choice(["K", "SIZE", "MASK", "PORT", "n"]))
            if index == 0 and rng.random() < 0.1:
                # a symbol with a register's name
                name = rng.choice(["x", "X"] if self.cpu == "68705" else ["x", "y", "a", "b"])
                if name in self.names:
                    continue
                self.names.add(name)
            roll = rng.random()
            if roll < 0.4:
                value = rng.randrange(256)
            elif roll < 0.6:
                value = rng.randrange(0x100, 0x10000)
            elif roll < 0.75:
                value = -rng.randrange(1, 300)
            elif roll < 0.85:
                value = rng.choice([30000, 70000, 0x12345, 100000, 0x7FFF, 0x8000])
            else:
                value = rng.randrange(16)
            e = self.expr(value, rng.choice([0, 1, 2]))
            value = e.value
            word = rng.choice(["equ", "=", "equ"])
            text = e.motorola()
            nodes.append(Stmt(f"{name}\t{self.word(word)}\t{self.dasm_of(e, '()')}",
                              None if text is None else f"{name}\tEQU\t{text}", {name}, e.symbols,
                              None if text is not None else "an operator the Motorola style lacks",
                              [(self.dasm_of(e), value)]))
            self.constants[name] = value
        if rng.random() < 0.6:
            name = self.fresh("V")
            value = rng.randrange(8)
            nodes.append(Stmt(f"{name}\t{self.word('set')}\t{value}", f"{name}\tSET\t{value}",
                              {name}))
            self.constants[name] = value
            self.set_symbol = name
        return nodes

    def set_again(self):
        """The SET symbol assigned again, from its own value."""
        name = self.set_symbol
        old = self.constants[name]
        step = self.rng.randrange(1, 5)
        self.constants[name] = old + step
        return Stmt(f"{name}\t{self.word('set')}\t{name} + {step}", f"{name}\tSET\t{name}+{step}",
                    {name}, {name})

    def plan_late(self):
        """Constants and variables that are defined only after the code (dasm finds them in
        a later pass)."""
        rng = self.rng
        if rng.random() < 0.5:
            for _ in range(rng.randrange(1, 3)):
                name = self.fresh("LATE")
                self.late_constants[name] = rng.choice([rng.randrange(256), rng.randrange(0x1000)])
        if rng.random() < 0.4:
            address = rng.choice([0x60, 0x80, 0xA0])
            for _ in range(rng.randrange(1, 3)):
                name = self.fresh("lvar")
                self.late_dp[name] = address
                address += rng.randrange(1, 4)

    def direct_page_block(self):
        rng = self.rng
        nodes = []
        base = rng.choice([0x00, 0x10, 0x40, 0x80]) if self.cpu != "68705" else \
            rng.choice([0x10, 0x40, 0x80])
        uninitialised = rng.random() < 0.6
        if uninitialised:
            nodes.append(Stmt(f"\t{self.word('seg.u')}\tvars", "; seg.u vars"))
        nodes.append(self.org(base))
        address = base
        for _ in range(rng.randrange(2, 7)):
            name = self.fresh(rng.choice(["cnt", "tmp", "buf", "flag", "ptr"]))
            size = rng.choice([1, 1, 2, 4, 8])
            if uninitialised and rng.random() < 0.05:
                # HEX in an uninitialised segment: dasm moves on without laying the bytes down
                digits = "".join(f"{rng.randrange(256):02X}" for _ in range(size))
                nodes.append(Stmt(f"{name}\t{self.word('hex')}\t{digits}",
                                  f"{name}\tRMB\t{size}", {name}))
            elif uninitialised:
                nodes.append(Stmt(f"{name}\t{self.word('ds')}\t{size}", f"{name}\tRMB\t{size}",
                                  {name}))
            else:
                nodes.append(self.ds_statement(name, size))
            self.dp[name] = address
            address += size
        self.pending_seg = uninitialised
        return nodes

    def ds_statement(self, name, count, fill=None):
        rng = self.rng
        if fill is None:
            fill = rng.choice([0, 0, 0xFF, rng.randrange(256)])
        if fill == 0 and rng.random() < 0.5:
            return Stmt(f"{name}\t{self.word('ds')}\t{count}", f"{name}\tFCB\t" +
                        ",".join(["0"] * count), {name} if name else ())
        return Stmt(f"{name}\t{self.word('ds.b')}\t{count}, ${fill:02X}",
                    f"{name}\tFCB\t" + ",".join([f"${fill:02X}"] * count), {name} if name else ())

    def boundary_block(self):
        """Variables on both sides of $0100."""
        rng = self.rng
        base = rng.choice([0xF8, 0xFA, 0xFC])
        nodes = [self.org(base)]
        address = base
        while address < 0x104:
            name = self.fresh("edge")
            size = rng.choice([1, 2, 2, 4])
            nodes.append(self.ds_statement(name, size))
            if address < 0x100:
                self.dp[name] = address
            else:
                self.wide[name] = address
            address += size
        return nodes

    def late_block(self):
        rng = self.rng
        nodes = []
        for name, value in self.late_constants.items():
            nodes.append(Stmt(f"{name}\t{self.word('equ')}\t${value:X}", f"{name}\tEQU\t${value:X}",
                              {name}))
        if self.late_dp:
            start = min(self.late_dp.values())
            nodes.append(self.org(start))
            address = start
            for name, at in sorted(self.late_dp.items(), key=lambda item: item[1]):
                if at > address:
                    nodes.append(self.ds_statement("", at - address))
                    address = at
                nodes.append(self.ds_statement(name, 1))
                address += 1
        return nodes

    # Macros ------------------------------------------------------------------------------------
    def macro_definitions(self):
        rng = self.rng
        nodes = []
        for _ in range(rng.randrange(0, 4)):
            nodes.append(self.macro())
        return nodes

    def macro(self):
        rng = self.rng
        name = self.fresh(rng.choice(["put", "store", "msg", "twice", "m"]))
        kinds = []
        body = []
        bound = 0
        shape = rng.choice(["store", "data", "string", "byte", "loop", "whole"])
        whole = False
        if shape == "store" and self.cpu != "68705":
            kinds = ["byte", "dir"]
            body = [Stmt("\tldaa\t#{1}", "\tLDAA\t#\\1"), Stmt("\tstaa\t{2}", "\tSTAA\t\\2")]
            bound = 4
        elif shape == "store":
            kinds = ["byte", "dir"]
            body = [Stmt("\tlda\t#{1}", "\tLDA\t#\\1"), Stmt("\tsta\t{2}", "\tSTA\t\\2")]
            bound = 4
        elif shape == "data":
            kinds = ["byte", "byte"]
            body = [Stmt("\tdc.b\t{1}, {2}", "\tFCB\t\\1,\\2")]
            bound = 2
        elif shape == "string":
            kinds = ["byte"]
            body = [Stmt('\tdc.b\t"{1}", {1}', "\tFCC\t/{1}/\n\tFCB\t\\1")]
            body[0].motorola_lines = ["\tFCC\t/{1}/", "\tFCB\t\\1"]
            bound = 4
        elif shape == "byte":
            kinds = ["byte"]
            body = [Stmt("\tdc.b\t{1}", "\tFCB\t\\1")]
            bound = 1
        elif shape == "loop":
            kinds = ["count"]
            if self.cpu == "68705":
                body = [Stmt("\tldx\t#{1}", "\tLDX\t#\\1"),
                        Stmt(".again\tdecx", "again\\@\tDECX"),
                        Stmt("\tbne\t.again", "\tBNE\tagain\\@")]
            else:
                body = [Stmt("\tldab\t#{1}", "\tLDAB\t#\\1"),
                        Stmt(".again\tdecb", "again\\@\tDECB"),
                        Stmt("\tbne\t.again", "\tBNE\tagain\\@")]
            bound = 6
        else:
            kinds = ["byte", "byte"]
            body = [Stmt("\tdc.b\t{0}", None, why="{0}, the whole argument text")]
            whole = True
            bound = 6
        word = rng.choice(["mac", "macro"])
        self.macros.append((name, kinds, bound))
        return Block("macro", [body], name=name, word=self.word(word), whole_arguments=whole,
                     why="{0}, the whole argument text" if whole else None)

    def invocation(self, label=""):
        rng = self.rng
        name, kinds, bound = rng.choice(self.macros)
        args_d, args_m, uses, checks = [], [], set(), []
        why = None
        for kind in kinds:
            if kind == "byte":
                if rng.random() < 0.3:
                    c = rng.choice("ABZaz09!#%+")
                    e = number(ord(c), rng, style=None)
                    e = Expr("num", ord(c), dasm_text=f"'{c}", motorola_text=f"'{c}")
                else:
                    e = self.expr(rng.randrange(256), 0)
            elif kind == "count":
                e = self.expr(rng.randrange(1, 20), 0)
            else:
                e = self.direct_address()
                if negative(e):
                    why = NEGATIVE
                if e.kind not in ("num", "sym"):
                    e = group(e)
            args_d.append(e.dasm("[]"))
            args_m.append(e.motorola() or "")
            uses |= e.symbols
            if e.value is not None:
                checks.append((e.dasm("[]"), e.value))
            if e.motorola() is None:
                why = why or "an operator the Motorola style lacks"
            if "'," in e.dasm("[]"):
                # dasm splits a call's arguments at every comma, that of ', too
                why = why or "a character constant ', in a macro argument, which dasm splits"
        if len(kinds) == 1 and rng.random() < 0.3:
            # one argument more than the body uses (both assemblers pass over it)
            extra = str(rng.randrange(10))
            args_d.append(extra)
            args_m.append(extra)
        dasm = f"{label}\t{name}\t" + ", ".join(args_d) if rng.random() < 0.5 else \
            f"{label}\t{name}\t" + ",".join(args_d)
        motorola = f"{label}\t{name}\t" + ",".join(args_m)
        if why:
            return Stmt(dasm, None, {label} if label else (), uses | {name}, why, checks), bound
        return Stmt(dasm, motorola, {label} if label else (), uses | {name}, None, checks), bound

    # Code --------------------------------------------------------------------------------------
    def routine(self):
        rng = self.rng
        name = self.fresh(rng.choice(["init", "send", "wait", "poll", "calc", "tick", "isr"]))
        nodes = []
        scoped = rng.random() < 0.6
        local = []  # labels of the routine so far: (dasm name, Motorola name)
        if scoped:
            word = self.word("subroutine")
            nodes.append(Stmt(f"\t{word}" + (f"\t{name}" if rng.random() < 0.3 else ""),
                              f"; subroutine {name}"))
        roll = rng.random()
        if roll < 0.15:
            nodes.append(Stmt(f"{name}:", f"{name}", {name}))  # dasm takes a colon after it
        elif roll < 0.25:
            here = rng.choice([".", "*"])
            nodes.append(Stmt(f"{name}\t{self.word('equ')}\t{here}", f"{name}\tEQU\t*", {name}))
        else:
            nodes.append(Stmt(f"{name}", f"{name}", {name}))
        self.code_labels.append(name)
        self.routine_labels = [name]
        # A label on the last line, for branches forward.
        if scoped:
            end_d = "." + self.fresh("done")
            end_m = f"{name}_{end_d[1:]}"
        else:
            end_d = end_m = self.fresh(name[:3] + "_end")
        self.forward = (end_d, end_m)
        budget = 100
        for _ in range(rng.randrange(3, 14)):
            label_d = label_m = ""
            if rng.random() < 0.25:
                if scoped and rng.random() < 0.7:
                    short = "." + self.fresh("l")
                    label_d, label_m = short, f"{name}_{short[1:]}"
                elif rng.random() < 0.3:
                    digits = str(rng.randrange(1, 100))
                    while digits + "$" in self.names:
                        digits = str(rng.randrange(1, 1000))
                    self.names.add(digits + "$")
                    label_d, label_m = digits + "$", f"{name}_t{digits}"
                else:
                    label_d = label_m = self.fresh(name[:3] + "_")
                if self.plain(label_d):
                    # an ordinary label ends the scope of the nnn$ labels before it
                    local = [(d, m) for d, m in local if not d.endswith("$")]
                local.append((label_d, label_m))
            node, size = self.code_statement(label_d, label_m, local)
            if size > budget:
                if label_d:
                    local.pop()
                continue
            budget -= size
            if self.plain(label_d):
                self.routine_labels.append(label_d)
                self.code_labels.append(label_d)
            nodes += node if isinstance(node, list) else [node]
        # A branch back to a label of the routine (or to itself).
        targets = [(name, name)] + local
        target_d, target_m = rng.choice(targets)
        branch = rng.choice([b for b in sorted(self.table) if "rel" in self.table[b]
                             and b not in ("bsr",)])
        nodes.append(Stmt(f"\t{self.word(branch)}\t{target_d}", f"\t{branch.upper()}\t{target_m}",
                          uses={target_d} if self.named(target_d) else ()))
        nodes.append(Stmt(f"{end_d}\t{self.word('rts')}", f"{end_m}\tRTS",
                          {end_d} if self.named(end_d) else ()))
        if self.plain(end_d):
            self.code_labels.append(end_d)
        self.routine_labels = []
        self.forward = None
        return nodes

    def code_statement(self, label_d, label_m, local):
        rng = self.rng
        longest = LONGEST[self.cpu]
        roll = rng.random()
        if roll < 0.08 and self.macros:
            node, bound = self.invocation(label_d)
            if label_d != label_m:
                if node.motorola_lines:
                    node.motorola_lines[0] = label_m + node.motorola_lines[0][len(label_d):]
            return node, bound
        if roll < 0.27:
            # a statement that takes no label of its own: the label goes on a line before it
            if roll < 0.13 and self.set_symbol:
                node, size = self.set_again(), 0
            elif roll < 0.20:
                node, size = self.repeat_block(), 3 * longest * 4
            else:
                node, size = self.if_block(in_code=True), 3 * longest * 3
            if label_d:
                node = [Stmt(label_d, label_m, {label_d} if self.named(label_d) else ()), node]
            return node, size
        if roll < 0.33:
            # a forward or backward branch within the routine
            branch = rng.choice([b for b in sorted(self.table) if "rel" in self.table[b]])
            target_d, target_m = rng.choice(local + [self.forward] * 2 + [(".+2", "*+2")])
            if target_d == label_d:
                target_d, target_m = ".", "*"
            node = Stmt(f"{label_d}\t{self.word(branch)}\t{target_d}",
                        f"{label_m}\t{branch.upper()}\t{target_m}",
                        {label_d} if label_d and self.named(label_d) else (),
                        {target_d} if self.named(target_d) else ())
            return node, 2
        if roll < 0.38:
            brbit = [b for b in sorted(self.table) if self.table[b] & {"brbit", "brbitx",
                                                                        "brbity"}]
            if brbit:
                return self.branch_on_bit(rng.choice(brbit), label_d, label_m, local), 5
        if roll < 0.40:
            # a C comment over lines
            inherent = rng.choice(sorted(m for m, modes in self.table.items() if "inh" in modes))
            hidden = rng.choice(sorted(m for m, modes in self.table.items() if "inh" in modes))
            if rng.random() < 0.3:
                # (after an operand dasm may read a C comment as part of the expression)
                return Stmt(f"{label_d}\t{self.word(inherent)} /* {hidden} */",
                            f"{label_m}\t{inherent.upper()}\t; {hidden}",
                            {label_d} if self.named(label_d) else ()), longest
            return Stmt([f"{label_d}\t{self.word(inherent)} /* was", f"\t{hidden}", "\t*/"],
                        [f"{label_m}\t{inherent.upper()}\t; was", f";\t{hidden}", "; */"],
                        {label_d} if self.named(label_d) else ()), longest
        if roll < 0.42:
            # dasm's ALIGN: fill up to a boundary, the label placed after the fill
            boundary = rng.choice([2, 4, 8])
            fill = rng.choice(["", f", ${rng.randrange(256):02X}"])
            return Stmt(f"{label_d}\t{self.word('align')}\t{boundary}{fill}", None,
                        {label_d} if self.named(label_d) else (),
                        why="ALIGN, which the Motorola style lacks"), boundary - 1
        node = self.instruction(label_d)
        if label_d != label_m and node.motorola_lines:
            node.motorola_lines[0] = label_m + node.motorola_lines[0][len(label_d):]
        return node, longest

    @staticmethod
    def named(name):
        return name not in (".", "")

    @staticmethod
    def plain(name):
        return name not in (".", "") and not name.startswith(".") and not name.endswith("$")

    def branch_on_bit(self, mnemonic, label_d, label_m, local):
        rng = self.rng
        mode = rng.choice(sorted(self.table[mnemonic] & {"brbit", "brbitx", "brbity"}))
        text_d, text_m, e = self.bit_operands({"brbit": "bit", "brbitx": "bitx",
                                               "brbity": "bity"}[mode])
        target_d, target_m = rng.choice(local + [self.forward])
        if target_d == label_d:
            target_d, target_m = ".", "*"
        uses = set(e.symbols) | self.bit_uses
        if self.named(target_d):
            uses.add(target_d)
        checks = ([(self.dasm_of(e), e.value)] if e.value is not None else []) + self.extra_checks
        self.extra_checks = []
        no_motorola = e.motorola() is None or "!no-motorola" in uses
        why = NEGATIVE if negative(e) else "an operator the Motorola style lacks"
        uses.discard("!no-motorola")
        return Stmt(f"{label_d}\t{self.word(mnemonic)}\t{text_d},{target_d}",
                    None if no_motorola or negative(e) else
                    f"{label_m}\t{mnemonic.upper()}\t{text_m},{target_m}",
                    {label_d} if self.named(label_d) else (), uses,
                    why if no_motorola or negative(e) else None, checks)

    def repeat_block(self):
        rng = self.rng
        if rng.random() < 0.15:
            # a pad to a boundary, its count from the location, dasm's to find
            boundary = rng.choice([2, 4, 8])
            # (a body with no values to check: the count may be 0, the body then not assembled)
            inherent = rng.choice(sorted(m for m, modes in self.table.items() if "inh" in modes))
            fill = rng.randrange(256)
            body = [rng.choice([Stmt(f"\t{self.word(inherent)}", f"\t{inherent.upper()}"),
                                Stmt(f"\t{self.word('dc.b')}\t${fill:02X}", f"\tFCB\t${fill:02X}")])]
            return Block("repeat", [body], count=None,
                         count_dasm=f"[{boundary} - [. & {boundary - 1}]] & {boundary - 1}",
                         word=self.word("repeat"), end_word=self.word("repend"), own_uses=(),
                         checks=[], why="a REPEAT on the location (its count is dasm's to find)")
        count = rng.randrange(1, 5)
        e = self.expr(count, 1)
        body = []
        for _ in range(rng.randrange(1, 4)):
            if rng.random() < 0.3:
                body.append(self.data_statement(""))
            else:
                body.append(self.instruction(""))
        block = Block("repeat", [body], count=count, count_dasm=self.dasm_of(e),
                      word=self.word("repeat"), end_word=self.word("repend"),
                      own_uses=e.symbols, checks=[(self.dasm_of(e), count)])
        return block

    def if_block(self, in_code, depth=0):
        rng = self.rng
        roll = rng.random()
        word, motorola_word = "if", "IF"
        value = None
        uses = set()
        checks = []
        if roll < 0.55:
            e = self.expr(int(rng.random() < 0.5) * rng.choice([1, 1, 2, 5, -1]), 2)
            value = bool(e.value)
            cond_d, cond_m = self.dasm_of(e), e.motorola()
            uses = set(e.symbols)
            checks = [(cond_d, e.value)]
        elif roll < 0.75 and self.constants:
            word = rng.choice(["ifconst", "ifnconst"])
            name = rng.choice(sorted(self.constants))
            if rng.random() < 0.3:
                cond_d, cond_m = f"{name}+1", None
            else:
                cond_d, cond_m = name, name
            motorola_word = "IFDEF" if word == "ifconst" else "IFNDEF"
            value = word == "ifconst"
            uses = {name}
        elif roll < 0.85:
            word = rng.choice(["ifconst", "ifnconst"])
            name = self.fresh("NOPE")
            self.names.add(name)
            cond_d, cond_m = name, name
            motorola_word = "IFDEF" if word == "ifconst" else "IFNDEF"
            value = word == "ifnconst"
        elif roll < 0.90 and self.code_labels:
            # on a label: its value is known only once the labels are placed
            name = rng.choice(self.code_labels)
            cond_d, cond_m = f"{name} > 0", None
            value = None
            uses = {name}
        elif roll < 0.95 and in_code:
            # on the location: known only once the labels are placed, as a label's value
            cond_d = rng.choice([". & 1", "[. & 3] == 2", ". > $E100", "[. & $F] < 8"])
            cond_m, value = None, None
        else:
            e = self.expr(int(rng.random() < 0.5), 2)
            cond_d, cond_m, value = self.dasm_of(e), e.motorola(), bool(e.value)
            uses = set(e.symbols)
            checks = [(cond_d, e.value)]
        if value is not None and word == "if":
            value = bool(value)
        def branch():
            nodes = []
            for _ in range(rng.randrange(1, 4)):
                if depth < 1 and rng.random() < 0.1:
                    nodes.append(self.if_block(in_code, depth + 1))  # nested
                elif in_code and rng.random() < 0.7:
                    nodes.append(self.instruction(""))
                else:
                    nodes.append(self.data_statement(""))
            return nodes
        has_else = rng.random() < 0.5
        bodies = [branch(), branch() if has_else else []]
        return Block("if", bodies, label="", word=self.word(word), end_word=self.word(
            rng.choice(["endif", "eif", "endif"])), cond_dasm=cond_d, cond_motorola=cond_m,
            motorola_word=motorola_word, cond_value=value, has_else=has_else, own_uses=uses,
            checks=checks, why=None if cond_m is not None or value is not None else
            "an IF on the location (its value is dasm's to find)" if cond_d.startswith(("." , "[."))
            else "an IF on a label (its value is dasm's to find)")

    # Data --------------------------------------------------------------------------------------
    def data_statement(self, label):
        rng = self.rng
        roll = rng.random()
        defines = {label} if label else set()
        if roll < 0.35:
            items_d, items_m, uses, checks = [], [], set(), []
            motorola_lines = []
            for _ in range(rng.randrange(1, 6)):
                if rng.random() < 0.25:
                    text = self.string()
                    items_d.append(f'"{text}"')
                    if items_m:
                        motorola_lines.append(f"\tFCB\t{','.join(items_m)}")
                        items_m = []
                    motorola_lines += self.fcc(text)
                else:
                    e = self.byte_operand(allow_labels=bool(self.code_labels))
                    items_d.append(self.dasm_of(e, "()"))
                    uses |= e.symbols
                    if e.value is not None:
                        checks.append((self.dasm_of(e), e.value))
                    if e.motorola() is None:
                        uses.add("!no-motorola")
                    items_m.append(e.motorola() or "")
            if items_m:
                motorola_lines.append(f"\tFCB\t{','.join(items_m)}")
            word = rng.choice(["dc.b", "dc.b", "byte", ".byte", "dc"])
            sep = ", " if rng.random() < 0.5 else ","
            if any(re.match(r"[xXyY]([^A-Za-z0-9_.]|$)", item) for item in items_d[1:]):
                sep = ", "  # dasm reads ",x" and ",y" as the index register's mark
            no = "!no-motorola" in uses
            uses.discard("!no-motorola")
            if label and motorola_lines:
                motorola_lines[0] = label + motorola_lines[0]
            return Stmt(self.comment(f"{label}\t{self.word(word)}\t{sep.join(items_d)}"),
                        None if no else motorola_lines, defines, uses,
                        "an operator the Motorola style lacks" if no else None, checks)
        if roll < 0.6:
            items_d, items_m, uses, checks = [], [], set(), []
            for _ in range(rng.randrange(1, 4)):
                if rng.random() < 0.1:
                    text = self.string(2)
                    items_d.append(f'"{text}"')
                    items_m.extend(self.char_words(text))
                    continue
                e = self.word_operand(string=False)
                value = e.value
                items_d.append(self.dasm_of(e, "()"))
                items_m.append(e.motorola() or "")
                uses |= e.symbols
                if value is not None:
                    checks.append((self.dasm_of(e), value))
                if e.motorola() is None:
                    uses.add("!no-motorola")
            no = "!no-motorola" in uses
            uses.discard("!no-motorola")
            word = rng.choice(["dc.w", "word", ".word"])
            return Stmt(self.comment(f"{label}\t{self.word(word)}\t{', '.join(items_d)}"),
                        None if no else f"{label}\tFDB\t{','.join(items_m)}", defines, uses,
                        "an operator the Motorola style lacks" if no else None, checks)
        if roll < 0.7:
            count = rng.randrange(1, 9)
            digits = [f"{rng.randrange(256):02X}" for _ in range(count)]
            groups, at = [], 0
            while at < count:
                n = rng.randrange(1, 4)
                groups.append("".join(digits[at:at + n]))
                at += n
            return Stmt(f"{label}\t{self.word('hex')}\t{' '.join(groups)}",
                        f"{label}\tFCB\t" + ",".join("$" + d for d in digits), defines)
        if roll < 0.8:
            count = rng.randrange(1, 7)
            fill = self.byte_value() if rng.random() < 0.5 else 0
            if fill < 0:
                fill &= 0xFF
            word = rng.choice(["ds", "ds.b"])
            # the count and the fill as expressions of the constants, now and then
            count_e = self.expr(count, 1) if rng.random() < 0.3 else number(count, rng, 1)
            fill_e = self.expr(fill, 1) if rng.random() < 0.3 else number(fill, rng, 1)
            uses = count_e.symbols | fill_e.symbols
            checks = [(self.dasm_of(count_e), count), (self.dasm_of(fill_e), fill)]
            if rng.random() < 0.3:
                return Stmt(f"{label}\t{self.word('ds.w')}\t{self.dasm_of(count_e)}, "
                            f"${fill * 3:X}",
                            f"{label}\tFDB\t" + ",".join([f"${fill * 3:X}"] * count), defines,
                            count_e.symbols, checks=checks[:1])
            return Stmt(f"{label}\t{self.word(word)}\t{self.dasm_of(count_e)}" +
                        (f", {self.dasm_of(fill_e)}" if fill or rng.random() < 0.2 else ""),
                        f"{label}\tFCB\t" + ",".join([str(fill)] * count), defines, uses,
                        checks=checks)
        if roll < 0.85:
            value = rng.choice([rng.randrange(1 << 32), 0x12345, -2, 70000])
            e = self.expr(value, 1)
            text = e.motorola()
            motorola = None
            if text is not None:
                motorola = f"{label}\tFDB\t${(value >> 16) & 0xFFFF:X},${value & 0xFFFF:X}"
            return Stmt(f"{label}\t{self.word('dc.l')}\t{self.dasm_of(e, '()')}", motorola,
                        defines, e.symbols, None if motorola else "DC.L of an expression "
                        "the Motorola style lacks", [(self.dasm_of(e), value)])
        if roll < 0.9 and self.code_labels:
            # the location counter in data
            e = binary("-", location(), symbol(self.code_labels[-1], None))
            return Stmt(f"{label}\t{self.word('dc.w')}\t{self.dasm_of(e)}",
                        f"{label}\tFDB\t{e.motorola()}", defines, e.symbols)
        text = self.string() or "x"
        return Stmt(f'{label}\t{self.word("dc.b")}\t"{text}"',
                    [label + self.fcc(text)[0]] + self.fcc(text)[1:], defines)

    def string(self, length=None):
        rng = self.rng
        pieces = ["a", "b", "Z", " ", "\\n", "\\\\", "\\t", "'", ";", "/", "\\x41", "\\0",
                  "\\", "{1}", "#", "9", "hello", "OK", ",", "\\'"]
        if length is not None:
            return "".join(rng.choice("ABab01") for _ in range(length))
        return "".join(rng.choice(pieces) for _ in range(rng.randrange(0, 5)))

    def fcc(self, text):
        """FCC lines (or FCB) that lay down the characters of text as dasm does."""
        if not text:
            return []
        for delimiter in "\"/'#|":
            if delimiter not in text and ";" not in text:
                return [f"\tFCC\t{delimiter}{text}{delimiter}"]
        return ["\tFCB\t" + ",".join(f"${ord(c):02X}" for c in text)]

    def char_words(self, text):
        return [f"${ord(c):02X}" for c in text]

    def data_block(self):
        rng = self.rng
        nodes = []
        for _ in range(rng.randrange(2, 7)):
            label = self.fresh("tbl") if rng.random() < 0.6 else ""
            node = self.data_statement(label)
            nodes.append(node)
            if label:
                self.code_labels.append(label)
            if rng.random() < 0.1:
                nodes.append(self.repeat_block())
            if rng.random() < 0.1:
                nodes.append(self.if_block(in_code=False))
        return nodes

    def org_jump(self, regions):
        rng = self.rng
        origin = rng.choice([0xD000, 0x9000, 0xE800, 0x2000, 0xB000, 0x0400])
        while any(low <= origin < high for low, high in regions):
            origin += 0x800
        regions.append((origin, origin + 0x400))
        if rng.random() < 0.3:
            label = self.fresh("at")
            self.code_labels.append(label)
            return [self.org(origin, label)]
        return [self.org(origin)]

    def overlap(self, origin):
        """An ORG back over bytes laid down already: the later bytes are the ones that stay."""
        rng = self.rng
        at = origin + rng.randrange(0, 24)
        nodes = [self.org(at)]
        for _ in range(rng.randrange(1, 3)):
            nodes.append(self.data_statement(""))
        return nodes


def generate(seed, cpu):
    generator = Generator(seed, cpu)
    nodes = generator.generate()
    tie_segments(nodes)
    return Program(seed, cpu, nodes)


def tie_segments(nodes):
    """The statements of an uninitialised segment need its SEG.U line (their rewrite is RMB,
    which dasm's DS is only there), and those after the SEG line that ends it need that line
    while the SEG.U line is there: a program cut down keeps them or leaves them out together."""
    segment = after = None
    for index, node in enumerate(nodes):
        lines = node.lines("dasm", Program(0, "", []))
        first = lines[0][0].split() if lines else []
        word = first[0].lower() if first else ""
        if word == "seg.u":
            segment, after = f"!segment{index}", None
            node.defines = frozenset({segment})
            continue
        if word == "seg" and segment:
            after = f"!after:{segment}:!code{index}"
            node.defines = node.defines | {f"!code{index}"}
            continue
        mark = after or segment
        if mark and not (isinstance(node, Block) and node.kind == "macro"):
            for inner in walk([node]):
                inner.own_uses = frozenset(inner.own_uses | {mark})


CPU_OPTION = {"68hc11": "6811", "hd6303": "6303", "68705": "6305"}

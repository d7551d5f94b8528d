// The source dialects korva-import reads, each described by plain data in a file of its own
// (motorola.cpp, asxxxx.cpp, dasm.cpp, tasm.cpp): how its lines are laid out, its directives,
// its strings, its expressions, how its assembler chooses an instruction's form. Code shared by
// every dialect reads these rules and never asks which dialect it is reading.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialects/expression_rules.h"

namespace korva::import {

enum class TargetCpu { kMc68hc11, kHd6301, kHd6303, kHd6305 };

// A set of target CPUs, for the rows of the tables below.
using CpuSet = unsigned;
constexpr CpuSet CpuBit(TargetCpu cpu) { return 1u << static_cast<unsigned>(cpu); }
inline constexpr CpuSet kOn6811 = CpuBit(TargetCpu::kMc68hc11);
inline constexpr CpuSet kOn6301 = CpuBit(TargetCpu::kHd6301) | CpuBit(TargetCpu::kHd6303);
inline constexpr CpuSet kOn6305 = CpuBit(TargetCpu::kHd6305);

// A mnemonic a dialect's CPU table takes for one of KORVA's, the instruction being the same.
struct MnemonicAlias {
  CpuSet cpus;
  std::string_view alias;     // in capitals
  std::string_view mnemonic;  // KORVA's
  // Only where --cpu or a CPU line of the source names the CPU: LDA is an HD6305 mnemonic too.
  bool needs_named_cpu = false;
};

// An instruction of a related CPU that the target lacks, with the reason it is refused.
struct ForeignInstruction {
  CpuSet cpus;  // the targets that lack it
  std::string_view mnemonic;
  std::string_view reason;
};

// The instructions of related CPUs that KORVA's lack (the 68HC05's MUL on the HD6305).
std::span<const ForeignInstruction> ForeignInstructions();

// kUnnamed is the Motorola style with no order named: an expression that the AS11 family
// (strictly left to right) and the other Motorola-style assemblers (with precedence) read two
// ways is refused. kAuto tells the dialect from the source's tell-tale lines.
enum class Dialect { kUnnamed, kAs11, kMotorola, kAsxxxx, kDasm, kTasm, kAuto };

// What a line's operation does, whatever a dialect names it: the engine's operations (macros,
// conditional blocks, repeated blocks, included files), then the directives the writer carries
// over, then instructions.
enum class Directive {
  kNone,  // an instruction, a macro's invocation, or a name no table holds
  // The engine's.
  kMacroStart,     // MACRO, MAC, .macro
  kMacroEnd,       // ENDM
  kMacroExit,      // MEXIT
  kCondition,      // IF, IFNE, .ifdef, #ifdef ... with its Condition
  kElse,           // ELSE
  kEndCondition,   // ENDIF, ENDC, EIF
  kRepeat,         // REPEAT, .rept: a block read again its count of times
  kRepeatEach,     // ASxxxx's .irp sym,a,b: the block once for each value
  kRepeatEnd,      // REPEND; ASxxxx's blocks end with .endm
  kInclude,        // INCLUDE, .include, #include
  kIncludeBinary,  // INCBIN
  kTextDefine,     // TASM's #define
  kRadix,          // ASxxxx's .radix letter: the radix of plain digits from there
  // The writer's.
  kBytes,                 // FCB, DB, DC.B, BYTE
  kWords,                 // FDB, DW, DC.W, WORD
  kLongs,                 // DC.L, LONG: 32-bit values, high word first
  kString,                // FCC, .ascii: a string between delimiters of the writer's choice
  kReserve,               // RMB, DS: space, no bytes
  kZeros,                 // BSZ, ZMB
  kFill,                  // FILL value,count
  kSpace,                 // dasm's DS n[,fill]: n bytes of fill (in an uninitialised segment, none)
  kSpaceWords,            // dasm's DS.W n[,fill]
  kHex,                   // dasm's HEX digits
  kAlign,                 // dasm's ALIGN n[,fill]
  kSegment,               // dasm's SEG name
  kUninitialisedSegment,  // dasm's SEG.U name
  kScope,                 // dasm's SUBROUTINE: a new scope for .name labels
  kReserveWords,          // ASxxxx's .blkw n: room for n words
  kStringHigh,            // ASxxxx's .ascis: the last character with bit 7 set
  kStringZero,            // ASxxxx's .asciz: a zero after the text
  kArea,                  // ASxxxx's .area name (options)
  kDirectPage,            // ASxxxx's .setdp base
  kEven,                  // ASxxxx's .even
  kOdd,                   // ASxxxx's .odd
  kBoundary,              // ASxxxx's .bndry n
  kText,                  // TASM's .text "str", with its escapes
  kFillCount,             // TASM's .fill n[,v]: n bytes of v, $FF by default
  kModule,                // TASM's .module: a new scope for _name labels
  kMostFirst,             // TASM's .msfirst: words high byte first
  kLeastFirst,            // TASM's .lsfirst: words low byte first, its default
  kEqu,
  kSet,
  kOrg,
  kEnd,
  kListing,  // NAM, TTL, OPT, PAGE, SPC, LIST, NOLIST, ECHO: kept as comments
  kCpu,      // PROCESSOR, CPU, and ASxxxx's .6801, .hd6303, .6805, .hc05
  kRefused,  // with its reason
};

// What a conditional line tests.
enum class Condition {
  kNone,
  kNonZero,
  kZero,
  kAbove,
  kAtLeast,
  kBelow,
  kAtMost,
  kDefined,
  kUndefined,
  kSame,
  kDifferent,
  kDefinedName,    // TASM's #ifdef: a #define name (not a label) is defined
  kUndefinedName,  // TASM's #ifndef
  kBlank,          // ASxxxx's .ifb: its argument is empty
  kNotBlank,       // .ifnb
};

struct DirectiveName {
  std::string_view name;  // in capitals, without a leading '.'
  Directive directive;
  std::string_view reason = {};  // of a refused one
  Condition condition = Condition::kNone;
};

// What a tell-tale line shows.
enum class TellTaleKind {
  kOperation,      // the operation field, in capitals, is `text`
  kColumnOne,      // the word in column 1, in capitals, is `text` (TASM's #define)
  kLabelSuffix,    // a label ends in `text` (ASxxxx's global `name::`)
  kReusableLabel,  // a label of digits and '$' with its ':' (ASxxxx's `1$:`)
  kStarComment,    // a line whose column 1 is '*' and not "*=" (a Motorola-style comment)
};

struct TellTale {
  TellTaleKind kind;
  std::string_view text;
  // A line only this dialect takes decides it; a leaning one names it unless a deciding line
  // of another dialect is found (PROCESSOR is dasm's, but Motorola-style assemblers take it too).
  bool decides;
};

// Where the source's assembler keeps the low bits of a value beyond a byte (-128 to 255) or a
// word (-32768 to 65535) instead of refusing it.
struct ValueFit {
  bool truncates_below = false;
  bool truncates_above = false;
};

// How a dialect lays out a line.
struct LineRules {
  bool star_comments = false;    // '*' in column 1 begins a comment line
  bool labels_anywhere = false;  // a label ends in ':' and need not stand in column 1; an
                                 // assignment begins with its symbol in any column (ASxxxx)
  // A word in column 1 that begins with '.' is an operation, not a label (TASM's labels begin
  // with a letter or '_'), and so is a word in column 1 that begins with '#' (its preprocessor).
  bool column_one_operations = false;
  bool blank_ends_operand = false;   // a blank ends the operand: what follows is comment
  bool c_comments = false;           // /* ... */ is a comment, across lines too (dasm)
  char statement_separator = 0;      // TASM's '\': the rest of the line is another statement
  bool location_assignment = false;  // "*=e" and "$=e" in column 1 set the location (TASM)
  bool size_letters = false;         // dasm's .z .d .e .a on a mnemonic besides .b and .w
};

// How a dialect writes the text of strings.
enum class Escapes {
  kNone,    // every character stands for itself
  kAsxxxx,  // \b \f \n \r \t, \ooo, \\; a '\' before any other character is itself
  kTasm,    // \n \r \b \t \f \\ \", \ooo; any other escape is refused (its meaning is unknown)
};

struct StringRules {
  std::string_view data_quotes;  // the quotes that open a string in a data list
  Escapes escapes = Escapes::kNone;
  // ASxxxx reads a line's characters as 7-bit ones: a byte from $80 up loses its high bit.
  bool seven_bit = false;
  // dasm's DC.W lays down a word for each character of a string; elsewhere a string in a word
  // list is refused.
  bool word_strings = false;
};

// How the source's assembler chooses between an instruction's direct and extended forms.
enum class FormChoice {
  // Direct for an address from 0 to 255 known at the line (a symbol of an earlier line): the
  // two-pass assemblers, as KORVA itself.
  kKnownAtLine,
  // Direct for a final value below 256, a symbol defined further down included, and a negative
  // value taken as its low byte (dasm, whose passes settle every value).
  kFinalValue,
  // Direct where the operand is marked so ('*' in ASxxxx), or for a constant from 0 to 255
  // that no label makes, on the CPUs whose assembler takes that; extended otherwise.
  kMarked,
  // Not known (TASM's tables): KORVA's choice is taken, and said so.
  kUnknown,
};

// How the source's assembler chooses between the HD6305's three indexed forms.
enum class IndexChoice {
  kByValue,       // no offset for 0, 8 bits for 0-255 (dasm: below 256, negatives as their low
                  // byte), 16 bits otherwise
  kWrittenEmpty,  // no offset only for ",x"; an offset of 0 written out takes 8 bits (ASxxxx)
};

struct FormRules {
  FormChoice direct = FormChoice::kKnownAtLine;
  IndexChoice indexed = IndexChoice::kByValue;
  bool forcing_prefixes = false;  // '<' and '>' before an address force its form
  bool star_direct = false;       // '*addr' asks for the direct form (ASxxxx)
  CpuSet constants_extended = 0;  // where kMarked takes even a constant extended (as6805)
  // Where the source's assembler reads "inc x", "asr a" as the register's own instruction
  // (INCX, ASRA) even with symbols of those names (ASxxxx).
  bool register_operands = false;
  // Where it takes the direct form for a negative address or offset as its low byte (dasm).
  bool negative_as_byte = false;
  // Where it takes an address beyond 16 bits, of an instruction with a direct and an extended
  // form, as the extended form of its low 16 bits, without a word (dasm; it refuses one of an
  // instruction with the extended form alone).
  bool wide_extended = false;
  // A symbol named as the HD6305's index register, X, is the symbol in an operand (dasm reads
  // "lda x" with x a symbol as the direct address).
  bool x_symbol_operands = false;
  // The CPUs whose bit instructions' operand layout is confirmed for this dialect (TASM's 6805
  // table: the bit number, the address, the target, as "BSET 3,PORTA" and "BRCLR 0,PORTB,LOOP";
  // not its 6800-family table).
  CpuSet confirmed_bit_layout = ~0u;
};

// How the body of a macro names its arguments: \1 to \9, \0 their count, \@ a number of each
// expansion and \NAME a named parameter (the Motorola style); or {1} to {9} and {0} the whole
// argument text (dasm); or by the names of the .macro line's dummies, and ?name an automatic label
// 10000$, 10001$ ... where the invocation gives no argument for it (ASxxxx).
enum class MacroArguments { kBackslash, kBraces, kNamed };

// A dialect's macros, conditional blocks, repeated blocks and included files.
struct EngineRules {
  MacroArguments arguments = MacroArguments::kBackslash;
  bool repeats = false;       // a repeated block is expanded; else it is refused whole
  bool local_labels = false;  // .name and nnn$ labels are each expansion's own (dasm)
  bool incbin_skip = true;    // INCBIN "file",n skips n bytes; else the count is refused
  // A macro body's line is not substituted inside quotes (dasm's {1} in "..." stays as it is).
  bool quoted_text_kept = false;
  // Repeated blocks and .irp end with the macros' end line (ASxxxx's .endm).
  bool repeats_end_as_macros = false;
  // A condition takes symbols of later lines, which the assembler's passes settle (dasm: its IF on
  // a value not yet known asks for another pass; checked: "if M > 0" with M defined after it).
  bool later_values = false;
  // A repeat count takes them too. dasm's takes them only where another pass is sure: its
  // REPEAT skips the block in a pass where the count is not known and reads 0, without asking
  // for another pass, but a label used before its line always asks for one.
  bool later_repeat_counts = false;
  // A macro call's arguments are split at every comma, in quotes and brackets too (dasm;
  // checked: "m ',1" gives {1} the quote alone, "m \"a,b\"" two arguments).
  bool arguments_at_every_comma = false;
};

// The address a label on an ORG line takes.
enum class OriginLabel {
  kBefore,   // the location before the ORG, as KORVA gives it (the freeware AS11 family)
  kAfter,    // the new origin (dasm)
  kUnknown,  // not known: such a line is refused
};

struct DialectRules {
  Dialect dialect;
  std::string_view name;   // as --dialect takes it
  std::string_view title;  // in messages: "dasm", "the Motorola style"
  std::span<const TellTale> tell_tales;
  std::span<const DirectiveName> directives;
  std::span<const MnemonicAlias> aliases;
  // The rules expressions are read by; none: the Motorola style with no order named, whose
  // expressions are read both ways.
  const ExpressionRules* expressions;
  LineRules lines;
  StringRules strings;
  FormRules forms;
  EngineRules engine;
  bool dot_locals = false;         // dasm's .name labels, each SUBROUTINE's own
  bool dollar_locals = false;      // nnn$ labels, those of the lines between ordinary labels
  bool underscore_locals = false;  // TASM's _name labels, each .module's own
  bool location_label = false;     // a label '.' with '=' or EQU sets the location (dasm, ASxxxx)
  OriginLabel origin_label = OriginLabel::kBefore;
  // The assembler settles every value in its passes: ORG, DS and EQU take symbols defined
  // further down (dasm, ASxxxx); the two-pass Motorola-style assemblers and TASM do not.
  bool later_symbols = false;
  bool words_low_first = false;  // TASM: .word lays down the low byte first until .msfirst
  // An empty last item of a data list, or an empty list, lays down a 0 (dasm; checked: "dc.b"
  // is 00, "dc.b 1," is 01 00, "dc.w" is 00 00).
  bool empty_last_item_zero = false;
  // An item of a data list that begins ",x" or ",y" is the index register's mark of the item
  // before, not a symbol (dasm; checked: "dc.b 1,x,2" lays down 01 02 with x a symbol, and
  // "dc.b 1, x,2" 01 0B 02).
  bool comma_register_items = false;
  // A symbol defined with EQU again with the same value (dasm; checked: another value is its
  // error "Value mismatch").
  bool equ_again_same = false;
  // A symbol both defined with EQU and assigned with SET is refused at its EQU lines (dasm: its
  // EQU compares the value with the one the symbol has from the pass before, which the last
  // SET gave, so "N equ 1 ... N set 2" fails with "EQU: Value mismatch" wherever dasm takes a
  // second pass, and "N set 1 ... N equ 2" always); elsewhere at its SET lines (GNU as in MRI
  // mode: "symbol `N' is already defined").
  bool equ_refused_with_set = false;
  // A '#' before a data list's item is passed over (the Motorola style: the published images
  // of "FDB #label" hold the label's value).
  bool data_hash_ignored = false;
  // In a data list the location counter is the address of the item it stands in (ASxxxx's
  // ".dw 0,." is its own address), not that of the line.
  bool location_per_item = false;
  ValueFit byte_fit = {};       // of an instruction's operand
  ValueFit data_byte_fit = {};  // of a byte of data
  ValueFit word_fit = {};       // of an instruction's operand
  ValueFit data_word_fit = {};  // of a word of data
  // What the source's assembler says when it keeps a data byte's low bits, for the warning.
  std::string_view truncation_note = {};
};

// The directive a dialect names so (a leading '.' dropped); null for none.
const DirectiveName* FindDirective(const DialectRules& rules, std::string_view operation);

// The rules of each dialect, in its own file.
extern const DialectRules kMotorolaRules;  // the Motorola style, with no order named
extern const DialectRules kAs11Rules;
extern const DialectRules kMotorolaPrecedenceRules;
extern const DialectRules kAsxxxxRules;
extern const DialectRules kDasmRules;
extern const DialectRules kTasmRules;

// The rules of a dialect; kAuto has none of its own and gives the Motorola style's.
const DialectRules& RulesOf(Dialect dialect);

// The dialects --dialect names, in the order the usage text lists them.
std::span<const DialectRules* const> NamedDialects();

// A tell-tale line of a source.
struct TellTaleLine {
  std::size_t line = 0;  // from 1
  std::string text;      // the statement, its blanks made single, without its comment
  Dialect dialect = Dialect::kUnnamed;
};

struct Detection {
  Dialect dialect = Dialect::kUnnamed;  // the Motorola style when nothing tells otherwise
  std::optional<TellTaleLine> from;     // the line that told, for another dialect
  // Two dialects' deciding lines (or, with none, two dialects' leaning ones): the source
  // mixes them and --dialect must say which it is written in.
  std::optional<TellTaleLine> first;
  std::optional<TellTaleLine> second;
  std::size_t first_lines = 0;  // of the whole source that decide for each of the two
  std::size_t second_lines = 0;
  bool Mixed() const { return second.has_value(); }
};

// The dialect of the source's lines, from their tell-tales.
Detection DetectDialect(const std::vector<std::string>& lines);

// The first line of a Motorola-style source with parentheses in an expression: a source
// written for an assembler with precedence, which the AS11 family's has not.
std::optional<TellTaleLine> ParenthesisedLine(const std::vector<std::string>& lines);

// The question a mixed source asks: "line 3 (PROCESSOR HD6303) is dasm's and line 9 (FCB 1)
// the Motorola style's: --dialect says which".
std::string MixedText(const Detection& detection);

// "read as dasm, from line 3: PROCESSOR HD6303".
std::string DetectedText(const Detection& detection);

}  // namespace korva::import

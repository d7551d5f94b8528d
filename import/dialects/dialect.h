// The source dialects korva-import reads, each described by plain data in a file of its own
// (motorola.cpp, asxxxx.cpp, dasm.cpp, tasm.cpp), and the one mechanism that tells from a
// source's lines which dialect it is written in.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialects/expression_rules.h"
#include "engine/source_engine.h"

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

// What a directive does, whatever a dialect names it.
enum class Directive {
  kNone,
  kBytes,                 // FCB, DB, DC.B, BYTE
  kWords,                 // FDB, DW, DC.W, WORD
  kLongs,                 // DC.L, LONG: 32-bit values, high word first
  kString,                // FCC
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
  kRadix,                 // ASxxxx's .radix letter
  kText,                  // TASM's .text "str", with C's escapes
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

struct DirectiveName {
  std::string_view name;  // in capitals, without a leading '.'
  Directive directive;
  std::string_view reason = {};  // of a refused one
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

struct DialectRules {
  Dialect dialect;
  std::string_view name;   // as --dialect takes it
  std::string_view title;  // in messages: "dasm", "the Motorola style"
  std::span<const TellTale> tell_tales;
  std::span<const DirectiveName> directives;
  std::span<const MnemonicAlias> aliases;
  const ExpressionRules* expressions;  // none: the Motorola style's two readings
  const EngineSyntax* syntax;
  bool blank_ends_operand;       // the Motorola style: what follows a blank is comment
  bool size_letters;             // dasm's .z .d .e .a besides .b and .w on a mnemonic
  bool forcing_prefixes;         // '<' and '>' before an address force its form (else bytes of it)
  bool star_direct = false;      // ASxxxx's *addr: the direct form
  bool dot_locals = false;       // dasm's .name labels, each SUBROUTINE's own
  bool dollar_locals = false;    // nnn$ labels, those of the lines between ordinary labels
  bool labels_anywhere = false;  // ASxxxx: a label ends in ':' and need not be in column 1
  bool underscore_locals = false;  // TASM's _name labels, each .module's own
  bool words_low_first = false;    // TASM: .word lays down the low byte first until .msfirst
  bool confirmed_forms = true;     // false: the source's choice of direct and extended forms,
                                   // and its bit instructions' layout, are not confirmed (TASM)
  ValueFit byte_fit = {};          // of an instruction's operand
  ValueFit data_byte_fit = {};     // of a byte of data
  ValueFit word_fit = {};          // of an instruction's operand
  ValueFit data_word_fit = {};     // of a word of data
};

// The directive a dialect names so; kNone for none.
const DirectiveName* FindDirective(const DialectRules& rules, std::string_view mnemonic);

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
  bool Mixed() const { return second.has_value(); }
};

// The dialect of the source's lines, from their tell-tales.
Detection DetectDialect(const std::vector<std::string>& lines);

// The question a mixed source asks: "line 3 (PROCESSOR HD6303) is dasm's and line 9 (FCB 1)
// the Motorola style's: --dialect says which".
std::string MixedText(const Detection& detection);

// "read as dasm, from line 3: PROCESSOR HD6303".
std::string DetectedText(const Detection& detection);

}  // namespace korva::import

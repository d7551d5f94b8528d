// ASxxxx (as6801, as6805, as6811): .area, .globl, .setdp, .radix, its string directives,
// global labels ending in '::', reusable labels 1$:, and == and =: assignments.
#include "dialects/dialect.h"

namespace korva::import {

namespace {

constexpr TellTale kTellTales[] = {
    {TellTaleKind::kOperation, ".AREA", true},  {TellTaleKind::kOperation, ".GLOBL", true},
    {TellTaleKind::kOperation, ".SETDP", true}, {TellTaleKind::kOperation, ".RADIX", true},
    {TellTaleKind::kOperation, ".ASCII", true}, {TellTaleKind::kOperation, ".ASCIS", true},
    {TellTaleKind::kOperation, ".ASCIZ", true}, {TellTaleKind::kOperation, ".BNDRY", true},
    {TellTaleKind::kOperation, ".BLKB", true},  {TellTaleKind::kOperation, "==", true},
    {TellTaleKind::kOperation, "=:", true},     {TellTaleKind::kLabelSuffix, "::", true},
    {TellTaleKind::kReusableLabel, "$:", true},
    // Not .hd6303, .6801, .hc05 nor .6805: Motorola-style sources have them too, and a source
    // with no other tell-tale is read as before, in the Motorola style.
};

}  // namespace

// Not converted yet: read only to tell the dialect.
const DialectRules kAsxxxxRules = {
    .dialect = Dialect::kAsxxxx,
    .name = "asxxxx",
    .title = "ASxxxx",
    .tell_tales = kTellTales,
    .directives = {},
    .aliases = {},
    .expressions = nullptr,
    .syntax = &kMotorolaSyntax,
    .blank_ends_operand = false,
    .size_letters = false,
    .forcing_prefixes = false,
};

}  // namespace korva::import

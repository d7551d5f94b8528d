// TASM (the Telemark table-driven assembler) and tasm6801: preprocessor lines in column 1,
// .msfirst/.lsfirst, .text, .block, .execstart.
#include "dialects/dialect.h"

namespace korva::import {

namespace {

constexpr TellTale kTellTales[] = {
    {TellTaleKind::kColumnOne, "#DEFINE", true},    {TellTaleKind::kColumnOne, "#INCLUDE", true},
    {TellTaleKind::kColumnOne, "#IFDEF", true},     {TellTaleKind::kColumnOne, "#IFNDEF", true},
    {TellTaleKind::kOperation, ".MSFIRST", true},   {TellTaleKind::kOperation, ".LSFIRST", true},
    {TellTaleKind::kOperation, ".TEXT", true},      {TellTaleKind::kOperation, ".BLOCK", true},
    {TellTaleKind::kOperation, ".EXECSTART", true}, {TellTaleKind::kOperation, ".CODES", true},
    {TellTaleKind::kOperation, ".NOCODES", true},   {TellTaleKind::kOperation, ".EJECT", true},
};

}  // namespace

// Not converted yet: read only to tell the dialect.
const DialectRules kTasmRules = {
    .dialect = Dialect::kTasm,
    .name = "tasm",
    .title = "TASM",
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

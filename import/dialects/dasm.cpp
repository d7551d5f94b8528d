// dasm (2.20): PROCESSOR first, SEG, DC.B/DC.W/DS.B, SUBROUTINE with .name local labels, MAC
// with {1}, IFCONST, REPEAT/REPEND.
#include "dialects/dialect.h"

namespace korva::import {

namespace {

constexpr TellTale kTellTales[] = {
    // Motorola-style assemblers take a PROCESSOR line too.
    {TellTaleKind::kOperation, "PROCESSOR", false}, {TellTaleKind::kOperation, "SEG", true},
    {TellTaleKind::kOperation, "SEG.U", true},      {TellTaleKind::kOperation, "DC.B", true},
    {TellTaleKind::kOperation, "DC.W", true},       {TellTaleKind::kOperation, "DS.B", true},
    {TellTaleKind::kOperation, "DS.W", true},       {TellTaleKind::kOperation, "SUBROUTINE", true},
    {TellTaleKind::kOperation, "MAC", true},        {TellTaleKind::kOperation, "IFCONST", true},
    {TellTaleKind::kOperation, "IFNCONST", true},   {TellTaleKind::kOperation, "REPEAT", true},
    {TellTaleKind::kOperation, "REPEND", true},     {TellTaleKind::kOperation, "EIF", true},
};

}  // namespace

const DialectRules kDasmRules = {Dialect::kDasm, "dasm", "dasm", kTellTales};

}  // namespace korva::import

// The Motorola style: the freeware AS0 to AS11 family (strictly left to right) and the other
// Motorola-style assemblers (with precedence), whose FCB, FDB, FCC, RMB, BSZ, ZMB, NAM, TTL and
// OPT no other dialect has without a leading '.'.
#include "dialects/dialect.h"

namespace korva::import {

namespace {

constexpr TellTale kTellTales[] = {
    {TellTaleKind::kOperation, "FCB", true}, {TellTaleKind::kOperation, "FDB", true},
    {TellTaleKind::kOperation, "FCC", true}, {TellTaleKind::kOperation, "RMB", true},
    {TellTaleKind::kOperation, "BSZ", true}, {TellTaleKind::kOperation, "ZMB", true},
    {TellTaleKind::kOperation, "NAM", true}, {TellTaleKind::kOperation, "TTL", true},
    {TellTaleKind::kOperation, "OPT", true}, {TellTaleKind::kStarComment, "*", true},
};

}  // namespace

const DialectRules kMotorolaRules = {Dialect::kUnnamed, "motorola", "the Motorola style",
                                     kTellTales};
const DialectRules kAs11Rules = {Dialect::kAs11, "as11", "the AS11 family", kTellTales};
const DialectRules kMotorolaPrecedenceRules = {Dialect::kMotorola, "motorola", "the Motorola style",
                                               kTellTales};

}  // namespace korva::import

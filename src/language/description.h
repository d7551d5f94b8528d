// The description of KORVA's source language that the front ends read (the page, the VS Code
// extension, the Vim files): made from the assembler's own tables, so that no front end keeps
// a copy of a fact of its own.
#pragma once

#include <string>

namespace korva {

// The description as JSON:
//
//   cpus        each CPU: its name, the texts of a CPU operand that select it, its index
//               registers and its table (an index into tables)
//   choices     the CPU directive's choices in the order it tries them: the text that selects
//               (found in the first operand in upper case), the CPU's name and table; the first
//               is the CPU in force before any CPU line
//   cpu_rule    the inputs of the rule for the CPU in force: the directive, the operand it
//               reads, and that a line in error selects no CPU
//   tables      for each table, every mnemonic in row order with its forms in that order: the
//               operands as written, the mode, the opcode bytes, the length and the cycles
//   mnemonics   every mnemonic of every table, sorted, each once
//   directives  the directives' names
//   letters     each error letter with its meaning
//   error_line  how korva prints an error line: the pattern of its letter, line number and
//               text, and the widths of its fields
//   reasons     each reason an erroneous line carries, with its text (X the source text at
//               fault, N its number)
std::string LanguageDescriptionJson();

}  // namespace korva

'use strict';
// What the extension shows of a document, as plain functions of its lines, the last run of the
// assembler on it (assembler.js) and the description of the language (language.json, written
// at build time from KORVA's own tables: its CPUs and CPU directive, each table's forms with
// their opcodes, bytes and cycles, the directives, the error letters' meanings): the
// diagnostics of the error lines, the hover of a mnemonic (its forms for the CPU in force) and
// of a symbol (its value), the completion of mnemonics and directives for the CPU in force,
// the definition of a symbol and the outline of the document's symbols. Lines and characters
// count from 0, as in VS Code; the run's lines count from 1.

const manifest = require('../package.json');

// A KORVA source has a CPU line naming one of KORVA's CPUs in its first 50 lines: the language's
// firstLine pattern (package.json), tried on each of them.
const DETECTION_LINES = 50;
const CPU_LINE = new RegExp(manifest.contributes.languages.find((l) => l.id === 'korva-asm')
  .firstLine);

function isKorvaSource(lines) {
  return lines.slice(0, DETECTION_LINES).some((line) => CPU_LINE.test(line));
}

// The tokens of a line as the assembler splits it: runs of characters other than blanks and
// tabs, up to a token that begins with ';'. Each is {text, start, end, role}: role 'label'
// for a token that begins the line, then 'mnemonic', 'operand1' to 'operand3' and 'extra'.
function lineTokens(line) {
  const tokens = [];
  const pattern = /[^ \t\r\n]+/g;
  let match;
  const roles = ['mnemonic', 'operand1', 'operand2', 'operand3'];
  while ((match = pattern.exec(line)) !== null) {
    if (match[0].startsWith(';')) break;
    let role;
    if (tokens.length === 0 && match.index === 0) {
      role = 'label';
    } else {
      const fields = tokens.filter((t) => t.role !== 'label').length;
      role = roles[fields] ?? 'extra';
    }
    tokens.push({ text: match[0], start: match.index, end: match.index + match[0].length, role });
  }
  return tokens;
}

// The label of a line (the label token cut at its first ':'), or null.
function labelOf(tokens) {
  const token = tokens.find((t) => t.role === 'label');
  if (!token) return null;
  const name = token.text.split(':')[0];
  return name ? { name, start: token.start, end: token.start + name.length } : null;
}

const upper = (text) => text.replace(/[a-z]+/g, (letters) => letters.toUpperCase());

// The CPU in force on line `index` of `lines`, by the rule the description's cpu_rule gives:
// the choice of the CPU directive (language.choices) that the last CPU line above it selects,
// or the default choice. A CPU line selects the first choice whose text occurs in its first
// operand in upper case; an error line (`errorLines`, 1-based numbers) selects nothing.
// Returns {cpu, line}: the choice ({match, name, table}) and the CPU line (0-based), or null.
function cpuInForce(lines, index, language, errorLines = new Set()) {
  const rule = language.cpu_rule;
  let result = { cpu: language.choices[rule.default], line: null };
  for (let i = 0; i < index && i < lines.length; ++i) {
    const tokens = lineTokens(lines[i]);
    const mnemonic = tokens.find((t) => t.role === 'mnemonic');
    const operand = tokens.find((t) => t.role === `operand${rule.operand}`);
    if (!mnemonic || upper(mnemonic.text) !== rule.directive || !operand ||
      (!rule.error_line_selects && errorLines.has(i + 1))) {
      continue;
    }
    const cpu = language.choices.find((entry) => upper(operand.text).includes(entry.match));
    if (cpu) result = { cpu, line: i };
  }
  return result;
}

// The range of a line's text without its leading and trailing blanks (the whole line when it
// holds nothing else).
function textRange(line) {
  const start = line.search(/[^ \t\r]/);
  if (start < 0) return { start: 0, end: line.length };
  return { start, end: line.replace(/[ \t\r]+$/, '').length };
}

// The diagnostics of a run on `lines`: one for each error line, {line, start, end, letter,
// message}, over the line's text; the message is the letter, its meaning (from the
// description `language`) and the reason the assembler gives. A run that stopped without
// listing every line (a full table, a source it could not read) gives one more, over the first
// line, with the console's last words.
function diagnostics(lines, run, language) {
  const meanings = Object.fromEntries(language.letters.map((l) => [l.letter, l.meaning]));
  const result = run.errors.map((error) => {
    const line = Math.min(error.line - 1, Math.max(lines.length - 1, 0));
    const reason = error.reason ? `: ${error.reason}` : '';
    return { line, ...textRange(lines[line] ?? ''), letter: error.letter,
      message: `${error.letter}: ${meanings[error.letter] ?? 'error'}${reason}` };
  });
  if (run.status !== 0 && run.status !== 6) {
    const words = run.console.split('\n').map((t) => t.trim()).filter(Boolean);
    result.push({ line: 0, ...textRange(lines[0] ?? ''), letter: '',
      message: `korva stopped (status ${run.status}): ${words[words.length - 1] ?? ''}` });
  }
  return result;
}

// The characters that end a symbol's name in an operand: the operators, the comma before an
// index register, '#', the quotes and the separators.
const NOT_IN_NAME = /[+\-*/|&^<>,#'" \t:;]/;

// The word under `character` in `line`: {text, start, end, token}, or null. A mnemonic is its
// whole token; a label or an operand gives the name under the cursor between operators.
function wordAt(line, character) {
  const token = lineTokens(line).find((t) => character >= t.start && character < t.end);
  if (!token) return null;
  if (token.role === 'mnemonic') {
    return { text: token.text, start: token.start, end: token.end, token };
  }
  let start = character;
  let end = character;
  if (NOT_IN_NAME.test(line[character])) return null;
  while (start > token.start && !NOT_IN_NAME.test(line[start - 1])) --start;
  while (end < token.end && !NOT_IN_NAME.test(line[end])) ++end;
  return { text: line.slice(start, end), start, end, token };
}

// The forms of `mnemonic` for the CPU in force on line `index`: {mnemonic, cpu, cpuLine,
// forms: [{operands, mode, opcode, bytes, cycles}]}, forms null when the CPU has no such
// mnemonic.
function mnemonicForms(lines, index, mnemonic, language, errorLines) {
  const { cpu, line } = cpuInForce(lines, index, language, errorLines);
  const name = upper(mnemonic);
  const table = language.tables[cpu.table];
  return { mnemonic: name, cpu: cpu.name, cpuLine: line,
    forms: Object.hasOwn(table, name) ? table[name] : null };
}

function hexWord(value) {
  return '$' + value.toString(16).toUpperCase().padStart(4, '0');
}

// The hover of the word under (index, character): markdown text and the word's range, or null.
// A mnemonic's shows each form with its mode, opcode, bytes and cycles on the CPU in force.
function hover(lines, index, character, run, language) {
  const word = wordAt(lines[index] ?? '', character);
  if (!word) return null;
  const range = { line: index, start: word.start, end: word.end };
  const errorLines = new Set(run ? run.errors.map((e) => e.line) : []);
  if (word.token.role === 'mnemonic') {
    if (language.directives.includes(upper(word.text))) return null;
    const found = mnemonicForms(lines, index, word.text, language, errorLines);
    const where = found.cpuLine === null ? 'the default CPU'
      : `the CPU line ${found.cpuLine + 1}`;
    if (!found.forms) {
      return { range, markdown: `**${found.mnemonic}** is not an instruction of the ` +
        `${found.cpu} (${where})` };
    }
    const rows = found.forms.map((f) => `| \`${found.mnemonic}${f.operands ? ' ' + f.operands
      : ''}\` | ${f.mode} | ${f.opcode.match(/../g).join(' ')} | ${f.bytes} | ${f.cycles} |`);
    return { range, markdown: [`**${found.mnemonic}** on the ${found.cpu} (${where})`, '',
      '| Form | Mode | Opcode | Bytes | Cycles |', '|---|---|---|---|---|', ...rows].join('\n') };
  }
  const symbol = run && run.symbols.find((s) => s.name === word.text);
  if (!symbol) return null;
  const where = symbol.line >= 1 ? `, defined on line ${symbol.line}` : '';
  return { range, markdown: `**${symbol.name}** = ${hexWord(symbol.value)} (${symbol.value})` +
    where };
}

// The completions at (index, character) when the cursor is in a line's mnemonic field: the
// mnemonics of the CPU in force there and the directives, each {label, kind, detail}, kind
// 'mnemonic' or 'directive', the mnemonic's detail its forms' operands; null elsewhere. The
// case of the text typed so far is kept: lower case gives lower-case labels.
function completions(lines, index, character, language, errorLines) {
  const before = (lines[index] ?? '').slice(0, character);
  if (/(^|[ \t]);/.test(before)) return null;  // in a comment
  const tokens = lineTokens(before);
  const atBlank = before === '' || /[ \t]$/.test(before);
  let typed;
  if (atBlank) {
    // A token begins here: the mnemonic when only a label (or nothing) stands before it.
    if (before === '' || tokens.some((t) => t.role !== 'label')) return null;
    typed = '';
  } else {
    const last = tokens[tokens.length - 1];
    if (last.role !== 'mnemonic') return null;
    typed = last.text;
  }
  const lower = /^[a-z]/.test(typed);
  const cased = (text) => (lower ? text.toLowerCase() : text);
  const { cpu } = cpuInForce(lines, index, language, errorLines);
  const table = language.tables[cpu.table];
  const items = Object.keys(table).map((mnemonic) => ({ label: cased(mnemonic), kind: 'mnemonic',
    detail: `${cpu.name}: ` + [...new Set(table[mnemonic].map((f) => f.operands || 'inherent'))]
      .join(' | ') }));
  for (const directive of language.directives) {
    items.push({ label: cased(directive), kind: 'directive', detail: 'directive' });
  }
  return items;
}

// Where the symbol under (index, character) is defined: {line, start, end} over its label, or
// null.
function definition(lines, index, character, run) {
  const word = wordAt(lines[index] ?? '', character);
  if (!word || word.token.role === 'mnemonic' || !run) return null;
  const symbol = run.symbols.find((s) => s.name === word.text);
  if (!symbol || symbol.line < 1) return null;
  const line = symbol.line - 1;
  const label = labelOf(lineTokens(lines[line] ?? ''));
  return label ? { line, start: label.start, end: label.end } : { line, start: 0, end: 0 };
}

// The outline of the document: its symbols in line order, {name, value, line, start, end,
// kind}, kind 'equate' for an EQU name and 'label' for the others.
function outline(lines, run) {
  if (!run) return [];
  return run.symbols
    .filter((symbol) => symbol.line >= 1)
    .map((symbol) => {
      const line = symbol.line - 1;
      const tokens = lineTokens(lines[line] ?? '');
      const mnemonic = tokens.find((t) => t.role === 'mnemonic');
      const label = labelOf(tokens) ?? { start: 0, end: 0 };
      return { name: symbol.name, value: symbol.value, line, start: label.start, end: label.end,
        kind: mnemonic && upper(mnemonic.text) === 'EQU' ? 'equate' : 'label' };
    })
    .sort((a, b) => a.line - b.line || a.start - b.start);
}

module.exports = { DETECTION_LINES, isKorvaSource, lineTokens, cpuInForce, diagnostics, wordAt,
  mnemonicForms, hover, completions, definition, outline };

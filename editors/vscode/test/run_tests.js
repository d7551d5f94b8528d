'use strict';
// The extension's grammar, problem matchers, snippets and tasks under Node, without VS Code:
//
// - the grammar, tokenised with vscode-textmate and vscode-oniguruma: a table of (line, the
//   scope of each token) on a fixture per CPU and on lines of their own, and every mnemonic of
//   KORVA's instruction tables (as the description of the language, printed by korva_describe
//   from the tables the assembler searches) a mnemonic, in both cases, with the grammar
//   listing no other;
// - the language's firstLine on a table of first lines;
// - the problem matchers, applied as VS Code applies them (a pattern a line, consecutive lines
//   for a pattern of two), to korva's console output of the end-to-end cases with errors and
//   of runs of more than 9,999 lines, shown by the task, and to korva-import's messages: one
//   entry for each error line, with its file, line and letter, and nothing else;
// - the user's own task of the README, run as VS Code's shell runs it, read by `$korva`;
// - the snippets, expanded with their defaults, assemble without an error;
// - the tasks' command lines.
//
// Usage: node run_tests.js KORVA KORVA_IMPORT KORVA_DESCRIBE
// vscode-textmate and vscode-oniguruma are found through NODE_PATH.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');
const { TASKS, commandLine, annotate } = require('../src/tasks');

const HERE = __dirname;
const EXTENSION = path.join(HERE, '..');
const REPOSITORY = path.join(EXTENSION, '..', '..');
const E2E = path.join(REPOSITORY, 'tests', 'e2e', 'cases');
const FIXTURES = path.join(REPOSITORY, 'tests', 'import', 'fixtures');
const manifest = JSON.parse(fs.readFileSync(path.join(EXTENSION, 'package.json'), 'utf8'));
const grammarPath = path.join(EXTENSION, 'syntaxes', 'korva-asm.tmLanguage.json');

const [korva, korvaImport, describe] = process.argv.slice(2);
if (!describe) {
  console.error('usage: node run_tests.js KORVA KORVA_IMPORT KORVA_DESCRIBE');
  process.exit(2);
}

const { failures, expect } = require('./checks.js').createChecks();

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korva-vscode-'));

// ---- the grammar

const SCOPES = {
  label: 'entity.name.label.korva-asm',
  badlabel: 'invalid.illegal.label.korva-asm',
  mnemonic: 'keyword.other.mnemonic.korva-asm',
  directive: 'keyword.control.directive.korva-asm',
  comment: 'comment.line.semicolon.korva-asm',
  hex: 'constant.numeric.hex.korva-asm',
  binary: 'constant.numeric.binary.korva-asm',
  octal: 'constant.numeric.octal.korva-asm',
  decimal: 'constant.numeric.decimal.korva-asm',
  string1: 'string.quoted.single.korva-asm',
  string2: 'string.quoted.double.korva-asm',
  char: 'constant.character.quoted.korva-asm',
  immediate: 'keyword.operator.immediate.korva-asm',
  register: 'variable.language.register.korva-asm',
  location: 'variable.language.location-counter.korva-asm',
  operator: 'keyword.operator.korva-asm',
  plain: 'source.korva-asm',
};
const SHORT = Object.fromEntries(Object.entries(SCOPES).map(([short, scope]) => [scope, short]));

async function loadGrammar() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
  await oniguruma.loadWASM(wasm);
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => (scopeName === 'source.korva-asm'
      ? vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath)
      : null),
  });
  return registry.loadGrammar('source.korva-asm');
}

// The tokens of each line of `lines`, as [text, short scope name]: runs of characters with the
// same innermost scope; unscoped text is split at blanks, which are dropped.
function tokenise(grammar, lines) {
  let state = vsctm.INITIAL;
  return lines.map((line) => {
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    const runs = [];
    for (const token of result.tokens) {
      const scope = token.scopes[token.scopes.length - 1];
      const text = line.slice(token.startIndex, token.endIndex);
      const name = SHORT[scope] ?? scope;
      if (runs.length && runs[runs.length - 1][1] === name) runs[runs.length - 1][0] += text;
      else runs.push([text, name]);
    }
    const out = [];
    for (const [text, name] of runs) {
      if (name === 'plain') {
        for (const word of text.split(/[ \t]+/)) if (word) out.push([word, name]);
      } else {
        out.push([text.trim(), name]);
      }
    }
    return out;
  });
}

// (fixture, line number, its tokens); each fixture is a KORVA source without errors.
const FIXTURE_TOKENS = [
  ['hc11.asm', 1, [['; MC68HC11: a port toggle', 'comment']]],
  ['hc11.asm', 2, [['PORTB', 'label'], ['EQU', 'directive'], ['$1004', 'hex']]],
  ['hc11.asm', 3, [['ORG', 'directive'], ['$E000', 'hex']]],
  ['hc11.asm', 4, [['START:', 'label'], ['LDS', 'mnemonic'], ['#', 'immediate'],
    ['$00FF', 'hex'], ['; stack', 'comment']]],
  ['hc11.asm', 5, [['LDX', 'mnemonic'], ['#', 'immediate'], ['PORTB', 'plain'],
    ['-', 'operator'], ['4', 'decimal']]],
  ['hc11.asm', 6, [['LOOP', 'label'], ['BSET', 'mnemonic'], ['4', 'decimal'], [',', 'plain'],
    ['X', 'register'], ['%0001', 'binary']]],
  ['hc11.asm', 7, [['BRCLR', 'mnemonic'], ['4', 'decimal'], [',', 'plain'], ['x', 'register'],
    ['$80', 'hex'], ['LOOP', 'plain']]],
  ['hc11.asm', 8, [['LDY', 'mnemonic'], ['#', 'immediate'], ['@17', 'octal'], ['+', 'operator'],
    ['031', 'decimal']]],
  ['hc11.asm', 9, [['ldd', 'mnemonic'], ['0', 'decimal'], [',', 'plain'], ['Y', 'register']]],
  ['hc11.asm', 10, [['XGDY', 'mnemonic']]],
  ['hc11.asm', 11, [['BNE', 'mnemonic'], ['*', 'location'], ['+', 'operator'], ['2', 'decimal']]],
  ['hc11.asm', 12, [['LDAA', 'mnemonic'], ['#', 'immediate'], ["'A'", 'char']]],
  ['hc11.asm', 13, [['CMPB', 'mnemonic'], ['#', 'immediate'], ['" "', 'char']]],
  ['hc11.asm', 15, [['TEXT', 'label'], ['DB', 'directive'], ['"Hi there"', 'string2'],
    [',', 'plain'], ['13', 'decimal'], [',', 'plain'], ['10', 'decimal'], [',', 'plain'],
    ['0', 'decimal'], ['; items', 'comment']]],
  ['hc11.asm', 16, [['VECS', 'label'], ['DW', 'directive'], ['START,', 'plain'],
    ['*', 'location'], ['+', 'operator'], ['2', 'decimal']]],
  ['hc11.asm', 17, [['BUF', 'label'], ['DS', 'directive'], ['16', 'decimal']]],
  ['hc11.asm', 18, [['END', 'directive']]],
  ['hd6301.asm', 1, [['CPU', 'directive'], ['6303', 'decimal']]],
  ['hd6301.asm', 6, [['AIM', 'mnemonic'], ['$FE', 'hex'], ['TCSR', 'plain']]],
  ['hd6301.asm', 7, [['OIM', 'mnemonic'], ['%10', 'binary'], ['3', 'decimal'], [',', 'plain'],
    ['X', 'register']]],
  ['hd6301.asm', 8, [['TIM', 'mnemonic'], ['$01', 'hex'], ['TCSR', 'plain']]],
  ['hd6301.asm', 9, [['XGDX', 'mnemonic']]],
  ['hd6301.asm', 10, [['LDX', 'mnemonic'], ['#', 'immediate'], ['2', 'decimal'],
    ['*', 'operator'], ['3', 'decimal']]],
  ['hd6301.asm', 11, [['LDD', 'mnemonic'], ['#', 'immediate'], ['*', 'location'],
    ['*', 'operator'], ['*', 'location']]],
  ['hd6301.asm', 12, [['SLP', 'mnemonic']]],
  ['hd6301.asm', 14, [['DB', 'directive'], ["'KORVA'", 'string1'], [',', 'plain'],
    ['0', 'decimal']]],
  ['hd6305.asm', 1, [['CPU', 'directive'], ['HD6305', 'plain']]],
  ['hd6305.asm', 5, [['SCAN', 'label'], ['BSET3', 'mnemonic'], ['PORTA', 'plain']]],
  ['hd6305.asm', 6, [['BRCLR0', 'mnemonic'], ['PORTA', 'plain'], ['SCAN', 'plain']]],
  ['hd6305.asm', 7, [['LDA', 'mnemonic'], [',', 'plain'], ['X', 'register']]],
  ['hd6305.asm', 8, [['TAX', 'mnemonic']]],
  ['hd6305.asm', 10, [['WAIT', 'mnemonic']]],
  ['hd6305.asm', 12, [['DW', 'directive'], ["'AB'", 'string1'], [',', 'plain'], ['$', 'hex']]],
];

// Lines of their own: what a fixture without errors cannot hold, and the pitfalls.
const LINE_TOKENS = [
  ['* setup', [['*', 'badlabel'], ['setup', 'plain']]],
  ['1ST:\tNOP', [['1ST:', 'badlabel'], ['NOP', 'mnemonic']]],
  ['LOOP:\tnop', [['LOOP:', 'label'], ['nop', 'mnemonic']]],
  ['\t; an indented comment', [['; an indented comment', 'comment']]],
  ['\tLDAA\tFF', [['LDAA', 'mnemonic'], ['FF', 'plain']]],
  ['\tLDAA\tF1', [['LDAA', 'mnemonic'], ['F1', 'plain']]],
  ['\tLDAA\t#12AB', [['LDAA', 'mnemonic'], ['#', 'immediate'], ['12AB', 'plain']]],
  ['\tLDX\t#$', [['LDX', 'mnemonic'], ['#', 'immediate'], ['$', 'hex']]],
  ['\tLDX\t#@18+%102', [['LDX', 'mnemonic'], ['#', 'immediate'], ['@18', 'plain'],
    ['+', 'operator'], ['%102', 'plain']]],
  ['\tNOP\tjunk;x', [['NOP', 'mnemonic'], ['junk;x', 'plain']]],
  ['\tDB\t1,2;rest', [['DB', 'directive'], ['1', 'decimal'], [',', 'plain'], ['2', 'decimal'],
    [';rest', 'comment']]],
  ['\tLDQ\t#1', [['LDQ', 'plain'], ['#', 'immediate'], ['1', 'decimal']]],
  ['\tLDAA\t#\' \'', [['LDAA', 'mnemonic'], ['#', 'immediate'], ["' '", 'char']]],
  ['NOP', [['NOP', 'label']]],
  ['\tLDAA\t5,Z', [['LDAA', 'mnemonic'], ['5', 'decimal'], [',Z', 'plain']]],
];

function checkGrammar(grammar) {
  const sources = {};
  for (const [name] of FIXTURE_TOKENS) {
    if (!sources[name]) {
      const lines = fs.readFileSync(path.join(HERE, 'fixtures', name), 'utf8').split('\n');
      sources[name] = tokenise(grammar, lines);
      // Each fixture is a real source: korva assembles it without an error.
      const folder = fs.mkdtempSync(path.join(work, 'fixture-'));
      fs.copyFileSync(path.join(HERE, 'fixtures', name), path.join(folder, name));
      const run = spawnSync(korva, [name], { cwd: folder, encoding: 'latin1' });
      expect(`korva's status on the fixture ${name}`, run.status, 0);
    }
  }
  for (const [name, line, wanted] of FIXTURE_TOKENS) {
    expect(`tokens of ${name}:${line}`, sources[name][line - 1], wanted);
  }
  const got = tokenise(grammar, LINE_TOKENS.map(([line]) => line));
  LINE_TOKENS.forEach(([line, wanted], index) => {
    expect(`tokens of ${JSON.stringify(line)}`, got[index], wanted);
  });
}

function checkMnemonics(grammar) {
  const { mnemonics } = JSON.parse(execFileSync(describe, { encoding: 'utf8' }));
  if (mnemonics.length < 200) failures.push(`the description gives ${mnemonics.length} only`);
  const raw = JSON.parse(fs.readFileSync(grammarPath, 'utf8'));
  const listed = /\(([A-Z0-9|]+)\)/.exec(raw.repository.instruction.begin)[1].split('|');
  const sorted = (list) => [...new Set(list)].sort();
  if (listed.length !== new Set(listed).size) failures.push('the grammar lists a mnemonic twice');
  expect('the grammar\'s mnemonics against the instruction tables', sorted(listed),
    sorted(mnemonics));
  const lines = mnemonics.flatMap((m) => [`\t${m}`, `L1\t${m.toLowerCase()} 1`]);
  const tokens = tokenise(grammar, lines);
  lines.forEach((line, index) => {
    const wanted = line.startsWith('L1')
      ? [['L1', 'label'], [line.split('\t')[1].split(' ')[0], 'mnemonic'], ['1', 'decimal']]
      : [[line.trim(), 'mnemonic']];
    expect(`tokens of ${JSON.stringify(line)}`, tokens[index], wanted);
  });
}

// ---- firstLine (and, with features.js, each of the first 50 lines)

const FIRST_LINES = [
  ['\tCPU\t6303', true],
  ['\tcpu\thd6305', true],
  ['SETUP CPU MC68HC11A8', true],
  ['\tCpu 6301', true],
  ['\tCPU\t68HC05', true],
  ['\tCPU\t68HC08', false],
  ['; CPU 6303', false],
  ['\tcpu 8086', false],
  ['\tNOP', false],
  ['CPU\t6303', false],
];

function checkFirstLine() {
  const language = manifest.contributes.languages.find((l) => l.id === 'korva-asm');
  expect('the language has no default extension', language.extensions, undefined);
  const firstLine = new RegExp(language.firstLine);
  for (const [line, wanted] of FIRST_LINES) {
    expect(`firstLine on ${JSON.stringify(line)}`, firstLine.test(line), wanted);
  }
}

// ---- problem matchers

// The entries VS Code makes of `text` with the contributed matcher `name`: a pattern of one
// line tried on each line, a pattern of two on each pair of consecutive lines.
function problems(name, text, folder) {
  const matcher = manifest.contributes.problemMatchers.find((m) => m.name === name);
  const patterns = [].concat(matcher.pattern).map((p) => ({ ...p, re: new RegExp(p.regexp) }));
  const lines = text.split(/\r?\n/);
  const entries = [];
  for (let i = 0; i + patterns.length <= lines.length; ++i) {
    const matches = patterns.map((p, k) => p.re.exec(lines[i + k]));
    if (matches.some((m) => !m)) continue;
    const data = {};
    patterns.forEach((p, k) => {
      for (const key of ['file', 'line', 'code', 'severity', 'message']) {
        if (p[key] !== undefined && data[key] === undefined) data[key] = matches[k][p[key]];
      }
    });
    let file = data.file.trim();
    if (matcher.fileLocation !== 'absolute' && !path.isAbsolute(file)) {
      file = path.join(folder, file);
    }
    entries.push([file, Number(data.line), data.code ?? data.severity]);
  }
  return entries;
}

function e2eCase(name) {
  const folder = path.join(E2E, name);
  const argsFile = path.join(folder, 'args');
  const args = fs.existsSync(argsFile)
    ? fs.readFileSync(argsFile, 'utf8').split('\n').filter(Boolean).slice(1)
    : [];
  return { output: fs.readFileSync(path.join(folder, 'expected.out'), 'latin1'), args };
}

// The error lines of the end-to-end cases' source, read from the source by hand: line 2 a
// byte of 256, 3 an undefined symbol, 4 a second START, 6 a label that begins with a digit,
// 7 no mnemonic, 8 a DB item of 256, 9 a branch to $0300 from $0209.
const E2E_ERRORS = [[2, 'V'], [3, 'U'], [4, 'M'], [6, 'S'], [7, 'S'], [8, 'V'], [9, 'R']];
const BIG_ERRORS = [[5, 'V'], [9999, 'U'], [10000, 'S'], [10001, 'M'], [10049, 'R']];

function bigSource(errors, total) {
  const lines = ['START\tNOP', ...Array(total - 1).fill('\tNOP')];
  const text = { V: '\tLDAA\t#256', U: '\tJMP\tNOWHERE', S: '\tFOO', M: 'START\tNOP',
    R: '\tBRA\t*+200' };
  for (const [line, letter] of errors) lines[line - 1] = text[letter];
  return lines.join('\n') + '\n';
}

function runKorva(name, source, args) {
  const folder = fs.mkdtempSync(path.join(work, 'run-'));
  const file = path.join(folder, name);
  fs.writeFileSync(file, source);
  const run = spawnSync(korva, [name, ...args], { cwd: folder, encoding: 'latin1',
    maxBuffer: 64 << 20 });
  return { file, output: run.stdout };
}

function checkKorvaMatcher() {
  const cases = [];
  for (const name of ['errors_console_listing', 'errors_keep_earlier_hex']) {
    const { output, args } = e2eCase(name);
    cases.push([`the end-to-end case ${name} ${args.join(' ')}`,
      path.join(work, name, 'source.asm'), output, E2E_ERRORS]);
  }
  for (const args of [[], ['/CON']]) {
    const { file, output } = runKorva('big.asm', bigSource(BIG_ERRORS, 10050), args);
    cases.push([`10,050 lines ${args.join(' ')}`, file, output, BIG_ERRORS]);
  }
  const fine = runKorva('fine.asm', '\tNOP\n\tRTS\n', ['/CON']);
  cases.push(['a source without errors, on the console', fine.file, fine.output, []]);
  for (const [what, file, output, wanted] of cases) {
    const shown = annotate(output, file);
    expect(`problems of ${what}`, problems('korva', shown, path.dirname(file)),
      wanted.map(([line, letter]) => [file, line, letter]));
    expect(`the task shows korva's lines of ${what} unchanged`,
      shown.split('\n').filter((line) => !line.startsWith('korva: ')).join('\n'), output);
    expect(`problems of ${what} without the file lines`,
      problems('korva', output, path.dirname(file)), []);
  }
}

// The task the README gives for a tasks.json of one's own: its command run by the shell on a
// source with errors, korva found on the PATH, and `$korva` reading what it prints.
function checkReadmeTask() {
  const readme = fs.readFileSync(path.join(REPOSITORY, 'README.md'), 'utf8');
  const block = [...readme.matchAll(/```json\n([\s\S]*?)```/g)].map((m) => m[1])
    .find((text) => text.includes('"$korva"'));
  if (!block) {
    failures.push('the README gives no task with the matcher $korva');
    return;
  }
  const task = JSON.parse(block).tasks[0];
  const folder = fs.mkdtempSync(path.join(work, 'readme task-'));
  const file = path.join(folder, 'source.asm');
  fs.copyFileSync(path.join(E2E, 'errors_console_listing', 'source.asm'), file);
  const bin = fs.mkdtempSync(path.join(work, 'bin-'));
  fs.symlinkSync(path.resolve(korva), path.join(bin, 'korva'));
  const command = task.command.replaceAll('${file}', file)
    .replaceAll('${fileDirname}', folder);
  const cwd = (task.options?.cwd ?? folder).replaceAll('${fileDirname}', folder);
  const run = spawnSync('/bin/sh', ['-c', command], { cwd, encoding: 'latin1',
    env: { ...process.env, PATH: `${bin}${path.delimiter}${process.env.PATH}` } });
  expect('the README\'s task uses $korva', task.problemMatcher, '$korva');
  expect('problems of the README\'s task', problems('korva', run.stdout, folder),
    E2E_ERRORS.map(([line, letter]) => [file, line, letter]));
}

function checkImportMatcher() {
  const cases = [
    ['warnings', 'forward_direct_page.asm',
      fs.readFileSync(path.join(FIXTURES, 'forward_direct_page.asm')),
      [[15, 'warning'], [16, 'warning'], [17, 'warning']]],
    ['a refused line', 'macro.asm', ' NOP\n MACRO\n NOP\n', [[2, 'error']]],
    ['a line KORVA rejects', 'far.asm', 'L NOP\n RMB 200\n BRA L\n', [[3, 'error']]],
  ];
  for (const [what, name, source, wanted] of cases) {
    const folder = fs.mkdtempSync(path.join(work, 'import-'));
    const file = path.join(folder, name);
    fs.writeFileSync(file, source);
    const { program, args, cwd } = commandLine('import', file);
    const run = spawnSync(korvaImport, args, { cwd, encoding: 'latin1' });
    expect(`the task runs ${program}`, program, 'korva-import');
    expect(`problems of korva-import: ${what}`,
      problems('korva-import', run.stdout + run.stderr, folder),
      wanted.map(([line, severity]) => [file, line, severity]));
  }
}

// ---- snippets and tasks

function checkSnippets(grammar) {
  const snippets = JSON.parse(fs.readFileSync(path.join(EXTENSION, 'snippets', 'korva-asm.json'),
    'utf8'));
  expect('the snippets', Object.keys(snippets).sort(),
    ['CPU', 'DB', 'DS', 'DW', 'END', 'EQU', 'ORG']);
  // Each body with its defaults (a choice's first entry), as VS Code inserts it.
  const expand = (body) => body
    .replace(/\$\{\d+\|([^,|]*)[^}]*\}/g, '$1')
    .replace(/\$\{\d+:((?:[^}\\]|\\.)*)\}/g, '$1')
    .replace(/\\(.)/g, '$1');
  const order = ['CPU', 'EQU', 'ORG', 'DS', 'DB', 'DW', 'END'];
  const lines = order.map((name) => expand(snippets[name].body));
  const tokens = tokenise(grammar, lines);
  order.forEach((name, index) => {
    expect(`the ${name} snippet's directive`, tokens[index].find((t) => t[1] === 'directive'),
      [name, 'directive']);
  });
  const run = runKorva('snippets.asm', lines.join('\n') + '\n', []);
  expect(`korva on the snippets (${JSON.stringify(lines)}): error lines`,
    problems('korva', annotate(run.output, run.file), path.dirname(run.file)), []);
  expect('korva on the snippets: a HEX file', fs.existsSync(run.file.replace(/asm$/, 'hex')),
    true);
}

function checkTasks() {
  expect('the task labels', TASKS.map((t) => t[0]), ['KORVA: assemble',
    'KORVA: assemble with the listing on the console', 'korva-import: convert']);
  const file = path.join(work, 'dir', 'prog.asm');
  expect('assemble', commandLine('assemble', file),
    { program: 'korva', args: [file], cwd: path.dirname(file) });
  expect('assemble-console', commandLine('assemble-console', file),
    { program: 'korva', args: [file, '/CON'], cwd: path.dirname(file) });
  expect('import', commandLine('import', file),
    { program: 'korva-import', args: [file, '--force'], cwd: path.dirname(file) });
  const matchers = manifest.contributes.problemMatchers.map((m) => m.name).sort();
  expect('the problem matchers', matchers, ['korva', 'korva-import']);
}

(async () => {
  try {
    const grammar = await loadGrammar();
    checkGrammar(grammar);
    checkMnemonics(grammar);
    checkFirstLine();
    checkKorvaMatcher();
    checkReadmeTask();
    checkImportMatcher();
    checkSnippets(grammar);
    checkTasks();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  for (const failure of failures) console.log('FAIL:', failure);
  if (failures.length) process.exit(1);
  console.log(`ok: ${FIXTURE_TOKENS.length + LINE_TOKENS.length} tokenised lines, the tables' ` +
    `mnemonics, ${FIRST_LINES.length} first lines, the matchers, the snippets and the tasks`);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});

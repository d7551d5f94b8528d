'use strict';
// The extension's assembler features under Node, without VS Code, on the extension as it is
// packed (the folder `extension/` of korva-asm.vsix, unpacked): its own code, its WebAssembly
// build of KORVA and the description of the language, on real sources.
//
// - diagnostics: an error line gives the range of its text and its letter, on the physical
//   line, across CPU switches, past lines of more than 254 characters and line 9,999;
// - hovers on mnemonics: the addressing forms with their opcodes, byte counts and cycles for
//   the CPU in force, as the data sheets' opcode maps give them;
// - the completion of mnemonics and directives for the CPU in force;
// - hovers on symbols, definitions and the outline from the run's symbols;
// - the extension's VS Code layer (extension.js) on a stand-in for the vscode module: what it
//   registers, and what it hands VS Code for a document;
// - a Latin-1 source assembled as its bytes, saved or edited, as korva reads the file;
// - the commands "KORVA: Assemble" and "korva-import: Convert" writing the files that korva and
//   korva-import write for the same source;
// - every example recognised as a KORVA source by its CPU line.
//
// Usage: node assembler_tests.js EXTENSION_DIR KORVA KORVA_IMPORT

const fs = require('fs');
const path = require('path');

const os = require('os');
const { spawnSync } = require('child_process');

const [extension, korvaCommand, importCommand] = process.argv.slice(2);
if (!importCommand) {
  console.error('usage: node assembler_tests.js EXTENSION_DIR KORVA KORVA_IMPORT');
  process.exit(2);
}
const features = require(path.join(extension, 'src', 'features.js'));
const { createAssembler } = require(path.join(extension, 'src', 'assembler.js'));
const language = JSON.parse(fs.readFileSync(path.join(extension, 'dist', 'language.json'),
  'utf8'));
const assembler = createAssembler(path.join(extension, 'dist', 'korva.js'));
const E2E = path.join(__dirname, '..', '..', '..', 'tests', 'e2e', 'cases');
const EXAMPLES = path.join(__dirname, '..', '..', '..', 'examples');
const FIXTURES = path.join(__dirname, '..', '..', '..', 'tests', 'import', 'fixtures');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korva-vscode-assembler-'));
const DATE = /\w{3} \w{3} \d{2} \d{2}:\d{2}:\d{2} \d{4}/g;

const { failures, expect } = require('./checks.js').createChecks();

const linesOf = (text) => text.split(/\r?\n/);
async function runOn(text) {
  return assembler.run(text, 'test.asm');
}

// ---- diagnostics: (what, source, [line, start, end, letter] of each error, 0-based)

const e2eSource = fs.readFileSync(path.join(E2E, 'errors_console_listing', 'source.asm'),
  'latin1');
const big = ['START\tNOP', ...Array(10049).fill('\tNOP')];
big[9998] = '\tJMP\tNOWHERE';
big[10000] = '  FOO';
const DIAGNOSTICS = [
  // Read from the source by hand: line 2 a byte of 256, 3 an undefined symbol, 4 a second
  // START, 6 a label that begins with a digit, 7 no mnemonic, 8 a DB item of 256, 9 a branch
  // to $0300 from $0209.
  ['the end-to-end case with errors', e2eSource,
    [[1, 0, 15, 'V'], [2, 1, 13, 'U'], [3, 0, 9, 'M'], [5, 0, 8, 'S'], [6, 1, 4, 'S'],
      [7, 1, 11, 'V'], [8, 1, 10, 'R']]],
  // Each CPU's own instructions: LDY is the MC68HC11's, AIM the HD6301/03's, BSET3 and LDA the
  // HD6305's; a CPU line that names no CPU is an error and keeps the CPU.
  ['CPU switches',
    ['\tLDY\t#1', '\tAIM\t$FE $08', '\tCPU\t6303', '\tAIM\t$FE $08', '\tLDY\t#1',
      '\tCPU\t68HC08', '\tLDY\t#1', '\tCPU\tHD6305', '\tBSET3\t$10', '\tLDAA\t#1', '\tLDA\t#1',
      '\tCPU\tmc68hc11a8', '\tLDY\t#1', '\tLDA\t#1'].join('\n') + '\n',
    [[1, 1, 12, 'S'], [4, 1, 7, 'S'], [5, 1, 11, 'S'], [6, 1, 7, 'S'], [9, 1, 8, 'S'],
      [13, 1, 7, 'S']]],
  // A line of 254 characters and more is read in pieces of 254: the second piece of line 2 is
  // a label that begins with a digit, and the lines after it keep their own numbers.
  ['a line of more than 254 characters',
    '\tNOP\n\tNOP' + ' '.repeat(250) + '1BAD\n\tFOO\n\tNOP\n\tBAR\n',
    [[1, 1, 258, 'S'], [2, 1, 4, 'S'], [4, 1, 4, 'S']]],
  // The carriage returns are dropped before the lines are cut in pieces: line 1 is one piece.
  ['CR LF line ends', '\tNOP' + ' '.repeat(249) + '\r\n\tFOO\r\n\tNOP\r\n  BAR  \r\n',
    [[1, 1, 4, 'S'], [3, 2, 5, 'S']]],
  ['10,050 lines', big.join('\n') + '\n', [[9998, 1, 12, 'U'], [10000, 2, 5, 'S']]],
  ['no errors', '\tCPU\t6305\n\tLDA\t#1\n', []],
];

async function checkDiagnostics() {
  for (const [what, source, wanted] of DIAGNOSTICS) {
    const run = await runOn(source);
    const got = features.diagnostics(linesOf(source), run, language);
    expect(`diagnostics of ${what}`, got.map((d) => [d.line, d.start, d.end, d.letter]),
      wanted);
    for (const d of got) {
      if (!d.message.startsWith(`${d.letter}: `) || d.message.length < 10) {
        failures.push(`${what}: the message "${d.message}" does not explain its letter`);
      }
    }
  }
  const run = await runOn('\tLDAA\tNOWHERE\n');
  expect('the message of an undefined symbol',
    features.diagnostics(['\tLDAA\tNOWHERE', ''], run, language)[0].message.split(':').slice(0, 2)
      .join(':'), 'U: undefined symbol');
  // The reason of an error line, where the run gives one, follows the letter's meaning.
  const reasoned = { status: 6, console: '', symbols: [],
    errors: [{ line: 1, letter: 'V', reason: '256 is above 255' }] };
  expect('the message of an error line with a reason',
    features.diagnostics(['\tLDAA\t#256'], reasoned, language).map((d) => d.message),
    ['V: value does not fit: 256 is above 255']);
}

// ---- hovers on mnemonics: (what, source, line, character, CPU name, [opcode, bytes] of each
// form, sorted; null for a mnemonic the CPU lacks). Opcodes and lengths from the data sheets'
// opcode maps.

const SWITCHES = ['\tCPU\t6301', '\tLDAA\t#1', '\tXGDX', '\tAIM\t$FE 3,X', '\tCPU\t68HC08',
  '\tldaa\t1', '\tLDY\t#1', '\tCPU\t68HC11', '\tLDAA\t#1', '\tXGDX', '\tLDY\t#1',
  '\tCPU\tHD6305', '\tLDA\t#1', '\tLDAA\t#1'];
const HOVERS = [
  ['LDAA on the HD6301', SWITCHES, 1, 2, 'HD6301/03',
    [['86', 2], ['96', 2], ['A6', 2], ['B6', 3]]],
  ['XGDX on the HD6301', SWITCHES, 2, 1, 'HD6301/03', [['18', 1]]],
  ['AIM on the HD6301', SWITCHES, 3, 3, 'HD6301/03', [['61', 3], ['71', 3]]],
  ['ldaa after a CPU line that names no CPU', SWITCHES, 5, 4, 'HD6301/03',
    [['86', 2], ['96', 2], ['A6', 2], ['B6', 3]]],
  ['LDY on the HD6301', SWITCHES, 6, 1, 'HD6301/03', null],
  ['LDAA on the MC68HC11', SWITCHES, 8, 1, 'MC68HC11',
    [['18A6', 3], ['86', 2], ['96', 2], ['A6', 2], ['B6', 3]]],
  ['XGDX on the MC68HC11', SWITCHES, 9, 1, 'MC68HC11', [['8F', 1]]],
  ['LDY on the MC68HC11', SWITCHES, 10, 2, 'MC68HC11',
    [['18CE', 4], ['18DE', 3], ['18EE', 3], ['18FE', 4], ['1AEE', 3]]],
  ['LDA on the HD6305', SWITCHES, 12, 1, 'HD6305',
    [['A6', 2], ['B6', 2], ['C6', 3], ['D6', 3], ['E6', 2], ['F6', 1]]],
  ['LDAA on the HD6305', SWITCHES, 13, 1, 'HD6305', null],
  ['LDAA with no CPU line', ['\tLDAA\t#1'], 0, 3, 'MC68HC11',
    [['18A6', 3], ['86', 2], ['96', 2], ['A6', 2], ['B6', 3]]],
  // A CPU line with a label defined earlier is an error line (M): it selects nothing.
  ['XGDX after a CPU line in error', ['L1\tNOP', 'L1\tCPU\t6303', '\tXGDX'], 2, 1, 'MC68HC11',
    [['8F', 1]]],
];

async function checkMnemonicHovers() {
  for (const [what, lines, line, character, cpu, wanted] of HOVERS) {
    const run = await runOn(lines.join('\n') + '\n');
    const word = features.wordAt(lines[line], character);
    const found = features.mnemonicForms(lines, line, word.text, language,
      new Set(run.errors.map((e) => e.line)));
    expect(`the CPU of ${what}`, found.cpu, cpu);
    expect(`the forms of ${what}`,
      found.forms && found.forms.map((f) => [f.opcode, f.bytes]).sort(), wanted);
    const shown = features.hover(lines, line, character, run, language);
    const markdown = shown ? shown.markdown : '';
    if (!markdown.includes(cpu)) failures.push(`the hover of ${what} does not name ${cpu}`);
    for (const [opcode] of wanted ?? []) {
      const spaced = opcode.match(/../g).join(' ');
      if (!markdown.includes(`| ${spaced} |`)) {
        failures.push(`the hover of ${what} does not show the opcode ${spaced}:\n${markdown}`);
      }
    }
    if (!wanted && !markdown.includes('not an instruction')) {
      failures.push(`the hover of ${what} does not say it is no instruction: ${markdown}`);
    }
  }
  // Hovers as tables: form, mode, opcode, bytes, cycles (the data sheets' instruction tables).
  const run = await runOn(SWITCHES.join('\n') + '\n');
  const shown = features.hover(SWITCHES, 1, 2, run, language);
  const table = shown.markdown.split('\n').slice(2);
  expect('the hover of LDAA on the HD6301', [...table.slice(0, 2), ...table.slice(2).sort()],
    ['| Form | Mode | Opcode | Bytes | Cycles |', '|---|---|---|---|---|',
      '| `LDAA #byte` | immediate | 86 | 2 | 2 |', '| `LDAA address` | direct | 96 | 2 | 3 |',
      '| `LDAA address` | extended | B6 | 3 | 4 |',
      '| `LDAA offset,X` | indexed by X | A6 | 2 | 4 |']);
  // The cycles of one opcode differ between the chips that share the 6801 core, and the
  // MC68HC05's MUL is its own.
  const CYCLES = [
    ['PSHA on the HD6301', ['\tCPU\t6301', '\tPSHA'], '| `PSHA` | inherent | 36 | 1 | 4 |'],
    ['PSHA on the MC68HC11', ['\tPSHA'], '| `PSHA` | inherent | 36 | 1 | 3 |'],
    ['LDAA 0,Y on the MC68HC11', ['\tLDAA\t0,Y'],
      '| `LDAA offset,Y` | indexed by Y | 18 A6 | 3 | 5 |'],
    ['MUL on the MC68HC05', ['\tCPU\t68HC05', '\tMUL'], '| `MUL` | inherent | 42 | 1 | 11 |'],
    ['BRSET0 on the HD6305', ['\tCPU\t6305', '\tBRSET0\t0 *'],
      '| `BRSET0 address target` | direct, relative | 00 | 3 | 5 |'],
  ];
  for (const [what, lines, row] of CYCLES) {
    const found = features.hover(lines, lines.length - 1, 2, await runOn(lines.join('\n') + '\n'),
      language);
    if (!found || !found.markdown.split('\n').includes(row)) {
      failures.push(`the hover of ${what} has no row ${row}:\n${found && found.markdown}`);
    }
  }
  expect('the range of the hover of LDAA', shown.range, { line: 1, start: 1, end: 5 });
  expect('no hover on a directive', features.hover(SWITCHES, 0, 2, run, language), null);
  expect('no hover on a blank', features.hover(SWITCHES, 1, 0, run, language), null);
}

// ---- completion: (what, lines, line, character, the labels wanted among the items, labels
// that must not be among them; null for no completion there)

const COMPLETIONS = [
  ['the mnemonic field of the default CPU', ['\tLD'], 0, 3, ['LDAA', 'LDY', 'ORG', 'EQU'],
    ['LDA', 'AIM']],
  ['lower case after a label', ['LOOP\tld'], 0, 7, ['ldaa', 'ldy', 'org'], ['LDAA']],
  ['after a CPU line', ['\tCPU\t6303', '\t'], 1, 1, ['AIM', 'XGDX', 'CPU'], ['LDY']],
  ['on the MC68HC05', ['\tCPU\t68HC05', '\tM'], 1, 2, ['MUL', 'LDA', 'BSET3'], ['DAA', 'LDAA']],
  ['on the HD6305', ['\tCPU\t6305', '\tD'], 1, 2, ['DAA', 'DB'], ['MUL']],
  ['an operand', ['\tLDAA\t#'], 0, 7, null, null],
  ['a label', ['LO'], 0, 2, null, null],
  ['a comment', ['\tNOP ; x'], 0, 8, null, null],
];

function checkCompletions() {
  for (const [what, lines, line, character, wanted, unwanted] of COMPLETIONS) {
    const found = features.completions(lines, line, character, language, new Set());
    if (wanted === null) {
      expect(`no completion in ${what}`, found, null);
      continue;
    }
    const labels = new Set((found ?? []).map((item) => item.label));
    for (const label of wanted) {
      if (!labels.has(label)) failures.push(`the completion of ${what} lacks ${label}`);
    }
    for (const label of unwanted) {
      if (labels.has(label)) failures.push(`the completion of ${what} offers ${label}`);
    }
  }
}

// ---- symbols: hovers, definitions and the outline of a source whose values follow from the
// opcode map: START at $E000, LDX # three bytes, BSET 4,X three, BRA two, JMP three.

const SYMBOLS = ['PORTB\tEQU\t$1004', '\tORG\t$E000', 'START:\tLDX\t#PORTB-4',
  'LOOP\tBSET\t4,X %0001', '\tBRA\tLOOP', '\tJMP\tSTART', 'TEXT\tDB\t"Hi",0',
  '\tLDAA\tloop', '\tEND'];
// (what, line, character, the hover's text or null, the definition [line, start, end] or null)
const SYMBOL_CASES = [
  ['LOOP in a branch', 4, 6, '**LOOP** = $E003 (57347), defined on line 4', [3, 0, 4]],
  ['PORTB in an expression', 2, 13, '**PORTB** = $1004 (4100), defined on line 1', [0, 0, 5]],
  ['START, a label with a colon', 5, 5, '**START** = $E000 (57344), defined on line 3', [2, 0, 5]],
  ['a label where it is defined', 6, 2, '**TEXT** = $E00B (57355), defined on line 7', [6, 0, 4]],
  ['an undefined name (case matters)', 7, 7, null, null],
  ['the index register', 3, 12, null, null],
  ['a number', 3, 10, null, null],
  ['an operator', 2, 17, null, null],
  ['an immediate sign', 2, 11, null, null],
];

async function checkSymbols() {
  const run = await runOn(SYMBOLS.join('\n') + '\n');
  for (const [what, line, character, text, place] of SYMBOL_CASES) {
    const shown = features.hover(SYMBOLS, line, character, run, language);
    expect(`the hover of ${what}`, shown && shown.markdown, text);
    const found = features.definition(SYMBOLS, line, character, run);
    expect(`the definition of ${what}`, found && [found.line, found.start, found.end], place);
  }
  expect('the outline', features.outline(SYMBOLS, run).map((s) => [s.name, s.line, s.kind,
    s.value]), [['PORTB', 0, 'equate', 0x1004], ['START', 2, 'label', 0xE000],
    ['LOOP', 3, 'label', 0xE003], ['TEXT', 6, 'label', 0xE00B]]);

  // More symbols than the table holds: the run stops after pass 1 (status 9) with its symbols
  // on no line; one diagnostic on the first line says why, and a symbol has its value only.
  const full = Array.from({ length: 3900 }, (_, i) => `L${i}\tNOP`);
  const stopped = await runOn(full.join('\n') + '\n');
  expect('the diagnostics of a run that stopped',
    features.diagnostics(full, stopped, language).map((d) => [d.line, d.start, d.end, d.message]),
    [[0, 0, 6, 'korva stopped (status 9): number of symbol over flow  3854']]);
  expect('the hover of a symbol of a run that stopped',
    features.hover(full, 1, 1, stopped, language)?.markdown, '**L1** = $0001 (1)');
  expect('the definition of a symbol of a run that stopped',
    features.definition(full, 2, 1, stopped), null);
  expect('the outline of a run that stopped', features.outline(full, stopped), []);
}

// ---- the VS Code layer, on a stand-in for the vscode module that keeps what is registered

function fakeVscode() {
  const kept = { diagnostics: new Map() };
  const disposable = { dispose() {} };
  const keep = (name) => (...args) => {
    kept[name] = args[args.length - 1];
    return disposable;
  };
  const store = (names) => class {
    constructor(...args) { names.forEach((name, i) => { this[name] = args[i]; }); }
  };
  kept.commands = {};
  kept.opened = [];
  kept.open = (document) => kept.opened.forEach((listener) => listener(document));
  kept.languages = [];
  kept.messages = [];
  const vscode = {
    EventEmitter: class { constructor() { this.event = () => disposable; } fire() {} },
    commands: {
      registerCommand: (name, run) => {
        kept.commands[name] = run;
        return disposable;
      },
    },
    Range: class {
      constructor(line, start, endLine, end) {
        this.start = { line, character: start };
        this.end = { line: endLine, character: end };
      }
    },
    Diagnostic: store(['range', 'message', 'severity']),
    DiagnosticSeverity: { Error: 0, Warning: 1 },
    Hover: store(['contents', 'range']),
    CompletionItem: store(['label', 'kind']),
    CompletionItemKind: { Function: 2, Keyword: 13 },
    MarkdownString: store(['value']),
    Location: store(['uri', 'range']),
    DocumentSymbol: store(['name', 'detail', 'kind', 'range', 'selectionRange']),
    SymbolKind: { Field: 7, Constant: 13 },
    CustomExecution: store(['callback']),
    Task: store(['definition', 'scope', 'name', 'source', 'execution', 'matcher']),
    TaskScope: { Workspace: 1 },
    TaskGroup: { Build: 'build' },
    tasks: { registerTaskProvider: keep('tasks') },
    window: {
      createOutputChannel: () => ({ append() {}, appendLine() {}, dispose() {} }),
      showInformationMessage: (text) => kept.messages.push(text),
      showWarningMessage: (text) => kept.messages.push(text),
      showErrorMessage: (text) => kept.messages.push(text),
    },
    languages: {
      createDiagnosticCollection: () => ({
        set: (uri, list) => kept.diagnostics.set(uri.toString(), list),
        delete: (uri) => kept.diagnostics.delete(uri.toString()),
        dispose() {},
      }),
      registerHoverProvider: keep('hover'),
      registerCompletionItemProvider: keep('completion'),
      setTextDocumentLanguage: (document, language) => {
        kept.languages.push([document.fileName, language]);
        return Promise.resolve(document);
      },
      registerDefinitionProvider: keep('definition'),
      registerDocumentSymbolProvider: keep('symbols'),
    },
    workspace: {
      textDocuments: [],
      getConfiguration: () => ({ get: () => undefined }),
      onDidOpenTextDocument: (listener) => {
        kept.opened.push(listener);
        return disposable;
      },
      onDidChangeTextDocument: keep('change'),
      onDidCloseTextDocument: keep('close'),
    },
  };
  return { vscode, kept };
}

// The extension's VS Code layer loaded on the stand-in: {layer, vscode, kept}, activated.
function loadLayer() {
  const { vscode, kept } = fakeVscode();
  const Module = require('module');
  const load = Module._load;
  Module._load = function loadWithFake(request, ...rest) {
    return request === 'vscode' ? vscode : load.call(this, request, ...rest);
  };
  const layerPath = path.join(extension, 'src', 'extension.js');
  delete require.cache[require.resolve(layerPath)];
  let layer;
  try {
    layer = require(layerPath);
  } finally {
    Module._load = load;
  }
  const subscriptions = [];
  layer.activate({ subscriptions });
  return { vscode, kept, subscriptions };
}

// A document of the file `file` as VS Code holds it: its text read in `encoding`, modified
// (dirty) or not.
function fileDocument(file, encoding, dirty, languageId = 'korva-asm') {
  const bytes = fs.readFileSync(file);
  const text = encoding === 'iso88591' ? bytes.toString('latin1') : bytes.toString('utf8');
  const lines = text.split(/\r?\n/);
  return { uri: { scheme: 'file', fsPath: file, toString: () => `file://${file}` },
    fileName: file, languageId, version: 1, isClosed: false, isDirty: dirty,
    isUntitled: false, encoding, getText: () => text, lineCount: lines.length,
    lineAt: (i) => ({ text: lines[i] }) };
}

// korva run on a copy of `file` in a folder of its own, as `korva NAME` there: {status,
// listing, hex} (null for a file not written).
function nativeRun(program, file, extra = []) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  const name = path.basename(file);
  fs.copyFileSync(file, path.join(folder, name));
  const run = spawnSync(path.resolve(program), [name, ...extra], { cwd: folder,
    stdio: ['ignore', 'pipe', 'pipe'] });
  const read = (extension) => {
    const out = path.join(folder, name.replace(/\.[^.]*$/, '') + extension);
    return fs.existsSync(out) ? fs.readFileSync(out) : null;
  };
  return { status: run.status, listing: read('.prn'), hex: read('.hex'),
    converted: read('.korva.asm') };
}

const undated = (buffer) => buffer && buffer.toString('latin1').replace(DATE, 'DATE');

// A Latin-1 source (the degree sign is the byte B0) is assembled as its bytes, saved or modified:
// no V error, and KORVA: Assemble writes the listing and HEX file korva writes.
async function checkEncodingAndCommands() {
  const folder = fs.mkdtempSync(path.join(work, 'latin1-'));
  const file = path.join(folder, 'degree.asm');
  fs.writeFileSync(file, Buffer.from('\tLDAA\t#\'\xb0\'\n\tDB\t"\xb0C"\nLOOP\tBRA\tLOOP\n',
    'latin1'));
  const native = nativeRun(korvaCommand, file);
  for (const dirty of [false, true]) {
    const { kept, subscriptions } = loadLayer();
    const document = fileDocument(file, 'iso88591', dirty);
    kept.open(document);
    await new Promise((resolve) => { setTimeout(resolve, 600); });
    expect(`the diagnostics of a Latin-1 source${dirty ? ', modified' : ''}`,
      (kept.diagnostics.get(document.uri.toString()) ?? []).map((d) => d.message), []);
    for (const subscription of subscriptions) subscription.dispose();
  }
  const { vscode, kept, subscriptions } = loadLayer();
  vscode.window.activeTextEditor = { document: fileDocument(file, 'iso88591', false) };
  const run = await kept.commands['korva.assemble']();
  const listing = path.join(folder, 'degree.prn');
  const hex = path.join(folder, 'degree.hex');
  expect('KORVA: Assemble on a Latin-1 source: its status', run && run.status, native.status);
  expect('KORVA: Assemble writes the listing korva writes (the date aside)',
    fs.existsSync(listing) && undated(fs.readFileSync(listing)), undated(native.listing));
  expect('KORVA: Assemble writes the HEX file korva writes',
    fs.existsSync(hex) && fs.readFileSync(hex).toString('latin1'), native.hex.toString('latin1'));

  // korva-import: Convert on a Motorola-style fixture: the file korva-import writes.
  const fixture = path.join(folder, 'forward_direct_page.asm');
  fs.copyFileSync(path.join(FIXTURES, 'forward_direct_page.asm'), fixture);
  const imported = nativeRun(importCommand, fixture, ['--force']);
  vscode.window.activeTextEditor = { document: fileDocument(fixture, 'utf8', false) };
  await kept.commands['korva-import.convert']();
  const converted = path.join(folder, 'forward_direct_page.korva.asm');
  expect('korva-import: Convert writes the file korva-import writes',
    fs.existsSync(converted) && fs.readFileSync(converted).toString('latin1'),
    imported.converted && imported.converted.toString('latin1'));
  for (const subscription of subscriptions) subscription.dispose();
}

// Every example is recognised as a KORVA source: a CPU line in its first 50 lines.
async function checkRecognition() {
  const { vscode, kept, subscriptions } = loadLayer();
  for (const name of fs.readdirSync(EXAMPLES).filter((n) => n.endsWith('.asm')).sort()) {
    const file = path.join(EXAMPLES, name);
    const lines = fs.readFileSync(file, 'latin1').split('\n');
    expect(`${name} is a KORVA source`, features.isKorvaSource(lines), true);
    kept.open(fileDocument(file, 'utf8', false, 'plaintext'));
  }
  const plain = path.join(work, 'plain.txt');
  fs.writeFileSync(plain, `${';\n'.repeat(50)}\tCPU\t6303\n`);
  kept.open(fileDocument(plain, 'utf8', false, 'plaintext'));
  expect('the examples opened as plain text become KORVA sources, a CPU line on line 51 does not',
    kept.languages.map(([file, language]) => [path.basename(file), language]),
    fs.readdirSync(EXAMPLES).filter((n) => n.endsWith('.asm')).sort()
      .map((n) => [n, 'korva-asm']));
  for (const subscription of subscriptions) subscription.dispose();
  delete vscode.window.activeTextEditor;
}

async function checkVscodeLayer() {
  const { vscode, kept } = fakeVscode();
  const Module = require('module');
  const load = Module._load;
  Module._load = function loadWithFake(request, ...rest) {
    return request === 'vscode' ? vscode : load.call(this, request, ...rest);
  };
  let layer;
  try {
    layer = require(path.join(extension, 'src', 'extension.js'));
  } finally {
    Module._load = load;
  }
  const subscriptions = [];
  layer.activate({ subscriptions });
  const text = ['\tCPU\t6303', 'LOOP\tLDAA\t#256', '\tBRA\tLOOP', ''].join('\n');
  const document = { uri: { toString: () => 'file:///work/test.asm' }, fileName: '/work/test.asm',
    languageId: 'korva-asm', version: 1, isClosed: false, getText: () => text };
  kept.open(document);
  await new Promise((resolve) => { setTimeout(resolve, 600); });
  const shown = (kept.diagnostics.get('file:///work/test.asm') ?? []).map((d) =>
    [d.range.start.line, d.range.start.character, d.range.end.character, d.code, d.source]);
  expect('the diagnostics VS Code is given', shown, [[1, 0, 14, 'V', 'korva']]);
  const hover = await kept.hover.provideHover(document, { line: 1, character: 6 });
  if (!hover || !hover.contents.value.includes('HD6301/03') ||
      !hover.contents.value.includes('| 86 | 2 | 2 |')) {
    failures.push(`the hover VS Code is given on LDAA: ${JSON.stringify(hover)}`);
  }
  const items = await kept.completion.provideCompletionItems(document, { line: 2, character: 2 });
  const offered = (items ?? []).map((item) => [item.label, item.kind]);
  for (const wanted of [['BRA', 2], ['AIM', 2], ['ORG', 13]]) {
    if (!offered.some((item) => item[0] === wanted[0] && item[1] === wanted[1])) {
      failures.push(`the completion VS Code is given lacks ${wanted}: ${JSON.stringify(offered)}`);
    }
  }
  const place = await kept.definition.provideDefinition(document, { line: 2, character: 6 });
  expect('the definition VS Code is given', place && [place.uri, place.range.start.line,
    place.range.start.character, place.range.end.character], [document.uri, 1, 0, 4]);
  const symbols = await kept.symbols.provideDocumentSymbols(document);
  expect('the outline VS Code is given', symbols.map((s) => [s.name, s.detail, s.range.start.line]),
    [['LOOP', '$0000', 1]]);
  expect('the tasks VS Code is given', kept.tasks.provideTasks().map((t) => [t.name, t.matcher]),
    [['KORVA: assemble', '$korva'], ['KORVA: assemble with the listing on the console', '$korva'],
      ['korva-import: convert', '$korva-import']]);
  kept.close(document);
  expect('the diagnostics of a closed document', kept.diagnostics.has('file:///work/test.asm'),
    false);
  for (const subscription of subscriptions) subscription.dispose();
}

(async () => {
  await checkDiagnostics();
  await checkVscodeLayer();
  await checkSymbols();
  await checkMnemonicHovers();
  checkCompletions();
  await checkEncodingAndCommands();
  await checkRecognition();
  fs.rmSync(work, { recursive: true, force: true });
  for (const failure of failures) console.log('FAIL:', failure);
  if (failures.length) process.exit(1);
  console.log(`ok: ${DIAGNOSTICS.length} sources' diagnostics, ${HOVERS.length} mnemonic ` +
    `hovers, ${SYMBOL_CASES.length} symbol hovers and definitions, the outline, the VS Code ` +
    'layer, a Latin-1 source, both commands and the examples recognised');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});

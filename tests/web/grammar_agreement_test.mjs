// The page colours KORVA's language with the VS Code extension's TextMate grammar, run by its own
// small engine (web/textmate_lines.js). Here both engines, that one and VS Code's own
// (vscode-textmate with vscode-oniguruma), tokenise the same lines: every line of the examples
// and the end-to-end sources, and a table of awkward lines. Each character must get the same
// innermost scope from both.
//
//   node grammar_agreement_test.mjs NODE_MODULES GRAMMAR SOURCE...
//
// Exits 77 (skipped) when NODE_MODULES (the page's packages) is not there.
import {createRequire} from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import url from 'node:url';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const [modules, grammarPath, ...sources] = process.argv.slice(2);
if (!modules || !fs.existsSync(path.join(modules, 'vscode-textmate'))) {
  console.log('skipped: the page\'s npm packages are not installed (' + modules + ')');
  process.exit(77);
}
const require = createRequire(path.join(path.resolve(modules), 'x.js'));
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');
const {compileGrammar, tokenizeLine} =
  await import(url.pathToFileURL(path.join(here, '..', '..', 'web', 'textmate_lines.js')));

const kPlain = 'source.korva-asm';

// Lines where the rules meet: labels, quotes and comments, * as a term and as an operator,
// radices, registers, empty and blank lines.
const kLines = [
  '', '\t', ';', ';;', '*', '*\tNOP', '1ABEL\tNOP', 'LABEL', 'LABEL\t', 'L;x\tNOP',
  'START\tLDAA\t#$1F\t; first', '\tLDAA\t#\'A\'', '\tLDAA\t#\'', '\tDB\t"a;b",\'c\'\t; table',
  '\tDB\t"unterminated', '\tDB\t\'\'', '\tDW\t*,**,***,*-2', '\tORG\t*+$10', '\tLDAA\t***',
  '\tLDX\t%1012', '\tLDX\t@178', '\tLDX\t$', '\tLDAA\t0,X', '\tLDAA\t$10,Y ;y', '\tLDAA\t,X',
  '\tLDAA\tX', '\tBRSET0\t12,*-2', '\tAIM\t#%101,@17,X', '\tcpu\t68hc11', '\tCPU\t6305 ; and',
  '\tEQU\t1', 'A\tEQU\t10|%11&@7^$F<2>1', '\tFOO\tBAR', '\tEND', '\tNOP;no blank',
  'X\tDB\t1,\';\',2 ; c', '\tLDAA\t#1 ; "quoted" \'comment\'', '\t\tNOP\t\t;\t',
];

function readLines(file) {
  return fs.readFileSync(file).toString('latin1').split('\n').map((l) => l.replace(/\r$/, ''));
}

// The innermost scope of each character, as VS Code's engine gives it.
async function vscodeScopes() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
  await oniguruma.loadWASM(wasm);
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async (scopeName) => (scopeName === kPlain
      ? vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath) : null),
  });
  const grammar = await registry.loadGrammar(kPlain);
  return (line) => {
    const scopes = new Array(line.length).fill(kPlain);
    for (const token of grammar.tokenizeLine(line, vsctm.INITIAL).tokens) {
      for (let i = token.startIndex; i < Math.min(token.endIndex, line.length); ++i) {
        scopes[i] = token.scopes[token.scopes.length - 1];
      }
    }
    return scopes;
  };
}

function pageScopes() {
  const top = compileGrammar(JSON.parse(fs.readFileSync(grammarPath, 'utf8')));
  return (line) => {
    const scopes = new Array(line.length).fill(kPlain);
    for (const token of tokenizeLine(top, line)) {
      for (let i = token.from; i < token.to; ++i) scopes[i] = token.scope;
    }
    return scopes;
  };
}

const theirs = await vscodeScopes();
const ours = pageScopes();
let passed = 0;
let failed = 0;
const seen = new Set();
const check = (where, line) => {
  if (seen.has(line)) return;
  seen.add(line);
  const want = theirs(line);
  const got = ours(line);
  const at = want.findIndex((scope, i) => scope !== got[i]);
  if (at < 0) {
    ++passed;
    return;
  }
  ++failed;
  console.log('FAIL: ' + where + ': ' + JSON.stringify(line) + ' at column ' + at + ': ' +
              got[at] + ', VS Code ' + want[at]);
};
kLines.forEach((line, i) => check('case ' + (i + 1), line));
let lines = kLines.length;
for (const file of sources) {
  readLines(file).forEach((line, i) => check(path.basename(file) + ':' + (i + 1), line));
  lines += readLines(file).length;
}
console.log('the page\'s engine and VS Code\'s agree on ' + passed + ' distinct lines of ' +
            lines + ' (' + sources.length + ' sources and ' + kLines.length + ' cases)');
console.log(passed + ' passed, ' + failed + ' failed');
process.exit(failed > 0 ? 1 : 0);

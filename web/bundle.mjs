// Builds the page's script with esbuild: page.js and the modules it imports, CodeMirror
// included, in one classic script (site/page.js) that needs nothing else to load, from a page
// opened as a file too. Built into it: the assembler's thread (korva.js, korva.wasm and
// worker.js), the simulator's thread (korva-sim.js, korva-sim.wasm and sim_worker.js), the
// examples, the VS Code extension's grammar and the description of the source language read
// from the assembler module itself, which is also written to --language-out for the VS Code
// extension. Beside it, korva-import's script with its WebAssembly built in
// (SITE/korva-import-page.js), which the page loads by a script element the first time a
// source is converted, from a page opened as a file too.
//
//   node bundle.mjs --node-modules DIR --korva SITE/korva.js --grammar GRAMMAR.json
//                   --examples DIR --import SITE/korva-import.js --sim SITE/korva-sim.js
//                   --import-out SITE/korva-import-page.js --out SITE/page.js
//                   --language-out LANGUAGE.json
import {createRequire} from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import url from 'node:url';

const here = path.dirname(url.fileURLToPath(import.meta.url));
const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) {
  options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
for (const name of ['node-modules', 'korva', 'grammar', 'examples', 'import', 'sim',
                    'import-out', 'out', 'language-out']) {
  if (!options[name]) {
    console.error('bundle.mjs: --' + name + ' is missing');
    process.exit(2);
  }
}
const require = createRequire(path.join(path.resolve(options['node-modules']), 'x.js'));
const esbuild = require('esbuild');

// The description of the language from the module the page runs, so that the highlighter knows
// the mnemonics of each CPU and the CPU lines exactly as the assembler does.
const wasm = fs.readFileSync(options.korva.replace(/\.js$/, '.wasm'));
const createKorva = createRequire(import.meta.url)(path.resolve(options.korva));
const korva = await createKorva({wasmBinary: wasm});
const languageText = korva.UTF8ToString(korva._korva_language_json());
const language = JSON.parse(languageText);
fs.writeFileSync(options['language-out'], languageText);

const examples = {};
for (const name of fs.readdirSync(options.examples).sort()) {
  if (name.endsWith('.asm')) {
    examples[name] = fs.readFileSync(path.join(options.examples, name)).toString('base64');
  }
}

const common = {
  bundle: true,
  format: 'iife',
  target: 'es2022',
  minify: true,
  legalComments: 'eof',
  nodePaths: [path.resolve(options['node-modules'])],
  write: false,
  logLevel: 'warning',
};

const builtIn = (generated) => ({
  name: 'korva-build',
  setup(build) {
    build.onResolve({filter: /^korva-build:/}, (args) => ({path: args.path, namespace: 'korva'}));
    build.onLoad({filter: /.*/, namespace: 'korva'}, (args) => ({
      contents: generated[args.path], loader: 'js', resolveDir: here,
    }));
  },
});

const worker = await esbuild.build({...common, entryPoints: [path.join(here, 'worker.js')],
  plugins: [builtIn({'korva-build:wasm': 'export default ' +
                                         JSON.stringify(wasm.toString('base64')) + ';'})]});
const workerSource = fs.readFileSync(options.korva, 'utf8') + '\n' + worker.outputFiles[0].text;

const simWasm = fs.readFileSync(options.sim.replace(/\.js$/, '.wasm'));
const simWorker = await esbuild.build({...common, entryPoints: [path.join(here, 'sim_worker.js')],
  plugins: [builtIn({'korva-build:sim-wasm': 'export default ' +
                                             JSON.stringify(simWasm.toString('base64')) + ';'})]});
const simWorkerSource = fs.readFileSync(options.sim, 'utf8') + '\n' +
                        simWorker.outputFiles[0].text;

const generated = {
  'korva-build:worker': 'export default ' + JSON.stringify(workerSource) + ';',
  'korva-build:sim-worker': 'export default ' + JSON.stringify(simWorkerSource) + ';',
  'korva-build:language': 'export default ' + JSON.stringify(language) + ';',
  'korva-build:examples': 'export default ' + JSON.stringify(examples) + ';',
  'korva-build:grammar': 'export default ' + fs.readFileSync(options.grammar, 'utf8') + ';',
};
const page = await esbuild.build({...common, entryPoints: [path.join(here, 'page.js')],
                                  plugins: [builtIn(generated)]});
fs.writeFileSync(options.out, page.outputFiles[0].contents);

// korva-import's module script, then its WebAssembly as base64 in a global the page reads
// (convert.js).
const importWasm = fs.readFileSync(options.import.replace(/\.js$/, '.wasm'));
fs.writeFileSync(options['import-out'], fs.readFileSync(options.import, 'utf8') +
                 '\nvar korvaImportWasm = ' + JSON.stringify(importWasm.toString('base64')) +
                 ';\n');

'use strict';
// The assembler inside the extension: the page's WebAssembly build of KORVA (korva.js and
// korva.wasm), run on the text of a document as the command runs on a file. Plain Node.js:
// no VS Code here.
//
// A run gives the exit status, the console text and, from the run's report, the error lines
// (the physical source line, 1-based, its letter and the reason where the assembler gives one)
// and the symbols (name, value and the physical line that defines it, 0 when the run stopped
// before it).

const fs = require('fs');

// What each error letter stands for, as the manual page says it.
const LETTERS = {
  S: 'malformed line or operand',
  M: 'label already defined on an earlier line',
  U: 'undefined symbol',
  R: 'branch target out of reach',
  V: 'value does not fit',
};

// Runs the module instance `korva` on `bytes` (a Uint8Array) as the command runs on the file
// `name`. Returns {status, console, errors, symbols}.
function runModule(korva, bytes, name) {
  const pointers = [];
  const string = (text) => {
    const size = korva.lengthBytesUTF8(text) + 1;
    const pointer = korva._malloc(size);
    if (pointer === 0) throw new Error('the assembler has no memory left');
    pointers.push(pointer);
    korva.stringToUTF8(text, pointer, size);
    return pointer;
  };
  const text = (which) => {
    const start = korva._korva_text(which);
    return Buffer.from(korva.HEAPU8.subarray(start, start + korva._korva_text_length(which)))
      .toString('latin1');
  };
  try {
    const source = korva._malloc(Math.max(bytes.length, 1));
    if (source === 0) throw new Error('the source does not fit in the assembler\'s memory');
    pointers.push(source);
    korva.HEAPU8.set(bytes, source);
    const status = korva._korva_assemble(source, bytes.length, string(name), string(''),
      string('\n'));
    const consoleText = text(0);
    const report = JSON.parse(korva.UTF8ToString(korva._korva_report_json(),
      korva._korva_report_json_length()));
    korva._korva_release();
    // The report gives a byte of 80 to FF as the character of that code; the document went in
    // as UTF-8, so its names come back as UTF-8.
    const utf8 = (latin1) => Buffer.from(latin1, 'latin1').toString('utf8');
    return {
      status,
      console: consoleText,
      errors: report.errors.map((e) => ({ line: e.line, letter: e.letter,
        reason: utf8(e.reason) })),
      symbols: report.symbols.map((s) => ({ name: utf8(s.name), value: s.value, line: s.line })),
    };
  } finally {
    for (const pointer of pointers) korva._free(pointer);
  }
}

// An assembler on the module at `modulePath` (korva.js, with korva.wasm beside it): run(text,
// name) assembles a document's text. A run that fails inside the module leaves that instance
// unusable: it is dropped and the next run loads a fresh one.
function createAssembler(modulePath) {
  let loading = null;
  const ready = () => {
    if (loading === null) {
      // The WebAssembly is handed to the module: left to itself, this Emscripten build would
      // fetch() it, which Node.js cannot do for a file.
      const wasmBinary = fs.readFileSync(modulePath.replace(/\.js$/, '.wasm'));
      loading = require(modulePath)({ wasmBinary });
      loading.catch(() => { loading = null; });
    }
    return loading;
  };
  return {
    async run(text, name) {
      const korva = await ready();
      try {
        return runModule(korva, Buffer.from(text, 'utf8'), name);
      } catch (error) {
        loading = null;
        throw error;
      }
    },
  };
}

module.exports = { LETTERS, runModule, createAssembler };

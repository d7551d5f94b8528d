'use strict';
// The assembler inside the extension: the page's WebAssembly build of KORVA (korva.js and
// korva.wasm), run on the text of a document as the command runs on a file. Plain Node.js:
// no VS Code here.
//
// A run gives the exit status, the console text and the run's report: the error lines (the
// physical source line, 1-based, its letter and the reason where the assembler gives one) and
// the symbols (name, value and the physical line that defines it).

// What each error letter stands for, as the manual page says it.
const LETTERS = {
  S: 'malformed line or operand',
  M: 'label already defined on an earlier line',
  U: 'undefined symbol',
  R: 'branch target out of reach',
  V: 'value does not fit',
};

// An error line on the console: the letter, then the line number in four digits or more.
const ERROR_LINE = /^([MRSUV])(\d{4,})  /;

const fs = require('fs');

// The physical line (1-based) of each line the assembler reads from `bytes`, by its index: a
// carriage return is dropped, a byte 26 ends the source, and a line longer than 254 characters
// is read in pieces of 254, each counted as a line.
function linePieces(bytes) {
  const physical = [];
  let line = 1;
  let length = 0;
  for (const byte of bytes) {
    if (byte === 26) break;
    if (byte === 13) continue;
    if (length === 254) {
      physical.push(line);
      length = 0;
    }
    ++length;
    if (byte === 10) {
      physical.push(line);
      ++line;
      length = 0;
    }
  }
  if (length > 0) physical.push(line);
  return physical;
}

// The error lines of a run, read from its console: [{line, letter, reason}], line physical.
function errorsOfConsole(consoleText, bytes) {
  const physical = linePieces(bytes);
  const errors = [];
  for (const text of consoleText.split('\n')) {
    const match = ERROR_LINE.exec(text);
    if (!match) continue;
    const index = Number(match[2]) - 1;
    errors.push({ line: physical[index] ?? index + 1, letter: match[1], reason: '' });
  }
  return errors;
}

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
    korva._korva_release();
    return { status, console: consoleText, errors: errorsOfConsole(consoleText, bytes),
      symbols: [] };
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

module.exports = { LETTERS, ERROR_LINE, linePieces, errorsOfConsole, runModule, createAssembler };

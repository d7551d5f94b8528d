'use strict';
// The assembler inside the extension: the page's WebAssembly build of KORVA (korva.js and
// korva.wasm), run on the bytes of a document as the command runs on a file. Plain Node.js:
// no VS Code here.
//
// A run gives the exit status, the console text, the listing and the HEX file the command would
// write (with their names) and, from the run's report, the error lines (the physical source
// line, 1-based, its letter and the reason where the assembler gives one) and the symbols (name,
// value and the physical line that defines it, 0 when the run stopped before it).

const fs = require('fs');

// The page header's date, as the command writes it: "Tue Mar 05 14:03:22 1991".
function dateText(now) {
  const days = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov',
    'Dec'];
  const two = (n) => String(n).padStart(2, '0');
  return `${days[now.getDay()]} ${months[now.getMonth()]} ${two(now.getDate())} ` +
    `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())} ` +
    `${String(now.getFullYear()).padStart(4, ' ')}\n`;
}

// Runs the module instance `korva` on `bytes` (a Uint8Array) as the command runs on the file
// `name`, the page headers dated `date` (a text with its line feed); `decode(bytes)` gives the
// text of the names the report gives one character a byte. Returns {status, console, listing,
// hex, listingName, hexName, errors, symbols}, the listing and the HEX file as Buffers.
function runModule(korva, bytes, name, date = '\n', decode = null) {
  const pointers = [];
  const string = (text) => {
    const size = korva.lengthBytesUTF8(text) + 1;
    const pointer = korva._malloc(size);
    if (pointer === 0) throw new Error('the assembler has no memory left');
    pointers.push(pointer);
    korva.stringToUTF8(text, pointer, size);
    return pointer;
  };
  const file = (which) => {
    const start = korva._korva_text(which);
    return Buffer.from(korva.HEAPU8.subarray(start, start + korva._korva_text_length(which)));
  };
  const text = (which) => file(which).toString('latin1');
  try {
    const source = korva._malloc(Math.max(bytes.length, 1));
    if (source === 0) throw new Error('the source does not fit in the assembler\'s memory');
    pointers.push(source);
    korva.HEAPU8.set(bytes, source);
    const listingName = korva.UTF8ToString(korva._korva_file_name(string(name), 1));
    const hexName = korva.UTF8ToString(korva._korva_file_name(string(name), 2));
    const status = korva._korva_assemble(source, bytes.length, string(name), string(''),
      string(date));
    const consoleText = text(0);
    const listing = file(1);
    const hex = file(2);
    const report = JSON.parse(korva.UTF8ToString(korva._korva_report_json(),
      korva._korva_report_json_length()));
    korva._korva_release();
    // The report gives a byte of 80 to FF as the character of that code: the names are read
    // back in the document's encoding (UTF-8 unless told).
    const utf8 = (latin1) => (decode ?? ((b) => b.toString('utf8')))(Buffer.from(latin1,
      'latin1'));
    return {
      status,
      console: consoleText,
      listing,
      hex,
      listingName,
      hexName,
      errors: report.errors.map((e) => ({ line: e.line, letter: e.letter,
        reason: utf8(e.reason) })),
      symbols: report.symbols.map((s) => ({ name: utf8(s.name), value: s.value, line: s.line })),
    };
  } finally {
    for (const pointer of pointers) korva._free(pointer);
  }
}

// An assembler on the module at `modulePath` (korva.js, with korva.wasm beside it): run(bytes,
// name, options) assembles a document's bytes (a text is taken as UTF-8), with options {date,
// decode} as runModule takes them. A run that fails inside the module leaves that instance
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
    async run(source, name, options = {}) {
      const korva = await ready();
      const bytes = typeof source === 'string' ? Buffer.from(source, 'utf8') : source;
      try {
        return runModule(korva, bytes, name, options.date, options.decode);
      } catch (error) {
        loading = null;
        throw error;
      }
    },
  };
}

module.exports = { dateText, runModule, createAssembler };

'use strict';
// korva-import inside the extension: the page's WebAssembly build of the converter
// (korva-import.js and korva-import.wasm), run on a source's bytes as `korva-import NAME
// --force` converts a file. Plain Node.js: no VS Code here. An INCLUDE line is refused, as in
// the page: the module reads no other file.

const fs = require('fs');

// A converter on the module at `modulePath`: convert(bytes, name) gives {status, bytes,
// messages: [{line, error, text}], summary, undecided}: the result's bytes (none when the
// source's dialect could not be decided), korva-import's messages as the command prints them
// and its summary line, up to the file it writes.
function createImporter(modulePath) {
  let loading = null;
  const ready = () => {
    if (loading === null) {
      const wasmBinary = fs.readFileSync(modulePath.replace(/\.js$/, '.wasm'));
      loading = require(modulePath)({ wasmBinary });
      loading.catch(() => { loading = null; });
    }
    return loading;
  };
  return {
    async convert(bytes, name) {
      const module = await ready();
      const pointers = [];
      const string = (text) => {
        const size = module.lengthBytesUTF8(text) + 1;
        const pointer = module._malloc(size);
        pointers.push(pointer);
        module.stringToUTF8(text, pointer, size);
        return pointer;
      };
      try {
        const source = module._malloc(Math.max(bytes.length, 1));
        pointers.push(source);
        module.HEAPU8.set(bytes, source);
        const count = module._korva_import_convert(source, bytes.length, string(name), string(''),
          string(''));
        const text = (which) => {
          const start = module._korva_import_text(which);
          return Buffer.from(module.HEAPU8.subarray(start,
            start + module._korva_import_text_length(which)));
        };
        const lines = text(1).toString('utf8').split('\n');
        const messages = [];
        for (let i = 0; i < count; ++i) {
          messages.push({ line: module._korva_import_message_line(i),
            error: module._korva_import_message_error(i) === 1, text: lines[i] });
        }
        const status = module._korva_import_status();
        const detected = text(2).toString('utf8');
        const counted = [0, 1, 2, 3].map((which) => module._korva_import_count(which));
        let summary = `${name}: ${detected === '' ? '' : detected + '; '}${counted[0]} lines ` +
          `read, ${counted[1]} rewritten, ${counted[2]} refused`;
        if (counted[3] !== 0) summary += `, ${counted[3]} with an error in KORVA`;
        if (module._korva_import_count(4) === 0) {
          summary += '; not line for line, since macros were expanded or files included';
        }
        const result = { status, bytes: status === 2 ? null : text(0), messages, summary,
          undecided: status === 2 };
        module._korva_import_release();
        return result;
      } finally {
        for (const pointer of pointers) module._free(pointer);
      }
    },
  };
}

module.exports = { createImporter };

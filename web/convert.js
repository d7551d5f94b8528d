// korva-import in the page: a Motorola-style source converted into KORVA's source language by
// korva-import compiled to WebAssembly, loaded the first time it is needed from
// korva-import-page.js: the module's script (korva-import.js) with its WebAssembly built in
// (bundle.mjs), so that a page opened as a file loads it too.
'use strict';

/* global createKorvaImport, korvaImportWasm */

import {fromBase64} from './storage.js';

// The directives of Motorola-style assemblers that KORVA's language does not have, as the
// operation of a line: a source that uses one is taken to be Motorola-style.
const kMotorolaDirective =
  /^(?:[^\s;*][^\s]*)?[ \t]+(FCB|FDB|FCC|RMB|BSZ|ZMB|FILL|NAM|TTL|OPT|PAGE|SPC)(?=[ \t\r]|$)/im;

// Why `text` looks Motorola-style ("line 12 uses FCB"), or null when it does not.
export function motorolaSign(text) {
  const found = kMotorolaDirective.exec(text);
  if (found === null) return null;
  const line = text.slice(0, found.index).split('\n').length;
  return 'line ' + line + ' uses ' + found[1].toUpperCase() + ', a Motorola-style directive';
}

let loading = null;
function importModule() {
  if (loading === null) {
    loading = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'korva-import-page.js';
      script.onload = () => createKorvaImport({wasmBinary: fromBase64(korvaImportWasm)})
        .then(resolve, reject);
      script.onerror = () => reject(new Error('korva-import-page.js could not be loaded'));
      document.head.append(script);
    }).catch((error) => {
      loading = null;
      throw error;
    });
  }
  return loading;
}

// Converts the source `bytes` named `name` as `korva-import NAME [--cpu CPU] [--dialect
// DIALECT]` does (an empty `cpu` or `dialect` leaves the option out): {bytes, messages:
// [{line, error, text}], origins, summary, status}; `origins[i]` is the source line (from 1)
// of line i of the result, 0 for a line korva-import added.
export async function convertSource(bytes, name, cpu, dialect) {
  const module = await importModule();
  const strings = [name, cpu, dialect].map((text) => {
    const size = module.lengthBytesUTF8(text) + 1;
    const pointer = module._malloc(size);
    if (pointer !== 0) module.stringToUTF8(text, pointer, size);
    return pointer;
  });
  const source = module._malloc(Math.max(bytes.length, 1));
  if (source !== 0) module.HEAPU8.set(bytes, source);
  const count = source === 0 || strings.includes(0)
    ? -2 : module._korva_import_convert(source, bytes.length, ...strings);
  [source, ...strings].forEach((pointer) => module._free(pointer));
  if (count === -2) throw new Error('not enough memory for the conversion');
  if (count < 0) throw new Error('unknown CPU ' + cpu + ' or dialect ' + dialect);
  const text = (which) => {
    const start = module._korva_import_text(which);
    return module.HEAPU8.slice(start, start + module._korva_import_text_length(which));
  };
  const converted = text(0);
  const lines = new TextDecoder('utf-8', {fatal: false}).decode(text(1)).split('\n');
  const messages = [];
  for (let i = 0; i < count; ++i) {
    messages.push({line: module._korva_import_message_line(i),
                   error: module._korva_import_message_error(i) === 1, text: lines[i]});
  }
  const origins = [];
  for (let i = 0, n = module._korva_import_line_count(); i < n; ++i) {
    origins.push(module._korva_import_origin(i));
  }
  const counted = [0, 1, 2, 3].map((which) => module._korva_import_count(which));
  const detected = new TextDecoder('utf-8', {fatal: false}).decode(text(2));
  let summary = name + ': ' + (detected === '' ? '' : detected + '; ') + counted[0] +
                ' lines read, ' + counted[1] + ' rewritten, ' + counted[2] + ' refused';
  if (counted[3] !== 0) summary += ', ' + counted[3] + ' with an error in KORVA';
  if (module._korva_import_count(4) === 0) {
    summary += '; not line for line, since macros were expanded';
  }
  const status = module._korva_import_status();
  module._korva_import_release();
  return {bytes: converted, messages, origins, summary, status};
}

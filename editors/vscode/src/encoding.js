'use strict';
// A document's bytes as korva reads the file: the bytes on disk for a saved document that is not
// modified, else its text in the document's own encoding (UTF-8 unless VS Code opened it in
// another). Plain Node.js: the VS Code parts are handed in.

const fs = require('fs');

// The characters Windows-1252 puts at 80 to 9F (undefined bytes are their own code).
const CP1252 = [0x20ac, 0x81, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030,
  0x0160, 0x2039, 0x0152, 0x8d, 0x017d, 0x8f, 0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
  0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d, 0x017e, 0x0178];
const LATIN1 = new Set(['iso88591', 'latin1']);
const WINDOWS1252 = new Set(['windows1252', 'cp1252']);

function canonical(encoding) {
  return String(encoding || 'utf8').toLowerCase().replace(/[^a-z0-9]/g, '');
}

// Whether this module can write text in `encoding` itself.
function knows(encoding) {
  const name = canonical(encoding);
  return name === 'utf8' || name === 'utf8bom' || LATIN1.has(name) || WINDOWS1252.has(name);
}

// The bytes of `text` in `encoding`: UTF-8 (with a byte order mark for utf8bom), ISO-8859-1 or
// Windows-1252. A character the encoding has no byte for becomes '?', as VS Code writes it.
function encodeText(text, encoding) {
  const name = canonical(encoding);
  if (LATIN1.has(name) || WINDOWS1252.has(name)) {
    const bytes = Buffer.alloc(text.length);
    for (let i = 0; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      const windows = WINDOWS1252.has(name) ? CP1252.indexOf(code) : -1;
      if (windows >= 0) bytes[i] = 0x80 + windows;
      else bytes[i] = code < 0x100 && !(WINDOWS1252.has(name) && code >= 0x80 && code < 0xa0 &&
        CP1252[code - 0x80] !== code) ? code : 0x3f;
    }
    return bytes;
  }
  const bytes = Buffer.from(text, 'utf8');
  return name === 'utf8bom' ? Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), bytes]) : bytes;
}

// The text of `bytes` read in `encoding`, for the names a run reports (one character a byte).
function decodeBytes(bytes, encoding) {
  const name = canonical(encoding);
  if (LATIN1.has(name)) return Buffer.from(bytes).toString('latin1');
  if (WINDOWS1252.has(name)) {
    return Array.from(bytes, (b) => String.fromCharCode(b >= 0x80 && b < 0xa0
      ? CP1252[b - 0x80] : b)).join('');
  }
  return Buffer.from(bytes).toString('utf8');
}

// The encoding VS Code holds the document in: its own (newer VS Code), else the files.encoding
// setting that opened it.
function encodingOf(vscode, document) {
  if (typeof document.encoding === 'string' && document.encoding) return document.encoding;
  const setting = vscode.workspace.getConfiguration('files', document.uri).get('encoding');
  return setting || 'utf8';
}

// {bytes, encoding} of `document` as korva would read its file.
async function documentBytes(vscode, document) {
  const encoding = encodingOf(vscode, document);
  if (document.uri.scheme === 'file' && !document.isDirty && !document.isUntitled) {
    try {
      return { bytes: fs.readFileSync(document.uri.fsPath), encoding };
    } catch (error) {
      // Not readable: the document's text is what there is.
    }
  }
  if (!knows(encoding) && typeof vscode.workspace.encode === 'function') {
    return { bytes: Buffer.from(await vscode.workspace.encode(document.getText(),
      { uri: document.uri })), encoding };
  }
  return { bytes: encodeText(document.getText(), encoding), encoding };
}

module.exports = { encodeText, decodeBytes, encodingOf, documentBytes };

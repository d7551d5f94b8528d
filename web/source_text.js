// The source as the editor shows it and as the assembler reads it: bytes to text and back
// again without losing a byte, and the assembler's line pieces counted on those bytes.
//
// A file of valid UTF-8 is shown as its characters; any other file byte for byte, each byte
// one character (U+0000 to U+00FF, as Latin-1 maps them), so that every byte comes back as
// it was. A text area turns every carriage return into a line break, yet the assembler drops
// carriage returns: a CR LF is shown as the line feed alone (the same lines for the
// assembler), and a carriage return without a line feed as the visible character ␍, which is
// assembled as that byte again.
'use strict';

export const kUtf8 = 'utf-8';
export const kSingleByte = 'single-byte';

// The character that stands for a carriage return without a line feed.
export const kReturnMark = '\u240d';
const kPieceLength = 254;  // the longest line piece the assembler reads, line feed included

const strictUtf8 = new TextDecoder('utf-8', {fatal: true, ignoreBOM: true});
const encoder = new TextEncoder();

// Each byte as the character of the same number.
function singleByteText(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return text;
}

// The text of `bytes` for the editor: {text, encoding, loneReturns, ownMarks}. `encoding` is
// kUtf8 or kSingleByte; `ownMarks` tells that a UTF-8 file is shown byte for byte because it
// holds the character ␍ itself, which would otherwise come back as a carriage return.
export function decodeSource(bytes) {
  let text = null;
  let ownMarks = false;
  try {
    text = strictUtf8.decode(bytes);
  } catch (error) {
    text = null;
  }
  if (text !== null && text.includes(kReturnMark)) {
    ownMarks = true;
    text = null;
  }
  const chosen = text === null ? kSingleByte : kUtf8;
  if (text === null) text = singleByteText(bytes);
  let loneReturns = 0;
  text = text.replace(/\r(?!\n)/g, () => {
    ++loneReturns;
    return kReturnMark;
  }).replace(/\r\n/g, '\n');
  return {text, encoding: chosen, loneReturns, ownMarks};
}

// The bytes of the editor's text: {bytes} or, when a character has no byte in the encoding,
// {bad: {index, character}} with the first such character.
export function encodeSource(text, encoding) {
  if (encoding === kSingleByte) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      if (code < 0x100) {
        bytes[i] = code;
      } else if (code === 0x240d) {
        bytes[i] = 13;
      } else {
        return {bad: {index: i, character: String.fromCodePoint(text.codePointAt(i))}};
      }
    }
    return {bytes};
  }
  // A lone surrogate has no UTF-8 form (an encoder would write EF BF BD for it).
  const lone = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/.exec(text);
  if (lone !== null) return {bad: {index: lone.index, character: lone[0]}};
  return {bytes: encoder.encode(text.replaceAll(kReturnMark, '\r'))};
}

// The number of bytes the assembler counts for the character `code`: a carriage return (and
// the mark standing for one) is dropped as it is read.
function countedBytes(code, encoding) {
  if (code === 13 || code === 0x240d) return 0;
  if (encoding === kSingleByte || code < 0x80) return 1;
  if (code < 0x800) return 2;
  return code < 0x10000 ? 3 : 4;
}

// The index in the editor's text of the line piece `piece` (0-based, as the assembler counts
// them): a line feed ends a piece, and so does its 254th byte. A piece that begins inside a
// character of several bytes is taken to begin at that character.
export function pieceStart(text, encoding, piece) {
  let index = 0;
  let start = 0;
  let filled = 0;
  for (let pieces = 0; pieces < piece;) {
    if (index >= text.length) return text.length;
    const code = text.codePointAt(index);
    const units = code > 0xffff ? 2 : 1;
    filled += countedBytes(code, encoding);
    if (code === 10) {
      ++pieces;
      filled = 0;
      start = index + units;
    } else if (filled >= kPieceLength) {
      ++pieces;
      filled -= kPieceLength;
      start = filled > 0 ? index : index + units;
    }
    index += units;
  }
  return start;
}

// The line (0-based) and column of `index` in `text`, both in UTF-16 units.
export function lineOf(text, index) {
  let line = 0;
  let at = text.indexOf('\n');
  let lineStart = 0;
  while (at >= 0 && at < index) {
    ++line;
    lineStart = at + 1;
    at = text.indexOf('\n', lineStart);
  }
  return {line, lineStart};
}

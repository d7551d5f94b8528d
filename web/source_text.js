// The source as the editor shows it and as the assembler reads it: bytes to text and back
// again without losing a byte.
//
// A file of valid UTF-8 is shown as its characters; any other file byte for byte, each byte
// one character (U+0000 to U+00FF, as Latin-1 maps them), so that every byte comes back as
// it was. Only a line feed breaks a line in the editor, as for the assembler. A file whose
// every line feed follows a carriage return has CR LF line ends: it is shown with line feeds
// alone, and each line break is a CR LF again in its bytes, typed ones too. In any other file
// a carriage return is shown as the visible character ␍ and is that byte again.
'use strict';

export const kUtf8 = 'utf-8';
export const kSingleByte = 'single-byte';

// The character that stands for a carriage return without a line feed.
export const kReturnMark = '\u240d';

// The line ends of a source: CR LF, or a line feed alone (with any carriage return a mark).
export const kCrLf = 'crlf';
export const kLf = 'lf';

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

// The text of `bytes` for the editor: {text, encoding, lineEnds, returns, ownMarks}.
// `encoding` is kUtf8 or kSingleByte, `lineEnds` kCrLf or kLf; `returns` counts the carriage
// returns shown as marks; `ownMarks` tells that a UTF-8 file is shown byte for byte because it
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
  const lineFeeds = (text.match(/\n/g) || []).length;
  const lineEnds = lineFeeds > 0 && (text.match(/\r\n/g) || []).length === lineFeeds
    ? kCrLf : kLf;
  if (lineEnds === kCrLf) text = text.replace(/\r\n/g, '\n');
  let returns = 0;
  text = text.replace(/\r/g, () => {
    ++returns;
    return kReturnMark;
  });
  return {text, encoding: chosen, lineEnds, returns, ownMarks};
}

// The bytes of the editor's text: {bytes} or, when a character has no byte in the encoding,
// {bad: {index, character}} with the first such character.
export function encodeSource(text, encoding, lineEnds = kLf) {
  const encoded = encodeLines(text, encoding);
  if (!encoded.bytes || lineEnds !== kCrLf) return encoded;
  const bytes = encoded.bytes;
  let lineFeeds = 0;
  for (const byte of bytes) if (byte === 10) ++lineFeeds;
  const ended = new Uint8Array(bytes.length + lineFeeds);
  let at = 0;
  for (const byte of bytes) {
    if (byte === 10) ended[at++] = 13;
    ended[at++] = byte;
  }
  return {bytes: ended};
}

function encodeLines(text, encoding) {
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

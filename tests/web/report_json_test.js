// The page module's run report as JSON, read under Node: a symbol whose name holds a quote, a
// backslash and a byte above 7F comes back as those bytes, and the errors, regions, blocks and
// line records are those of the run.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');

const site = path.resolve(process.argv[2]);
const createKorva = require(path.join(site, 'korva.js'));

createKorva({ wasmBinary: fs.readFileSync(path.join(site, 'korva.wasm')) }).then((korva) => {
  const cString = (text) => {
    const size = korva.lengthBytesUTF8(text) + 1;
    const at = korva._malloc(size);
    korva.stringToUTF8(text, at, size);
    return at;
  };
  const source = Buffer.from('A"\\\xe9\tNOP\n\tORG\t$C000\nB\tDS\t2\n\tLDAA\t#$12\n\tLDAA\tNOWHERE\n',
    'latin1');
  const at = korva._malloc(source.length);
  korva.HEAPU8.set(source, at);
  const status = korva._korva_assemble(at, source.length, cString('t'), cString(''),
    cString('date\n'));
  assert.strictEqual(status, 6);
  const start = korva._korva_report_json();
  const text = Buffer.from(korva.HEAPU8.subarray(start, start + korva._korva_report_json_length()))
    .toString('latin1');
  const report = JSON.parse(text);
  assert.deepStrictEqual(report.symbols, [
    { name: 'A"\\\xe9', value: 0, line: 1 },
    { name: 'B', value: 0xC000, line: 3 },
  ]);
  assert.deepStrictEqual(report.errors, [{ line: 5, letter: 'U', reason: 'NOWHERE is not defined' }]);
  assert.deepStrictEqual(report.regions, [
    { kind: 'START', line: 1, address: 0, reserved: 0, placed: 1 },
    { kind: 'ORG', line: 2, address: 0xC000, reserved: 0, placed: 0 },
    { kind: 'DS', line: 3, address: 0xC000, reserved: 2, placed: 2 },
  ]);
  // NOP is 01, LDAA immediate 86.
  assert.deepStrictEqual(report.blocks, [
    { address: 0, bytes: '01' },
    { address: 0xC002, bytes: '8612' },
  ]);
  // A record for each line piece: the location before and after it, its bytes, an ORG or DS
  // line's kind, an error line's letter and reason. LDAA extended takes three bytes (B6 hh ll)
  // though the erroneous line lays down none.
  assert.deepStrictEqual(report.lines, [
    { line: 1, address: 0, next: 1, bytes: '01' },
    { line: 2, address: 1, next: 0xC000, kind: 'ORG' },
    { line: 3, address: 0xC000, next: 0xC002, kind: 'DS' },
    { line: 4, address: 0xC002, next: 0xC004, bytes: '8612' },
    { line: 5, address: 0xC004, next: 0xC007, letter: 'U', reason: 'NOWHERE is not defined' },
  ]);
  korva._korva_release();
  assert.strictEqual(korva._korva_report_json_length(), 0);
  console.log('the run report reads back');
}).catch((error) => {
  console.error(error);
  process.exit(1);
});

// The views of a run's report: the symbol table, each symbol leading to the line that
// defines it, and the memory map, the ORG and DS regions with the bytes placed in each and a
// hex dump of the placed code.
'use strict';

import {drawMemoryPicture} from './memory_picture.js';
import {hex4} from './s_records.js';

const kHex2 = Array.from({length: 256}, (_, n) => n.toString(16).toUpperCase().padStart(2, '0'));
const hex2 = (n) => kHex2[n];

const kEscapes = {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'};
const escaped = (text) => String(text).replace(/[&<>"]/g, (c) => kEscapes[c]);

// A table as HTML text: its caption, its column headings and its rows, each row [attributes,
// cells] with the attributes {name: value} (data-line leads to that line) and the cells' texts.
// Built as one text, since a large source has thousands of symbols.
function tableHtml(caption, headings, rows) {
  const parts = ['<table><caption>', escaped(caption), '</caption><thead><tr>'];
  for (const heading of headings) parts.push('<th scope="col">', escaped(heading), '</th>');
  parts.push('</tr></thead><tbody>');
  for (const [attributes, cells] of rows) {
    parts.push('<tr');
    for (const [name, value] of Object.entries(attributes)) {
      parts.push(' ', name, '="', escaped(value), '"');
    }
    if (Number(attributes['data-line']) > 0) parts.push(' class="leads" tabindex="0"');
    parts.push('>');
    for (const text of cells) parts.push('<td>', escaped(text), '</td>');
    parts.push('</tr>');
  }
  parts.push('</tbody></table>');
  return parts.join('');
}

// The rows of `container` that lead somewhere (data-line): a click or Enter calls
// container.goToLine(line); the arrow keys move between them. One listener for the view.
function leadToLines(container) {
  if (container.dataset.leads === 'true') return;
  container.dataset.leads = 'true';
  const rowOf = (event) => event.target.closest('tr.leads');
  container.addEventListener('click', (event) => {
    const row = rowOf(event);
    if (row !== null) container.goToLine(Number(row.dataset.line));
  });
  container.addEventListener('keydown', (event) => {
    const row = rowOf(event);
    if (row === null) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      container.goToLine(Number(row.dataset.line));
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      const next = event.key === 'ArrowDown' ? row.nextElementSibling : row.previousElementSibling;
      if (next !== null) {
        event.preventDefault();
        next.focus();
      }
    }
  });
}

// The symbols [{name, value, line}] in a table: a row for each, with data-name, data-value
// (four hexadecimal digits) and data-line; choosing a row calls goToLine(line).
export function showSymbols(container, symbols, goToLine) {
  container.goToLine = goToLine;
  leadToLines(container);
  if (symbols.length === 0) {
    container.textContent = 'No symbols.';
    return;
  }
  container.innerHTML = tableHtml(
    symbols.length + (symbols.length === 1 ? ' symbol' : ' symbols') +
    ', in name order: choose one to go to the line that defines it',
    ['Symbol', 'Value', 'Line'],
    symbols.map(({name, value, line}) => [
      {'data-name': name, 'data-value': hex4(value), 'data-line': line},
      [name, '$' + hex4(value), line > 0 ? line : '']]));
}

// The hex dump of the blocks [{address, bytes}] (bytes as a Uint8Array): sixteen bytes a row
// from an address ending in 0, each row with its address and its bytes as characters.
export function hexDump(blocks) {
  const rows = [];
  let row = null;
  const close = () => {
    if (row === null) return;
    let text = hex4(row.base) + ' ';
    let characters = '';
    for (let i = 0; i < 16; ++i) {
      const byte = row.bytes[i];
      text += byte === undefined ? '   ' : ' ' + hex2(byte);
      characters += byte === undefined ? ' ' : byte >= 0x20 && byte < 0x7f
        ? String.fromCharCode(byte) : '.';
    }
    rows.push(text + '  |' + characters + '|');
    row = null;
  };
  for (const {address, bytes} of blocks) {
    close();
    for (let i = 0; i < bytes.length; ++i) {
      const at = (address + i) & 0xffff;
      if (row === null || (at & 0xfff0) !== row.base) {
        close();
        row = {base: at & 0xfff0, bytes: []};
      }
      row.bytes[at & 0xf] = bytes[i];
    }
  }
  close();
  return rows.join('\n');
}

// The picture of the run `report`'s regions, their table ([{kind, line, address, reserved,
// placed}]) and the placed code's blocks.
export function showMemoryMap(container, report, blocks, goToLine) {
  const regions = report.regions;
  container.goToLine = goToLine;
  leadToLines(container);
  const kinds = {ORG: 'ORG', DS: 'DS', START: 'start at 0000'};
  const total = blocks.reduce((sum, block) => sum + block.bytes.length, 0);
  container.innerHTML = tableHtml(
    'ORG and DS regions: where each starts, and the bytes placed or reserved in it',
    ['Region', 'Line', 'Address', 'Bytes placed', 'Reserved'],
    regions.map((region) => [
      {'data-kind': region.kind, 'data-line': region.line, 'data-address': hex4(region.address),
       'data-placed': region.placed, 'data-reserved': region.reserved},
      [kinds[region.kind] || region.kind, region.line > 0 ? region.line : '',
       '$' + hex4(region.address), region.placed,
       region.kind === 'DS' ? region.reserved : '']])) +
    '<h2>The placed code, at the addresses of the source (without the /H offset)</h2>' +
    '<pre class="dump" tabindex="0" aria-label="Hex dump of the ' + total +
    ' placed bytes"></pre>';
  container.querySelector('.dump').textContent =
    total === 0 ? 'No code was placed.' : hexDump(blocks);
  drawMemoryPicture(container, report, goToLine);
}

// The views of a run's report: the symbol table, each symbol leading to the line that
// defines it, and the memory map, the ORG and DS regions with the bytes placed in each and a
// hex dump of the placed code.
'use strict';

import {hex4} from './s_records.js';

const hex2 = (n) => n.toString(16).toUpperCase().padStart(2, '0');

function cell(row, text, header) {
  const element = document.createElement(header ? 'th' : 'td');
  element.textContent = text;
  row.append(element);
  return element;
}

function table(caption, headings) {
  const element = document.createElement('table');
  element.createCaption().textContent = caption;
  const row = element.createTHead().insertRow();
  for (const heading of headings) cell(row, heading, true).scope = 'col';
  return element;
}

// A row that leads somewhere: a click or Enter takes it there; the arrow keys move between
// the rows of its table.
function leadingRow(row, go) {
  row.tabIndex = 0;
  row.classList.add('leads');
  row.addEventListener('click', go);
  row.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      go();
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
  container.textContent = '';
  if (symbols.length === 0) {
    container.textContent = 'No symbols.';
    return;
  }
  const view = table(symbols.length + (symbols.length === 1 ? ' symbol' : ' symbols') +
                     ', in name order: choose one to go to the line that defines it',
                     ['Symbol', 'Value', 'Line']);
  const body = view.createTBody();
  for (const {name, value, line} of symbols) {
    const row = body.insertRow();
    row.dataset.name = name;
    row.dataset.value = hex4(value);
    row.dataset.line = String(line);
    cell(row, name);
    cell(row, '$' + hex4(value));
    cell(row, line > 0 ? String(line) : '');
    if (line > 0) leadingRow(row, () => goToLine(line));
  }
  container.append(view);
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

// The regions [{kind, line, address, reserved, placed}] and the placed code's blocks.
export function showMemoryMap(container, regions, blocks, goToLine) {
  container.textContent = '';
  const view = table('ORG and DS regions: where each starts, and the bytes placed or reserved ' +
                     'in it', ['Region', 'Line', 'Address', 'Bytes placed', 'Reserved']);
  const body = view.createTBody();
  const kinds = {ORG: 'ORG', DS: 'DS', START: 'start at 0000'};
  for (const region of regions) {
    const row = body.insertRow();
    row.dataset.kind = region.kind;
    row.dataset.address = hex4(region.address);
    row.dataset.line = String(region.line);
    row.dataset.placed = String(region.placed);
    row.dataset.reserved = String(region.reserved);
    cell(row, kinds[region.kind] || region.kind);
    cell(row, region.line > 0 ? String(region.line) : '');
    cell(row, '$' + hex4(region.address));
    cell(row, String(region.placed));
    cell(row, region.kind === 'DS' ? String(region.reserved) : '');
    if (region.line > 0) leadingRow(row, () => goToLine(region.line));
  }
  const heading = document.createElement('h3');
  heading.textContent = 'The placed code, at the addresses of the source (without the /H offset)';
  const dump = document.createElement('pre');
  dump.className = 'dump';
  dump.tabIndex = 0;
  const total = blocks.reduce((sum, block) => sum + block.bytes.length, 0);
  dump.setAttribute('aria-label', 'Hex dump of the ' + total + ' placed bytes');
  dump.textContent = total === 0 ? 'No code was placed.' : hexDump(blocks);
  container.append(view, heading, dump);
}

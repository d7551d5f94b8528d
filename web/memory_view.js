// The simulator's memory, 256 bytes at a time from an address of one's choice (a number or a
// symbol), each byte that the last step or run changed marked, with the list of all it changed
// beside it (each leading there). It stands in the memory map's panel, above the picture of
// the program's regions: choosing a region shows its memory here too.
'use strict';

import {hex4} from './s_records.js';

const kRows = 16;
const kHex2 = Array.from({length: 256}, (_, n) => n.toString(16).toUpperCase().padStart(2, '0'));

// An address from the text of the field: $hex, 0xhex or hex digits, or a symbol of the run.
export function readAddress(text, symbols) {
  const trimmed = text.trim();
  const digits = trimmed.replace(/^(\$|0x)/i, '');
  if (/^[0-9a-f]{1,4}$/i.test(digits) && (digits !== trimmed || !symbols.has(trimmed))) {
    return parseInt(digits, 16);
  }
  const upper = trimmed.toUpperCase();
  for (const [name, value] of symbols) {
    if (name.toUpperCase() === upper) return value;
  }
  return null;
}

export class MemoryView {
  constructor(parent) {
    this.section = document.createElement('section');
    this.section.id = 'memory-view';
    this.section.setAttribute('aria-label', 'Memory in the simulator');
    this.section.innerHTML =
      '<h2>Memory in the simulator</h2>' +
      '<div class="controls"><label for="memory-address">From</label>' +
      '<input type="text" id="memory-address" value="0000" size="10" spellcheck="false" ' +
      'autocomplete="off" aria-describedby="memory-note">' +
      '<button type="button" id="memory-earlier">256 bytes earlier</button>' +
      '<button type="button" id="memory-later">256 bytes later</button>' +
      '<span class="hint">an address in hexadecimal, or a symbol</span></div>' +
      '<p id="memory-note" class="note" role="status"></p>' +
      '<pre id="memory-cells" role="region" tabindex="0" aria-label="256 bytes of memory">' +
      '</pre>' +
      '<p id="memory-changes"></p>';
    parent.prepend(this.section);
    this.field = this.section.querySelector('#memory-address');
    this.note = this.section.querySelector('#memory-note');
    this.cells = this.section.querySelector('#memory-cells');
    this.changes = this.section.querySelector('#memory-changes');
    this.start = 0;
    this.memory = null;
    this.changed = new Set();
    this.changedCount = 0;
    this.size = 0x10000;
    this.what = 'step';
    this.symbols = new Map();
    const go = () => {
      const address = readAddress(this.field.value, this.symbols);
      if (address === null) {
        this.say('“' + this.field.value + '” is neither an address nor a symbol.');
        this.field.setAttribute('aria-invalid', 'true');
        return;
      }
      this.field.setAttribute('aria-invalid', 'false');
      if (this.memory !== null) this.say('');
      this.show(address);
    };
    this.field.addEventListener('change', go);
    this.field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') go();
    });
    this.section.querySelector('#memory-earlier').addEventListener('click', () =>
      this.show(this.start - 0x100));
    this.section.querySelector('#memory-later').addEventListener('click', () =>
      this.show(this.start + 0x100));
    this.changes.addEventListener('click', (event) => {
      const link = event.target.closest('[data-address]');
      if (link !== null) this.show(parseInt(link.dataset.address, 16) & 0xfff0);
    });
    // A region chosen in the memory map's picture.
    parent.addEventListener('korva-region', (event) => this.show(event.detail.from & 0xfff0));
    this.clear('Assemble a source without errors: its program is then loaded into the ' +
               'simulator, and its memory is shown here.');
  }

  // No program: `text` says why.
  clear(text) {
    this.memory = null;
    this.cells.textContent = '';
    this.cells.hidden = true;
    this.changes.textContent = '';
    this.say(text);
  }

  say(text) {
    this.note.textContent = text;
    this.note.hidden = text === '';
  }

  // The symbols a name in the field may be: a Map of name to value.
  setSymbols(symbols) {
    this.symbols = symbols;
  }

  // The memory of a state (64 KB), the addresses its command (`what`: "step", "run", ...)
  // changed and how many there were, and the size of the chip's address space.
  update(memory, changed, changedCount, size, what) {
    this.what = what;
    this.memory = memory;
    this.changed = new Set(changed);
    this.changedCount = changedCount;
    this.size = size;
    this.say('');
    this.cells.hidden = false;
    this.render();
  }

  // Shows the 256 bytes from `address` (rounded down to a row, kept within the address space).
  show(address) {
    const top = Math.max(0, this.size - kRows * 16);
    this.start = Math.min(Math.max(0, address & 0xfff0), top);
    this.field.value = hex4(this.start);
    this.render();
  }

  render() {
    if (this.memory === null) return;
    const parts = [];
    for (let row = 0; row < kRows; ++row) {
      const base = this.start + row * 16;
      if (base >= this.size) break;
      parts.push('<span class="address">', hex4(base), '</span> ');
      let characters = '';
      for (let i = 0; i < 16; ++i) {
        const at = base + i;
        const byte = this.memory[at];
        const changed = this.changed.has(at);
        parts.push(' <span data-address="', hex4(at), '"', changed ? ' class="changed"' : '',
                   '>', kHex2[byte], '</span>');
        characters += byte >= 0x20 && byte < 0x7f
          ? String.fromCharCode(byte).replace(/[&<>]/, (c) => ({'&': '&amp;', '<': '&lt;',
                                                                '>': '&gt;'})[c])
          : '.';
      }
      parts.push('  |', characters, '|\n');
    }
    this.cells.innerHTML = parts.join('');
    this.cells.dataset.start = hex4(this.start);
    this.renderChanges();
  }

  renderChanges() {
    this.changes.textContent = '';
    if (this.changedCount === 0) {
      this.changes.textContent = 'The last ' + this.what + ' changed no byte of memory.';
      return;
    }
    this.changes.append('Changed by the last ' + this.what + ' (marked): ');
    const sorted = [...this.changed].sort((a, b) => a - b);
    sorted.forEach((address, index) => {
      if (index > 0) this.changes.append(', ');
      const link = document.createElement('button');
      link.type = 'button';
      link.className = 'link';
      link.dataset.address = hex4(address);
      link.textContent = '$' + hex4(address);
      this.changes.append(link);
    });
    if (this.changedCount > sorted.length) {
      this.changes.append(' and ' + (this.changedCount - sorted.length) + ' more');
    }
    this.changes.append('.');
  }
}

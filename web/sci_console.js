// The SCI's console, a results tab of its own: what the program sends on the SCI, shown as it
// comes (CR LF, CR and LF each end a line; other control bytes are shown as their pictures),
// and a line to type into: each character is sent as it is typed, as its UTF-8 bytes, Enter
// as a CR and Backspace as a BS. What is typed while no program runs waits to be received.
'use strict';

import {addResultsTab} from './workbench.js';

// The most of the SCI's output kept on show: the oldest goes first.
const kKept = 1 << 20;

export class SciConsole {
  // `send(bytes)` hands typed bytes to the simulator.
  constructor(send) {
    this.send = send;
    const panel = document.createElement('div');
    panel.id = 'sci';
    panel.innerHTML =
      '<pre id="sci-output" role="log" aria-live="off" tabindex="0" ' +
      'aria-label="What the program sent on the SCI"></pre>' +
      '<div class="controls"><label for="sci-input">Type to the SCI</label>' +
      '<input type="text" id="sci-input" spellcheck="false" autocomplete="off" ' +
      'autocapitalize="off" aria-describedby="sci-pending">' +
      '<span id="sci-pending" class="hint">Enter sends a CR</span>' +
      '<button type="button" id="sci-clear">Clear</button></div>';
    addResultsTab('SCI', panel);
    this.output = panel.querySelector('#sci-output');
    this.input = panel.querySelector('#sci-input');
    this.pending = panel.querySelector('#sci-pending');
    this.decoder = new TextDecoder('utf-8', {fatal: false});
    this.clear();
    this.afterReturn = false;
    panel.querySelector('#sci-clear').addEventListener('click', () => this.clear());
    this.input.addEventListener('input', () => {
      const typed = this.input.value;
      this.input.value = '';
      if (typed !== '') this.send(new TextEncoder().encode(typed));
    });
    this.input.addEventListener('keydown', (event) => {
      const byte = {Enter: 0x0d, Backspace: 0x08}[event.key];
      if (byte === undefined || event.ctrlKey || event.altKey || event.metaKey) return;
      event.preventDefault();
      this.send(Uint8Array.of(byte));
    });
  }

  clear() {
    this.text = '';
    this.output.textContent = '';
    this.output.dataset.bytes = '0';
    this.output.korvaBytes = '';  // the bytes shown, one character each (for the page's tests)
  }

  // A fresh program or reset: the line is empty again.
  reset() {
    this.clear();
    this.decoder = new TextDecoder('utf-8', {fatal: false});
    this.afterReturn = false;
  }

  // Bytes the program sent.
  received(bytes) {
    if (bytes.length === 0) return;
    this.output.dataset.bytes = String(Number(this.output.dataset.bytes || 0) + bytes.length);
    let characters = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      characters += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    this.output.korvaBytes = (this.output.korvaBytes + characters).slice(-kKept);
    let text = this.decoder.decode(bytes, {stream: true});
    // A CR LF is one line end, though its two bytes come in two parts.
    if (this.afterReturn && text.startsWith('\n')) text = text.slice(1);
    this.afterReturn = text.endsWith('\r');
    text = text.replace(/\r\n?/g, '\n')
      .replace(/[\x00-\x08\x0b-\x1f\x7f]/g, (c) => String.fromCharCode(0x2400 + (c === '\x7f'
        ? 0x21 : c.charCodeAt(0))));
    this.text = (this.text + text).slice(-kKept);
    this.output.textContent = this.text;
    this.output.scrollTop = this.output.scrollHeight;
  }

  // How many typed bytes wait to be received.
  waiting(count) {
    this.pending.textContent = count === 0 ? 'Enter sends a CR'
      : count + (count === 1 ? ' byte waits' : ' bytes wait') + ' to be received';
    this.pending.dataset.pending = String(count);
  }
}

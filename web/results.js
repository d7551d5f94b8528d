// The results of a run: the console text, the listing and the HEX file shown (decoded
// leniently, error lines marked) and offered for download as the very bytes the command
// writes; the exit status in words.
'use strict';

// The exit statuses the command ends with, in words.
const kStatusWords = {
  0: 'Success: no line had an error, and the HEX file was written.',
  1: 'No source was given.',
  2: 'A table could not be reserved: out of memory.',
  3: 'The source could not be read.',
  4: 'A key press stopped pass 1.',
  5: 'The listing could not be written.',
  6: 'Some lines had errors: no HEX file was written.',
  7: 'A key press stopped pass 2.',
  8: 'The HEX file could not be written.',
  9: 'More than 3854 symbols: the symbol table is full.',
  10: 'More than 16368 ORG and DS origins: the origin table is full.',
  11: 'More than 65520 bytes of code: the code image is full.',
};
// The statuses after which the command has left a listing file, and a HEX file.
const kListingStatuses = new Set([0, 6, 10, 11]);

// Each error letter with its meaning.
export const kLetters = {
  S: 'S: malformed',
  M: 'M: defined on an earlier line',
  U: 'U: undefined symbol',
  R: 'R: branch out of range',
  V: 'V: value does not fit',
};
const kErrorLine = /^([SMURV])(\d{4,})  /;

const decoder = new TextDecoder('utf-8', {fatal: false});

// The error lines of a listing or console text: [{letter, piece}], `piece` the source line
// piece (0-based) the line is about.
export function errorLinesOf(text) {
  const found = [];
  for (const line of text.split('\n')) {
    const match = kErrorLine.exec(line);
    if (match !== null) found.push({letter: match[1], piece: Number(match[2]) - 1});
  }
  return found;
}

export class Results {
  constructor(status, panels, downloads) {
    this.status = status;
    this.panels = panels;
    this.downloads = downloads;
    this.urls = [];
  }

  // Shows a run's texts and offers its files; returns false when the texts are too large to
  // be shown (the files are offered all the same).
  show(run, milliseconds) {
    this.withdraw();
    if (kListingStatuses.has(run.status)) this.offer(this.downloads.listing, run.listing, run.listingName);
    if (run.status === 0) this.offer(this.downloads.hex, run.hex, run.hexName);
    let shown = true;
    for (const [name, panel] of Object.entries(this.panels)) {
      try {
        showText(panel, decoder.decode(run[name]));
      } catch (error) {
        panel.textContent = 'Too large to be shown here (' + run[name].length +
                            ' bytes): download it.';
        shown = false;
      }
    }
    this.status.dataset.status = String(run.status);
    this.status.dataset.ms = milliseconds.toFixed(3);
    this.status.classList.toggle('failed', run.status !== 0);
    this.status.textContent = 'Exit status ' + run.status + ': ' +
                              (kStatusWords[run.status] || 'unknown.');
    return shown;
  }

  // Reports a run that gave no exit status.
  fail(message) {
    this.withdraw();
    this.status.dataset.status = 'failed';
    this.status.classList.add('failed');
    this.status.textContent = message;
  }

  offer(link, bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    this.urls.push(url);
    link.href = url;
    link.download = name;
    link.textContent = 'Download ' + name;
    link.removeAttribute('aria-disabled');
  }

  withdraw() {
    this.urls.forEach((url) => URL.revokeObjectURL(url));
    this.urls = [];
    for (const link of Object.values(this.downloads)) {
      link.removeAttribute('href');
      link.setAttribute('aria-disabled', 'true');
    }
    this.downloads.listing.textContent = 'Download the listing';
    this.downloads.hex.textContent = 'Download the HEX file';
  }
}

// Shows a text, its error lines marked with their letter explained and leading to their
// source line piece (data-piece, 0-based).
function showText(panel, text) {
  panel.textContent = '';
  const lines = text.split('\n');
  lines.forEach((line, index) => {
    const ending = index + 1 < lines.length ? '\n' : '';
    const match = kErrorLine.exec(line);
    if (match === null) {
      panel.append(line + ending);
      return;
    }
    const marked = document.createElement('span');
    marked.className = 'error-line';
    marked.tabIndex = 0;
    marked.title = kLetters[match[1]] + ' (line ' + Number(match[2]) + ')';
    marked.dataset.piece = String(Number(match[2]) - 1);
    marked.textContent = line.replace(/\r$/, '');
    panel.append(marked, ending);
  });
}

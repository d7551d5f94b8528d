// The results of a run: the console text, the listing and the HEX file shown (decoded
// leniently, the run report's error lines marked) and offered for download as the very bytes
// the command writes; the exit status in words. Results of an older text are never left on
// show: they are withdrawn as soon as the text changes.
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

const decoder = new TextDecoder('utf-8', {fatal: false});

export class Results {
  constructor(status, panels, downloads) {
    this.status = status;
    this.panels = panels;
    this.downloads = downloads;
    this.urls = [];
  }

  // Shows a run's texts and offers its files, the error lines `errors` ([{piece, line, letter,
  // meaning}], from the run report) marked; returns false when the texts are too large to be
  // shown (the files are offered all the same).
  show(run, milliseconds, errors) {
    this.withdraw();
    if (kListingStatuses.has(run.status)) this.offer(this.downloads.listing, run.listing, run.listingName);
    if (run.status === 0) this.offer(this.downloads.hex, run.hex, run.hexName);
    let shown = true;
    for (const [name, panel] of Object.entries(this.panels)) {
      try {
        showText(panel, decoder.decode(run[name]), errors);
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

  // The text changed since the run shown: its results go, the status says why.
  stale(message) {
    this.withdraw();
    for (const panel of Object.values(this.panels)) panel.textContent = '';
    this.status.dataset.status = '';
    delete this.status.dataset.ms;
    this.status.classList.remove('failed');
    this.status.textContent = message;
  }

  // Reports a run that gave no exit status.
  fail(message) {
    for (const panel of Object.values(this.panels)) panel.textContent = '';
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

// Shows a text with the report's error lines marked, their letter explained, each leading to
// its source line (data-line, from 1). An error line of the text is the one the command prints
// for that line piece: its letter, the piece's number (from 1, four digits at least) and two
// blanks. A text with no error line is one text node; else the text between two marked lines
// is one, and only a line that starts with an error's letter is looked at more closely.
function showText(panel, text, errors) {
  panel.textContent = '';
  if (errors.length === 0) {
    panel.append(text);
    return;
  }
  const byStart = new Map();
  const letters = new Set();
  for (const error of errors) {
    byStart.set(error.letter + String(error.piece + 1).padStart(4, '0'), error);
    letters.add(error.letter);
  }
  let plain = 0;  // where the text not yet shown starts
  for (let start = 0; start <= text.length;) {
    const feed = text.indexOf('\n', start);
    const end = feed < 0 ? text.length : feed;
    const next = feed < 0 ? text.length + 1 : feed + 1;
    if (!letters.has(text[start])) {
      start = next;
      continue;
    }
    const line = text.slice(start, end);
    const cut = line.indexOf('  ');
    const error = cut > 0 ? byStart.get(line.slice(0, cut)) : undefined;
    if (error !== undefined) {
      panel.append(text.slice(plain, start));
      const marked = document.createElement('span');
      marked.className = 'error-line';
      marked.tabIndex = 0;
      marked.title = error.meaning + ' (line ' + error.line + ')';
      marked.dataset.line = String(error.line);
      marked.dataset.piece = String(error.piece);
      marked.textContent = line.replace(/\r$/, '');
      panel.append(marked, feed < 0 ? '' : '\n');
      plain = Math.min(next, text.length);
    }
    start = next;
  }
  panel.append(text.slice(plain));
}

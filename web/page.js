// The page of the assembler: the source editor, the run of the assembler compiled to
// WebAssembly (runner.js), and the console text, the listing and the HEX file it gives
// (results.js), shown and offered for download with exactly the bytes the command writes.
//
// Bytes in, bytes out: a loaded file is assembled as its bytes, and an edited one as the
// bytes of its text in the form it was shown in (source_text.js): UTF-8, or byte for byte
// for a file that is not UTF-8. What is shown is decoded leniently, what is downloaded is
// never re-encoded.
'use strict';

import {Assembler, RunFailure} from './runner.js';
import {Results} from './results.js';
import {decodeSource, encodeSource, kReturnMark, kSingleByte, kUtf8, lineOf, pieceStart}
  from './source_text.js';
import {KeptEntry, fromBase64, toBase64} from './storage.js';
import {Workbench} from './workbench.js';
import {readLink} from './share.js';

const $ = (id) => document.getElementById(id);
const source = $('source');
const gutter = $('gutter');
const filename = $('filename');
const offset = $('offset');
const assembleButton = $('assemble');
const status = $('status');
const sourceNote = $('source-note');
const storageNote = $('storage-note');
const setAsideBar = $('set-aside');

const assembler = new Assembler();
const results = new Results(status, {console: $('console'), listing: $('listing'), hex: $('hex')},
                            {listing: $('download-prn'), hex: $('download-hex')});

// ---- The source in the editor ----

// How the editor's text turns into bytes; the bytes of a loaded file, assembled as they are
// while it is not edited; whether the text was changed since it was loaded; what the page
// says about how it is shown.
const current = {encoding: kUtf8, loadedBytes: null, edited: false, note: ''};

function showLineNumbers() {
  const lines = source.value.split('\n').length;
  let numbers = '';
  for (let i = 1; i <= lines; ++i) numbers += i + '\n';
  gutter.textContent = numbers;
  gutter.scrollTop = source.scrollTop;
}

function showNote(note) {
  current.note = note;
  sourceNote.textContent = note;
  sourceNote.hidden = note === '';
}

// What the page says about a file shown from its bytes.
function noteFor(name, decoded) {
  const parts = [];
  if (decoded.encoding === kSingleByte) {
    parts.push((name || 'This source') + (decoded.ownMarks
      ? ' holds the character ' + kReturnMark + ' itself, so it'
      : ' is not valid UTF-8, so it') +
      ' is shown byte for byte: each byte is one character (as in Latin-1), and it is ' +
      'assembled as those bytes, edited or not.');
  }
  if (decoded.loneReturns > 0) {
    parts.push(kReturnMark + ' (U+240D) marks a carriage return without a line feed (' +
               decoded.loneReturns + ' here); it is assembled as that byte.');
  }
  return parts.join(' ');
}

function showBytes(bytes, name) {
  const decoded = decodeSource(bytes);
  source.value = decoded.text;
  current.encoding = decoded.encoding;
  current.loadedBytes = bytes;
  current.edited = false;
  if (name) filename.value = name;
  showNote(noteFor(filename.value, decoded));
  showLineNumbers();
}

// The bytes to assemble: {bytes}, or {message} when the text holds a character with no byte.
function sourceBytes() {
  if (!current.edited && current.loadedBytes !== null) return {bytes: current.loadedBytes};
  const encoded = encodeSource(source.value, current.encoding);
  if (encoded.bytes) return encoded;
  const {line} = lineOf(source.value, encoded.bad.index);
  const form = current.encoding === kSingleByte
    ? 'no byte in this source, which is kept byte for byte (as Latin-1)'
    : 'no UTF-8 form';
  return {message: 'Not assembled: line ' + (line + 1) + ' holds the character “' +
                   encoded.bad.character + '”, which has ' + form + '.'};
}

// The source, its name and offset as they are kept: the bytes of a file not edited, else the
// text with the form it is assembled in.
function record() {
  const kept = {name: filename.value, offset: offset.value, encoding: current.encoding,
                note: current.note};
  if (!current.edited && current.loadedBytes !== null) {
    kept.bytes = toBase64(current.loadedBytes);
  } else {
    kept.text = source.value;
  }
  return kept;
}

function applyRecord(kept) {
  offset.value = kept.offset || '';
  if (typeof kept.text === 'string') {
    filename.value = kept.name || filename.value;
    source.value = kept.text;
    current.encoding = kept.encoding === kSingleByte ? kSingleByte : kUtf8;
    current.loadedBytes = null;
    current.edited = true;
    showNote(kept.note || '');
    showLineNumbers();
    return;
  }
  showBytes(fromBase64(kept.bytes), kept.name);
  // An entry of an earlier page: typed text kept as its UTF-8 bytes.
  if (kept.loaded === false) current.edited = true;
}

// ---- Kept for the next visit ----

const storageFailures = {};
function storageReport(what) {
  return (error) => {
    if (error === null) {
      delete storageFailures[what];
    } else {
      storageFailures[what] = 'The ' + what + ' could not be kept in this browser (' +
                              (error.name || error) + ') and will not come back on the next ' +
                              'visit.';
    }
    const message = Object.values(storageFailures).join(' ');
    storageNote.textContent = message;
    storageNote.hidden = message === '';
  };
}
const keptSource = new KeptEntry('korva.source', storageReport('source'));
const keptAside = new KeptEntry('korva.set-aside', storageReport('source set aside'));

function remember() {
  keptSource.schedule(record);
}

// ---- Replacing the source: an edited one is set aside, one click away ----

let setAside = null;

function showSetAside() {
  setAsideBar.hidden = setAside === null;
  if (setAside !== null) $('set-aside-name').textContent = setAside.name || 'the source';
}

function setAsideCurrent() {
  setAside = record();
  keptAside.save(setAside);
  showSetAside();
}

function replaceSource(bytes, name) {
  if (current.edited) setAsideCurrent();
  showBytes(bytes, name);
  keptSource.save(record());
}

function backToSetAside() {
  if (setAside === null) return;
  const back = setAside;
  setAside = current.edited ? record() : null;
  keptAside.save(setAside);
  applyRecord(back);
  keptSource.save(record());
  showSetAside();
  source.focus();
}

function forgetSetAside() {
  setAside = null;
  keptAside.save(null);
  showSetAside();
}

async function loadFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  replaceSource(bytes, file.name);
  workbench.fileOpened(bytes, file.name);
}

let exampleRequest = 0;
async function loadExample(name) {
  const request = ++exampleRequest;
  const response = await fetch('examples/' + name);
  if (request !== exampleRequest) return;  // another example was chosen meanwhile
  if (!response.ok) {
    status.textContent = 'The example ' + name + ' could not be loaded.';
    return;
  }
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (request === exampleRequest) replaceSource(bytes, name);
}

// ---- Going to a source line ----

// A copy of the editor's text box, out of sight, where the height of the lines before a line
// is measured as the browser lays them out.
const measure = document.createElement('div');
measure.className = 'measure';
measure.setAttribute('aria-hidden', 'true');
document.body.append(measure);

function measuredHeight(text) {
  measure.textContent = text;
  const height = measure.getBoundingClientRect().height;
  measure.textContent = '';
  return height;
}

function goToPiece(piece) {
  goToIndex(pieceStart(source.value, current.encoding, piece));
}

// Selects the source line `line` (from 1, lines ended by a line feed) and brings it into view.
function goToLine(line) {
  const text = source.value;
  let start = 0;
  for (let i = 1; i < line && start >= 0; ++i) start = text.indexOf('\n', start) + 1 || -1;
  goToIndex(start < 0 ? text.length : start);
}

function goToIndex(start) {
  const text = source.value;
  const lineEnd = text.indexOf('\n', start);
  source.focus({preventScroll: true});
  source.setSelectionRange(start, lineEnd < 0 ? text.length : lineEnd);
  const lineStart = text.lastIndexOf('\n', start - 1) + 1;
  const top = parseFloat(getComputedStyle(source).paddingTop) +
              (lineStart > 0 ? measuredHeight(text.slice(0, lineStart)) : 0);
  const lineHeight = measuredHeight('x');
  source.scrollTop = Math.max(0, top - (source.clientHeight - lineHeight) / 3);
  source.scrollLeft = 0;
  gutter.scrollTop = source.scrollTop;
}

// ---- The run ----

// The page header's date, as the command writes it: "Tue Mar 05 14:03:22 1991".
function dateText(now) {
  const days = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun',
                  'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const two = (n) => String(n).padStart(2, '0');
  return days[now.getDay()] + ' ' + months[now.getMonth()] + ' ' + two(now.getDate()) + ' ' +
         two(now.getHours()) + ':' + two(now.getMinutes()) + ':' + two(now.getSeconds()) + ' ' +
         String(now.getFullYear()).padStart(4, ' ') + '\n';
}

let running = false;
async function assemble() {
  if (running) return;
  running = true;
  let run = null;
  try {
    keptSource.flush();
    const bytes = sourceBytes();
    if (bytes.message) {
      results.fail(bytes.message);
      return;
    }
    const argument = filename.value.trim() || 'prog.asm';
    try {
      await assembler.ready();
      const started = performance.now();
      run = await assembler.run(bytes.bytes, argument, offset.value.trim(),
                                dateText(new Date()));
      results.show(run, performance.now() - started);
    } catch (error) {
      results.fail(error instanceof RunFailure && error.moduleFailed
        ? 'The run failed inside the assembler (' + error.message + '), most likely for want ' +
          'of memory: there is no result. A fresh assembler is loaded for the next run.'
        : 'The run failed: ' + (error.message || error));
    }
  } finally {
    running = false;
    workbench.showRun(run);
  }
}

// ---- Tabs ----

const tabs = Array.from(document.querySelectorAll('[role="tab"]'));

function selectTab(tab) {
  for (const other of tabs) {
    const selected = other === tab;
    other.setAttribute('aria-selected', String(selected));
    other.tabIndex = selected ? 0 : -1;
    $(other.getAttribute('aria-controls')).hidden = !selected;
  }
  tab.focus();
}

tabs.forEach((tab, index) => {
  tab.addEventListener('click', () => selectTab(tab));
  tab.addEventListener('keydown', (event) => {
    const step = {ArrowRight: 1, ArrowLeft: -1}[event.key];
    if (step === undefined) return;
    event.preventDefault();
    selectTab(tabs[(index + step + tabs.length) % tabs.length]);
  });
});

// ---- Wiring ----

let leaveOnTab = false;
source.addEventListener('keydown', (event) => {
  if (event.key === 'Escape') {
    leaveOnTab = true;
    return;
  }
  if (event.key === 'Tab' && !leaveOnTab && !event.shiftKey && !event.ctrlKey &&
      !event.altKey && !event.metaKey) {
    event.preventDefault();
    source.setRangeText('\t', source.selectionStart, source.selectionEnd, 'end');
    source.dispatchEvent(new Event('input'));
  }
  leaveOnTab = false;
});
source.addEventListener('input', () => {
  current.edited = true;
  showLineNumbers();
  remember();
});
source.addEventListener('scroll', () => {
  gutter.scrollTop = source.scrollTop;
});

document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    assemble();
  }
});
assembleButton.addEventListener('click', assemble);
filename.addEventListener('change', remember);
offset.addEventListener('change', remember);
window.addEventListener('pagehide', () => keptSource.flush());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') keptSource.flush();
});

$('examples').addEventListener('change', (event) => {
  if (event.target.value) loadExample(event.target.value);
});
$('open-file').addEventListener('change', (event) => {
  if (event.target.files.length > 0) loadFile(event.target.files[0]);
});
const editor = $('editor');
editor.addEventListener('dragover', (event) => event.preventDefault());
editor.addEventListener('drop', (event) => {
  event.preventDefault();
  if (event.dataTransfer.files.length > 0) loadFile(event.dataTransfer.files[0]);
});
$('set-aside-back').addEventListener('click', backToSetAside);
$('set-aside-forget').addEventListener('click', forgetSetAside);

for (const panel of [$('console'), $('listing')]) {
  const open = (event) => {
    const line = event.target.closest('.error-line');
    if (line !== null) goToPiece(Number(line.dataset.piece));
  };
  panel.addEventListener('click', open);
  panel.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open(event);
    }
  });
}

// ---- Symbols, memory map, more downloads, links, korva-import ----

const workbench = new Workbench({
  goToLine,
  source: () => {
    const bytes = sourceBytes();
    return bytes.message ? bytes : {bytes: bytes.bytes, name: filename.value.trim() || 'prog.asm',
                                    offset: offset.value.trim()};
  },
  openSource: (bytes, name) => replaceSource(bytes, name),
  shownAsUtf8: () => current.encoding === kUtf8,
});

// A link's source, opened in place of the last one, which is set aside if it was edited.
const shared = await readLink(location.hash);

const kept = keptSource.load();
if (kept !== null) {
  try {
    applyRecord(kept);
  } catch (error) {
    if (shared === null) loadExample('hc11_sci_echo.asm');
  }
} else if (shared === null || shared.message) {
  loadExample('hc11_sci_echo.asm');
}
setAside = keptAside.load();
showSetAside();
if (shared !== null && shared.message) {
  workbench.linkMessage(shared.message);
} else if (shared !== null) {
  ++exampleRequest;  // no example loading meanwhile replaces it
  offset.value = shared.offset;
  replaceSource(shared.bytes, shared.name);
  // The fragment has done its work: a reload keeps what is typed from now on.
  history.replaceState(null, '', location.href.replace(/#.*$/, ''));
}
showLineNumbers();

assembler.ready().then(() => {
  assembleButton.disabled = false;
  status.textContent = 'Ready: assemble with the button or Ctrl+Enter.';
  document.body.dataset.readyMs = performance.now().toFixed(1);
  document.body.dataset.ready = 'true';
}, () => {
  status.textContent = 'The assembler could not be loaded in this browser.';
});

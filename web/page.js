// The page of the assembler: the source editor (editor.js), the runs of the assembler compiled
// to WebAssembly in their own thread (assembler_client.js), made after a pause in the typing or
// on request, and the console text, the listing and the HEX file they give (results.js), shown
// and offered for download with exactly the bytes the command writes; the errors shown on their
// lines in the editor too. Beside them (panels.js) the symbols and the memory map, the code as
// S-records and as a binary image, links that carry the source, and korva-import.
//
// Bytes in, bytes out: a loaded file is assembled as its bytes, and an edited one as the
// bytes of its text in the form it was shown in (source_text.js): UTF-8, or byte for byte
// for a file that is not UTF-8. What is shown is decoded leniently, what is downloaded is
// never re-encoded.
'use strict';

import kCpuTable from 'korva-build:cpus';
import kExamples from 'korva-build:examples';
import kGrammar from 'korva-build:grammar';
import {AssemblerClient, RunFailure} from './assembler_client.js';
import {SourceEditor} from './editor.js';
import {korvaHighlighting} from './korva_language.js';
import {Results, errorLinesOf, kLetters} from './results.js';
import {decodeSource, encodeSource, kReturnMark, kSingleByte, kUtf8, lineOf, pieceStart}
  from './source_text.js';
import {KeptEntry, fromBase64, toBase64} from './storage.js';
import {Panels} from './panels.js';
import {readLink} from './share.js';
import {runShown, setEditor, setUpTabs} from './workbench.js';

const $ = (id) => document.getElementById(id);
const filename = $('filename');
const offset = $('offset');
const assembleButton = $('assemble');
const status = $('status');
const sourceNote = $('source-note');
const storageNote = $('storage-note');
const setAsideBar = $('set-aside');

const assembler = new AssemblerClient();
const results = new Results(status, {console: $('console'), listing: $('listing'), hex: $('hex')},
                            {listing: $('download-prn'), hex: $('download-hex')});

// ---- The source in the editor ----

// How the editor's text turns into bytes; the bytes of a loaded file, assembled as they are
// while it is not edited; whether the text was changed since it was loaded; what the page
// says about how it is shown.
const current = {encoding: kUtf8, loadedBytes: null, edited: false, note: ''};

const editor = new SourceEditor($('editor'), korvaHighlighting(kGrammar, kCpuTable), () => {
  current.edited = true;
  remember();
  scheduleRun();
});
setEditor(editor);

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
  editor.setText(decoded.text);
  current.encoding = decoded.encoding;
  current.loadedBytes = bytes;
  current.edited = false;
  if (name) filename.value = name;
  showNote(noteFor(filename.value, decoded));
  scheduleRun();
}

// The bytes to assemble: {bytes}, or {message} when the text holds a character with no byte.
function sourceBytes(snapshot) {
  if (!current.edited && current.loadedBytes !== null) return {bytes: current.loadedBytes};
  const text = snapshot.text;
  const encoded = encodeSource(text, current.encoding);
  if (encoded.bytes) return encoded;
  const {line} = lineOf(text, encoded.bad.index);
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
    kept.text = editor.text();
  }
  return kept;
}

function applyRecord(kept) {
  offset.value = kept.offset || '';
  if (typeof kept.text === 'string') {
    filename.value = kept.name || filename.value;
    editor.setText(kept.text);
    current.encoding = kept.encoding === kSingleByte ? kSingleByte : kUtf8;
    current.loadedBytes = null;
    current.edited = true;
    showNote(kept.note || '');
    scheduleRun();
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
  editor.focus();
}

function forgetSetAside() {
  setAside = null;
  keptAside.save(null);
  showSetAside();
}

async function loadFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  replaceSource(bytes, file.name);
  panels.fileOpened(bytes, file.name);
}

// The examples are built into the page's script, so that a page opened as a file has them too.
function loadExample(name) {
  if (!Object.hasOwn(kExamples, name)) {
    status.textContent = 'The example ' + name + ' could not be loaded.';
    return;
  }
  replaceSource(fromBase64(kExamples[name]), name);
}

// ---- Going to a source line ----

function goToPiece(piece) {
  const text = editor.text();
  const start = pieceStart(text, current.encoding, piece);
  const lineEnd = text.indexOf('\n', start);
  editor.select(start, lineEnd < 0 ? text.length : lineEnd);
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

// Above this size (in bytes) a run takes long enough to be felt: typing does not start runs.
const kAutoRunLimit = 2 * 1024 * 1024;
const kRunPause = 500;  // milliseconds without typing before a run starts

// The errors of a run as the editor shows them: [{index, letter, meaning}], `index` where the
// line is in the text that was assembled. The run report gives each erroneous line and, where
// the assembler can say, why; without it the listing's error lines give the line pieces.
function errorsOf(run, report, snapshot) {
  if (report !== null) {
    const text = snapshot.text;
    const starts = [0];
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
      starts.push(at + 1);
    }
    return report.errors.map(({line, letter, reason}) => ({
      index: starts[Math.min(line, starts.length) - 1],
      letter,
      meaning: kLetters[letter] + (reason ? ' — ' + reason : ''),
    }));
  }
  const text = new TextDecoder().decode(run.listing.length > 0 ? run.listing : run.console);
  return errorLinesOf(text).map(({letter, piece}) => ({
    index: pieceStart(snapshot.text, current.encoding, piece),
    letter,
    meaning: kLetters[letter],
  }));
}

function reportOf(run) {
  try {
    return run.report ? JSON.parse(run.report) : null;
  } catch (error) {
    return null;
  }
}

let running = null;     // the run under way, a promise
let requested = 0;      // runs asked for; only the last one asked for is shown
let runTimer = null;
const autoNote = $('auto-note');

async function assemble() {
  if (runTimer !== null) clearTimeout(runTimer);
  runTimer = null;
  const request = ++requested;
  while (running !== null) await running.catch(() => {});
  if (request !== requested) return;
  running = runOnce(request);
  try {
    await running;
  } finally {
    running = null;
  }
}

async function runOnce(request) {
  keptSource.flush();
  const snapshot = editor.snapshot();
  const bytes = sourceBytes(snapshot);
  if (bytes.message) {
    editor.showErrors(snapshot, []);  // no run: no marks of an earlier one
    results.fail(bytes.message);
    runShown({run: null, report: null, argument: null});
    return;
  }
  const argument = filename.value.trim() || 'prog.asm';
  try {
    await assembler.ready();
    const started = performance.now();
    const run = await assembler.run(bytes.bytes, argument, offset.value.trim(),
                                    dateText(new Date()));
    if (request !== requested) {
      editor.release(snapshot);
      return;  // a later run is on its way
    }
    const report = reportOf(run);
    results.show(run, performance.now() - started);
    editor.showErrors(snapshot, errorsOf(run, report, snapshot));
    runShown({run, report, argument});
  } catch (error) {
    editor.showErrors(snapshot, []);
    runShown({run: null, report: null, argument});
    results.fail(error instanceof RunFailure && error.moduleFailed
      ? 'The run failed inside the assembler (' + error.message + '), most likely for want ' +
        'of memory: there is no result. A fresh assembler is loaded for the next run.'
      : 'The run failed: ' + (error.message || error));
  }
}

// A run after a pause in the typing, unless the source is too large for that.
function scheduleRun() {
  if (runTimer !== null) clearTimeout(runTimer);
  runTimer = null;
  const size = current.edited || current.loadedBytes === null
    ? editor.view.state.doc.length : current.loadedBytes.length;
  const tooLarge = size > kAutoRunLimit;
  autoNote.hidden = !tooLarge;
  if (tooLarge) {
    autoNote.textContent = 'This source is large (' + Math.round(size / 1024) + ' KiB, more ' +
      'than ' + kAutoRunLimit / 1024 / 1024 + ' MiB): typing does not start runs. Assemble it ' +
      'with the button or Ctrl+Enter.';
    return;
  }
  if (document.body.dataset.ready !== 'true') return;
  runTimer = setTimeout(() => {
    runTimer = null;
    assemble();
  }, kRunPause);
}

// ---- Tabs and colours ----

setUpTabs($('result-tabs'));

// ---- Symbols, memory map, more downloads, links, korva-import ----

const panels = new Panels({
  source: () => {
    const bytes = sourceBytes({text: editor.text()});
    return bytes.message ? bytes : {bytes: bytes.bytes, name: filename.value.trim() || 'prog.asm',
                                    offset: offset.value.trim()};
  },
  openSource: (bytes, name) => replaceSource(bytes, name),
  shownAsUtf8: () => current.encoding === kUtf8,
});
document.addEventListener('korva-import-messages', (event) => {
  editor.showImportMarks(event.detail.marks);
});

// The colour scheme: the system's, or the one chosen, kept for the next visit.
const themeChoice = $('theme');
function applyTheme(theme) {
  if (theme === 'light' || theme === 'dark') {
    document.documentElement.dataset.theme = theme;
  } else {
    delete document.documentElement.dataset.theme;
  }
}
try {
  themeChoice.value = localStorage.getItem('korva.theme') || 'system';
} catch (error) {
  themeChoice.value = 'system';
}
applyTheme(themeChoice.value);
themeChoice.addEventListener('change', () => {
  applyTheme(themeChoice.value);
  try {
    localStorage.setItem('korva.theme', themeChoice.value);
  } catch (error) {
    // Not kept: the choice holds for this visit.
  }
});

// ---- Wiring ----

document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
    event.preventDefault();
    assemble();
  } else if (event.key === 'F8' && !event.defaultPrevented) {
    event.preventDefault();
    editor.nextError(event.shiftKey ? -1 : 1);
  }
});
assembleButton.addEventListener('click', assemble);
for (const field of [filename, offset]) {
  field.addEventListener('change', () => {
    remember();
    scheduleRun();
  });
}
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
// A file dropped on the editor is opened (caught before the editor would insert its text).
const editorBox = $('editor');
editorBox.addEventListener('dragover', (event) => event.preventDefault());
editorBox.addEventListener('drop', (event) => {
  if (event.dataTransfer.files.length === 0) return;
  event.preventDefault();
  event.stopPropagation();
  loadFile(event.dataTransfer.files[0]);
}, true);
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

// The source of the last visit, or an example; then a link's source, opened in its place (the
// last one is set aside if it was edited).
const kept = keptSource.load();
if (kept !== null) {
  try {
    applyRecord(kept);
  } catch (error) {
    loadExample('hc11_sci_echo.asm');
  }
} else {
  loadExample('hc11_sci_echo.asm');
}
setAside = keptAside.load();
showSetAside();
readLink(location.hash).then((shared) => {
  if (shared === null) return;
  if (shared.message) {
    panels.linkMessage(shared.message);
    return;
  }
  offset.value = shared.offset;
  replaceSource(shared.bytes, shared.name);
  // The fragment has done its work: a reload keeps what is typed from now on.
  history.replaceState(null, '', location.href.replace(/#.*$/, ''));
});

assembler.ready().then(() => {
  assembleButton.disabled = false;
  status.textContent = 'Ready: assemble with the button or Ctrl+Enter.';
  document.body.dataset.readyMs = performance.now().toFixed(1);
  document.body.dataset.ready = 'true';
  scheduleRun();
}, (error) => {
  status.textContent = 'The assembler could not be loaded in this browser (' +
                       (error.message || error) + ').';
});

// The page of the assembler: the source editor (editor.js), the runs of the assembler compiled
// to WebAssembly in their own thread (assembler_client.js), made after a pause in the typing or
// on request, and the console text, the listing and the HEX file they give (results.js), shown
// and offered for download with exactly the bytes the command writes; the errors shown on their
// lines in the editor too, from the run's report. Beside them (panels.js) the symbols and the
// memory map, the code as S-records and as a binary image, links that carry the source, and
// korva-import; the program run in the simulator (debugger.js); the sources worked on are kept
// in the browser (workspace.js) and saved to disk (disk.js).
//
// Bytes in, bytes out: a loaded file is assembled as its bytes, and an edited one as the
// bytes of its text in the form it was shown in (source_text.js): UTF-8, or byte for byte
// for a file that is not UTF-8, with its own line ends. What is shown is decoded leniently,
// what is downloaded or saved is never re-encoded.
'use strict';

import kLanguage from 'korva-build:language';
import kExamples from 'korva-build:examples';
import kGrammar from 'korva-build:grammar';
import {AssemblerClient, RunFailure} from './assembler_client.js';
import {canPickFiles, droppedHandle, pickFile, saveBytes} from './disk.js';
import {cyclesMarks, debugMarks, onBreakpoints} from './debug_marks.js';
import {Debugger} from './debugger.js';
import {SourceEditor} from './editor.js';
import {readOffset} from './hex_offset.js';
import {korvaHighlighting} from './korva_language.js';
import {setUpDivider} from './layout.js';
import {Results} from './results.js';
import {decodeSource, encodeSource, kCrLf, kLf, kReturnMark, kSingleByte, kUtf8, lineOf}
  from './source_text.js';
import {fromBase64} from './storage.js';
import {Panels} from './panels.js';
import {readLink} from './share.js';
import {goToLine, runShown, setEditor, setUpTabs} from './workbench.js';
import {Workspace, newSourceId} from './workspace.js';
import {WorkspaceList} from './workspace_view.js';

const $ = (id) => document.getElementById(id);
// Each error letter with its meaning, as the language's description gives them.
const kLetters = Object.fromEntries(kLanguage.letters.map(
    ({letter, meaning}) => [letter, letter + ': ' + meaning]));
const filename = $('filename');
const offset = $('offset');
const offsetNote = $('offset-note');
const assembleButton = $('assemble');
const status = $('status');
const sourceNote = $('source-note');
const storageNote = $('storage-note');
const setAsideBar = $('set-aside');
const tabNote = $('tab-note');
const saveNote = $('save-note');

const assembler = new AssemblerClient();
const results = new Results(status, {console: $('console'), listing: $('listing'), hex: $('hex')},
                            {listing: $('download-prn'), hex: $('download-hex')});

// ---- The source in the editor ----

// The source shown: its record in the workspace (id, and the revision this tab holds), how the
// editor's text turns into bytes, the bytes of a loaded file (assembled as they are while it is
// not edited), whether the text was changed, where it came from, what the page says about how
// it is shown, and the file it was opened from where the browser gives one.
const current = {id: null, revision: 0, encoding: kUtf8, lineEnds: kLf, loadedBytes: null,
                 edited: false, origin: 'typed', note: '', handle: null};
let textNumber = 0;  // counts the texts shown: each edit and each source opened is a new one
let openedText = 0;  // the number of the text of the source last opened, as it was opened
function newText() {
  ++textNumber;
  document.body.dataset.text = String(textNumber);
}

let simulator = null;  // the Debugger, made once the panels are
const editor = new SourceEditor($('editor'), korvaHighlighting(kGrammar, kLanguage), () => {
  newText();
  if (editor.view.state.doc.length === 0 && current.id !== null) {
    startTypedSource();
  } else {
    current.edited = true;
  }
  staleResults();
  remember();
  scheduleRun();
}, () => assemble(), {
  left: [...debugMarks, onBreakpoints(() => simulator && simulator.breakpointsChanged())],
  right: cyclesMarks,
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
  if (decoded.lineEnds === kCrLf) {
    parts.push('Its lines end with CR LF, and so do the lines typed into it.');
  }
  if (decoded.returns > 0) {
    parts.push(kReturnMark + ' (U+240D) marks a carriage return (' + decoded.returns +
               ' here); it is assembled as that byte.');
  }
  return parts.join(' ');
}

// The bytes to assemble: {bytes}, or {message} when the text holds a character with no byte.
function sourceBytes(text) {
  if (!current.edited && current.loadedBytes !== null) return {bytes: current.loadedBytes};
  const encoded = encodeSource(text, current.encoding, current.lineEnds);
  if (encoded.bytes) return encoded;
  const {line} = lineOf(text, encoded.bad.index);
  const form = current.encoding === kSingleByte
    ? 'no byte in this source, which is kept byte for byte (as Latin-1)'
    : 'no UTF-8 form';
  return {message: 'Not assembled: line ' + (line + 1) + ' holds the character “' +
                   encoded.bad.character + '”, which has ' + form + '.'};
}

// Shows `source` ({bytes} of a file, or {text} with its encoding and line ends, and its id,
// revision, name, offset, origin and handle): a new text, whose results are cleared at once.
function showSource(source) {
  newText();
  openedText = textNumber;
  current.id = source.id || newSourceId();
  current.revision = source.revision || 0;
  current.origin = source.origin || 'file';
  current.handle = source.handle || null;
  filename.value = source.name || 'prog.asm';
  offset.value = source.offset || '';
  if (typeof source.text === 'string') {
    editor.setText(source.text);
    current.encoding = source.encoding === kSingleByte ? kSingleByte : kUtf8;
    current.lineEnds = source.lineEnds === kCrLf ? kCrLf : kLf;
    current.loadedBytes = null;
    current.edited = true;
    showNote(source.note || '');
  } else {
    const decoded = decodeSource(source.bytes);
    editor.setText(decoded.text);
    current.encoding = decoded.encoding;
    current.lineEnds = decoded.lineEnds;
    current.loadedBytes = source.bytes;
    current.edited = source.edited === true;
    showNote(noteFor(filename.value, decoded));
  }
  checkOffset();
  try {
    sessionStorage.setItem('korva.current', current.id);
    localStorage.setItem('korva.last', current.id);
  } catch (error) {
    // Without storage the source is not found again on the next visit; it is shown all the same.
  }
  staleResults(true);
  workspaceList.setCurrent(current.id);
  scheduleRun();
}

// An edit emptied the editor: what is typed next is a new source of its own, named as a typed
// source is. The source that was there stays in the workspace as last kept.
function startTypedSource() {
  keeper.drop();
  const previous = current.id;
  current.id = newSourceId();
  current.revision = 0;
  current.origin = 'typed';
  current.handle = null;
  current.encoding = kUtf8;
  current.lineEnds = kLf;
  current.loadedBytes = null;
  current.edited = true;
  filename.value = 'prog.asm';
  offset.value = '';
  checkOffset();
  showNote('');
  forgetUnedited(previous);
  try {
    sessionStorage.setItem('korva.current', current.id);
    localStorage.setItem('korva.last', current.id);
  } catch (error) {
    // As above.
  }
  workspaceList.setCurrent(current.id);
}

// The source as the workspace keeps it: the bytes of a file not edited, else the text with the
// form it is assembled in.
function record() {
  const kept = {id: current.id, name: filename.value, offset: offset.value,
                encoding: current.encoding, lineEnds: current.lineEnds, note: current.note,
                origin: current.origin, edited: current.edited, handle: current.handle};
  if (!current.edited && current.loadedBytes !== null) {
    kept.bytes = current.loadedBytes;
  } else {
    kept.text = editor.text();
  }
  return kept;
}

// ---- Kept in the browser: the workspace ----

const workspace = new Workspace((change) => otherTabChanged(change));
let workspaceReady = false;

// Saves of the shown source, one at a time, once the typing pauses.
const keeper = {
  timer: null,
  chain: Promise.resolve(),
  schedule() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), 400);
  },
  drop() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  },
  flush() {
    if (this.timer === null) return this.chain;
    this.drop();
    const kept = record();
    this.chain = this.chain.then(() => keep(kept));
    return this.chain;
  },
  now() {
    this.drop();
    const kept = record();
    this.chain = this.chain.then(() => keep(kept));
    return this.chain;
  },
};

async function keep(kept) {
  if (!workspaceReady) return;
  const base = kept.id === current.id ? current.revision : 0;
  try {
    const {record: stored, copied} = await workspace.save(kept, base);
    if (kept.id === current.id) {
      current.id = stored.id;
      current.revision = stored.revision;
      if (copied) {
        sessionStorage.setItem('korva.current', current.id);
        showTabNote(stored.name + ' was changed in another tab as well: both versions are ' +
                    'kept in Your sources, and this tab goes on with its own.', null);
      }
    }
    storageNote.hidden = true;
    delete storageNote.dataset.source;
  } catch (error) {
    storageNote.textContent = (kept.name || 'The source') + ' could not be kept in this ' +
      'browser (' + (error.name || error) + (error.name === 'QuotaExceededError'
      ? ': its storage is full' : '') + '): ' + (kept.edited ? 'its latest changes' : 'it') +
      ' will not come back on the next visit. Nothing else was removed to make room; delete ' +
      'sources you no longer need from Your sources, or save it to disk.';
    storageNote.dataset.source = kept.name || '';
    storageNote.hidden = false;
  }
  await workspaceList.refresh();
}

function remember() {
  keeper.schedule();
}

// A source that was only opened, never edited, holds nothing of the user's: its record goes
// once another source takes its place.
function forgetUnedited(id) {
  if (!workspaceReady || id === null) return;
  keeper.chain = keeper.chain.then(async () => {
    const stored = await workspace.get(id).catch(() => null);
    if (stored !== null && !stored.edited) await workspace.remove(id).catch(() => {});
    await workspaceList.refresh();
  });
}

function showTabNote(text, action) {
  tabNote.textContent = text;
  if (action !== null) {
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'tab-note-show';
    button.textContent = action.label;
    button.addEventListener('click', () => {
      tabNote.hidden = true;
      action.run();
    });
    tabNote.append(' ', button);
  }
  tabNote.hidden = false;
}

// Another tab kept or deleted a source: the list follows, and the source shown here is never
// replaced in silence.
async function otherTabChanged(change) {
  await workspaceList.refresh();
  if (change.id !== current.id) return;
  if (change.deleted) {
    current.revision = 0;
    showTabNote(filename.value + ' was deleted in another tab; it is kept again from this tab ' +
                'once it is edited here.', null);
    return;
  }
  if (change.revision === current.revision) return;
  showTabNote(filename.value + ' was changed in another tab. Your text here stays as it is ' +
              '(edited, it is kept beside the other version).', {
    label: 'Show the other tab\'s version',
    run: async () => {
      const stored = await workspace.get(change.id);
      if (stored !== null) openRecord(stored, false);
    },
  });
}

const workspaceList = new WorkspaceList($('workspace'), {
  open: (stored) => openRecord(stored, true),
  remove: async (id) => {
    await keeper.flush();
    await workspace.remove(id);
    if (id === current.id) {
      current.revision = 0;
      current.edited = false;
    }
    await workspaceList.refresh();
  },
  list: () => (workspaceReady ? workspace.list() : Promise.resolve([])),
});

// ---- Replacing the source: an edited one stays in the workspace, one click away ----

let setAside = null;  // {id, name} of the edited source last replaced

function showSetAside() {
  setAsideBar.hidden = setAside === null || setAside.id === current.id;
  if (setAside !== null) $('set-aside-name').textContent = setAside.name || 'the source';
}

async function replaceSource(source) {
  await keeper.flush();
  if (current.id !== null) {
    if (current.edited) {
      setAside = {id: current.id, name: filename.value};
    } else {
      forgetUnedited(current.id);
    }
  }
  showSource(source);
  showSetAside();
  keeper.now();
}

async function openRecord(stored, replacing) {
  if (replacing) {
    await replaceSource({...stored});
  } else {
    showSource({...stored});
  }
  tabNote.hidden = true;
  showSetAside();
  editor.focus();
}

async function backToSetAside() {
  if (setAside === null) return;
  await keeper.flush();
  const stored = workspaceReady ? await workspace.get(setAside.id) : null;
  if (stored === null) {
    $('set-aside-name').textContent = setAside.name + ' (no longer kept)';
    return;
  }
  await openRecord(stored, true);
}

async function loadFile(file, handle) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  await replaceSource({bytes, name: file.name, offset: '', origin: 'file', handle});
  panels.fileOpened(bytes, file.name);
}

// The examples are built into the page's script, so that a page opened as a file has them too.
async function loadExample(name) {
  if (!Object.hasOwn(kExamples, name)) {
    status.textContent = 'The example ' + name + ' could not be loaded.';
    return;
  }
  await replaceSource({bytes: fromBase64(kExamples[name]), name, offset: '', origin: 'example'});
}

// ---- The HEX offset: the source's own ----

function checkOffset() {
  const read = readOffset(offset.value);
  offset.setAttribute('aria-invalid', read.message ? 'true' : 'false');
  offsetNote.textContent = read.message || '';
  offsetNote.hidden = !read.message;
  return read;
}

// ---- Saving to disk ----

async function saveToDisk(asNew) {
  const bytes = sourceBytes(editor.text());
  saveNote.hidden = false;
  saveNote.classList.remove('warning');
  if (bytes.message) {
    saveNote.textContent = bytes.message.replace('Not assembled', 'Not saved');
    saveNote.classList.add('warning');
    return;
  }
  const name = filename.value.trim().replace(/^.*[\\/]/, '') || 'prog.asm';
  try {
    const saved = await saveBytes(bytes.bytes, name, current.handle, asNew);
    if (saved === null) {
      saveNote.hidden = true;
      return;
    }
    if (saved.handle !== null) {
      current.handle = saved.handle;
      if (asNew || !current.edited) filename.value = saved.name;
      remember();
    }
    saveNote.textContent = (saved.how === 'saved' ? 'Saved to ' : 'Downloaded as ') + saved.name +
      ': ' + bytes.bytes.length + ' bytes, exactly the source\'s.';
  } catch (error) {
    saveNote.textContent = 'Not saved: ' + (error.message || error) + '.';
    saveNote.classList.add('warning');
  }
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

// The error lines of a run, from its report: [{piece, line, index, letter, meaning}], `piece`
// the line piece (0-based, as the listing numbers them from 1), `line` the source line (from
// 1) and `index` where that line starts in the text that was assembled.
function errorsOf(report, text) {
  if (report === null) return [];
  let starts = null;  // where each line starts, found at the first error line
  const found = [];
  (report.lines || []).forEach((piece, index) => {
    if (!piece.letter) return;
    if (starts === null) {
      starts = [0];
      for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
        starts.push(at + 1);
      }
    }
    found.push({piece: index, line: piece.line, letter: piece.letter,
                index: starts[Math.min(piece.line, starts.length) - 1],
                meaning: kLetters[piece.letter] + (piece.reason ? ' — ' + piece.reason : '')});
  });
  return found;
}

function reportOf(run) {
  try {
    return run.report ? JSON.parse(run.report) : null;
  } catch (error) {
    return null;
  }
}

// The results shown belong to an older text: they go, and the next run brings the new ones.
let resultsStale = false;
function staleResults(cleared = false) {
  if (resultsStale && !cleared) return;
  resultsStale = true;
  const large = editor.view.state.doc.length > kAutoRunLimit;
  results.stale(cleared ? 'A new source: ' + (large ? 'assemble it with the button or ' +
    'Ctrl+Enter.' : 'assembling it…') : 'Changed since the last run: ' + (large
    ? 'assemble it with the button or Ctrl+Enter.' : 'assembled again once the typing pauses.'));
  editor.showErrors(editor.snapshot(), []);
  runShown({run: null, report: null, argument: null, stale: true});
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
  keeper.flush();
  const number = textNumber;
  const snapshot = editor.snapshot();
  const bytes = sourceBytes(snapshot.text);
  const hexOffset = checkOffset();
  const fail = (message) => {
    editor.showErrors(snapshot, []);  // no run: no marks of an earlier one
    results.fail(message);
    resultsStale = false;
    runShown({run: null, report: null, argument: null});
  };
  if (bytes.message || hexOffset.message) {
    fail(bytes.message || hexOffset.message);
    return;
  }
  const argument = filename.value.trim() || 'prog.asm';
  try {
    await assembler.ready();
    const started = performance.now();
    const run = await assembler.run(bytes.bytes, argument, hexOffset.digits,
                                    dateText(new Date()));
    if (request !== requested || number !== textNumber) {
      editor.release(snapshot);
      return;  // made from a text no longer shown: a later run is on its way
    }
    const report = reportOf(run);
    const errors = errorsOf(report, snapshot.text);
    resultsStale = false;
    results.show(run, performance.now() - started, errors);
    status.dataset.text = String(number);
    editor.showErrors(snapshot, errors);
    runShown({run, report, argument, bytes: bytes.bytes, opened: number === openedText});
  } catch (error) {
    if (number !== textNumber) return;
    fail(error instanceof RunFailure && error.moduleFailed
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

// ---- Tabs, the divider and colours ----

setUpTabs($('result-tabs'));
setUpDivider($('divider'), document.querySelector('main'), editor);

// ---- Symbols, memory map, more downloads, links, korva-import ----

const panels = new Panels({
  source: () => {
    const bytes = sourceBytes(editor.text());
    return bytes.message ? bytes : {bytes: bytes.bytes, name: filename.value.trim() || 'prog.asm',
                                    offset: offset.value.trim()};
  },
  openSource: (bytes, name) => replaceSource({bytes, name, offset: offset.value,
                                              origin: 'import'}),
  shownAsUtf8: () => current.encoding === kUtf8,
});
// The simulator: Run, Step and the rest, beside the results (after the panels, whose memory
// map's panel its memory view joins).
simulator = new Debugger(editor);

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
    if (!event.target.closest || !event.target.closest('#editor')) assemble();
  } else if (event.key === 'F8' && !event.defaultPrevented) {
    event.preventDefault();
    editor.nextError(event.shiftKey ? -1 : 1);
  }
});
assembleButton.addEventListener('click', assemble);
filename.addEventListener('change', () => {
  remember();
  scheduleRun();
});
offset.addEventListener('input', checkOffset);
offset.addEventListener('change', () => {
  checkOffset();
  remember();
  scheduleRun();
});
window.addEventListener('pagehide', () => keeper.flush());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') keeper.flush();
});

const examples = $('examples');
examples.addEventListener('change', () => {
  const name = examples.value;
  // The list goes back to its first entry: the same example can be chosen again, and the list
  // never names a source that is no longer shown.
  examples.value = '';
  if (name) loadExample(name);
});
const openFile = $('open-file');
openFile.addEventListener('change', () => {
  const file = openFile.files.length > 0 ? openFile.files[0] : null;
  // Emptied, the picker takes the same file again, as it is on disk then.
  openFile.value = '';
  if (file !== null) loadFile(file, null);
});
const openPicker = $('open-picker');
openPicker.hidden = !canPickFiles;
openPicker.addEventListener('click', async () => {
  try {
    const picked = await pickFile();
    if (picked !== null) await loadFile(picked.file, picked.handle);
  } catch (error) {
    saveNote.hidden = false;
    saveNote.textContent = 'The file could not be opened: ' + (error.message || error) + '.';
  }
});
$('save').addEventListener('click', () => saveToDisk(false));
$('save-as').addEventListener('click', () => saveToDisk(true));
$('new-source').addEventListener('click', () => replaceSource({text: '', name: 'prog.asm',
                                                               offset: '', origin: 'typed'}));
// A file dropped on the editor is opened (caught before the editor would insert its text).
const editorBox = $('editor');
editorBox.addEventListener('dragover', (event) => event.preventDefault());
editorBox.addEventListener('drop', (event) => {
  if (event.dataTransfer.files.length === 0) return;
  event.preventDefault();
  event.stopPropagation();
  const file = event.dataTransfer.files[0];
  const handle = droppedHandle(event.dataTransfer.items[0]);
  handle.then((found) => loadFile(file, found));
}, true);
$('set-aside-back').addEventListener('click', backToSetAside);
const wrapLines = $('wrap-lines');
wrapLines.addEventListener('change', () => editor.setWrapping(wrapLines.checked));

for (const panel of [$('console'), $('listing')]) {
  const open = (event) => {
    const line = event.target.closest('.error-line');
    if (line !== null) goToLine(Number(line.dataset.line));
  };
  panel.addEventListener('click', open);
  panel.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open(event);
    }
  });
}

// A link's source, opened in place of the shown one (which stays in the workspace if edited).
async function openLink() {
  const shared = await readLink(location.hash);
  if (shared === null) return;
  // The fragment has done its work: a reload keeps what is typed from now on.
  history.replaceState(null, '', location.href.replace(/#.*$/, ''));
  if (shared.message) {
    panels.linkMessage(shared.message);
    return;
  }
  await replaceSource({bytes: shared.bytes, name: shared.name, offset: shared.offset,
                       origin: 'link'});
}
window.addEventListener('hashchange', openLink);

// The sources of earlier versions of the page, kept in localStorage: moved into the workspace.
async function moveOldEntries() {
  for (const key of ['korva.source', 'korva.set-aside']) {
    let old = null;
    try {
      old = JSON.parse(localStorage.getItem(key) || 'null');
    } catch (error) {
      old = null;
    }
    if (old === null) continue;
    const moved = {id: newSourceId(), name: old.name || 'prog.asm', offset: old.offset || '',
                   encoding: old.encoding === kSingleByte ? kSingleByte : kUtf8, lineEnds: kLf,
                   note: old.note || '', origin: 'typed', edited: typeof old.text === 'string'};
    if (typeof old.text === 'string') {
      moved.text = old.text;
    } else {
      moved.bytes = fromBase64(old.bytes);
    }
    await workspace.save(moved, 0);
    localStorage.removeItem(key);
    if (key === 'korva.source') localStorage.setItem('korva.last', moved.id);
  }
}

// The source this tab showed before a reload, else the one last shown in any tab, else an
// example; then a link's source, opened in its place.
async function start() {
  try {
    await workspace.open();
    workspaceReady = true;
    await moveOldEntries();
  } catch (error) {
    storageNote.textContent = 'This browser keeps no sources for this page (' +
      (error.name || error) + '): what you type is lost when the page is closed. Save it to disk.';
    storageNote.hidden = false;
  }
  let shown = null;
  if (workspaceReady) {
    let id = null;
    try {
      id = sessionStorage.getItem('korva.current') || localStorage.getItem('korva.last');
    } catch (error) {
      id = null;
    }
    shown = id === null ? null : await workspace.get(id).catch(() => null);
  }
  if (shown !== null) {
    showSource(shown);
  } else {
    await loadExample('hc11_sci_echo.asm');
  }
  await workspaceList.refresh();
  await openLink();
}
start();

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

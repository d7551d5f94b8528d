// The page of the assembler: the source editor, the run of the assembler compiled to
// WebAssembly (korva.js), and the console text, the listing and the HEX file it gives, shown
// and offered for download with exactly the bytes the command writes.
//
// Bytes in, bytes out: a loaded file is assembled as its bytes, typed text as UTF-8; what is
// shown is decoded leniently, what is downloaded is never re-encoded.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const source = $('source');
  const gutter = $('gutter');
  const filename = $('filename');
  const offset = $('offset');
  const assembleButton = $('assemble');
  const status = $('status');
  const panels = {console: $('console'), listing: $('listing'), hex: $('hex')};
  const downloads = {listing: $('download-prn'), hex: $('download-hex')};

  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8', {fatal: false});
  const kStorageKey = 'korva.source';
  const kPieceLength = 254;  // the longest line piece the assembler reads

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

  const kLetters = {
    S: 'S: malformed',
    M: 'M: defined on an earlier line',
    U: 'U: undefined symbol',
    R: 'R: branch out of range',
    V: 'V: value does not fit',
  };
  const kErrorLine = /^([SMURV])(\d{4,})  /;

  let korva = null;
  // The bytes of a loaded file, assembled as they are; null once the text is typed or edited.
  let loadedBytes = null;
  let downloadUrls = [];

  // ---- The source ----

  function sourceBytes() {
    return loadedBytes !== null ? loadedBytes : encoder.encode(source.value);
  }

  function showLineNumbers() {
    const lines = source.value.split('\n').length;
    let numbers = '';
    for (let i = 1; i <= lines; ++i) numbers += i + '\n';
    gutter.textContent = numbers;
    gutter.scrollTop = source.scrollTop;
  }

  function toBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function remember() {
    try {
      localStorage.setItem(kStorageKey, JSON.stringify({
        name: filename.value,
        offset: offset.value,
        bytes: toBase64(sourceBytes()),
        loaded: loadedBytes !== null,
      }));
    } catch (error) {
      // A full or refused storage only means the source is not kept for the next visit.
    }
  }

  function loadBytes(bytes, name) {
    loadedBytes = bytes;
    source.value = decoder.decode(bytes);
    if (name) filename.value = name;
    showLineNumbers();
    remember();
  }

  function restore() {
    try {
      const kept = JSON.parse(localStorage.getItem(kStorageKey) || 'null');
      if (kept === null) return false;
      offset.value = kept.offset || '';
      const bytes = fromBase64(kept.bytes);
      if (kept.loaded) {
        loadBytes(bytes, kept.name);
      } else {
        filename.value = kept.name || filename.value;
        source.value = decoder.decode(bytes);
        showLineNumbers();
      }
      return true;
    } catch (error) {
      return false;
    }
  }

  async function loadFile(file) {
    loadBytes(new Uint8Array(await file.arrayBuffer()), file.name);
  }

  async function loadExample(name) {
    const response = await fetch('examples/' + name);
    if (!response.ok) {
      status.textContent = 'The example ' + name + ' could not be loaded.';
      return;
    }
    loadBytes(new Uint8Array(await response.arrayBuffer()), name);
  }

  // The offset in the editor's text where the source line piece `piece` (0-based, as the
  // assembler counts them) begins: a line feed ends a piece, and so does its 254th character.
  function pieceStart(text, piece) {
    let position = 0;
    for (let count = 0; count < piece && position < text.length; ++count) {
      const end = text.indexOf('\n', position);
      const lineEnd = end < 0 ? text.length : end + 1;
      position = Math.min(lineEnd, position + kPieceLength);
    }
    return position;
  }

  function goToPiece(piece) {
    const start = pieceStart(source.value, piece);
    const lineEnd = source.value.indexOf('\n', start);
    source.focus();
    source.setSelectionRange(start, lineEnd < 0 ? source.value.length : lineEnd);
    const line = source.value.slice(0, start).split('\n').length - 1;
    const lineHeight = parseFloat(getComputedStyle(source).lineHeight) || 16;
    source.scrollTop = Math.max(0, (line - 3) * lineHeight);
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

  function withString(text, use) {
    const size = korva.lengthBytesUTF8(text) + 1;
    const pointer = korva._malloc(size);
    korva.stringToUTF8(text, pointer, size);
    try {
      return use(pointer);
    } finally {
      korva._free(pointer);
    }
  }

  function fileName(argument, which) {
    return withString(argument, (pointer) => korva.UTF8ToString(korva._korva_file_name(pointer, which)));
  }

  function runText(which) {
    const start = korva._korva_text(which);
    return korva.HEAPU8.slice(start, start + korva._korva_text_length(which));
  }

  function run(bytes, argument, hexOffset) {
    const pointer = korva._malloc(Math.max(bytes.length, 1));
    korva.HEAPU8.set(bytes, pointer);
    try {
      return withString(argument, (name) => withString(hexOffset, (offsetText) =>
        withString(dateText(new Date()), (date) =>
          korva._korva_assemble(pointer, bytes.length, name, offsetText, date))));
    } finally {
      korva._free(pointer);
    }
  }

  // Shows a text, its error lines marked with their letter explained and leading to their
  // source line.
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

  function offerDownload(link, bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    downloadUrls.push(url);
    link.href = url;
    link.download = name;
    link.textContent = 'Download ' + name;
    link.removeAttribute('aria-disabled');
  }

  function withdrawDownloads() {
    downloadUrls.forEach((url) => URL.revokeObjectURL(url));
    downloadUrls = [];
    for (const link of Object.values(downloads)) {
      link.removeAttribute('href');
      link.setAttribute('aria-disabled', 'true');
    }
    downloads.listing.textContent = 'Download the listing';
    downloads.hex.textContent = 'Download the HEX file';
  }

  function assemble() {
    if (korva === null) return;
    const argument = filename.value.trim() || 'prog.asm';
    const started = performance.now();
    const exitStatus = run(sourceBytes(), argument, offset.value.trim());
    const milliseconds = performance.now() - started;
    const texts = {console: runText(0), listing: runText(1), hex: runText(2)};
    for (const [name, panel] of Object.entries(panels)) showText(panel, decoder.decode(texts[name]));
    withdrawDownloads();
    if (kListingStatuses.has(exitStatus)) {
      offerDownload(downloads.listing, texts.listing, fileName(argument, 1));
    }
    if (exitStatus === 0) offerDownload(downloads.hex, texts.hex, fileName(argument, 2));
    status.dataset.status = String(exitStatus);
    status.dataset.ms = milliseconds.toFixed(3);
    status.classList.toggle('failed', exitStatus !== 0);
    status.textContent = 'Exit status ' + exitStatus + ': ' +
                         (kStatusWords[exitStatus] || 'unknown.');
    remember();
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
    loadedBytes = null;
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

  for (const panel of [panels.console, panels.listing]) {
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

  if (!restore()) loadExample('hc11_sci_echo.asm');
  showLineNumbers();

  createKorva().then((module) => {
    korva = module;
    assembleButton.disabled = false;
    status.textContent = 'Ready: assemble with the button or Ctrl+Enter.';
    document.body.dataset.readyMs = performance.now().toFixed(1);
    document.body.dataset.ready = 'true';
  }, () => {
    status.textContent = 'The assembler could not be loaded in this browser.';
  });
})();

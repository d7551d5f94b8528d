// What the page offers beside the listing and the HEX file: the symbols and the memory map of
// a run (results tabs of their own), its code as S-records and as a binary image, links that
// carry the source, and korva-import for Motorola-style sources, offered when an opened file
// looks Motorola-style and never done unasked. It follows the runs through
// the page's hooks (workbench.js: onRun, addResultsTab, goToLine), is told of each file
// opened (fileOpened), and reaches the source through the hooks it is given:
//   source()              {bytes, name, offset} of the source as it would be assembled, or
//                         {message} when it cannot be;
//   shownAsUtf8()         whether the source is shown as UTF-8 (else one character a byte);
//   openSource(bytes, name)
//                         opens a source in place of the current one, which stays in the
//                         workspace if it was edited; a promise, kept once it is shown.
'use strict';

import {binaryImage, hex4, hexRecords, sRecordFile} from './s_records.js';
import {showMemoryMap, showSymbols} from './report_views.js';
import {makeLink} from './share.js';
import {convertSource, motorolaSign} from './convert.js';
import {addResultsTab, goToLine, onRun} from './workbench.js';

const $ = (id) => document.getElementById(id);

// The name of the file the command would write beside `name` with `extension` in place of
// its own.
function renamed(name, extension) {
  const slash = name.lastIndexOf('/');
  const dot = name.lastIndexOf('.');
  return (dot > slash ? name.slice(0, dot) : name) + extension;
}

// The blocks of a report, their bytes from hexadecimal digits.
function reportBlocks(report) {
  return report.blocks.map(({address, bytes}) => {
    const values = new Uint8Array(bytes.length / 2);
    for (let i = 0; i < values.length; ++i) values[i] = parseInt(bytes.substr(2 * i, 2), 16);
    return {address, bytes: values};
  });
}

// The text whose UTF-8 bytes are the character numbers of `bytesText` (leniently decoded).
function utf8Text(bytesText) {
  if (!/[\x80-\xff]/.test(bytesText)) return bytesText;
  const bytes = Uint8Array.from(bytesText, (c) => c.charCodeAt(0));
  return new TextDecoder('utf-8', {fatal: false}).decode(bytes);
}

// A results panel with its tab.
function resultsPanel(id, label) {
  const panel = document.createElement('div');
  panel.id = id;
  panel.tabIndex = 0;
  addResultsTab(label, panel);
  return panel;
}

export class Panels {
  constructor(hooks) {
    this.hooks = hooks;
    this.urls = [];
    this.links = {s19: $('download-s19'), bin: $('download-bin')};
    this.symbols = resultsPanel('symbols', 'Symbols');
    // The memory map's panel holds the run's map (and the simulator's memory view beside it).
    this.memoryMap = document.createElement('div');
    this.memoryMap.className = 'memory-map-report';
    resultsPanel('memory-map', 'Memory map').append(this.memoryMap);
    this.shareLink = $('share-link');
    this.importMessages = $('import-messages');
    this.withdraw();
    this.noReport('Assemble to see the symbols.', 'Assemble to see the memory map.');
    $('share').addEventListener('click', () => this.share());
    $('convert').addEventListener('click', () => this.convert(null));
    this.offerNote = $('convert-offer');
    onRun(({run, report, stale}) => (stale ? this.staleRun() : this.showRun(run, report)));
  }

  // ---- After a run ----

  // Shows what the run `run` gave, with its report (run null: a run that gave nothing).
  showRun(run, report) {
    this.withdraw();
    if (run === null) {
      this.noReport('No symbols: the run gave no result.', 'No memory map: the run gave no result.');
      return;
    }
    if (run.status === 0) this.offerCode(run.hex, run.hexName);
    if (!report) {
      this.noReport('This run gave no symbol table.', 'This run gave no memory map.');
      return;
    }
    // The report gives a name one character a byte; a source shown as UTF-8 shows its
    // characters.
    const symbols = !this.hooks.shownAsUtf8() ? report.symbols : report.symbols.map(
      (symbol) => ({...symbol, name: utf8Text(symbol.name)}));
    showSymbols(this.symbols, symbols, goToLine);
    showMemoryMap(this.memoryMap, report, reportBlocks(report), goToLine);
  }

  // The text changed since the run shown: what it gave goes.
  staleRun() {
    this.withdraw();
    this.noReport('The source changed: the next run shows its symbols.',
                  'The source changed: the next run shows its memory map.');
  }

  noReport(symbols, memoryMap) {
    this.symbols.textContent = symbols;
    this.memoryMap.textContent = memoryMap;
  }

  // Offers the code of the HEX file as S-records and as a binary image.
  offerCode(hexBytes, hexName) {
    const records = hexRecords(hexBytes);
    const s19Name = renamed(hexName, '.s19');
    this.offer(this.links.s19, sRecordFile(records, s19Name), s19Name, 'Download ' + s19Name);
    const image = binaryImage(records);
    if (image === null) return;
    const start = hex4(image.start);
    const end = hex4(image.start + image.bytes.length - 1);
    const binName = renamed(hexName, '-' + start + '.bin');
    this.offer(this.links.bin, image.bytes, binName,
               'Download ' + binName + ' ($' + start + ' to $' + end + ', gaps $FF)');
    this.links.bin.dataset.start = start;
  }

  offer(link, bytes, name, text) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    this.urls.push(url);
    link.href = url;
    link.download = name;
    link.textContent = text;
    link.removeAttribute('aria-disabled');
  }

  withdraw() {
    this.urls.forEach((url) => URL.revokeObjectURL(url));
    this.urls = [];
    for (const link of Object.values(this.links)) {
      link.removeAttribute('href');
      link.removeAttribute('download');
      link.setAttribute('aria-disabled', 'true');
      delete link.dataset.start;
    }
    this.links.s19.textContent = 'Download the S-records';
    this.links.bin.textContent = 'Download the binary image';
  }

  // ---- Links ----

  async share() {
    const source = this.hooks.source();
    this.shareLink.value = '';
    let made = source;
    if (!source.message) {
      const base = location.href.replace(/#.*$/, '');
      try {
        made = await makeLink(base, source.bytes, source.name, source.offset);
      } catch (error) {
        made = {message: 'This browser cannot make a link (' + (error.message || error) + ').'};
      }
    }
    const fromDisk = location.protocol === 'file:';
    this.linkMessage(made.message || (fromDisk
      ? 'The link holds the whole source, but it leads to this page as a file on this ' +
        'computer (file://): it opens here, or where the page is at the same place on disk, ' +
        'and nowhere else. Nothing was sent anywhere.'
      : 'The link holds the whole source: whoever opens it gets these very bytes. Nothing was ' +
        'sent anywhere.'), !made.message);
    if (made.url) {
      this.shareLink.value = made.url;
      this.shareLink.hidden = false;
      this.shareLink.select();
    } else {
      this.shareLink.hidden = true;
    }
  }

  // Says what became of a link made or opened.
  linkMessage(message, good) {
    const note = $('share-note');
    note.textContent = message;
    note.classList.toggle('warning', !good);
    note.hidden = false;
  }

  // ---- korva-import ----

  // A file was opened: it is shown as it is; when it looks Motorola-style, the conversion is
  // offered, with the line that suggests it.
  fileOpened(bytes, name) {
    this.showImport(null);
    const sign = motorolaSign(new TextDecoder('latin1').decode(bytes));
    const note = this.offerNote;
    note.textContent = '';
    note.hidden = sign === null;
    if (sign === null) return;
    const button = document.createElement('button');
    button.type = 'button';
    button.id = 'convert-offered';
    button.textContent = 'Convert it with korva-import';
    button.addEventListener('click', () => {
      note.hidden = true;
      this.convert({bytes, name, sign});
    });
    note.append(name + ' may be a Motorola-style source: ' + sign + '. It is shown and ' +
                'assembled as it is. ', button);
  }

  // Converts `given` ({bytes, name, sign}: why it is converted), or the source as it stands,
  // and opens the result.
  async convert(given) {
    this.offerNote.hidden = true;
    const source = given || this.hooks.source();
    if (source.message) {
      this.showImport({summary: source.message, messages: []}, null);
      return;
    }
    let conversion;
    try {
      conversion = await convertSource(source.bytes, source.name, $('convert-cpu').value,
                                       $('convert-dialect').value);
    } catch (error) {
      this.showImport({summary: 'korva-import could not run in this browser (' +
                                (error.message || error) + ').', messages: []}, null);
      return;
    }
    if (conversion.status === 2) {
      // The source mixes two dialects' lines: as the command, nothing is converted.
      this.showImport({summary: source.name + ': nothing converted; choose its dialect',
                       messages: conversion.messages}, null);
      return;
    }
    await this.hooks.openSource(conversion.bytes, renamed(source.name, '.korva.asm'));
    this.showImport(conversion, source, source.sign);
  }

  // Shows korva-import's summary and messages, each leading to the line of the converted
  // source that came from the message's line, and a button back to the `original` ({bytes,
  // name}); null clears them. The page is told of the messages on their lines of the source
  // shown (markLines), for the editor to mark them: on the converted lines, and once the
  // original is back, on the original's own lines.
  showImport(conversion, original, sign) {
    const panel = this.importMessages;
    panel.textContent = '';
    panel.hidden = conversion === null;
    const marks = [];
    const originalMarks = [];
    if (conversion !== null) {
      const summary = document.createElement('p');
      summary.textContent = (sign ? 'Converted with korva-import, since ' + sign + '. ' : '') +
        conversion.summary + (original ? '. The converted source replaced ' + original.name + '.'
        : '');
      if (original) {
        const back = document.createElement('button');
        back.type = 'button';
        back.id = 'import-original';
        back.textContent = 'Back to ' + original.name;
        back.addEventListener('click', async () => {
          await this.hooks.openSource(original.bytes, original.name);
          this.showImport(null);
          markLines(originalMarks);
        });
        summary.append(' ', back);
      }
      panel.append(summary);
      const list = document.createElement('ul');
      list.tabIndex = 0;  // it scrolls
      list.setAttribute('aria-label', 'korva-import\'s messages');
      for (const message of conversion.messages) {
        const line = conversion.origins.indexOf(message.line) + 1;
        const item = document.createElement('li');
        item.className = message.error ? 'import-error' : 'import-warning';
        item.dataset.line = String(message.line);
        item.textContent = message.text;
        if (message.line > 0) {
          originalMarks.push({line: message.line, error: message.error, text: message.text});
        }
        if (message.line > 0 && line > 0) {
          item.dataset.convertedLine = String(line);
          item.tabIndex = 0;
          const go = () => goToLine(line);
          item.addEventListener('click', go);
          item.addEventListener('keydown', (event) => {
            if (event.key === 'Enter') go();
          });
          marks.push({line, originalLine: message.line, error: message.error,
                      text: message.text});
        }
        list.append(item);
      }
      if (conversion.messages.length > 0) panel.append(list);
    }
    markLines(marks);
  }
}

// Tells the page of korva-import's messages on the lines of the source shown: event
// "korva-import-messages" with {marks: [{line, error, text}]}, `line` from 1 (none: no marks).
function markLines(marks) {
  document.dispatchEvent(new CustomEvent('korva-import-messages', {detail: {marks}}));
}

// The memory map as a picture: the 64 KB address space to scale, each ORG and DS region drawn
// where the run put it and coloured by what it holds (code and data, reserved room, or the
// vectors: a region that ends at the top of the address space), the places where regions
// overlap marked, and two zoomed strips, the direct page (0000-00FF) and the top page
// (FF00-FFFF). A click on a region selects its line (and tells the memory view beside it).
// The regions are worked out from the run report's line records, not from the listing; a list
// beside the picture (which screen readers read in its place) says the same.
'use strict';

import {hex4} from './s_records.js';

const kSpace = 0x10000;
const kWidth = 1024;  // the picture's width in its own units: 64 bytes a unit
const kRow = 28;
const kNarrowest = 4;  // units: a region of a few bytes stays in sight
const kStrips = [
  {label: 'Direct page, 0000 to 00FF', from: 0x0000, to: 0x0100, row: 'direct'},
  {label: 'Top page, FF00 to FFFF', from: 0xff00, to: 0x10000, row: 'top'},
];

// The spans of each region of `report`: [{kind, line, address, parts: [{from, to, holds}],
// overlap}], `to` past the last byte (up to 10000), a part that runs past FFFF cut in two;
// `holds` is 'code', 'reserved' or 'vectors'.
export function regionSpans(report) {
  const regions = report.regions;
  const lines = report.lines || [];
  const spans = regions.map((region) => ({kind: region.kind, line: region.line,
                                          address: region.address, parts: [], overlap: false}));
  // The room each region's lines take: from the region's line up to the next region's line,
  // the ORG line itself aside (its location jumps to the origin).
  let at = 0;
  regions.forEach((region, index) => {
    const nextLine = index + 1 < regions.length ? regions[index + 1].line : Infinity;
    while (at < lines.length && lines[at].line < region.line) ++at;
    let room = 0;
    let reserved = 0;
    let start = region.address;
    let first = true;
    for (; at < lines.length && lines[at].line < nextLine; ++at) {
      const record = lines[at];
      if (first && region.kind === 'START') start = record.address;
      first = false;
      if (record.kind === 'ORG' && !record.letter) continue;
      const size = (record.next - record.address) & 0xffff;
      if (record.kind === 'DS' && !record.letter && record.line === region.line) {
        reserved += size;
      } else {
        room += size;
      }
    }
    const parts = [];
    const add = (from, size, holds) => {
      if (size <= 0) return;
      const end = from + size;
      if (end <= kSpace) {
        parts.push({from, to: end, holds});
      } else {
        parts.push({from, to: kSpace, holds}, {from: 0, to: end - kSpace, holds});
      }
    };
    add(start, reserved, 'reserved');
    add((start + reserved) & 0xffff, room, 'code');
    if (parts.length > 0 && parts[parts.length - 1].holds === 'code' &&
        parts[parts.length - 1].to === kSpace) {
      parts[parts.length - 1].holds = 'vectors';
    }
    spans[index].parts = parts;
  });
  return spans;
}

// The address ranges where two regions' parts overlap: [{from, to}], merged.
export function overlaps(spans) {
  const parts = spans.flatMap((span, index) => span.parts.map((part) => ({...part, index})))
    .sort((a, b) => a.from - b.from);
  const found = [];
  for (let i = 0; i < parts.length; ++i) {
    for (let j = i + 1; j < parts.length && parts[j].from < parts[i].to; ++j) {
      if (parts[j].index === parts[i].index) continue;
      const from = parts[j].from;
      const to = Math.min(parts[i].to, parts[j].to);
      spans[parts[i].index].overlap = true;
      spans[parts[j].index].overlap = true;
      const last = found[found.length - 1];
      if (last && from <= last.to) last.to = Math.max(last.to, to); else found.push({from, to});
    }
  }
  return found;
}

const kWords = {code: 'code and data', reserved: 'reserved room', vectors: 'the vectors'};
const kKinds = {ORG: 'ORG', DS: 'DS', START: 'code before any ORG'};

function rangeText(from, to) {
  return '$' + hex4(from) + ' to $' + hex4(to - 1) + ' (' + (to - from) + ' bytes)';
}

function describe(span) {
  const where = kKinds[span.kind] + (span.line > 0 ? ' on line ' + span.line : '');
  if (span.parts.length === 0) return where + ': no room taken, at $' + hex4(span.address);
  return where + ': ' + span.parts.map((part) => rangeText(part.from, part.to) + ' of ' +
                                              kWords[part.holds]).join(', ') +
         (span.overlap ? '; overlaps another region' : '');
}

const kNamespace = 'http://www.w3.org/2000/svg';
function svgElement(name, attributes) {
  const element = document.createElementNS(kNamespace, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  return element;
}

// One row of the picture: the addresses `from` to `to` across the width, its label above it.
function drawRow(spans, marked, from, to, label, row) {
  const box = document.createElement('div');
  box.className = 'picture-row';
  const title = document.createElement('span');
  title.className = 'row-label';
  title.textContent = label;
  const svg = svgElement('svg', {viewBox: '0 0 ' + kWidth + ' ' + kRow,
                                 preserveAspectRatio: 'none', 'aria-hidden': 'true',
                                 focusable: 'false'});
  const scale = kWidth / (to - from);
  const x = (address) => (address - from) * scale;
  svg.append(svgElement('rect', {x: 0, y: 0, width: kWidth, height: kRow, class: 'empty'}));
  spans.forEach((span, index) => {
    for (const part of span.parts) {
      const start = Math.max(part.from, from);
      const end = Math.min(part.to, to);
      if (end <= start) continue;
      const rect = svgElement('rect', {
        x: x(start), y: 0, width: Math.max(x(end) - x(start), kNarrowest), height: kRow,
        class: 'region ' + part.holds, 'data-region': index, 'data-line': span.line,
        'data-from': hex4(part.from), 'data-to': hex4(part.to - 1), 'data-holds': part.holds,
        'data-row': row,
      });
      const tip = svgElement('title', {});
      tip.textContent = describe(span);
      rect.append(tip);
      svg.append(rect);
    }
  });
  for (const range of marked) {
    const start = Math.max(range.from, from);
    const end = Math.min(range.to, to);
    if (end <= start) continue;
    svg.append(svgElement('rect', {x: x(start), y: 1, width: Math.max(x(end) - x(start),
                                                                      kNarrowest),
                                   height: kRow - 2, class: 'overlap', 'data-row': row,
                                   'data-from': hex4(range.from), 'data-to': hex4(range.to - 1)}));
  }
  box.append(title, svg);
  return box;
}

// Draws the picture of `report`'s regions in `container`; a click on a region calls
// goToLine(line).
export function drawMemoryPicture(container, report, goToLine) {
  const spans = regionSpans(report);
  const marked = overlaps(spans);
  const figure = document.createElement('figure');
  figure.className = 'memory-picture';
  const caption = document.createElement('figcaption');
  caption.textContent = 'The address space, 0000 to FFFF, to scale: code and data, reserved ' +
    'room (DS) and the vectors at the top; overlapping regions are marked. Choose a region to ' +
    'go to its line.';
  const key = document.createElement('p');
  key.className = 'key';
  key.setAttribute('aria-hidden', 'true');
  for (const [holds, words] of [...Object.entries(kWords), ['overlap', 'overlapping']]) {
    const item = document.createElement('span');
    item.className = holds;
    item.textContent = words;
    key.append(item);
  }
  figure.append(caption, key, drawRow(spans, marked, 0, kSpace, '0000 to FFFF', 'all'));
  for (const strip of kStrips) {
    figure.append(drawRow(spans, marked, strip.from, strip.to, strip.label, strip.row));
  }
  figure.addEventListener('click', (event) => {
    const rect = event.target.closest('rect.region');
    if (rect === null) return;
    if (Number(rect.dataset.line) > 0) goToLine(Number(rect.dataset.line));
    // For a view of the memory beside the picture: event "korva-region" with {from}.
    figure.dispatchEvent(new CustomEvent('korva-region', {bubbles: true,
                                                          detail: {from: parseInt(rect.dataset.from, 16)}}));
  });
  const text = document.createElement('ul');
  text.id = 'memory-picture-text';
  text.className = 'visually-hidden';
  for (const span of spans) {
    const item = document.createElement('li');
    item.textContent = describe(span);
    text.append(item);
  }
  for (const range of marked) {
    const item = document.createElement('li');
    item.textContent = 'Regions overlap at ' + rangeText(range.from, range.to);
    text.append(item);
  }
  figure.append(text);
  container.prepend(figure);
  return {spans, overlaps: marked};
}

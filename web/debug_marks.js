// The simulator's marks in the editor: breakpoints in a gutter of their own (a click on a line's
// place there sets or clears one), each instruction's cycles beside its line, and the line of
// the instruction the simulator stands at. All of them move with the text as it is edited;
// the breakpoints stay until cleared, the rest goes with the program they came from.
'use strict';

import {RangeSet, StateEffect, StateField} from '@codemirror/state';
import {Decoration, EditorView, GutterMarker, gutter} from '@codemirror/view';

class BreakpointMarker extends GutterMarker {
  constructor(active) {
    super();
    this.active = active;
  }

  eq(other) {
    return other.active === this.active;
  }

  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'breakpoint';
    mark.dataset.breakpoint = this.active ? 'active' : 'inactive';
    mark.title = this.active ? 'Breakpoint: a run stops before this line\'s instruction'
      : 'Breakpoint on a line with no instruction: no run stops here';
    mark.textContent = '●';
    return mark;
  }
}

class CurrentMarker extends GutterMarker {
  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'current-arrow';
    mark.title = 'The simulator stands at this line\'s instruction';
    mark.textContent = '▶';
    return mark;
  }
}

class CyclesMarker extends GutterMarker {
  constructor(cycles) {
    super();
    this.cycles = cycles;
  }

  eq(other) {
    return other.cycles === this.cycles;
  }

  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'line-cycles';
    mark.dataset.cycles = String(this.cycles);
    mark.title = this.cycles + (this.cycles === 1 ? ' cycle' : ' cycles');
    mark.textContent = String(this.cycles);
    return mark;
  }
}

// The width of a gutter: a mark of its widest text, that is no mark of a line.
class SpacerMarker extends GutterMarker {
  constructor(text) {
    super();
    this.text = text;
  }

  toDOM() {
    const mark = document.createElement('span');
    mark.textContent = this.text;
    return mark;
  }
}

const kInactive = new BreakpointMarker(false);
const kActive = new BreakpointMarker(true);
const kCurrent = new CurrentMarker();

const toggleBreakpoint = StateEffect.define();  // the start of a line
const setActiveLines = StateEffect.define();    // a Set of line numbers with an instruction
const setCycles = StateEffect.define();         // [{line, cycles}]
const setCurrent = StateEffect.define();        // a line number, 0 for none

// The breakpoints: the starts of their lines, moved along by edits; a line's breakpoint is
// active when the line holds an instruction of the program loaded.
const breakpointField = StateField.define({
  create: () => ({set: RangeSet.empty, active: null}),
  update(value, transaction) {
    let {set, active} = value;
    if (transaction.docChanged) set = set.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (effect.is(setActiveLines)) active = effect.value;
      if (!effect.is(toggleBreakpoint)) continue;
      const at = effect.value;
      let found = false;
      set.between(at, at, (from) => {
        if (from === at) found = true;
      });
      set = found ? set.update({filter: (from) => from !== at})
        : set.update({add: [kActive.range(at)], sort: true});
    }
    return set === value.set && active === value.active ? value : {set, active};
  },
});

function linesOf(state, set) {
  const lines = [];
  for (const cursor = set.iter(); cursor.value !== null; cursor.next()) {
    lines.push(state.doc.lineAt(cursor.from).number);
  }
  return lines;
}

// The cycles of the program's lines, moved along by edits.
const cyclesField = StateField.define({
  create: () => RangeSet.empty,
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (!effect.is(setCycles)) continue;
      const doc = transaction.state.doc;
      const markers = [];
      for (const {line, cycles} of effect.value) {
        if (line >= 1 && line <= doc.lines) markers.push(new CyclesMarker(cycles).range(doc.line(line).from));
      }
      return RangeSet.of(markers, true);
    }
    return transaction.docChanged ? value.map(transaction.changes) : value;
  },
});

// The current line: its start, or -1.
const currentField = StateField.define({
  create: () => -1,
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (!effect.is(setCurrent)) continue;
      const doc = transaction.state.doc;
      return effect.value >= 1 && effect.value <= doc.lines ? doc.line(effect.value).from : -1;
    }
    if (value < 0 || !transaction.docChanged) return value;
    return transaction.changes.mapPos(value, -1);
  },
  provide: (field) => EditorView.decorations.from(field, (at) => (at < 0 ? Decoration.none
    : Decoration.set([Decoration.line({class: 'cm-current-line',
                                       attributes: {'data-current': 'true'}}).range(at)]))),
});

const breakpointGutter = gutter({
  class: 'cm-breakpoint-gutter',
  markers: (view) => {
    const {set, active} = view.state.field(breakpointField);
    const current = view.state.field(currentField);
    const doc = view.state.doc;
    const markers = [];
    for (const cursor = set.iter(); cursor.value !== null; cursor.next()) {
      const line = doc.lineAt(cursor.from).number;
      markers.push((active === null || active.has(line) ? kActive : kInactive).range(cursor.from));
    }
    // The current line's arrow stands where no breakpoint is.
    if (current >= 0 && !markers.some((marker) => marker.from === current)) {
      markers.push(kCurrent.range(current));
    }
    return RangeSet.of(markers, true);
  },
  initialSpacer: () => new SpacerMarker('●'),
  domEventHandlers: {
    mousedown(view, line) {
      view.dispatch({effects: toggleBreakpoint.of(line.from)});
      return true;
    },
  },
});

// The cycles' gutter keeps the width of two digits, so that the source's columns never move.
const cyclesGutter = gutter({
  class: 'cm-cycles-gutter',
  markers: (view) => view.state.field(cyclesField),
  initialSpacer: () => new SpacerMarker('88'),
});

// The extensions, for the editor's list.
export const debugMarks = [breakpointField, cyclesField, currentField, breakpointGutter];
export const cyclesMarks = [cyclesGutter];

// The lines (from 1) with a breakpoint, in order.
export function breakpointLines(view) {
  return linesOf(view.state, view.state.field(breakpointField).set);
}

// Sets or clears the breakpoint of line `number`.
export function toggleBreakpointAt(view, number) {
  const doc = view.state.doc;
  if (number < 1 || number > doc.lines) return;
  view.dispatch({effects: toggleBreakpoint.of(doc.line(number).from)});
}

// The lines of the program loaded: [{line, cycles}] (none: the cycles go, and every breakpoint
// counts as active until a program is loaded again).
export function showProgramLines(view, lines) {
  view.dispatch({effects: [setCycles.of(lines),
                           setActiveLines.of(lines.length > 0 ? new Set(lines.map((l) => l.line))
                             : null)]});
}

// Marks line `number` as the simulator's (0: none), and brings it into view when `reveal`.
export function showCurrentLine(view, number, reveal) {
  const effects = [setCurrent.of(number)];
  const doc = view.state.doc;
  if (reveal && number >= 1 && number <= doc.lines) {
    effects.push(EditorView.scrollIntoView(doc.line(number).from, {y: 'nearest'}));
  }
  view.dispatch({effects});
}

// Called after each change of the breakpoints: `listener(lines)`.
export function onBreakpoints(listener) {
  return EditorView.updateListener.of((update) => {
    const before = update.startState.field(breakpointField).set;
    const after = update.state.field(breakpointField).set;
    if (before !== after) listener(linesOf(update.state, after));
  });
}

// The source editor: CodeMirror with line numbers, undo history, search (Ctrl+F) and KORVA's
// language coloured, and the errors of the last run on their lines: the letter in a gutter, its
// meaning beside the line, F8 and Shift+F8 to the next and previous one.
//
// Only a line feed breaks a line (the assembler's own rule): a carriage return is a character
// of the text like any other, which source_text.js shows as the mark ␍.
'use strict';

import {defaultKeymap, history, historyKeymap, insertNewline, insertTab}
  from '@codemirror/commands';
import {highlightSelectionMatches, search, searchKeymap} from '@codemirror/search';
import {ChangeSet, Compartment, EditorSelection, EditorState, RangeSet, StateEffect, StateField}
  from '@codemirror/state';
import {Decoration, EditorView, GutterMarker, WidgetType, drawSelection, gutter,
  highlightActiveLine, highlightActiveLineGutter, highlightSpecialChars, keymap, lineNumbers}
  from '@codemirror/view';

// ---- Errors on their lines ----

class LetterMarker extends GutterMarker {
  constructor(letter, meaning) {
    super();
    this.letter = letter;
    this.meaning = meaning;
  }

  eq(other) {
    return other.letter === this.letter && other.meaning === this.meaning;
  }

  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'error-letter';
    mark.dataset.errorLetter = this.letter;
    mark.title = this.meaning;
    mark.textContent = this.letter;
    return mark;
  }
}

class MeaningWidget extends WidgetType {
  constructor(meaning) {
    super();
    this.meaning = meaning;
  }

  eq(other) {
    return other.meaning === this.meaning;
  }

  toDOM() {
    const note = document.createElement('div');
    note.className = 'error-meaning';
    note.textContent = this.meaning;
    return note;
  }

  ignoreEvent() {
    return false;
  }
}

const setErrors = StateEffect.define();

// The errors shown: the gutter's letters, the lines' marks and meanings, and the lines' starts
// (for F8), all moved along as the text is edited.
const errorField = StateField.define({
  create: () => ({markers: RangeSet.empty, marks: Decoration.none}),
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setErrors)) return effect.value;
    }
    if (!transaction.docChanged) return value;
    return {markers: value.markers.map(transaction.changes),
            marks: value.marks.map(transaction.changes)};
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.marks),
});

// The gutter's width: that of its widest letter (the spacer carries no letter of a line).
class SpacerMarker extends GutterMarker {
  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'error-letter';
    mark.textContent = 'M';
    return mark;
  }
}

const errorGutter = gutter({
  class: 'cm-error-gutter',
  markers: (view) => view.state.field(errorField).markers,
  initialSpacer: () => new SpacerMarker(),
});

// The line starts of the errors, in order.
function errorStarts(state) {
  const starts = [];
  const cursor = state.field(errorField).markers.iter();
  for (; cursor.value !== null; cursor.next()) starts.push(cursor.from);
  return starts;
}

function selectLine(view, line) {
  view.dispatch({
    selection: EditorSelection.range(line.from, line.to),
    effects: EditorView.scrollIntoView(line.from, {y: 'center'}),
  });
  view.focus();
}

// Goes to the next (step 1) or previous (step -1) error line from the cursor, round the end.
function goToError(view, step) {
  const starts = errorStarts(view.state);
  if (starts.length === 0) return false;
  const here = view.state.doc.lineAt(view.state.selection.main.head).from;
  let target = step > 0 ? starts.find((start) => start > here)
    : [...starts].reverse().find((start) => start < here);
  if (target === undefined) target = step > 0 ? starts[0] : starts[starts.length - 1];
  selectLine(view, view.state.doc.lineAt(target));
  return true;
}

// ---- korva-import's messages on their lines ----

// A message's mark in a gutter of its own: E for an error, W for a warning (data-import-letter:
// not one of the assembler's letters), the message as its title.
class ImportMarker extends GutterMarker {
  constructor(letter, text) {
    super();
    this.letter = letter;
    this.text = text;
  }

  eq(other) {
    return other.letter === this.letter && other.text === this.text;
  }

  toDOM() {
    const mark = document.createElement('span');
    mark.className = 'import-letter';
    mark.dataset.importLetter = this.letter;
    mark.title = this.text;
    mark.textContent = this.letter;
    return mark;
  }
}

class ImportWidget extends MeaningWidget {
  toDOM() {
    const note = document.createElement('span');
    note.textContent = this.meaning;
    note.className = 'import-meaning';
    return note;
  }
}

const setImportMarks = StateEffect.define();

const importField = StateField.define({
  create: () => ({markers: RangeSet.empty, marks: Decoration.none}),
  update(value, transaction) {
    for (const effect of transaction.effects) {
      if (effect.is(setImportMarks)) return effect.value;
    }
    if (!transaction.docChanged) return value;
    return {markers: value.markers.map(transaction.changes),
            marks: value.marks.map(transaction.changes)};
  },
  provide: (field) => EditorView.decorations.from(field, (value) => value.marks),
});

const importGutter = gutter({
  class: 'cm-import-gutter',
  markers: (view) => view.state.field(importField).markers,
});

// ---- The editor ----

export class SourceEditor {
  // `parent` the element the editor goes in, `language` the language extension, `onEdit()`
  // called after each change made by typing (not by setText), `onAssemble()` on Ctrl+Enter
  // (which edits nothing); `marks` more extensions: {left} before the line numbers, {right}
  // after the other gutters.
  constructor(parent, language, onEdit, onAssemble, marks = {left: [], right: []}) {
    this.snapshots = new Set();
    this.wrapping = new Compartment();
    const extensions = [
      EditorState.lineSeparator.of('\n'),
      // Source lines wrap only when asked: a listing-like source reads best in its columns.
      this.wrapping.of([]),
      EditorState.tabSize.of(8),
      ...marks.left,
      lineNumbers(),
      errorGutter,
      importGutter,
      ...marks.right,
      highlightActiveLineGutter(),
      highlightSpecialChars(),
      history(),
      drawSelection(),
      highlightActiveLine(),
      highlightSelectionMatches(),
      search({top: true}),
      language,
      errorField,
      importField,
      keymap.of([
        {key: 'Mod-Enter', run: () => {
          onAssemble();
          return true;
        }},
        {key: 'F8', run: (view) => goToError(view, 1), shift: (view) => goToError(view, -1)},
        {key: 'Tab', run: insertTab},
        {key: 'Enter', run: insertNewline},  // a line break alone: no indentation is added
        ...searchKeymap, ...historyKeymap, ...defaultKeymap,
      ]),
      EditorView.contentAttributes.of({'id': 'source', 'aria-label': 'Source',
                                       'spellcheck': 'false', 'autocapitalize': 'off',
                                       'autocorrect': 'off'}),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged) return;
        for (const snapshot of this.snapshots) {
          snapshot.changes = snapshot.changes.compose(update.changes);
        }
        onEdit();
      }),
    ];
    this.extensions = extensions;
    this.view = new EditorView({state: EditorState.create({doc: '', extensions}), parent});
    // A source wider or longer than the editor scrolls: the scrolling area is reached with the
    // keyboard too, as a region that scrolls must be.
    this.view.scrollDOM.tabIndex = 0;
    this.view.scrollDOM.setAttribute('aria-label', 'Source, scrolled');
    parent.korvaView = this.view;  // for the page's tests
  }

  text() {
    return this.view.state.doc.toString();
  }

  // Whether long source lines wrap.
  setWrapping(on) {
    this.wrapped = on;
    this.view.dispatch({effects: this.wrapping.reconfigure(on ? EditorView.lineWrapping : [])});
  }

  // Replaces the whole text, with a fresh undo history.
  setText(text) {
    for (const snapshot of this.snapshots) snapshot.stale = true;
    this.snapshots.clear();
    this.view.setState(EditorState.create({doc: text, extensions: this.extensions}));
    if (this.wrapped) this.setWrapping(true);
  }

  focus() {
    this.view.focus();
  }

  // Selects the text from index `from` to `to` and brings it into view.
  select(from, to) {
    this.view.dispatch({selection: EditorSelection.range(from, to),
                        effects: EditorView.scrollIntoView(from, {y: 'center'})});
    this.view.focus();
  }

  // Selects line `number` (1-based) and brings it into view.
  goToLine(number) {
    const doc = this.view.state.doc;
    selectLine(this.view, doc.line(Math.min(Math.max(1, number), doc.lines)));
  }

  // The text now, to be handed later to showErrors: the changes made meanwhile are followed.
  snapshot() {
    const doc = this.view.state.doc;
    let text = null;
    const snapshot = {doc, changes: ChangeSet.empty(doc.length), stale: false,
                      get text() {
                        if (text === null) text = doc.toString();
                        return text;
                      }};
    this.snapshots.add(snapshot);
    return snapshot;
  }

  release(snapshot) {
    this.snapshots.delete(snapshot);
  }

  // Shows the errors found in the text of `snapshot`: [{index, letter, meaning}], `index` where
  // the line is in that text. Returns the lines (1-based, in today's text) that are marked.
  showErrors(snapshot, errors) {
    this.release(snapshot);
    if (snapshot.stale) return [];
    const doc = this.view.state.doc;
    const seen = new Set();
    const markers = [];
    const marks = [];
    for (const error of errors) {
      const index = snapshot.changes.mapPos(Math.min(error.index, snapshot.doc.length), 1);
      const line = doc.lineAt(index);
      if (seen.has(line.number)) continue;
      seen.add(line.number);
      markers.push(new LetterMarker(error.letter, error.meaning).range(line.from));
      marks.push(Decoration.line({class: 'cm-error-line',
                                  attributes: {'data-line-error': error.letter}})
                   .range(line.from));
      // Below the line, where a long reason wraps while the source line does not.
      marks.push(Decoration.widget({widget: new MeaningWidget(error.meaning), side: 1,
                                    block: true}).range(line.to));
    }
    const byPlace = (a, b) => a.from - b.from;
    markers.sort(byPlace);
    this.view.dispatch({effects: setErrors.of({
      markers: RangeSet.of(markers),
      marks: Decoration.set(marks, true),
    })});
    return [...seen].sort((a, b) => a - b);
  }

  // Marks korva-import's messages on their lines of today's text: [{line, error, text}],
  // `line` from 1; the messages of a line shown together. An empty list clears the marks.
  showImportMarks(messages) {
    const doc = this.view.state.doc;
    const byLine = new Map();
    for (const {line, error, text} of messages) {
      if (line < 1 || line > doc.lines) continue;
      const seen = byLine.get(line) || {error: false, texts: []};
      seen.error = seen.error || error;
      seen.texts.push(text);
      byLine.set(line, seen);
    }
    const markers = [];
    const marks = [];
    for (const line of [...byLine.keys()].sort((a, b) => a - b)) {
      const {error, texts} = byLine.get(line);
      const at = doc.line(line);
      const text = texts.join(' / ');
      markers.push(new ImportMarker(error ? 'E' : 'W', text).range(at.from));
      marks.push(Decoration.line({class: 'cm-import-line'}).range(at.from));
      marks.push(Decoration.widget({widget: new ImportWidget(text), side: 2}).range(at.to));
    }
    this.view.dispatch({effects: setImportMarks.of({
      markers: RangeSet.of(markers),
      marks: Decoration.set(marks, true),
    })});
  }

  nextError(step) {
    return goToError(this.view, step);
  }
}

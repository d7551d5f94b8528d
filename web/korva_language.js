// KORVA's source language in the editor, read from the VS Code extension's TextMate grammar:
// its rules (match, begin/end, captures, includes) run here on each line as they run there, so
// that both editors colour a line alike. The grammar names every mnemonic of the three
// instruction tables in one list; the page narrows it to the table of the CPU in force, which
// the description of the language gives (read from the assembler's own tables at build time)
// and each CPU line switches.
//
// Only the lines in view are coloured, each from its own text and the CPU in force there, which
// the CPU lines before it give: a source of any length costs the same at each change.
'use strict';

import {RangeSetBuilder} from '@codemirror/state';
import {Decoration, ViewPlugin} from '@codemirror/view';

import {compileGrammar, tokenizeLine} from './textmate_lines.js';

// What a grammar scope is drawn as (a class tok-KIND, coloured by page.css): the first prefix
// that the scope begins with.
const kScopeKinds = [
  ['comment', 'comment'],
  ['entity.name.label', 'label'],
  ['invalid', 'invalid'],
  ['keyword.control.directive', 'directive'],
  ['keyword.other.mnemonic', 'mnemonic'],
  ['keyword.operator', 'operator'],
  ['string', 'string'],
  ['constant.character', 'string'],
  ['constant.numeric', 'number'],
  ['variable.language.location-counter', 'location'],
  ['variable.language.register', 'register'],
];
const kMnemonicScope = 'keyword.other.mnemonic';
const kDirectiveScope = 'keyword.control.directive';

function kindOf(scope) {
  for (const [prefix, kind] of kScopeKinds) {
    if (scope.startsWith(prefix)) return kind;
  }
  return null;
}

// The colouring of KORVA's language: `grammar` the TextMate grammar, `language` the description
// of the language: its CPU directive's choices ({match, table}, in the order the directive tries
// them), the CPU in force before any CPU line (cpu_rule.default), and the tables.
export function korvaHighlighting(grammar, language) {
  const top = compileGrammar(grammar);
  const rule = language.cpu_rule;
  const choices = language.choices.map((choice) => ({
    match: choice.match, mnemonics: new Set(Object.keys(language.tables[choice.table])),
  }));
  const cpuDirective = rule.directive;
  // The lines that may be CPU lines: the directive after a blank; the grammar decides.
  const kCpuCandidate = new RegExp('[ \\t]' + cpuDirective + '(?=[ \\t;]|$)', 'gim');
  const marks = {};
  for (const [, kind] of kScopeKinds) marks[kind] = Decoration.mark({class: 'tok-' + kind});

  // The tokens of a line with the CPU `cpu` in force: [{from, to, kind}], and the CPU it
  // selects (-1: none, the CPU stays), as the CPU directive chooses: the first entry whose text
  // occurs in the first operand, in upper case.
  const lineTokens = (text, cpu) => {
    const tokens = tokenizeLine(top, text);
    const mnemonics = choices[cpu].mnemonics;
    let selects = -1;
    for (const token of tokens) {
      const word = text.slice(token.from, token.to).toUpperCase();
      if (token.scope.startsWith(kMnemonicScope) && !mnemonics.has(word)) token.scope = '';
      if (token.scope.startsWith(kDirectiveScope) && word === cpuDirective) {
        const operand = /^[ \t]*([^ \t;,]*)/.exec(text.slice(token.to))[1].toUpperCase();
        selects = choices.findIndex((choice) => operand.includes(choice.match));
      }
      token.kind = token.scope ? kindOf(token.scope) : null;
    }
    return {tokens, selects};
  };

  // The CPU lines of a text, in order: [{line, cpu}].
  const cpuLines = (doc) => {
    const found = [];
    const text = doc.toString();
    kCpuCandidate.lastIndex = 0;
    for (let match; (match = kCpuCandidate.exec(text)) !== null;) {
      const line = doc.lineAt(match.index);
      if (found.length > 0 && found[found.length - 1].line >= line.number) continue;
      const {selects} = lineTokens(line.text, rule.default);
      if (selects >= 0) found.push({line: line.number, cpu: selects});
    }
    return found;
  };

  // The CPU in force on line `number`: the last CPU line before it chose it.
  const cpuAt = (list, number) => {
    let low = 0;
    let high = list.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (list[middle].line < number) low = middle + 1; else high = middle;
    }
    return low === 0 ? rule.default : list[low - 1].cpu;
  };

  return ViewPlugin.fromClass(class {
    constructor(view) {
      this.cpus = cpuLines(view.state.doc);
      this.decorations = this.colour(view);
    }

    update(update) {
      if (update.docChanged) this.cpus = cpuLines(update.state.doc);
      if (update.docChanged || update.viewportChanged) this.decorations = this.colour(update.view);
    }

    colour(view) {
      const builder = new RangeSetBuilder();
      const doc = view.state.doc;
      let next = 1;
      for (const {from, to} of view.visibleRanges) {
        for (let number = Math.max(next, doc.lineAt(from).number);
          number <= doc.lineAt(to).number; ++number) {
          const line = doc.line(number);
          for (const token of lineTokens(line.text, cpuAt(this.cpus, number)).tokens) {
            if (!token.kind) continue;
            builder.add(line.from + token.from, line.from + token.to, marks[token.kind]);
          }
          next = number + 1;
        }
      }
      return builder.finish();
    }
  }, {decorations: (plugin) => plugin.decorations});
}

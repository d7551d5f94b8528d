// TextMate grammar rules run on one line at a time, as an editor that reads such grammars runs
// them: match rules, begin/end rules with their captures, and includes of the grammar's
// repository. Enough for a grammar whose every rule ends on the line it begins on.
'use strict';

// A grammar regex as a JavaScript one: Oniguruma's leading (?i) becomes the i flag; the regex
// searches from a given index (g) and reports where its groups are (d); its '.' matches any
// character of the line, a carriage return or U+2028 too, as Oniguruma's does (s).
function regexOf(source) {
  let flags = 'gds';
  if (source.startsWith('(?i)')) {
    source = source.slice(4);
    flags += 'i';
  }
  return new RegExp(source, flags);
}

// The grammar's rules made ready to run: includes resolved to the rules they name.
export function compileGrammar(grammar) {
  const compiled = new Map();
  const compileList = (patterns) => {
    const list = [];
    for (const pattern of patterns || []) list.push(...compileRule(pattern));
    return list;
  };
  // A rule as the list of rules it stands for (an include or a bare list stands for several).
  function compileRule(rule) {
    if (rule.include) {
      const name = rule.include.slice(1);
      return compileRule(grammar.repository[name]);
    }
    if (compiled.has(rule)) return [compiled.get(rule)];
    if (!rule.match && !rule.begin) return compileList(rule.patterns);
    const made = {name: rule.name || null};
    compiled.set(rule, made);
    if (rule.match) {
      made.match = regexOf(rule.match);
      made.captures = rule.captures || {};
    } else {
      made.begin = regexOf(rule.begin);
      made.captures = rule.beginCaptures || rule.captures || {};
      made.end = regexOf(rule.end);
      made.endCaptures = rule.endCaptures || rule.captures || {};
      made.patterns = null;
      made.patternsFrom = rule.patterns;
    }
    return [made];
  }
  const top = compileList(grammar.patterns);
  for (const made of compiled.values()) {
    if (made.begin) made.patterns = compileList(made.patternsFrom);
  }
  return top;
}

// The tokens of one line, {from, to, scope} in order, gaps left out: the grammar's rules tried
// at each place, the earliest match winning, the rule first listed on a tie, and the end of the
// rule in force before its inner rules.
export function tokenizeLine(top, line) {
  const tokens = [];
  const stack = [{patterns: top, end: null, name: null}];
  const emit = (from, to, scope) => {
    if (to > from && scope) tokens.push({from, to, scope});
  };
  const emitMatch = (match, name, captures) => {
    const [start, stop] = match.indices[0];
    let at = start;
    const groups = Object.keys(captures).map(Number).filter((n) => n > 0 && match.indices[n])
      .sort((a, b) => match.indices[a][0] - match.indices[b][0]);
    for (const group of groups) {
      const [from, to] = match.indices[group];
      if (from < at) continue;
      emit(at, from, name);
      emit(from, to, captures[group].name || name);
      at = to;
    }
    emit(at, stop, (captures[0] && captures[0].name) || name);
  };
  let pos = 0;
  for (let steps = 0; steps < 4 * line.length + 16; ++steps) {
    const frame = stack[stack.length - 1];
    if (frame.end === null && pos >= line.length) break;
    let best = null;
    let bestRule = null;
    const tryRegex = (regex, rule) => {
      regex.lastIndex = pos;
      const match = regex.exec(line);
      if (match !== null && (best === null || match.index < best.index)) {
        best = match;
        bestRule = rule;
      }
    };
    if (frame.end !== null) tryRegex(frame.end, 'end');
    for (const rule of frame.patterns) tryRegex(rule.match || rule.begin, rule);
    if (best === null) {
      emit(pos, line.length, frame.name);
      pos = line.length;
      if (frame.end === null) break;
      stack.pop();
      continue;
    }
    emit(pos, best.index, frame.name);
    const stop = best.index + best[0].length;
    if (bestRule === 'end') {
      emitMatch(best, frame.name, frame.endCaptures);
      stack.pop();
    } else if (bestRule.match) {
      emitMatch(best, bestRule.name || frame.name, bestRule.captures);
    } else {
      emitMatch(best, bestRule.name || frame.name, bestRule.captures);
      stack.push({patterns: bestRule.patterns, end: bestRule.end, name: bestRule.name || frame.name,
                  endCaptures: bestRule.endCaptures});
    }
    pos = stop;
  }
  return tokens;
}

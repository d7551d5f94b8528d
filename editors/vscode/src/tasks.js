'use strict';
// The tasks of the extension, without VS Code: the command line of each one, and the lines a
// KORVA run shows in the terminal.
//
// korva names no file in its console error lines (a letter of M, R, S, U or V, the line number
// in four digits or more, two blanks, the 13 characters of the byte column, the listed line).
// The task therefore writes `korva: FILE` in front of each error line, and the problem matcher
// `korva` reads the two lines together: the file from the first, the letter and line from the
// second. Every line of korva's own output is shown unchanged.

const path = require('path');
const manifest = require('../package.json');

// The console error line of korva: the second pattern of the matcher `korva` (package.json),
// which the tests check against the description of the language.
const ERROR_LINE = new RegExp(manifest.contributes.problemMatchers.find((m) => m.name === 'korva')
  .pattern[1].regexp);

// (label, action, program, arguments after the file)
const TASKS = [
  ['KORVA: assemble', 'assemble', 'korva', []],
  ['KORVA: assemble with the listing on the console', 'assemble-console', 'korva', ['/CON']],
  ['korva-import: convert', 'import', 'korva-import', ['--force']],
];

function taskOf(action) {
  const task = TASKS.find((entry) => entry[1] === action);
  if (!task) throw new Error(`no KORVA task does "${action}"`);
  return { label: task[0], action: task[1], program: task[2], extra: task[3] };
}

// The command of a task on a source: the program, its arguments and the folder it runs in
// (the source's, where korva writes the HEX file and the listing).
function commandLine(action, file) {
  const task = taskOf(action);
  const absolute = path.resolve(file);
  return { program: task.program, args: [absolute, ...task.extra], cwd: path.dirname(absolute) };
}

// The lines to show for korva's output on `file`: each error line preceded by the line that
// names the file. Lines end with '\n'; a last line without one is kept as it is.
function annotate(output, file) {
  const absolute = path.resolve(file);
  const lines = output.split('\n');
  return lines
    .map((line, index) => {
      const last = index === lines.length - 1;
      const text = last ? line : line + '\n';
      return ERROR_LINE.test(line.replace(/\r$/, '')) ? `korva: ${absolute}\n${text}` : text;
    })
    .join('');
}

module.exports = { TASKS, taskOf, commandLine, annotate };

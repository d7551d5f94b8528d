'use strict';
// The KORVA extension: the language, grammar and snippets are contributed by package.json;
// this file provides the tasks of type "korva" for the installed korva and korva-import.

const vscode = require('vscode');
const { spawn } = require('child_process');
const { TASKS, taskOf, commandLine, annotate } = require('./tasks');

// A terminal that runs one command, shows its output (korva's with the file line in front of
// each error line) and closes with the command's status.
function runTerminal(action, file) {
  const writeEmitter = new vscode.EventEmitter();
  const closeEmitter = new vscode.EventEmitter();
  let child = null;
  const write = (text) => writeEmitter.fire(text.replace(/\r?\n/g, '\r\n'));
  return {
    onDidWrite: writeEmitter.event,
    onDidClose: closeEmitter.event,
    open() {
      const { program, args, cwd } = commandLine(action, file);
      write(`> ${program} ${args.join(' ')}\n`);
      let stdout = '';
      child = spawn(program, args, { cwd });
      child.stdout.on('data', (data) => { stdout += data.toString('latin1'); });
      child.stderr.on('data', (data) => write(data.toString('latin1')));
      child.on('error', (error) => {
        write(`${program}: ${error.message}\n`);
        closeEmitter.fire(127);
      });
      child.on('close', (status) => {
        write(taskOf(action).program === 'korva' ? annotate(stdout, file) : stdout);
        closeEmitter.fire(status === null ? 1 : status);
      });
    },
    close() {
      if (child) child.kill();
    },
  };
}

function makeTask(definition, scope) {
  const task = taskOf(definition.action);
  const matcher = task.program === 'korva' ? '$korva' : '$korva-import';
  const execution = new vscode.CustomExecution(async (resolved) => {
    const file = resolved.file || vscode.window.activeTextEditor?.document.uri.fsPath;
    if (!file) throw new Error('KORVA: no source is open');
    return runTerminal(definition.action, file);
  });
  const result = new vscode.Task(definition, scope ?? vscode.TaskScope.Workspace, task.label,
                                 'korva', execution, matcher);
  result.group = vscode.TaskGroup.Build;
  return result;
}

function activate(context) {
  context.subscriptions.push(vscode.tasks.registerTaskProvider('korva', {
    provideTasks: () => TASKS.map(([, action]) => makeTask({ type: 'korva', action })),
    resolveTask: (task) => task.definition.action
      ? makeTask(task.definition, task.scope)
      : undefined,
  }));
}

function deactivate() {}

module.exports = { activate, deactivate };

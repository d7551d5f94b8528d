'use strict';
// The KORVA extension: the language, grammar and snippets are contributed by package.json;
// this file gives VS Code the tasks of type "korva" for the installed korva and korva-import,
// and, from the assembler inside the extension (dist/korva.js, the page's WebAssembly build),
// the diagnostics of a document as it is typed, the hovers of mnemonics and symbols, the
// definitions of symbols and the outline. The work itself is in features.js and assembler.js.

const path = require('path');
const fs = require('fs');
const vscode = require('vscode');
const { spawn } = require('child_process');
const { TASKS, taskOf, commandLine, annotate } = require('./tasks');
const { createAssembler } = require('./assembler');
const features = require('./features');

const DIST = path.join(__dirname, '..', 'dist');
const LANGUAGE = 'korva-asm';
const DELAY_MS = 250;  // after the last change, before the document is assembled again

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

const linesOf = (document) => document.getText().split(/\r?\n/);
const rangeOf = (r) => new vscode.Range(r.line, r.start, r.line, r.end);

// The runs of the open documents, each made again a moment after the document changes.
function startAssembler(context) {
  const assembler = createAssembler(path.join(DIST, 'korva.js'));
  const forms = JSON.parse(fs.readFileSync(path.join(DIST, 'forms.json'), 'utf8'));
  const collection = vscode.languages.createDiagnosticCollection('korva');
  const runs = new Map();    // document URI -> {version, run}
  const timers = new Map();  // document URI -> pending timer

  const assemble = async (document) => {
    const version = document.version;
    const key = document.uri.toString();
    let run;
    try {
      run = await assembler.run(document.getText(), path.basename(document.fileName));
    } catch (error) {
      run = { status: -1, console: `the assembler failed: ${error.message}`, errors: [],
        symbols: [] };
    }
    if (document.isClosed || document.version !== version) return;
    runs.set(key, { version, run });
    const lines = linesOf(document);
    collection.set(document.uri, features.diagnostics(lines, run).map((d) => {
      const diagnostic = new vscode.Diagnostic(rangeOf(d), d.message,
        vscode.DiagnosticSeverity.Error);
      diagnostic.source = 'korva';
      if (d.letter) diagnostic.code = d.letter;
      return diagnostic;
    }));
  };
  const schedule = (document) => {
    if (document.languageId !== LANGUAGE) return;
    const key = document.uri.toString();
    clearTimeout(timers.get(key));
    timers.set(key, setTimeout(() => {
      timers.delete(key);
      assemble(document);
    }, DELAY_MS));
  };
  // The run of the document as it is now, made at once when the last one is out of date.
  const runOf = async (document) => {
    const known = runs.get(document.uri.toString());
    if (known && known.version === document.version) return known.run;
    await assemble(document);
    return runs.get(document.uri.toString())?.run ?? null;
  };

  context.subscriptions.push(
    collection,
    vscode.workspace.onDidOpenTextDocument(schedule),
    vscode.workspace.onDidChangeTextDocument((event) => schedule(event.document)),
    vscode.workspace.onDidCloseTextDocument((document) => {
      const key = document.uri.toString();
      clearTimeout(timers.get(key));
      timers.delete(key);
      runs.delete(key);
      collection.delete(document.uri);
    }),
    vscode.languages.registerHoverProvider(LANGUAGE, {
      async provideHover(document, position) {
        const run = await runOf(document);
        const found = features.hover(linesOf(document), position.line, position.character, run,
          forms);
        return found ? new vscode.Hover(new vscode.MarkdownString(found.markdown),
          rangeOf(found.range)) : null;
      },
    }),
    vscode.languages.registerDefinitionProvider(LANGUAGE, {
      async provideDefinition(document, position) {
        const run = await runOf(document);
        const found = features.definition(linesOf(document), position.line, position.character,
          run);
        return found ? new vscode.Location(document.uri, rangeOf(found)) : null;
      },
    }),
    vscode.languages.registerDocumentSymbolProvider(LANGUAGE, {
      async provideDocumentSymbols(document) {
        const run = await runOf(document);
        return features.outline(linesOf(document), run).map((s) => {
          const range = rangeOf(s);
          return new vscode.DocumentSymbol(s.name, `$${s.value.toString(16).toUpperCase()
            .padStart(4, '0')}`, s.kind === 'equate' ? vscode.SymbolKind.Constant
            : vscode.SymbolKind.Field, range, range);
        });
      },
    }),
  );
  vscode.workspace.textDocuments.forEach(schedule);
}

function activate(context) {
  context.subscriptions.push(vscode.tasks.registerTaskProvider('korva', {
    provideTasks: () => TASKS.map(([, action]) => makeTask({ type: 'korva', action })),
    resolveTask: (task) => task.definition.action
      ? makeTask(task.definition, task.scope)
      : undefined,
  }));
  // The extension run from its source folder has no dist/ (the web build makes it): the tasks
  // still work, the assembler's features are left out.
  if (fs.existsSync(path.join(DIST, 'korva.js')) && fs.existsSync(path.join(DIST, 'forms.json'))) {
    startAssembler(context);
  } else {
    console.log(`KORVA: no assembler in ${DIST}; build korva-asm.vsix for the diagnostics`);
  }
}

function deactivate() {}

module.exports = { activate, deactivate };

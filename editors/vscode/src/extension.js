'use strict';
// The KORVA extension: the language, grammar and snippets are contributed by package.json;
// this file gives VS Code the tasks of type "korva" for the installed korva and korva-import,
// a KORVA source recognised by a CPU line in its first 50 lines, and, from the assembler and
// the converter inside the extension (dist/korva.js and dist/korva-import.js, the page's
// WebAssembly builds), the commands "KORVA: Assemble" and "korva-import: Convert", which write
// the command's files, the diagnostics of a document as it is typed, the hovers of mnemonics
// (their forms with opcodes, bytes and cycles) and symbols, the completion of mnemonics and
// directives for the CPU in force, the definitions of symbols and the outline, all from the
// description of the language that the build writes from KORVA's tables (dist/language.json). A document is assembled as the bytes
// korva would read from its file. The work itself is in features.js, assembler.js, importer.js
// and encoding.js.

const path = require('path');
const fs = require('fs');
const vscode = require('vscode');
const { spawn } = require('child_process');
const { TASKS, taskOf, commandLine, annotate } = require('./tasks');
const { createAssembler, dateText } = require('./assembler');
const { createImporter } = require('./importer');
const { decodeBytes, documentBytes } = require('./encoding');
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

// A document VS Code holds as plain text (or as another assembler's, by no extension's claim)
// that has a CPU line naming one of KORVA's CPUs in its first 50 lines is a KORVA source.
function recognise(document) {
  if (document.languageId !== 'plaintext') return;
  const lines = [];
  for (let i = 0; i < Math.min(document.lineCount, features.DETECTION_LINES); ++i) {
    lines.push(document.lineAt(i).text);
  }
  if (features.isKorvaSource(lines)) vscode.languages.setTextDocumentLanguage(document, LANGUAGE);
}

// The status words of korva's exit statuses, for the summary of "KORVA: Assemble".
const STATUS_WORDS = {
  0: 'no line had an error; the HEX file was written',
  6: 'some lines had errors: no HEX file was written',
};
// The statuses after which korva has written a listing.
const LISTING_STATUSES = new Set([0, 6, 10, 11]);

// "KORVA: Assemble": the document assembled as `korva NAME` in its folder, the listing and the
// HEX file written beside it as the command writes them, its console text in the output channel.
async function assembleCommand(assembler, output) {
  const document = vscode.window.activeTextEditor?.document;
  if (!document || document.uri.scheme !== 'file') {
    vscode.window.showErrorMessage('KORVA: Assemble needs a source saved as a file.');
    return null;
  }
  const { bytes, encoding } = await documentBytes(vscode, document);
  const folder = path.dirname(document.uri.fsPath);
  const name = path.basename(document.uri.fsPath);
  const run = await assembler.run(bytes, name, { date: dateText(new Date()),
    decode: (b) => decodeBytes(b, encoding) });
  const written = [];
  const write = (file, data) => {
    fs.writeFileSync(path.join(folder, file), data);
    written.push(file);
  };
  try {
    if (LISTING_STATUSES.has(run.status)) write(run.listingName, run.listing);
    if (run.status === 0) write(run.hexName, run.hex);
  } catch (error) {
    vscode.window.showErrorMessage(`KORVA: ${error.message}`);
    return run;
  }
  output.appendLine(`> korva ${name} (in ${folder})`);
  output.append(run.console.replace(/\r\n/g, '\n'));
  const words = STATUS_WORDS[run.status] ?? 'the run stopped; see the output';
  const message = `KORVA: ${name}: exit status ${run.status}, ${words}` +
    (written.length ? ` (${written.join(', ')} written)` : '');
  (run.status === 0 ? vscode.window.showInformationMessage : vscode.window.showWarningMessage)(
    message);
  return run;
}

// "korva-import: Convert": the document converted as `korva-import NAME --force` converts its
// file, the result written beside it, the messages in the Problems view and the output channel.
async function convertCommand(importer, output, problems) {
  const document = vscode.window.activeTextEditor?.document;
  if (!document || document.uri.scheme !== 'file') {
    vscode.window.showErrorMessage('korva-import: Convert needs a source saved as a file.');
    return null;
  }
  const { bytes } = await documentBytes(vscode, document);
  const folder = path.dirname(document.uri.fsPath);
  const name = path.basename(document.uri.fsPath);
  const outputName = name.replace(/\.[^./]*$/, '') + '.korva.asm';
  const result = await importer.convert(bytes, name);
  output.appendLine(`> korva-import ${name} --force (in ${folder})`);
  for (const message of result.messages) output.appendLine(message.text);
  problems.set(document.uri, result.messages.filter((m) => m.line > 0).map((m) => {
    const line = Math.min(m.line - 1, Math.max(document.lineCount - 1, 0));
    const diagnostic = new vscode.Diagnostic(new vscode.Range(line, 0, line, 1000),
      m.text.replace(/^[^:]*:\d+: (error|warning): /, ''), m.error
        ? vscode.DiagnosticSeverity.Error : vscode.DiagnosticSeverity.Warning);
    diagnostic.source = 'korva-import';
    return diagnostic;
  }));
  if (result.undecided) {
    vscode.window.showWarningMessage(`korva-import: ${name}: nothing converted; its lines ` +
      'mix two dialects');
    return result;
  }
  fs.writeFileSync(path.join(folder, outputName), result.bytes);
  const summary = result.summary + (/not line for line/.test(result.summary)
    ? ' (--map FILE tells each line\'s origin)' : '') + `; written to ${outputName}`;
  output.appendLine(summary);
  (result.status === 0 ? vscode.window.showInformationMessage
    : vscode.window.showWarningMessage)(`korva-import: ${summary}`);
  return result;
}

// The runs of the open documents, each made again a moment after the document changes.
function startAssembler(context) {
  const assembler = createAssembler(path.join(DIST, 'korva.js'));
  const importer = createImporter(path.join(DIST, 'korva-import.js'));
  const output = vscode.window.createOutputChannel('KORVA');
  const importProblems = vscode.languages.createDiagnosticCollection('korva-import');
  const language = JSON.parse(fs.readFileSync(path.join(DIST, 'language.json'), 'utf8'));
  const collection = vscode.languages.createDiagnosticCollection('korva');
  const runs = new Map();    // document URI -> {version, run}
  const timers = new Map();  // document URI -> pending timer

  const assemble = async (document) => {
    const version = document.version;
    const key = document.uri.toString();
    let run;
    try {
      const { bytes, encoding } = await documentBytes(vscode, document);
      run = await assembler.run(bytes, path.basename(document.fileName),
        { decode: (b) => decodeBytes(b, encoding) });
    } catch (error) {
      run = { status: -1, console: `the assembler failed: ${error.message}`, errors: [],
        symbols: [] };
    }
    if (document.isClosed || document.version !== version) return;
    runs.set(key, { version, run });
    const lines = linesOf(document);
    collection.set(document.uri, features.diagnostics(lines, run, language).map((d) => {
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
    output,
    importProblems,
    vscode.commands.registerCommand('korva.assemble', () => assembleCommand(assembler, output)),
    vscode.commands.registerCommand('korva-import.convert',
      () => convertCommand(importer, output, importProblems)),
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
          language);
        return found ? new vscode.Hover(new vscode.MarkdownString(found.markdown),
          rangeOf(found.range)) : null;
      },
    }),
    vscode.languages.registerCompletionItemProvider(LANGUAGE, {
      async provideCompletionItems(document, position) {
        const known = runs.get(document.uri.toString());
        const errorLines = new Set(known ? known.run.errors.map((e) => e.line) : []);
        const found = features.completions(linesOf(document), position.line, position.character,
          language, errorLines);
        return found ? found.map((item) => {
          const completion = new vscode.CompletionItem(item.label, item.kind === 'directive'
            ? vscode.CompletionItemKind.Keyword : vscode.CompletionItemKind.Function);
          completion.detail = item.detail;
          return completion;
        }) : null;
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
  context.subscriptions.push(vscode.workspace.onDidOpenTextDocument(recognise));
  vscode.workspace.textDocuments.forEach(recognise);
  // The extension run from its source folder has no dist/ (the web build makes it): the tasks
  // still work, the assembler's features are left out.
  if (fs.existsSync(path.join(DIST, 'korva.js')) &&
    fs.existsSync(path.join(DIST, 'language.json'))) {
    startAssembler(context);
  } else {
    console.log(`KORVA: no assembler in ${DIST}; build korva-asm.vsix for the diagnostics`);
  }
}

function deactivate() {}

module.exports = { activate, deactivate };

// The simulator in the page: each source that assembles without errors is loaded into the
// simulator (its own thread, simulator_client.js), and Run, Step, Step over, Continue, Stop and
// Reset drive it; the registers and flags, the cycles and instructions, and where it stopped are
// shown here, the current line, the breakpoints and each line's cycles in the editor
// (debug_marks.js), the memory in the memory map's panel (memory_view.js) and the SCI's line in
// a tab of its own (sci_console.js). An edit withdraws the program, as it does the results: the
// next run of the assembler loads the new one.
'use strict';

import {breakpointLines, showCurrentLine, showProgramLines} from './debug_marks.js';
import {MemoryView} from './memory_view.js';
import {hex4} from './s_records.js';
import {SciConsole} from './sci_console.js';
import {SimulatorClient} from './simulator_client.js';
import {onRun} from './workbench.js';

const $ = (id) => document.getElementById(id);
const kDefaultBound = 10000000;
const kChips = ['MC68HC11', 'HD6301/HD6303', 'HD6305'];

// The registers of each chip as korva-run prints them: name, value, digits.
function registersOf(state) {
  if (state.chipNumber === 2) {
    return [['PC', state.pc, 4], ['A', state.a, 2], ['X', state.x & 0xff, 2], ['SP', state.sp, 4],
            ['CC', state.ccr, 2]];
  }
  const list = [['PC', state.pc, 4], ['A', state.a, 2], ['B', state.b, 2],
                ['D', state.a << 8 | state.b, 4], ['X', state.x, 4]];
  if (state.chipNumber === 0) list.push(['Y', state.y, 4]);
  list.push(['SP', state.sp, 4], ['CCR', state.ccr, 2]);
  return list;
}

function flagsOf(state) {
  return state.chipNumber === 2 ? {names: 'HINZC', top: 0x10} : {names: 'SXHINZVC', top: 0x80};
}

// korva-run's line of registers: "PC=E00C A=93 B=00 X=1000 Y=0000 SP=00FF CCR=D4 SXHINZVC=...".
export function registerLine(state) {
  const {names, top} = flagsOf(state);
  const bits = Array.from(names, (_, i) => (state.ccr & (top >> i) ? '1' : '0')).join('');
  return registersOf(state).filter(([name]) => name !== 'D')
    .map(([name, value, digits]) => name + '=' + value.toString(16).toUpperCase()
      .padStart(digits, '0'))
    .join(' ') + ' ' + names + '=' + bits;
}

const grouped = (n) => Math.round(n).toLocaleString('en-US');

export class Debugger {
  // `editor` the source editor (its view carries the marks).
  constructor(editor) {
    this.editor = editor;
    this.section = $('debugger');
    this.status = $('sim-status');
    this.registers = $('sim-registers');
    this.buttons = {run: $('sim-run'), step: $('sim-step'), over: $('sim-over'),
                    continue: $('sim-continue'), stop: $('sim-stop'), reset: $('sim-reset')};
    this.chipChoice = $('sim-chip');
    this.bound = $('sim-bound');
    this.loaded = null;  // {bytes, name} of the program loaded, or null
    this.revealLoaded = false;  // whether the editor is brought to the loaded program's line
    this.lines = [];  // [{line, address, cycles}] of the program loaded
    this.addressOfLine = new Map();
    this.running = false;
    this.previous = null;  // the state before the last command
    this.lastCommand = 'step';
    this.memory = new MemoryView($('memory-map'));
    this.sci = new SciConsole((bytes) => this.client.input(bytes));
    this.client = new SimulatorClient((message) => this.message(message));
    this.client.ready().catch((error) => this.say('The simulator could not be loaded in this ' +
                                                  'browser (' + (error.message || error) + ').'));
    for (const [name, button] of Object.entries(this.buttons)) {
      button.addEventListener('click', () => (name === 'stop' ? this.stop() : this.command(name)));
    }
    this.chipChoice.addEventListener('change', () => {
      if (this.loaded !== null) this.load(this.loaded.bytes, this.loaded.name, true);
    });
    this.bound.addEventListener('input', () => this.readBound());
    onRun((details) => this.runShown(details));
    this.enable(false);
  }

  // ---- The program ----

  runShown({run, report, argument, bytes, stale, opened}) {
    if (stale || run === null || run.status !== 0) {
      this.withdraw(stale ? 'The source changed: it is loaded into the simulator again once ' +
                            'it is assembled.'
        : run === null ? 'No program: the run gave no result.'
          : 'No program: the source has errors, or no HEX file was written. The simulator ' +
            'loads a source that assembles without errors.');
      return;
    }
    const symbols = new Map((report ? report.symbols : []).map((s) => [s.name, s.value]));
    this.memory.setSymbols(symbols);
    this.load(bytes, argument, opened === true);
  }

  // Loads the program; the editor is brought to its reset line when `reveal` (a source just
  // opened, another chip chosen), and left where it is when the program comes from an edit,
  // where the one who types is working.
  load(bytes, name, reveal) {
    if (this.running) this.client.stop();
    this.loaded = {bytes, name};
    this.revealLoaded = reveal;
    this.running = false;
    this.previous = null;
    this.enable(false);
    this.sci.reset();
    this.say('Loading the program into the simulator…');
    this.section.dataset.state = 'loading';
    this.client.load(bytes, name.replace(/^.*[\\/]/, '') || 'prog.asm',
                     Number(this.chipChoice.value));
  }

  // The program goes: the source changed, or has no program.
  withdraw(text) {
    if (this.running) this.client.stop();
    this.running = false;
    this.loaded = null;
    this.lines = [];
    this.addressOfLine = new Map();
    ++this.client.generation;  // what the thread says of the old program is dropped
    this.enable(false);
    this.section.dataset.state = 'none';
    this.say(text);
    this.registers.textContent = '';
    delete this.registers.dataset.text;
    showProgramLines(this.editor.view, []);
    showCurrentLine(this.editor.view, 0, false);
    this.memory.clear(text);
  }

  // ---- Commands ----

  readBound() {
    const text = this.bound.value.replace(/[\s,_]/g, '');
    const value = /^[0-9]{1,13}$/.test(text) ? Number(text) : NaN;
    const good = value >= 1;
    this.bound.setAttribute('aria-invalid', good ? 'false' : 'true');
    return good ? value : null;
  }

  command(name) {
    if (this.loaded === null || this.running) return;
    const bound = this.readBound();
    if (bound === null) {
      this.say('“' + this.bound.value + '” is no number of instructions: a run stops after ' +
               'as many as the field says (by default ' + grouped(kDefaultBound) + ').');
      return;
    }
    this.lastCommand = name;
    if (name === 'run' || name === 'reset') this.sci.reset();
    if (name !== 'reset') {
      this.running = true;
      this.enable(true);
      this.section.dataset.running = 'true';
      this.say(name === 'step' ? 'Stepping…' : 'Running… Stop ends the run.');
    }
    this.sendBreakpoints();
    this.client.command(name, name === 'step' ? 1 : bound);
  }

  stop() {
    if (this.running) this.client.stop();
  }

  // The addresses of the breakpoints' lines that hold an instruction.
  sendBreakpoints() {
    const addresses = [];
    for (const line of breakpointLines(this.editor.view)) {
      if (this.addressOfLine.has(line)) addresses.push(this.addressOfLine.get(line));
    }
    this.client.breakpoints(addresses);
  }

  breakpointsChanged() {
    if (this.loaded !== null) this.sendBreakpoints();
  }

  // The buttons: the commands while the simulator stands, Stop while it runs.
  enable(running) {
    const ready = this.loaded !== null && this.section.dataset.state === 'ready';
    for (const [name, button] of Object.entries(this.buttons)) {
      button.disabled = name === 'stop' ? !running : !ready || running;
    }
    this.section.dataset.running = String(running);
  }

  say(text) {
    this.status.textContent = text;
  }

  // ---- What the simulator's thread says ----

  message(message) {
    if (message.type === 'loaded') {
      if (!message.ok) {
        this.withdraw('The simulator could not load the program: ' + message.message);
        return;
      }
      this.lines = message.lines.map(([line, address, cycles]) => ({line, address, cycles}));
      this.addressOfLine = new Map(this.lines.map(({line, address}) => [line, address]));
      showProgramLines(this.editor.view, this.lines);
      this.section.dataset.state = 'ready';
    } else if (message.type === 'failed') {
      this.running = false;
      this.enable(false);
      this.say('The simulator failed: ' + message.message);
    } else if (message.type === 'state') {
      this.showState(message);
    }
  }

  where(state) {
    return hex4(state.pc) + (state.line > 0 ? ' (line ' + state.line + ')' : '');
  }

  showState({running, state, memory, output, stop, commandSteps, commandMs}) {
    this.sci.received(output);
    this.sci.waiting(state.pending);
    this.showRegisters(state);
    $('sim-cycles').textContent = grouped(state.cycles);
    $('sim-steps').textContent = grouped(state.steps);
    this.section.dataset.cycles = String(state.cycles);
    this.section.dataset.steps = String(state.steps);
    this.section.dataset.line = String(state.line);
    this.section.dataset.pc = hex4(state.pc);
    const size = state.chipNumber === 2 ? 0x2000 : 0x10000;
    const what = {step: 'step', over: 'step over', continue: 'run', run: 'run',
                  reset: 'reset'}[this.lastCommand] || 'step';
    this.memory.update(memory, state.changed, state.changedCount, size, what);
    showCurrentLine(this.editor.view, state.line,
                    !running && (!stop || stop.cause !== 'loaded' || this.revealLoaded));
    if (running) {
      this.say('Running… Stop ends the run. ' + grouped(commandSteps) + ' instructions so far.');
      return;
    }
    if (!stop) return;  // typed input, taken while standing
    this.running = false;
    this.previous = state;
    this.enable(false);
    this.status.dataset.cause = stop.cause;
    const rate = commandMs > 0 ? commandSteps / (commandMs / 1000) : 0;
    this.section.dataset.rate = String(Math.round(rate));
    this.section.dataset.commandSteps = String(commandSteps);
    this.say(this.describe(state, stop, commandSteps, commandMs, rate));
  }

  describe(state, stop, steps, ms, rate) {
    const at = this.where(state);
    const timing = steps >= 100000
      ? ' ' + grouped(steps) + ' instructions in ' + (ms / 1000).toFixed(2) + ' s (' +
        (rate / 1e6).toFixed(1) + ' million a second).'
      : '';
    switch (stop.cause) {
      case 'loaded':
      case 'reset':
        return kChips[state.chipNumber] + ', from the reset vector at ' + at + ': Run, Step or ' +
               'Continue; a click left of a line\'s number sets a breakpoint.';
      case 'step':
        return (this.lastCommand === 'over' ? 'Stepped over to ' : 'Stepped to ') + at + '.' +
               timing;
      case 'breakpoint': return 'Stopped at the breakpoint at ' + at + '.' + timing;
      case 'swi':
        return 'Stopped at the SWI at ' + at + ': Step or Continue takes it.' + timing;
      case 'halted':
        return (state.lastOp === 'STOP' ? 'Halted by STOP, at ' + at
          : state.lastOp === 'illegal' ? 'Halted: an illegal opcode at ' + at
            : 'Halted at ' + at + ': the wait has no interrupt to end it (interrupts masked ' +
              'or none enabled)') + '.' + timing;
      case 'bound':
        return 'Stopped at ' + at + ' after ' + grouped(stop.bound) + ' instructions, the ' +
               'limit: the program does not stop by itself. Continue runs it on.' + timing;
      case 'stopped': return 'Stopped at ' + at + ', as asked.' + timing;
      default: return 'Stopped at ' + at + '.';
    }
  }

  showRegisters(state) {
    const before = this.previous;
    const rows = registersOf(state);
    const {names, top} = flagsOf(state);
    const parts = ['<table class="registers"><caption class="visually-hidden">Registers of the ',
                   kChips[state.chipNumber], '</caption><tr>'];
    for (const [name] of rows) parts.push('<th scope="col">', name, '</th>');
    parts.push('<th scope="col">', names, '</th></tr><tr>');
    const changed = (value, old) => (old !== undefined && value !== old ? ' class="changed"' : '');
    const old = before === null ? new Map() : new Map(registersOf(before).map(([n, v]) => [n, v]));
    for (const [name, value, digits] of rows) {
      parts.push('<td data-register="', name, '"', changed(value, old.get(name)), '>',
                 value.toString(16).toUpperCase().padStart(digits, '0'), '</td>');
    }
    parts.push('<td class="flags">');
    Array.from(names).forEach((flag, i) => {
      const set = (state.ccr & (top >> i)) !== 0;
      parts.push('<span data-flag="', flag, '" class="', set ? 'set' : 'clear', '" title="', flag,
                 set ? ' set' : ' clear', '">', set ? flag : '·', '</span>');
    });
    parts.push('</td></tr></table>');
    this.registers.innerHTML = parts.join('');
    this.registers.dataset.text = registerLine(state);
    this.registers.dataset.chip = kChips[state.chipNumber];
  }
}

// The simulator's own thread: a program is loaded, stepped and run here, away from the page. A
// run goes a bounded number of instructions at a time (a frame), and between two frames this
// thread reads its messages: Stop ends a run within one frame, however long the program would
// go on, and the page never waits for it. The module's script (korva-sim.js) is loaded ahead of
// this script in the same worker, and its WebAssembly is built into this one.
//
// Messages from the page: {type: 'load', generation, bytes, name, chip}, {type: 'command',
// generation, command: 'step' | 'over' | 'continue' | 'run' | 'reset', bound}, {type: 'stop'}, {type:
// 'breakpoints', addresses}, {type: 'input', bytes}. Answers: {type: 'loaded', generation, ok,
// message, lines} and {type: 'state', generation, running, state, memory, output, stop,
// commandSteps, commandMs}.
'use strict';

/* global createKorvaSim */

import kWasm from 'korva-build:sim-wasm';
import {fromBase64} from './storage.js';

// Instructions a frame: a few milliseconds of simulation between two looks at the messages.
const kFrame = 200000;
// Progress is shown this often (milliseconds) while a run goes on.
const kProgressEvery = 50;

const kCommands = {step: 0, over: 1, continue: 2, run: 2};
const kCauses = ['', 'step', 'breakpoint', 'swi', 'halted'];

let sim = null;
let generation = 0;
let running = false;
let stopAsked = false;
let chain = Promise.resolve();

const modulePromise = createKorvaSim({wasmBinary: fromBase64(kWasm)}).then((module) => {
  sim = module;
  self.postMessage({type: 'ready', ok: true});
}, (error) => self.postMessage({type: 'ready', ok: false, message: String(error)}));

// Hands `bytes` to the module for the length of `use(pointer)`.
function withBytes(bytes, use) {
  const pointer = sim._malloc(Math.max(bytes.length, 1));
  try {
    sim.HEAPU8.set(bytes, pointer);
    return use(pointer, bytes.length);
  } finally {
    sim._free(pointer);
  }
}

function withText(text, use) {
  return withBytes(new TextEncoder().encode(text + '\0'), (pointer) => use(pointer));
}

// The next turn of this thread's event loop, with its messages read first.
const channel = new MessageChannel();
const turns = [];
channel.port1.onmessage = () => turns.shift()();
function nextTurn() {
  return new Promise((resolve) => {
    turns.push(resolve);
    channel.port2.postMessage(null);
  });
}

// The state now, with the SCI's new output and the memory, posted to the page.
function postState(extra) {
  const state = JSON.parse(sim.UTF8ToString(sim._korva_sim_state_json()));
  const memory = sim.HEAPU8.slice(sim._korva_sim_memory(), sim._korva_sim_memory() + 0x10000);
  const start = sim._korva_sim_output();
  const output = sim.HEAPU8.slice(start, start + sim._korva_sim_output_length());
  sim._korva_sim_output_taken();
  self.postMessage({type: 'state', generation, running, state, memory, output, ...extra},
                   [memory.buffer, output.buffer]);
}

function load({bytes, name, chip}) {
  const status = withBytes(bytes, (source, length) =>
    withText(name, (namePointer) => sim._korva_sim_load(source, length, namePointer, chip)));
  if (status !== 0) {
    self.postMessage({type: 'loaded', generation, ok: false,
                      message: sim.UTF8ToString(sim._korva_sim_message())});
    return;
  }
  const lines = JSON.parse(sim.UTF8ToString(sim._korva_sim_lines_json()));
  self.postMessage({type: 'loaded', generation, ok: true, lines});
  postState({stop: {cause: 'loaded'}, commandSteps: 0, commandMs: 0});
}

// A command, frame after frame until it ends, is stopped or reaches its bound.
async function command({command, bound}) {
  if (command === 'reset') {
    sim._korva_sim_reset();
    postState({stop: {cause: 'reset'}, commandSteps: 0, commandMs: 0});
    return;
  }
  if (command === 'run') sim._korva_sim_reset();
  const kind = kCommands[command];
  const limit = Math.max(1, Math.floor(Number(bound) || 1));
  running = true;
  stopAsked = false;
  sim._korva_sim_begin(kind);
  const started = performance.now();
  let shown = started;
  let steps = 0;
  let cause = '';
  for (;;) {
    const ended = sim._korva_sim_advance(Math.min(kind === 0 ? 1 : kFrame, limit - steps));
    steps += sim._korva_sim_last_steps();
    if (ended !== 0) {
      cause = kCauses[ended];
      break;
    }
    if (steps >= limit) {
      cause = 'bound';
      break;
    }
    if (stopAsked) {
      cause = 'stopped';
      break;
    }
    const now = performance.now();
    if (now - shown >= kProgressEvery) {
      shown = now;
      postState({commandSteps: steps, commandMs: now - started});
    }
    await nextTurn();
  }
  running = false;
  postState({stop: {cause, bound: limit}, commandSteps: steps,
             commandMs: performance.now() - started});
}

// Breakpoints and input given now: a run takes them at its next frame.
function applyNow(message) {
  if (message.type === 'breakpoints') {
    const addresses = new Uint16Array(message.addresses);
    withBytes(new Uint8Array(addresses.buffer), (pointer) =>
      sim._korva_sim_set_breakpoints(pointer, addresses.length));
  } else {
    withBytes(message.bytes, (pointer, length) => sim._korva_sim_input(pointer, length));
    if (!running) postState({});
  }
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'stop') {
    stopAsked = true;
    return;
  }
  if ((message.type === 'breakpoints' || message.type === 'input') && sim !== null) {
    applyNow(message);
    return;
  }
  // A new program ends the run of the old one.
  if (message.type === 'load') stopAsked = true;
  chain = chain.then(async () => {
    await modulePromise;
    if (sim === null) return;
    if (message.type === 'breakpoints' || message.type === 'input') {
      applyNow(message);
    } else if (message.type === 'load') {
      generation = message.generation;
      load(message);
    } else if (message.type === 'command' && message.generation === generation) {
      await command(message);
    }
  }).catch((error) => {
    running = false;
    self.postMessage({type: 'failed', generation, message: String(error && error.message || error)});
  });
};

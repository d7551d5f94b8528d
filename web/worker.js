// The assembler's own thread: runs are made here, away from the page, so that typing never
// waits for one. The module's script (korva.js) is loaded ahead of this script in the same
// worker, and its WebAssembly (korva.wasm) is built into this one. A message {id, bytes, argument, offset, date} is answered with
// {id, run} or {id, failure: {message, moduleFailed}}, the run's texts and report handed over
// as bytes, not copied.
'use strict';

import kWasm from 'korva-build:wasm';
import {Assembler, RunFailure} from './runner.js';
import {fromBase64} from './storage.js';

const assembler = new Assembler({wasmBinary: fromBase64(kWasm)});
assembler.ready().then(() => self.postMessage({ready: true}),
                       (error) => self.postMessage({ready: false, message: String(error)}));

self.onmessage = async (event) => {
  const {id, bytes, argument, offset, date} = event.data;
  if (id === undefined) return;
  try {
    const run = await assembler.run(bytes, argument, offset, date);
    const texts = [run.console.buffer, run.listing.buffer, run.hex.buffer];
    if (run.report !== null) texts.push(run.report.buffer);
    self.postMessage({id, run}, texts);
  } catch (error) {
    self.postMessage({id, failure: {message: String(error && error.message || error),
                                    moduleFailed: error instanceof RunFailure && error.moduleFailed}});
  }
};

// The assembler's own thread: runs are made here, away from the page, so that typing never
// waits for one. The module (korva.js, with its WebAssembly inside) is loaded ahead of this
// script in the same worker. A message {id, bytes, argument, offset, date} is answered with
// {id, run} or {id, failure: {message, moduleFailed}}, the run's texts handed over, not copied.
'use strict';

import {Assembler, RunFailure} from './runner.js';

const assembler = new Assembler();
assembler.ready().then(() => self.postMessage({ready: true}),
                       (error) => self.postMessage({ready: false, message: String(error)}));

self.onmessage = async (event) => {
  const {id, bytes, argument, offset, date} = event.data;
  if (id === undefined) return;
  try {
    const run = await assembler.run(bytes, argument, offset, date);
    self.postMessage({id, run}, [run.console.buffer, run.listing.buffer, run.hex.buffer]);
  } catch (error) {
    self.postMessage({id, failure: {message: String(error && error.message || error),
                                    moduleFailed: error instanceof RunFailure && error.moduleFailed}});
  }
};

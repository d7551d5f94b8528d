// The page's side of the assembler's thread (worker.js): runs asked for by message, answered in
// order. The worker's script is part of the page's own script (built in at build time), so that
// it starts from a page opened as a file too.
'use strict';

import kWorkerSource from 'korva-build:worker';
import {RunFailure} from './runner.js';

export {RunFailure};

const reportDecoder = new TextDecoder();

export class AssemblerClient {
  constructor() {
    this.pending = new Map();
    this.nextId = 1;
    const url = URL.createObjectURL(new Blob([kWorkerSource], {type: 'text/javascript'}));
    this.worker = new Worker(url);
    this.loaded = new Promise((resolve, reject) => {
      this.worker.addEventListener('message', (event) => {
        const message = event.data;
        if (message.ready === true) resolve();
        if (message.ready === false) reject(new Error(message.message));
        const answer = this.pending.get(message.id);
        if (answer === undefined) return;
        this.pending.delete(message.id);
        if (message.run) {
          // The report comes as bytes, handed over from the worker without a copy, and is read
          // here once.
          const run = message.run;
          if (run.report !== null) run.report = reportDecoder.decode(run.report);
          answer.resolve(run);
        } else {
          answer.reject(new RunFailure(message.failure.message, message.failure.moduleFailed));
        }
      });
      this.worker.addEventListener('error', (event) => reject(new Error(event.message)));
    });
  }

  ready() {
    return this.loaded;
  }

  // As Assembler.run (runner.js), in the worker: {status, console, listing, hex, listingName,
  // hexName, report}, the report as its JSON text (or null); throws a RunFailure.
  run(bytes, argument, offset, date) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject});
      this.worker.postMessage({id, bytes, argument, offset, date});
    });
  }
}

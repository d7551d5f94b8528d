// The page's side of the simulator's thread (sim_worker.js): a program loaded, commands given,
// and the states the thread posts handed to a listener. Each program loaded is a new
// generation: what the thread says of an older one is dropped. The thread's script is built
// into the page's own, so that it starts from a page opened as a file too.
'use strict';

import kWorkerSource from 'korva-build:sim-worker';

export class SimulatorClient {
  // `listener(message)` gets each message of the current generation: {type: 'loaded', ok,
  // message, lines}, {type: 'state', running, state, memory, output, stop, commandSteps,
  // commandMs} or {type: 'failed', message}.
  constructor(listener) {
    this.generation = 0;
    const url = URL.createObjectURL(new Blob([kWorkerSource], {type: 'text/javascript'}));
    this.worker = new Worker(url);
    this.loaded = new Promise((resolve, reject) => {
      this.worker.addEventListener('message', (event) => {
        const message = event.data;
        if (message.type === 'ready') {
          if (message.ok) resolve(); else reject(new Error(message.message));
          return;
        }
        if (message.generation === this.generation) listener(message);
      });
      this.worker.addEventListener('error', (event) => reject(new Error(event.message)));
    });
  }

  ready() {
    return this.loaded;
  }

  // Loads the source `bytes` named `name` on the chip numbered `chip` (-1: as the reset vector
  // leads); the program of the last load is dropped.
  load(bytes, name, chip) {
    ++this.generation;
    this.worker.postMessage({type: 'load', generation: this.generation, bytes, name, chip});
  }

  // 'step', 'over', 'continue', 'run' (from a reset) or 'reset'; a run stops after `bound`
  // instructions at most.
  command(command, bound) {
    this.worker.postMessage({type: 'command', generation: this.generation, command, bound});
  }

  stop() {
    this.worker.postMessage({type: 'stop'});
  }

  breakpoints(addresses) {
    this.worker.postMessage({type: 'breakpoints', addresses});
  }

  input(bytes) {
    this.worker.postMessage({type: 'input', bytes});
  }
}

// The run of the assembler compiled to WebAssembly (korva.js): one module instance at a time.
// A run that fails inside the module (an abort, memory exhausted) leaves that instance
// unusable; it is dropped and a fresh one is loaded for the next run.
'use strict';

/* global createKorva */

// A run that could not be made or did not finish; `moduleFailed` when the module itself gave
// up (a fresh instance is then on its way).
export class RunFailure extends Error {
  constructor(message, moduleFailed) {
    super(message);
    this.moduleFailed = moduleFailed;
  }
}

export class Assembler {
  // `moduleOptions` are handed to each instance made (wasmBinary: the module's WebAssembly).
  constructor(moduleOptions = {}) {
    this.moduleOptions = moduleOptions;
    this.module = null;
    this.loading = null;
  }

  // The module instance, loaded when there is none.
  ready() {
    if (this.loading === null) {
      this.loading = createKorva({...this.moduleOptions}).then((module) => {
        this.module = module;
        return module;
      }, (error) => {
        this.loading = null;
        throw error;
      });
    }
    return this.loading;
  }

  // Assembles `bytes` as the command assembles the file named by `argument`, with the `/H`
  // offset text `hexOffset` and the page header's date text `date`. Returns {status, console,
  // listing, hex, listingName, hexName, report}, the texts as bytes, the run report as the bytes
  // of its JSON text (null when the module has none); throws a RunFailure.
  async run(bytes, argument, hexOffset, date) {
    const korva = await this.ready();
    const withString = (text, use) => {
      const size = korva.lengthBytesUTF8(text) + 1;
      const pointer = korva._malloc(size);
      if (pointer === 0) throw new RunFailure('Not enough memory for the run.', false);
      korva.stringToUTF8(text, pointer, size);
      // Memory is given back on the way out of a run, but not out of an instance that failed.
      let result;
      try {
        result = use(pointer);
      } catch (error) {
        if (error instanceof RunFailure) korva._free(pointer);
        throw error;
      }
      korva._free(pointer);
      return result;
    };
    const fileName = (which) => withString(argument, (pointer) =>
      korva.UTF8ToString(korva._korva_file_name(pointer, which)));
    const text = (which) => {
      const start = korva._korva_text(which);
      return korva.HEAPU8.slice(start, start + korva._korva_text_length(which));
    };
    try {
      const listingName = fileName(1);
      const hexName = fileName(2);
      const source = korva._malloc(Math.max(bytes.length, 1));
      if (source === 0) {
        throw new RunFailure('The source (' + bytes.length + ' bytes) does not fit in the ' +
                             'memory the assembler can have in this browser.', false);
      }
      korva.HEAPU8.set(bytes, source);
      let status;
      try {
        status = withString(argument, (name) => withString(hexOffset, (offsetText) =>
          withString(date, (dateText) =>
            korva._korva_assemble(source, bytes.length, name, offsetText, dateText))));
      } catch (error) {
        if (error instanceof RunFailure) korva._free(source);
        throw error;
      }
      korva._free(source);
      const result = {status, console: text(0), listing: text(1), hex: text(2), listingName,
                      hexName, report: null};
      if (korva._korva_report_json) {
        const start = korva._korva_report_json();
        result.report = korva.HEAPU8.slice(start, start + korva._korva_report_json_length());
      }
      korva._korva_release();
      return result;
    } catch (error) {
      if (error instanceof RunFailure) throw error;
      // The module gave up: it cannot be trusted again. The next run gets a fresh instance.
      if (this.module === korva) {
        this.module = null;
        this.loading = null;
        this.ready().catch(() => {});
      }
      throw new RunFailure(String(error && error.message ? error.message : error), true);
    }
  }
}

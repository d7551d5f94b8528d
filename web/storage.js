// The sources kept in the browser for the next visit (localStorage). A save waits until the
// typing pauses; a save that fails (the storage is full or refused) removes the entry it
// would have replaced, so that an older source never comes back in place of the last one,
// and is reported; it is tried again at the next flush.
'use strict';

const kPause = 400;  // milliseconds without a change before the source is saved

export class KeptEntry {
  // `report(message)` is told of a failed save, and of the next good one (with null).
  constructor(key, report) {
    this.key = key;
    this.report = report;
    this.timer = null;
    this.pending = null;
  }

  // Saves the record `make()` gives once changes pause.
  schedule(make) {
    this.pending = make;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.flush(), kPause);
  }

  // Saves the scheduled record now, if there is one.
  flush() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const make = this.pending;
    this.pending = null;
    if (make !== null) this.save(make());
  }

  // Saves `record` now (null removes the entry); returns whether it is kept.
  save(record) {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = null;
    try {
      if (record === null) {
        localStorage.removeItem(this.key);
      } else {
        localStorage.setItem(this.key, JSON.stringify(record));
      }
      this.report(null);
      return true;
    } catch (error) {
      try {
        localStorage.removeItem(this.key);
      } catch (ignored) {
        // A storage that refuses everything holds no entry to remove either.
      }
      // Tried again at the next flush (a run, leaving the page) unless a change comes first.
      this.pending = () => record;
      this.report(error);
      return false;
    }
  }

  load() {
    try {
      return JSON.parse(localStorage.getItem(this.key) || 'null');
    } catch (error) {
      return null;
    }
  }
}

export function toBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The sources the user works on, kept in the browser's own database (IndexedDB) until the user
// deletes them: each with its name, its HEX offset, its line ends, its text (or, while it is not
// edited, its bytes) and when it last changed. Nothing is removed to make room: a save that the
// browser refuses is reported, and the copy kept before it stays.
//
// Several tabs share the database. Each record carries a revision; a tab saves over a record
// only when it holds the revision the tab last read or wrote, else its work is kept as a new
// record beside the other tab's (both are kept), and the tabs tell each other of every change
// (BroadcastChannel).
'use strict';

const kDatabase = 'korva';
const kStore = 'sources';

const tabId = Math.random().toString(36).slice(2) + Date.now().toString(36);

export function newSourceId() {
  return 's' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
}

function done(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

function finished(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error);
    transaction.onabort = () => reject(transaction.error || new Error('the save was aborted'));
  });
}

export class Workspace {
  // `onChange({id, revision, deleted})` is told of each change another tab makes.
  constructor(onChange) {
    this.db = null;
    this.channel = typeof BroadcastChannel === 'function'
      ? new BroadcastChannel('korva-workspace') : null;
    if (this.channel !== null) {
      this.channel.onmessage = (event) => {
        if (event.data && event.data.tab !== tabId) onChange(event.data);
      };
    }
  }

  async open() {
    const request = indexedDB.open(kDatabase, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(kStore, {keyPath: 'id'});
    this.db = await done(request);
  }

  store(mode) {
    const transaction = this.db.transaction(kStore, mode);
    return {transaction, store: transaction.objectStore(kStore)};
  }

  // Every record, the most recently changed first.
  async list() {
    const {store} = this.store('readonly');
    const records = await done(store.getAll());
    return records.sort((a, b) => b.changed - a.changed);
  }

  async get(id) {
    const {store} = this.store('readonly');
    return (await done(store.get(id))) || null;
  }

  // Keeps `record` ({id, ...}), whose stored revision the tab holds as `base` (0: none).
  // Returns {record, copied}: the record as kept, with its revision and time of change, and
  // whether it was kept as a new record because another tab had saved over `base`. Throws
  // the browser's error (QuotaExceededError when its storage is full): nothing is kept then.
  async save(record, base) {
    const {transaction, store} = this.store('readwrite');
    const stored = (await done(store.get(record.id))) || null;
    let kept = {...record, changed: Date.now(), revision: (stored ? stored.revision : 0) + 1};
    let copied = false;
    if (stored !== null && stored.revision !== base) {
      kept = {...kept, id: newSourceId(), revision: 1};
      copied = true;
    }
    store.put(kept);
    await finished(transaction);
    this.tell({id: kept.id, revision: kept.revision});
    return {record: kept, copied};
  }

  async remove(id) {
    const {transaction, store} = this.store('readwrite');
    store.delete(id);
    await finished(transaction);
    this.tell({id, deleted: true});
  }

  tell(message) {
    if (this.channel !== null) this.channel.postMessage({...message, tab: tabId});
  }
}

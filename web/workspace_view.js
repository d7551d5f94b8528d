// The list of the sources kept in the browser ("Your sources"): each with its name, HEX offset,
// line ends and when it last changed, a button to open it and one to delete it (asked twice).
'use strict';

const kLineEnds = {crlf: 'CR LF', lf: 'LF'};

function when(time) {
  const date = new Date(time);
  const two = (n) => String(n).padStart(2, '0');
  return date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate()) + ' ' +
         two(date.getHours()) + ':' + two(date.getMinutes()) + ':' + two(date.getSeconds());
}

export class WorkspaceList {
  // `hooks`: list() the records; open(record); remove(id).
  constructor(container, hooks) {
    this.container = container;
    this.hooks = hooks;
    this.currentId = null;
    this.list = container.querySelector('ul');
    this.count = container.querySelector('.count');
    this.refreshing = Promise.resolve();
  }

  setCurrent(id) {
    this.currentId = id;
    for (const item of this.list.children) {
      if (item.dataset.id === id) item.setAttribute('aria-current', 'true');
      else item.removeAttribute('aria-current');
    }
  }

  refresh() {
    this.refreshing = this.refreshing.then(() => this.draw()).catch(() => {});
    return this.refreshing;
  }

  async draw() {
    const records = (await this.hooks.list()).filter((r) => r.edited || r.id === this.currentId);
    this.list.textContent = '';
    this.count.textContent = String(records.length);
    for (const stored of records) {
      const item = document.createElement('li');
      item.dataset.id = stored.id;
      item.dataset.name = stored.name;
      if (stored.id === this.currentId) item.setAttribute('aria-current', 'true');
      const open = document.createElement('button');
      open.type = 'button';
      open.className = 'open';
      open.textContent = stored.name || 'prog.asm';
      open.addEventListener('click', () => this.hooks.open(stored));
      const facts = document.createElement('span');
      facts.className = 'facts';
      facts.textContent = (stored.offset ? '/H' + stored.offset + ', ' : '') +
        (kLineEnds[stored.lineEnds] || 'LF') + ', ' + (stored.edited ? 'edited ' : 'opened ') +
        when(stored.changed);
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.className = 'delete';
      remove.textContent = 'Delete';
      remove.setAttribute('aria-label', 'Delete ' + (stored.name || 'prog.asm'));
      remove.addEventListener('click', () => {
        if (remove.dataset.asked !== 'true') {
          remove.dataset.asked = 'true';
          remove.textContent = 'Delete for good?';
          return;
        }
        this.hooks.remove(stored.id);
      });
      item.append(open, ' ', facts, ' ', remove);
      this.list.append(item);
    }
  }
}

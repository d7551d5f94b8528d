// The page's hook points for the panels beside the editor and the results: the editor itself
// (to go to a line), the results' tabs (a panel adds its own), and the runs (each one's results
// handed to whoever asked, after they are shown).
'use strict';

const runListeners = [];
let tabList = null;
let editor = null;

// `listener({run, report, argument})` after each run shown: `run` as Assembler.run gives it
// (texts as bytes), `report` the run report read from its JSON ({symbols, errors, regions,
// blocks}, see korva_web.cpp), null when there is none; `opened` when the run is of a source as
// it was opened, not edited since. A run that gave no result (a character with no byte, a
// failure in the module) is handed as run null.
export function onRun(listener) {
  runListeners.push(listener);
}

export function runShown(details) {
  for (const listener of runListeners) {
    try {
      listener(details);
    } catch (error) {
      console.error(error);
    }
  }
}

export function setEditor(sourceEditor) {
  editor = sourceEditor;
}

// Selects source line `number` (1-based) in the editor and brings it into view.
export function goToLine(number) {
  editor.goToLine(number);
}

function tabs() {
  return Array.from(tabList.querySelectorAll('[role="tab"]'));
}

export function selectTab(tab, focus = true) {
  for (const other of tabs()) {
    const selected = other === tab;
    other.setAttribute('aria-selected', String(selected));
    other.tabIndex = selected ? 0 : -1;
    document.getElementById(other.getAttribute('aria-controls')).hidden = !selected;
  }
  if (focus) tab.focus();
}

function wireTab(tab) {
  tab.addEventListener('click', () => selectTab(tab));
  tab.addEventListener('keydown', (event) => {
    const step = {ArrowRight: 1, ArrowLeft: -1}[event.key];
    if (step === undefined) return;
    event.preventDefault();
    const all = tabs();
    selectTab(all[(all.indexOf(tab) + step + all.length) % all.length]);
  });
}

// The results' tab list: its tabs and those added later switch with a click or the arrows.
export function setUpTabs(list) {
  tabList = list;
  tabs().forEach(wireTab);
}

// Adds a tab named `label` showing `panel` (an element with an id, placed after the results'
// other panels and hidden until its tab is chosen); returns the tab.
export function addResultsTab(label, panel) {
  const tab = document.createElement('button');
  tab.type = 'button';
  tab.setAttribute('role', 'tab');
  tab.id = 'tab-' + panel.id;
  tab.setAttribute('aria-controls', panel.id);
  tab.setAttribute('aria-selected', 'false');
  tab.tabIndex = -1;
  tab.textContent = label;
  tabList.append(tab);
  panel.setAttribute('role', 'tabpanel');
  panel.setAttribute('aria-labelledby', tab.id);
  panel.hidden = true;
  const panels = document.getElementById('result-panels');
  panels.append(panel);
  wireTab(tab);
  return tab;
}

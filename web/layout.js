// The divider between the source and the results: dragged, or moved with the arrow keys (Home
// and End to either end), it shares the window's width between them; the choice is kept for the
// next visit. By default the source gets room for 80 columns where the window has it.
'use strict';

const kKey = 'korva.source-width';
const kColumns = 80;

export function setUpDivider(divider, main, editor) {
  const minimum = () => 20 * parseFloat(getComputedStyle(document.documentElement).fontSize);
  const widest = () => main.clientWidth - minimum() - divider.offsetWidth;
  // The width the editor needs for `kColumns` columns: its gutters, the text and its margins.
  const wanted = () => {
    const view = editor.view;
    const gutters = view.dom.querySelector('.cm-gutters');
    const content = view.contentDOM;
    const padding = parseFloat(getComputedStyle(content).paddingLeft) +
                    parseFloat(getComputedStyle(content).paddingRight);
    return Math.ceil((gutters ? gutters.offsetWidth : 0) + kColumns * view.defaultCharacterWidth +
                     padding + 24);
  };
  let chosen = null;
  try {
    chosen = Number(localStorage.getItem(kKey)) || null;
  } catch (error) {
    chosen = null;
  }
  const apply = (width) => {
    const clamped = Math.round(Math.max(minimum(), Math.min(width, widest())));
    main.style.setProperty('--source-width', clamped + 'px');
    divider.setAttribute('aria-valuenow', String(Math.round(100 * clamped / main.clientWidth)));
    return clamped;
  };
  const set = (width, keep) => {
    const applied = apply(width);
    if (!keep) return;
    chosen = applied;
    try {
      localStorage.setItem(kKey, String(applied));
    } catch (error) {
      // Not kept: the width holds for this visit.
    }
  };
  divider.setAttribute('aria-valuemin', '0');
  divider.setAttribute('aria-valuemax', '100');
  const layOut = () => apply(chosen === null ? wanted() : chosen);
  layOut();
  window.addEventListener('resize', layOut);
  // The editor's gutters grow with the number of lines: the room for 80 columns follows them.
  new ResizeObserver(() => {
    if (chosen === null) layOut();
  }).observe(editor.view.dom);

  const current = () => parseFloat(main.style.getPropertyValue('--source-width')) || wanted();
  divider.addEventListener('keydown', (event) => {
    const step = main.clientWidth / 20;
    const moves = {ArrowLeft: current() - step, ArrowRight: current() + step,
                   Home: minimum(), End: widest()};
    if (!(event.key in moves)) return;
    event.preventDefault();
    set(moves[event.key], true);
  });
  divider.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    divider.setPointerCapture(event.pointerId);
    const left = main.getBoundingClientRect().left;
    const move = (moved) => set(moved.clientX - left, true);
    divider.addEventListener('pointermove', move);
    divider.addEventListener('pointerup', () => divider.removeEventListener('pointermove', move),
                             {once: true});
  });
  // Twice clicked, the divider goes back to the room for 80 columns.
  divider.addEventListener('dblclick', () => {
    chosen = null;
    try {
      localStorage.removeItem(kKey);
    } catch (error) {
      // Nothing was kept.
    }
    layOut();
  });
}

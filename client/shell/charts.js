// Charts drawn with Chart.js from the chart descriptions of `chart-specs.js`: on screen in
// the theme's colours, and once more off screen in print colours on white at print resolution,
// as a picture that only the printout shows. A canvas that is drawn when printing starts prints
// blank, so every print picture is made before: after the screen charts are painted, and at the
// latest when a print asks for it.
import { FORMATS } from '../domain/chart-specs.js';
import { chartTableMarkup } from './chart-cards.js';
import { loadScript } from './script-loader.js';

// Chart.js and the Chart.js settings of a chart description come in their own script,
// plastic-charts.js (built from chart-library.js), loaded when the first chart is drawn: until
// then the page neither downloads nor parses them.
const LIBRARY_FILE = 'plastic-charts.js';
let library = null;

/** The library once its script has run, else null. */
function loadedLibrary() {
  return (library ??= globalThis.plasticCharts ?? null);
}

/** Resolves with the library, adding its script to the page the first time. A failed load is
 *  tried again at the next call. */
export function loadChartLibrary() {
  return loadScript(LIBRARY_FILE, 'plasticCharts').then((lib) => (library = lib));
}

/** Screen colours: the theme's variables, with their values as a fallback. */
const THEME = {
  gold: ['--gold', '#fbbf24'],
  purple: ['--purple', '#8b5cf6'],
  red: ['--red', '#ef4444'],
  sky: ['--green', '#38bdf8'],
  mint: [null, '#34d399'],
  pink: [null, '#f472b6'],
  grey: [null, '#94a3b8'],
};
/** The same hues, dark enough to read on paper. */
const PRINT = {
  gold: '#b45309',
  purple: '#6d28d9',
  red: '#b91c1c',
  sky: '#0369a1',
  mint: '#047857',
  pink: '#be185d',
  grey: '#64748b',
};

/** The printed width of a chart, in CSS pixels (its picture has 3 pixels per CSS pixel: see
 *  chart-library.js). */
const PRINT_WIDTH = 680;

// Read once: the theme does not change while the page is open.
let theme = null;
function screenColours() {
  if (theme) return theme;
  const style = getComputedStyle(document.documentElement);
  const out = {};
  for (const [name, [variable, fallback]] of Object.entries(THEME)) {
    out[name] = (variable && style.getPropertyValue(variable).trim()) || fallback;
  }
  theme = {
    ...out,
    text: style.getPropertyValue('--muted').trim() || '#cbd5e1',
    grid: 'rgba(255, 255, 255, .08)',
    font: getComputedStyle(document.body).fontFamily,
  };
  return theme;
}

const PAPER = { ...PRINT, text: '#111', grid: '#d4d4d4' };
const paperColours = () => ({ ...PAPER, font: screenColours().font });

// The charts on show, by canvas; a chart whose canvas has left the page is let go at the next draw.
const live = new Map();

// Follows the size of every chart's box (a window made wider or narrower).
let boxes = null;
function boxWatcher() {
  boxes ??= new ResizeObserver((entries) => {
    for (const entry of entries) {
      const chart = live.get(entry.target.querySelector('canvas'));
      const width = Math.round(entry.contentRect.width);
      const height = Math.round(entry.contentRect.height);
      // A box out of sight (a printout shows the picture instead) keeps its chart as it is.
      if (chart && width > 0 && height > 0 && (width !== chart.width || height !== chart.height)) chart.resize(width, height);
    }
  });
  return boxes;
}

function releaseDetached() {
  for (const [canvas, chart] of live) {
    if (!canvas.isConnected) {
      chart.destroy();
      live.delete(canvas);
      boxes?.unobserve(canvas.parentElement);
    }
  }
}

/** Draws a chart description on a canvas of the page, at the size (CSS pixels) of its box; the
 *  library must be loaded. */
export function drawChart(canvas, spec, [width, height]) {
  releaseDetached();
  live.get(canvas)?.destroy();
  canvas.width = width;
  canvas.height = height;
  live.set(canvas, library.createChart(canvas, spec, { colours: screenColours(), formats: FORMATS }));
  boxWatcher().observe(canvas.parentElement);
}

/** The chart in print colours on white, as a PNG data address, drawn off screen; the library
 *  must be loaded. */
export function printPicture(spec) {
  const canvas = document.createElement('canvas');
  canvas.width = PRINT_WIDTH;
  canvas.height = spec.printHeight;
  const chart = library.createChart(canvas, spec, { colours: paperColours(), formats: FORMATS, print: true });
  try {
    return canvas.toDataURL('image/png');
  } finally {
    chart.destroy();
  }
}

// Print pictures still to make: the image and its chart description.
const pending = new Map();
let scheduled = null;

function makePending(limit = Infinity) {
  const start = performance.now();
  for (const [img, spec] of pending) {
    pending.delete(img);
    if (img.isConnected) img.src = printPicture(spec);
    if (performance.now() - start > limit) break;
  }
}

// The pictures wait until the charts have stayed as they are for a moment: a page drawn again
// and again (others' changes coming in) makes them once, not at every draw. A print before that
// makes them at once.
const PRINT_AFTER_MS = 1500;
let quiet = null;

function schedule() {
  if (pending.size === 0) return;
  clearTimeout(quiet);
  quiet = setTimeout(() => {
    quiet = null;
    makeWhenIdle();
  }, PRINT_AFTER_MS);
}

function makeWhenIdle() {
  if (scheduled !== null || pending.size === 0) return;
  // A few pictures per idle moment.
  const idle = window.requestIdleCallback ?? ((fn) => setTimeout(fn, 50));
  scheduled = idle(() => {
    scheduled = null;
    makePending(20);
    makeWhenIdle();
  });
}

/** Makes the print picture of a chart into `img` soon, replacing any older one. */
export function preparePrint(img, spec) {
  pending.set(img, spec);
  schedule();
}

/** Resolves once every print picture on the page is made and decoded. */
export async function printReady() {
  // A print right after the page was drawn waits for the library and the charts it draws.
  if (!loadedLibrary()) await loadChartLibrary().catch(() => {});
  if (loadedLibrary()) makePending();
  const images = [...document.querySelectorAll('img[data-chart-print]')];
  await Promise.all(images.map((img) => (img.getAttribute('src') ? img.decode().catch(() => {}) : null)));
}

// A print that starts before the pictures are made (Ctrl+P right after a draw) makes them at once.
if (typeof window !== 'undefined') window.addEventListener('beforeprint', () => loadedLibrary() && makePending());

/**
 * Draws the charts of the cards made by `chartCard` inside `root`, binds their table toggles and
 * prepares their print pictures. `specs` are the descriptions the cards were made from.
 */
export function showCharts(root, specs) {
  const shown = specs
    .map((spec) => ({ spec, card: root.querySelector(`[data-chart="${spec.key}"]`) }))
    .filter(({ card }) => card?.querySelector('canvas'));
  for (const { spec, card } of shown) {
    const toggle = card.querySelector('.chart-toggle');
    const room = card.querySelector('.chart-table');
    toggle.onclick = () => {
      const open = toggle.getAttribute('aria-expanded') !== 'true';
      if (open && !room.firstChild) room.innerHTML = chartTableMarkup(spec);
      room.classList.toggle('hidden', !open);
      toggle.setAttribute('aria-expanded', String(open));
    };
  }
  const draw = () => {
    // Cards that left the page while the library was loading are not drawn.
    const present = shown.filter(({ card }) => card.isConnected);
    // Every box measured at once: one layout of the page, not one per chart.
    const sizes = present.map(({ card }) => {
      const box = card.querySelector('.chart-box');
      return [box.clientWidth, box.clientHeight];
    });
    present.forEach(({ spec, card }, i) => {
      const canvas = card.querySelector('canvas');
      drawChart(canvas, spec, sizes[i]);
      canvas.dataset.drawn = '';
      preparePrint(card.querySelector('img[data-chart-print]'), spec);
    });
  };
  if (loadedLibrary()) draw();
  // Without the library (its file could not be had) the charts stay empty; their tables work.
  else loadChartLibrary().then(draw, () => {});
}

/**
 * `showCharts` once the page as drawn now has been painted: the figures around the charts show
 * without waiting for them. `makeSpecs` gives the descriptions then; nothing is drawn if the
 * page has been drawn anew in between.
 */
export function showChartsAfterPaint(root, makeSpecs) {
  const canvases = [...root.querySelectorAll('[data-chart] canvas')];
  requestAnimationFrame(() =>
    setTimeout(() => {
      if (canvases.some((c) => c.isConnected)) showCharts(root, makeSpecs());
    }, 0),
  );
}

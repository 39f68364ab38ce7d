// Charts drawn with Chart.js from the chart descriptions of `chart-specs.js`: on screen in
// the theme's colours, and once more off screen in print colours on white at print resolution,
// as a picture that only the printout shows. A canvas that is drawn when printing starts prints
// blank, so every print picture is made before: after the screen charts are painted, and at the
// latest when a print asks for it.
import {
  Chart,
  BarController,
  LineController,
  BarElement,
  LineElement,
  PointElement,
  CategoryScale,
  LinearScale,
  Legend,
  Tooltip,
  BasicPlatform,
} from 'chart.js';
import { FORMATS } from '../domain/chart-specs.js';
import { chartTableMarkup } from './chart-cards.js';

Chart.register(BarController, LineController, BarElement, LineElement, PointElement, CategoryScale, LinearScale, Legend, Tooltip);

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

/** The printed size of a chart, in CSS pixels, and the pixels per CSS pixel of its picture. */
const PRINT_WIDTH = 680;
const PRINT_RATIO = 3;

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

// Fills the picture's background: a canvas is transparent, a printout needs white.
const paper = {
  id: 'paper',
  beforeDraw(chart) {
    const { ctx, width, height } = chart;
    ctx.save();
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, width, height);
    ctx.restore();
  },
};

function withAlpha(colour, alpha) {
  const m = /^#([0-9a-f]{6})$/i.exec(colour);
  if (!m) return colour;
  const n = parseInt(m[1], 16);
  return `rgba(${n >> 16}, ${(n >> 8) & 255}, ${n & 255}, ${alpha})`;
}

/**
 * The Chart.js configuration of a chart description in a set of colours.
 * @param {object} spec  from `chart-specs.js`
 * @param {object} colours
 * @param {boolean} print
 */
function configOf(spec, colours, print) {
  const font = { family: colours.font, size: print ? 11 : 10 };
  const valueAxis = spec.horizontal ? 'x' : 'y';
  const scale = (format, extra = {}) => ({
    stacked: spec.stacked,
    grid: { color: colours.grid },
    ticks: { color: colours.text, font, callback: (v) => FORMATS[format](v) },
    ...extra,
  });
  const categoryTicks = {
    color: colours.text,
    font,
    autoSkip: true,
    maxRotation: spec.horizontal ? 0 : 50,
  };
  const scales = {
    [spec.horizontal ? 'y' : 'x']: { stacked: spec.stacked, grid: { display: false }, ticks: categoryTicks },
    [valueAxis]: scale(spec.axes.value, { beginAtZero: true }),
  };
  if (spec.axes.side) {
    scales.side = scale(spec.axes.side, { position: 'right', beginAtZero: true, stacked: false, grid: { display: false } });
  }
  return {
    type: 'bar',
    data: {
      labels: spec.labels,
      datasets: spec.datasets.map((d) => {
        const colour = colours[d.colour] ?? colours.grey;
        const line = d.kind === 'line';
        return {
          type: line ? 'line' : 'bar',
          label: d.label,
          data: d.values,
          backgroundColor: line ? colour : withAlpha(colour, print ? 0.85 : 0.8),
          borderColor: colour,
          borderWidth: line ? 2 : 0,
          pointRadius: line ? (spec.labels.length > 40 ? 0 : 2) : undefined,
          [spec.horizontal ? 'xAxisID' : 'yAxisID']: d.axis === 'side' ? 'side' : valueAxis,
          stack: spec.stacked && !line ? 'stack' : undefined,
          order: line ? 0 : 1, // lines over bars
          maxBarThickness: spec.horizontal ? 22 : 40,
        };
      }),
    },
    options: {
      indexAxis: spec.horizontal ? 'y' : 'x',
      animation: false,
      maintainAspectRatio: false,
      // Sizes come from here (see `showCharts`), so that drawing one chart does not lay out the
      // page anew for the next.
      responsive: false,
      devicePixelRatio: print ? PRINT_RATIO : undefined,
      interaction: { mode: 'index', intersect: false },
      scales,
      plugins: {
        legend: {
          display: spec.datasets.length > 1,
          position: 'bottom',
          labels: { color: colours.text, font, boxWidth: 10, boxHeight: 10, sort: (a, b) => a.datasetIndex - b.datasetIndex },
        },
        tooltip: {
          enabled: !print,
          titleFont: font,
          bodyFont: font,
          callbacks: {
            label(item) {
              const d = spec.datasets[item.datasetIndex];
              return `${d.label}: ${FORMATS[d.format](item.raw)}`;
            },
          },
        },
      },
    },
    plugins: print ? [paper] : [],
  };
}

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

/** Draws a chart description on a canvas of the page, at the size (CSS pixels) of its box. */
export function drawChart(canvas, spec, [width, height]) {
  releaseDetached();
  live.get(canvas)?.destroy();
  canvas.width = width;
  canvas.height = height;
  live.set(canvas, new Chart(canvas, configOf(spec, screenColours(), false)));
  boxWatcher().observe(canvas.parentElement);
}

/** The chart in print colours on white, as a PNG data address, drawn off screen. */
export function printPicture(spec) {
  const canvas = document.createElement('canvas');
  canvas.width = PRINT_WIDTH;
  canvas.height = spec.printHeight;
  const chart = new Chart(canvas, { ...configOf(spec, paperColours(), true), platform: BasicPlatform });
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

function schedule() {
  if (scheduled !== null || pending.size === 0) return;
  // After the frame that shows the screen charts, a few pictures per idle moment.
  const idle = window.requestIdleCallback ?? ((fn) => setTimeout(fn, 50));
  scheduled = idle(() => {
    scheduled = null;
    makePending(20);
    schedule();
  });
}

/** Makes the print picture of a chart into `img` soon, replacing any older one. */
export function preparePrint(img, spec) {
  pending.set(img, spec);
  schedule();
}

/** Resolves once every print picture on the page is made and decoded. */
export async function printReady() {
  makePending();
  const images = [...document.querySelectorAll('img[data-chart-print]')];
  await Promise.all(images.map((img) => (img.getAttribute('src') ? img.decode().catch(() => {}) : null)));
}

// A print that starts before the pictures are made (Ctrl+P right after a draw) makes them at once.
if (typeof window !== 'undefined') window.addEventListener('beforeprint', () => makePending());

/**
 * Draws the charts of the cards made by `chartCard` inside `root`, binds their table toggles and
 * prepares their print pictures. `specs` are the descriptions the cards were made from.
 */
export function showCharts(root, specs) {
  const shown = specs
    .map((spec) => ({ spec, card: root.querySelector(`[data-chart="${spec.key}"]`) }))
    .filter(({ card }) => card?.querySelector('canvas'));
  // Every box measured at once: one layout of the page, not one per chart.
  const sizes = shown.map(({ card }) => {
    const box = card.querySelector('.chart-box');
    return [box.clientWidth, box.clientHeight];
  });
  shown.forEach(({ spec, card }, i) => {
    const canvas = card.querySelector('canvas');
    drawChart(canvas, spec, sizes[i]);
    canvas.dataset.drawn = '';
    preparePrint(card.querySelector('img[data-chart-print]'), spec);
    const toggle = card.querySelector('.chart-toggle');
    const room = card.querySelector('.chart-table');
    toggle.onclick = () => {
      const open = toggle.getAttribute('aria-expanded') !== 'true';
      if (open && !room.firstChild) room.innerHTML = chartTableMarkup(spec);
      room.classList.toggle('hidden', !open);
      toggle.setAttribute('aria-expanded', String(open));
    };
  });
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

// The charting library and the Chart.js settings of a chart description, bundled into a script
// of its own (plastic-charts.js) that the page loads only when it first draws a chart
// (charts.js): the script parsed at start-up stays small. Only the parts the charts use are
// registered. The colours and number formats come from the page's script, which follows the
// theme and the language.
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

Chart.register(BarController, LineController, BarElement, LineElement, PointElement, CategoryScale, LinearScale, Legend, Tooltip);

/** The pixels per CSS pixel of a chart's print picture. */
const PRINT_RATIO = 3;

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
 * @param {object} FORMATS  the number formats by name, from `chart-specs.js`
 */
function configOf(spec, colours, print, FORMATS) {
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

/**
 * A chart of a description on `canvas`: on screen, or off screen as a print picture (`print`).
 * @param {HTMLCanvasElement} canvas
 * @param {object} spec  from `chart-specs.js`
 * @param {{colours: object, formats: object, print?: boolean}} how
 */
function createChart(canvas, spec, { colours, formats, print = false }) {
  const config = configOf(spec, colours, print, formats);
  return new Chart(canvas, print ? { ...config, platform: BasicPlatform } : config);
}

globalThis.plasticCharts = { createChart };

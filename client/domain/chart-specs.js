// What the charts show, as plain descriptions: heading, category labels, data sets with their
// colour, axis and number format, and the same numbers as a table. Pure: `shell/charts.js`
// draws them (their cards' markup is in `shell/chart-cards.js`); Node tests them.
import { fmtDay, fmtMonth, money, qty } from './formats.js';
import { tr } from './i18n.js';

/** How the values of an axis read: a taka amount, a quantity or a percentage. */
export const FORMATS = {
  money,
  qty,
  percent: (v) => `${qty(v)}%`,
};

/** Product colours of the stacked production chart, the rest last. */
const PRODUCT_COLOURS = ['purple', 'sky', 'gold', 'red', 'mint', 'pink'];

const bar = (label, values, colour, format, axis = 'value') => ({ kind: 'bar', label, values, colour, format, axis });
const line = (label, values, colour, format, axis = 'value') => ({ kind: 'line', label, values, colour, format, axis });

// A chart over time: by month or by day.
function overTime(chart) {
  const byDay = chart.by === 'day';
  return {
    labels: chart.keys.map(byDay ? fmtDay : fmtMonth),
    category: byDay ? tr('দিন', 'Day') : tr('মাস', 'Month'),
    when: byDay ? tr('দৈনিক', 'Daily') : tr('মাসিক', 'Monthly'),
  };
}

const VERTICAL_HEIGHT = 300;
const barsHeight = (n) => 70 + 24 * Math.max(n, 1);

// A top list as horizontal bars: one bar a name, its value in the form of the given data set.
function topBars(key, { title, category, list, dataset }) {
  return {
    key,
    title,
    labels: list.map((x) => x.name),
    category,
    horizontal: true,
    axes: { value: dataset.format },
    datasets: [{ ...dataset, values: list.map((x) => x.value) }],
    printHeight: barsHeight(list.length),
  };
}

/**
 * The five charts of the reports page for a period's figures (`periodReport`).
 * @param {ReturnType<import('./period-figures.js').periodReport>} report
 */
export function reportChartSpecs(report) {
  const c = report.chart;
  const t = overTime(c);
  // A chart over the months (or days) of the period.
  const overPeriod = (key, what, axes, datasets, stacked = false) => ({
    key,
    title: `${t.when} ${what}`,
    labels: t.labels,
    category: t.category,
    stacked,
    axes,
    datasets,
    printHeight: VERTICAL_HEIGHT,
  });
  return [
    overPeriod('money', tr('বিক্রয়, ক্রয়, খরচ ও ক্যাশ ফলাফল', 'sales, purchases, expenses and cash result'), { value: 'money' }, [
      bar(tr('বিক্রয়', 'Sales'), c.sales, 'gold', 'money'),
      bar(tr('ক্রয়', 'Purchases'), c.purchases, 'purple', 'money'),
      bar(tr('খরচ', 'Expenses'), c.expenses, 'red', 'money'),
      line(tr('ক্যাশ ফলাফল', 'Cash result'), c.cashResult, 'sky', 'money'),
    ]),
    overPeriod(
      'production',
      tr('উৎপাদন ও রিজেক্ট হার', 'production and reject rate'),
      { value: 'qty', side: 'percent' },
      [
        ...c.products.map((p, i) =>
          bar(p.id === null ? tr('অন্যান্য', 'Others') : p.name, p.values, PRODUCT_COLOURS[i] ?? 'grey', 'qty'),
        ),
        line(tr('রিজেক্ট হার', 'Reject rate'), c.rejectRate, 'red', 'percent', 'side'),
      ],
      true,
    ),
    overPeriod('waste', tr('বর্জ্য ও রিসাইকেল', 'waste and recycled'), { value: 'qty' }, [
      bar(tr('বর্জ্য', 'Waste'), c.waste, 'red', 'qty'),
      bar(tr('রিসাইকেল', 'Recycled'), c.recycled, 'mint', 'qty'),
    ]),
    topBars('customers', {
      title: tr('শীর্ষ ১০ ক্রেতা (বিক্রয়)', 'Top 10 customers by sales'),
      category: tr('ক্রেতা', 'Customer'),
      list: report.topCustomers,
      dataset: bar(tr('বিক্রয়', 'Sales'), null, 'gold', 'money'),
    }),
    topBars('products', {
      title: tr('শীর্ষ ১০ পণ্য (বিক্রয়ের পরিমাণ)', 'Top 10 products by quantity sold'),
      category: tr('পণ্য', 'Product'),
      list: report.topProducts,
      dataset: bar(tr('বিক্রয়ের পরিমাণ', 'Quantity sold'), null, 'purple', 'qty'),
    }),
  ];
}

/** The dashboard's chart: sales and good production of the recent days (`recentDays`). Of days
 *  alone, without their numbers yet, it serves for the chart's card. */
export function recentDaysSpec({ keys, sales = [], production = [] }) {
  return {
    key: 'recent',
    title: tr(`বিক্রয় ও উৎপাদন — গত ${qty(keys.length)} দিন`, `Sales and production — last ${keys.length} days`),
    labels: keys.map(fmtDay),
    category: tr('দিন', 'Day'),
    axes: { value: 'money', side: 'qty' },
    datasets: [
      bar(tr('বিক্রয়', 'Sales'), sales, 'gold', 'money'),
      line(tr('উৎপাদন', 'Production'), production, 'sky', 'qty', 'side'),
    ],
    printHeight: 260,
  };
}

/** A chart's numbers as table cells: the category, then one formatted value per data set. */
export function chartTable(spec) {
  return {
    head: [spec.category, ...spec.datasets.map((d) => d.label)],
    rows: spec.labels.map((label, i) => [label, ...spec.datasets.map((d) => FORMATS[d.format](d.values[i]))]),
  };
}

// The dispatch table of the page switch: one renderer per page key. A key without a page of its
// own yet draws the dashboard.
import { renderDashboard } from './dashboard.js';

export { renderDashboard };

export const PAGES = {
  dashboard: renderDashboard,
  materials: renderDashboard,
  purchases: renderDashboard,
  production: renderDashboard,
  products: renderDashboard,
  machines: renderDashboard,
  workers: renderDashboard,
  quality: renderDashboard,
  waste: renderDashboard,
  sales: renderDashboard,
  customers: renderDashboard,
  suppliers: renderDashboard,
  payments: renderDashboard,
  expenses: renderDashboard,
  reports: renderDashboard,
  settings: renderDashboard,
};

/** Forms the quick actions open over their pages; filled in as the pages arrive. */
export const QUICK_FORMS = {};

// The dispatch table of the page switch: one renderer per page key.
import { renderDashboard } from './dashboard.js';
import { renderMaterials, renderPurchases } from './materials.js';
import { renderProduction, productionForm } from './production.js';
import { renderProducts } from './products.js';
import { renderSales, saleForm } from './sales.js';
import { renderCustomers, renderSuppliers, renderPayments } from './parties.js';
import { renderQuality, renderWaste } from './quality.js';
import { renderMachines, renderWorkers, renderExpenses } from './staff.js';
import { renderReports } from './reports.js';
import { renderSettings } from './settings.js';
import { renderActivity } from './activity.js';

export { renderDashboard };

export const PAGES = {
  dashboard: renderDashboard,
  materials: renderMaterials,
  purchases: renderPurchases,
  production: renderProduction,
  products: renderProducts,
  machines: renderMachines,
  workers: renderWorkers,
  quality: renderQuality,
  waste: renderWaste,
  sales: renderSales,
  customers: renderCustomers,
  suppliers: renderSuppliers,
  payments: renderPayments,
  expenses: renderExpenses,
  reports: renderReports,
  settings: renderSettings,
  activity: renderActivity,
};

/** The forms the quick actions open over their freshly drawn pages. */
export const QUICK_FORMS = {
  sale: () => saleForm(),
  production: () => productionForm(),
};

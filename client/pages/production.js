// Placeholder until this page family is built: its pages draw the dashboard.
import { renderDashboard } from './dashboard.js';

export const renderProduction = renderDashboard;
export function productionForm() {}

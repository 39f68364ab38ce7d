// The demo data set: a complete document for a small plastic factory whose
// figures agree with each other. It is what the client shows before anything
// is stored, the source of the settings defaults, and the demo reset.

import { defaultSettings } from './document.js';

const KG = 'কেজি';
const PIECE = 'পিস';
const RUNNING = 'চালু';

const PP = 'PP Granules';
const HDPE = 'HDPE Granules';
const MASTERBATCH = 'Color Masterbatch';
const POLYMER_TRADERS = 'মেসার্স পলিমার ট্রেডার্স';
const COLOR_CHEM = 'কালার কেম সাপ্লাই';
const RAHIM = 'রহিম প্লাস্টিক হাউস';
const SYLHET_HOMEWARE = 'সিলেট হোমওয়্যার';
const BUCKET = '২০ লিটার প্লাস্টিক বালতি';
const BOTTLE = '১ লিটার প্লাস্টিক বোতল';
const PIPE = '১ ইঞ্চি প্লাস্টিক পাইপ';
const INJECTION_MACHINE = 'Injection Molding Machine-1';
const EXTRUSION_LINE = 'Extrusion Line-1';
const OPERATOR_1 = 'মোঃ রফিকুল ইসলাম';
const OPERATOR_2 = 'সুমন আহমেদ';
const DAY = 'দিন';
const NIGHT = 'রাত';
const PASS = 'পাস';

/**
 * A new demo document. Every call builds new objects throughout, so changing
 * one result never shows in another; no value depends on the date or chance.
 * @returns {object}
 */
export function seed() {
  return {
    version: 1,
    settings: defaultSettings(),
    materials: [
      { id: 'RM-1', code: 'RM-PP-01', name: PP, category: 'Polypropylene', unit: KG,
        openingStock: 1000, minStock: 250, color: 'Natural', note: '' },
      { id: 'RM-2', code: 'RM-HDPE-01', name: HDPE, category: 'HDPE', unit: KG,
        openingStock: 800, minStock: 200, color: 'Natural', note: '' },
      { id: 'RM-3', code: 'RM-MB-01', name: MASTERBATCH, category: 'Masterbatch', unit: KG,
        openingStock: 120, minStock: 30, color: 'Blue', note: '' },
    ],
    suppliers: [
      { id: 'SP-1', name: POLYMER_TRADERS, phone: '01800000001', address: 'ঢাকা',
        type: 'PP/HDPE', note: '' },
      { id: 'SP-2', name: COLOR_CHEM, phone: '01800000002', address: 'নারায়ণগঞ্জ',
        type: 'Masterbatch', note: '' },
    ],
    customers: [
      { id: 'C-1', name: RAHIM, phone: '01700000001', address: 'মৌলভীবাজার', note: '' },
      { id: 'C-2', name: SYLHET_HOMEWARE, phone: '01700000002', address: 'সিলেট', note: '' },
    ],
    purchases: [
      { id: 'PU-1', invoice: 'RP-1001', date: '2026-09-20', materialId: 'RM-1', material: PP,
        supplierId: 'SP-1', supplier: POLYMER_TRADERS, qty: 700, unit: KG, rate: 145,
        total: 101500, paid: 80000, note: '' },
      { id: 'PU-2', invoice: 'RP-1002', date: '2026-09-21', materialId: 'RM-3', material: MASTERBATCH,
        supplierId: 'SP-2', supplier: COLOR_CHEM, qty: 70, unit: KG, rate: 310,
        total: 21700, paid: 21700, note: '' },
    ],
    products: [
      { id: 'PR-1', code: 'P-BKT-20', name: BUCKET, category: 'বালতি', unit: PIECE,
        openingStock: 120, minStock: 50, salePrice: 260, photo: '', note: '' },
      { id: 'PR-2', code: 'P-BTL-1L', name: BOTTLE, category: 'বোতল', unit: PIECE,
        openingStock: 500, minStock: 150, salePrice: 35, photo: '', note: '' },
      { id: 'PR-3', code: 'P-PIPE-1', name: PIPE, category: 'পাইপ', unit: PIECE,
        openingStock: 80, minStock: 30, salePrice: 190, photo: '', note: '' },
    ],
    machines: [
      { id: 'MC-1', code: 'IM-01', name: INJECTION_MACHINE, type: 'Injection', model: 'HXF-180',
        capacity: '180 Ton', status: RUNNING, lastService: '2026-08-15', nextService: '2026-11-15',
        note: '' },
      { id: 'MC-2', code: 'EX-01', name: EXTRUSION_LINE, type: 'Extrusion', model: 'EX-75',
        capacity: '75 kg/hr', status: RUNNING, lastService: '2026-09-01', nextService: '2026-12-01',
        note: '' },
    ],
    workers: [
      { id: 'W-1', code: 'EMP-001', name: OPERATOR_1, role: 'মেশিন অপারেটর', phone: '01900000001',
        salary: 18000, joinDate: '2025-01-01', shift: DAY, status: RUNNING, note: '' },
      { id: 'W-2', code: 'EMP-002', name: OPERATOR_2, role: 'হেলপার', phone: '01900000002',
        salary: 13000, joinDate: '2025-06-01', shift: NIGHT, status: RUNNING, note: '' },
    ],
    production: [
      { id: 'PB-1', batchNo: 'BT-260924-01', date: '2026-09-24', productId: 'PR-1', product: BUCKET,
        machineId: 'MC-1', machine: INJECTION_MACHINE, materialId: 'RM-1', material: PP,
        rawUsed: 180, producedQty: 420, rejectQty: 12, wasteQty: 7, shift: DAY,
        operator: OPERATOR_1, note: '' },
      { id: 'PB-2', batchNo: 'BT-260924-02', date: '2026-09-24', productId: 'PR-2', product: BOTTLE,
        machineId: 'MC-2', machine: EXTRUSION_LINE, materialId: 'RM-2', material: HDPE,
        rawUsed: 95, producedQty: 980, rejectQty: 20, wasteQty: 4.5, shift: NIGHT,
        operator: OPERATOR_2, note: '' },
    ],
    quality: [
      { id: 'Q-1', date: '2026-09-24', batchNo: 'BT-260924-01', productId: 'PR-1', product: BUCKET,
        weight: 425, thickness: '2.2 mm', color: 'Blue', result: PASS, inspector: 'QC-01', note: '' },
      { id: 'Q-2', date: '2026-09-24', batchNo: 'BT-260924-02', productId: 'PR-2', product: BOTTLE,
        weight: 42, thickness: '1.1 mm', color: 'Natural', result: PASS, inspector: 'QC-01', note: '' },
    ],
    waste: [
      { id: 'WS-1', date: '2026-09-24', batchNo: 'BT-260924-01', type: 'Runner/Scrap', material: 'PP',
        qty: 7, recycledQty: 5, unit: KG, note: 'গ্রাইন্ডিংয়ে পাঠানো' },
      { id: 'WS-2', date: '2026-09-24', batchNo: 'BT-260924-02', type: 'Reject', material: 'HDPE',
        qty: 4.5, recycledQty: 3.5, unit: KG, note: '' },
    ],
    sales: [
      { id: 'S-1', invoice: 'PL-0001', date: '2026-09-24', productId: 'PR-1', product: BUCKET,
        customerId: 'C-1', customer: RAHIM, qty: 80, unit: PIECE, rate: 260, total: 20800,
        paid: 15000, note: '' },
      { id: 'S-2', invoice: 'PL-0002', date: '2026-09-24', productId: 'PR-2', product: BOTTLE,
        customerId: 'C-2', customer: SYLHET_HOMEWARE, qty: 300, unit: PIECE, rate: 35, total: 10500,
        paid: 10500, note: '' },
    ],
    payments: [
      { id: 'PAY-1', date: '2026-09-25', type: 'customer', partyId: 'C-1', party: RAHIM,
        amount: 2000, method: 'ক্যাশ', note: 'বাকি আদায়' },
    ],
    expenses: [
      { id: 'X-1', date: '2026-09-24', category: 'বিদ্যুৎ', title: 'মেশিন বিদ্যুৎ বিল',
        amount: 6500, note: '' },
      { id: 'X-2', date: '2026-09-24', category: 'শ্রমিক', title: 'ওভারটাইম',
        amount: 2200, note: '' },
    ],
  };
}

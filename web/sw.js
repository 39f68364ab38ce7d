// Browser mode: keeps the client files so the app opens without the server once it has been
// visited. The page and its script come from the network first, so a new version is picked up as
// soon as the server is reachable; the pictures come from the cache first.
const CACHE = 'tovin-plastic-factory-v2';
const FILES = [
  './',
  'app.html',
  'plastic-app.js',
  'plastic-charts.js',
  'manifest.webmanifest',
  'plastic-icon.svg',
  'brand-icon-192.png',
  'brand-icon-512.png',
  'brand-logo.webp',
  'login-plastic.webp',
  'plastic-app.ico',
];
// The two scripts come from one build: both network first, so that a new version never meets
// an old charting library.
const NETWORK_FIRST = new Set(['', 'app.html', 'plastic-app.js', 'plastic-charts.js', 'manifest.webmanifest']);

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      .then((cache) => cache.addAll(FILES))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()),
  );
});

// The file's name relative to the worker's own folder, or null for anything else.
function clientFile(url) {
  const base = new URL('./', self.location.href);
  if (url.origin !== base.origin || !url.pathname.startsWith(base.pathname)) return null;
  const name = url.pathname.slice(base.pathname.length);
  return name === '' || FILES.includes(name) ? name : null;
}

async function networkFirst(request, name) {
  const cache = await caches.open(CACHE);
  try {
    const response = await fetch(request, { cache: 'no-store' });
    if (response.ok) await cache.put(name === '' ? './' : name, response.clone());
    return response;
  } catch (error) {
    const cached = (await cache.match(name === '' ? './' : name)) || (name === '' && (await cache.match('app.html')));
    if (cached) return cached;
    throw error;
  }
}

async function cacheFirst(request, name) {
  const cache = await caches.open(CACHE);
  const cached = await cache.match(name);
  if (cached) return cached;
  const response = await fetch(request);
  if (response.ok) await cache.put(name, response.clone());
  return response;
}

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET') return;
  const name = clientFile(new URL(request.url));
  if (name === null) return; // the program download and anything else go to the network untouched
  event.respondWith(NETWORK_FIRST.has(name) ? networkFirst(request, name) : cacheFirst(request, name));
});

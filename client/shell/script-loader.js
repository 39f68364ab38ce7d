// Scripts of their own that the page loads when it first needs them (the charting library, the
// QR code maker): until then the page neither downloads nor parses them.
const loading = new Map();

/** Resolves with `globalThis[name]` once `file` has run, adding its script to the page the first
 *  time. A failed load is tried again at the next call. */
export function loadScript(file, name) {
  if (globalThis[name]) return Promise.resolve(globalThis[name]);
  if (!loading.has(file)) {
    loading.set(
      file,
      new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = file;
        script.onload = () => (globalThis[name] ? resolve(globalThis[name]) : reject(new Error(`${file} gave no ${name}`)));
        script.onerror = () => {
          script.remove();
          loading.delete(file);
          reject(new Error(`${file} did not load`));
        };
        document.head.append(script);
      }),
    );
  }
  return loading.get(file);
}

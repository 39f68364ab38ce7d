// Debian's Chromium driven over a bare DevTools pipe, for the page-timing benchmarks.
//
// Playwright switches on the network domain of every page it drives; Chromium then copies and
// decodes each response body for the inspector, which inflates the start-up of a 24 MB document
// by 1.2–2.4× and a save by 2–3×. Here the browser is started with --remote-debugging-pipe and
// spoken to directly: only the Page, Runtime, Emulation and Profiler domains are ever enabled
// (and Fetch for the one script a before-and-after run swaps), never Network, so the figures are the browser's own.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { CHROMIUM, CHROMIUM_FLAGS } from '../tests/e2e/browser.js';

const FLAGS = ['--headless', ...CHROMIUM_FLAGS, '--no-default-browser-check', '--remote-debugging-pipe'];

/** A page (one target) of the browser, spoken to through its flat session. */
class Page {
  constructor(browser, targetId, sessionId) {
    this.browser = browser;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.errors = [];
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  /** Runs `fn(arg)` in the page and gives its (awaited) result by value. */
  async evaluate(fn, arg) {
    const expression = `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)})`;
    const res = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (res.exceptionDetails) {
      const d = res.exceptionDetails;
      throw new Error(`in the page: ${d.exception?.description ?? d.text}`);
    }
    return res.result.value;
  }

  /** Polls `fn(arg)` in the page until it gives a true value. */
  async waitFor(fn, arg, { timeout = 60000, step = 20 } = {}) {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await this.evaluate(fn, arg);
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${String(fn).slice(0, 80)}`);
      await new Promise((r) => setTimeout(r, step));
    }
  }

  /**
   * Answers every request of the page whose URL matches `pattern` (the Fetch domain's wildcards)
   * with `body` itself; the request never reaches the server. Only the matching requests pause.
   */
  async fulfill(pattern, body, contentType) {
    this.fulfilled = { body: Buffer.from(body).toString('base64'), contentType };
    await this.send('Fetch.enable', { patterns: [{ urlPattern: pattern }] });
  }

  goto(url) {
    return this.send('Page.navigate', { url });
  }

  close() {
    return this.browser.send('Target.closeTarget', { targetId: this.targetId });
  }
}

/** Chromium with a fresh profile, driven over fds 3 (to it) and 4 (from it). */
export async function launchPipeBrowser() {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'plastic-cdp-'));
  const child = spawn(CHROMIUM, [...FLAGS, `--user-data-dir=${profile}`, 'about:blank'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'],
  });
  const toBrowser = child.stdio[3];
  const fromBrowser = child.stdio[4];
  const pending = new Map();
  const pages = new Map();
  let nextId = 1;
  let buffered = [];
  const exited = new Promise((resolve) => child.once('exit', resolve));

  const dispatch = (message) => {
    if (message.id !== undefined) {
      const p = pending.get(message.id);
      if (!p) return;
      pending.delete(message.id);
      if (message.error) p.reject(new Error(`${p.method}: ${message.error.message}`));
      else p.resolve(message.result);
      return;
    }
    const page = pages.get(message.sessionId);
    if (!page) return;
    if (message.method === 'Runtime.exceptionThrown') {
      const d = message.params.exceptionDetails;
      page.errors.push(d.exception?.description ?? d.text);
    } else if (message.method === 'Fetch.requestPaused' && page.fulfilled) {
      const { body, contentType } = page.fulfilled;
      const responseHeaders = [{ name: 'Content-Type', value: contentType }];
      page.send('Fetch.fulfillRequest', { requestId: message.params.requestId, responseCode: 200, responseHeaders, body });
    } else if (message.method === 'Page.javascriptDialogOpening') {
      page.errors.push(`dialog: ${message.params.message}`);
      page.send('Page.handleJavaScriptDialog', { accept: false }).catch(() => {});
    }
  };
  // Messages are JSON texts, each ended by a NUL byte.
  fromBrowser.on('data', (chunk) => {
    let start = 0;
    for (let i = chunk.indexOf(0); i >= 0; i = chunk.indexOf(0, start)) {
      buffered.push(chunk.subarray(start, i));
      dispatch(JSON.parse(Buffer.concat(buffered).toString('utf8')));
      buffered = [];
      start = i + 1;
    }
    if (start < chunk.length) buffered.push(chunk.subarray(start));
  });
  exited.then(() => {
    for (const p of pending.values()) p.reject(new Error('the browser exited'));
    pending.clear();
  });

  const browser = {
    send(method, params = {}, sessionId) {
      const id = nextId++;
      const message = { id, method, params };
      if (sessionId) message.sessionId = sessionId;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject, method });
        toBrowser.write(JSON.stringify(message) + '\0');
      });
    },
    async version() {
      return (await browser.send('Browser.getVersion')).product;
    },
    /** A new tab of the given size, with `initScripts` run before any script of each document. */
    /** Cookies for every page of this browser (the host's session, for one). */
    async setCookies(cookies) {
      await browser.send('Storage.setCookies', { cookies });
    },
    async newPage({ width = 1280, height = 780, initScripts = [] } = {}) {
      const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
      const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
      const page = new Page(browser, targetId, sessionId);
      pages.set(sessionId, page);
      await page.send('Page.enable');
      await page.send('Runtime.enable');
      await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
      for (const fn of initScripts) {
        await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `(${fn})();` });
      }
      return page;
    },
    async close() {
      try {
        await Promise.race([browser.send('Browser.close'), exited]);
      } catch {
        // the pipe may close before the answer arrives
      }
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      // Helper processes of the browser may still write into the profile for a moment after it
      // has exited: a folder that will not go is left to the system's temporary-file cleaning.
      for (let attempt = 0; attempt < 5; attempt++) {
        try {
          rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
          break;
        } catch {
          await new Promise((r) => setTimeout(r, 500));
        }
      }
    },
  };
  // The first answer tells that the pipe is up.
  await browser.send('Browser.getVersion');
  return browser;
}

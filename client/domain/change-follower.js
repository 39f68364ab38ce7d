// Keeps a document in memory in step with the host's versions. The host numbers every change
// list and whole save; its event socket brings each one, in order, to every open page, the
// author's own included. The follower applies the others' lists once each and in order, skips
// the page's own (already in memory), fills a gap from the host's list of changes since a
// version, and loads the whole document when that is no longer possible. `seen` is the version
// the document in memory holds every change up to: the base of the page's next change list.
//
// While held (a dialog is open, a save is on its way) messages wait; they are taken in order once
// nothing holds them.

export class ChangeFollower {
  /**
   * `apply(message)`: a list of another's changes to the document in memory.
   * `reload()`: loads the whole document and resolves with its version.
   * `since(version)`: resolves with the host's {version, lists} after `version`, or rejects with an
   *   error whose `status` is 410 when the host no longer holds them.
   * `drawn(messages)`: after a run that applied or loaded anything, with what it applied.
   */
  constructor({ apply, reload, since, drawn = () => {} }) {
    Object.assign(this, { applyOne: apply, reloadAll: reload, since, drawn });
    this.seen = null;
    this.own = new Set();
    this.queue = [];
    this.holds = 0;
    this.dialog = false;
    this.running = null;
  }

  /** The document in memory is the host's `version` (a load, a whole save of this page). */
  start(version) {
    this.seen = version === null || version === undefined || version === '' ? null : Number(version);
    if (this.seen === null) return;
    for (const v of this.own) if (v <= this.seen) this.own.delete(v);
  }

  /** A change list of this page was applied by the host as `version`. */
  ownVersion(version) {
    this.own.add(Number(version));
    this.#advance();
  }

  /** A save is on its way: messages wait until it is answered. */
  hold() {
    this.holds++;
  }

  release() {
    this.holds = Math.max(0, this.holds - 1);
    return this.run();
  }

  /** A dialog opened or closed: messages wait while one is open. */
  setDialog(open) {
    this.dialog = open;
    return this.run();
  }

  get held() {
    return this.holds > 0 || this.dialog;
  }

  /** A message from the socket: {version, changes, user} or {version, reload, user}. */
  receive(message) {
    if (!message || !Number.isFinite(message.version)) return this.running ?? Promise.resolve();
    this.queue.push(message);
    return this.run();
  }

  /** Asks the host for whatever came after `seen` (the socket was closed for a while). */
  catchUp() {
    this.queue.push({ catchUp: true });
    return this.run();
  }

  /** Takes the waiting messages unless held; one run at a time. A run that could not reach the
   *  host ends; the next message or catch-up tries again. */
  run() {
    if (this.held || this.seen === null) return this.running ?? Promise.resolve();
    if (!this.running) {
      this.running = this.#drain()
        .catch(() => {})
        .finally(() => {
          this.running = null;
        });
    }
    return this.running;
  }

  #advance() {
    if (this.seen === null) return;
    while (this.own.has(this.seen + 1)) {
      this.own.delete(this.seen + 1);
      this.seen++;
    }
  }

  async #drain() {
    const applied = [];
    let loaded = false;
    try {
      while (this.queue.length > 0 && !this.held) {
        const message = this.queue.shift();
        this.#advance();
        if (message.catchUp) {
          loaded = (await this.#fill(applied)) || loaded;
          continue;
        }
        if (message.version <= this.seen) continue;
        if (message.version > this.seen + 1) {
          loaded = (await this.#fill(applied)) || loaded;
          this.#advance();
          if (message.version <= this.seen) continue;
          if (message.version > this.seen + 1) {
            loaded = (await this.#load()) || loaded;
            continue;
          }
        }
        loaded = (await this.#take(message, applied)) || loaded;
      }
    } finally {
      if (applied.length > 0 || loaded) this.drawn(applied, loaded);
    }
  }

  // One message right after `seen`: applied, skipped as this page's own, or a whole load.
  async #take(message, applied) {
    if (this.own.has(message.version)) {
      this.own.delete(message.version);
      this.seen = message.version;
      return false;
    }
    if (message.reload) return this.#load();
    this.applyOne(message);
    applied.push(message);
    this.seen = message.version;
    return false;
  }

  // Every list after `seen` from the host; a whole load when it no longer holds them.
  async #fill(applied) {
    let answer;
    try {
      answer = await this.since(this.seen);
    } catch (error) {
      if (error?.status === 410) return this.#load();
      throw error;
    }
    let loaded = false;
    const lists = answer.lists ?? [];
    for (let i = 0; i < lists.length; i++) {
      const list = lists[i];
      // A dialog opened or a save began meanwhile: the rest waits its turn as messages.
      if (this.held) {
        this.queue.unshift(...lists.slice(i));
        return loaded;
      }
      this.#advance();
      if (list.version <= this.seen) continue;
      if (list.version > this.seen + 1) return this.#load();
      loaded = (await this.#take(list, applied)) || loaded;
    }
    return loaded;
  }

  async #load() {
    const version = await this.reloadAll();
    this.start(version);
    // What waits is older than the loaded document or follows it; the loop sorts that out.
    return true;
  }
}

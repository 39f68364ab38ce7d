#include "store/state_store.hpp"

#include <algorithm>
#include <boost/json/value.hpp>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/platform.hpp"
#include "store/gzip.hpp"
#include "store/journal.hpp"
#include "store/json_check.hpp"
#include "store/json_tree.hpp"
#include "store/state_changes.hpp"

namespace host {

namespace fs = std::filesystem;
namespace pf = host::platform;
namespace json = boost::json;
using clock_type = std::chrono::steady_clock;

namespace {

// Compressed once per version in the background, so the fastest level: the answer's bytes shrink
// about sixfold either way.
constexpr int gzip_level = 1;
constexpr std::size_t gzip_from = 64 * 1024;  // smaller documents go as they are
// A streamed document lets the system start writing after each such step, so that the flush at
// its end has little left to wait for.
constexpr std::size_t writeback_step = 8u << 20;

// Hands memory freed by the texts and trees of earlier versions back to the system: glibc keeps
// the freed pages of a thread's arena otherwise, and the resident size grows with every version.
void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

std::shared_ptr<const std::string> null_text() {
  static const auto text = std::make_shared<const std::string>("null");
  return text;
}

state_write failed(state_error error) {
  return {error, 0, std::nullopt};
}

struct file_identity {
  bool exists = false;
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
};

std::size_t setting(const char* name, std::size_t fallback) {
  const auto text = pf::env(name);
  if (!text || text->empty()) return fallback;
  std::size_t v = 0;
  const auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  return ec == std::errc() && p == text->data() + text->size() ? v : fallback;
}

}  // namespace

state_store_settings state_store_settings_from_env(fs::path file) {
  state_store_settings s;
  s.file = std::move(file);
  s.compact_after = std::max<std::size_t>(1, setting("PLASTIC_COMPACT_AFTER", s.compact_after));
  s.compact_quiet = std::chrono::milliseconds(
      setting("PLASTIC_COMPACT_QUIET_MS", static_cast<std::size_t>(s.compact_quiet.count())));
  return s;
}

struct state_store::impl {
  explicit impl(state_store_settings s)
      : settings(std::move(s)),
        file(settings.file),
        folder(file.parent_path()),
        journal_path(folder / "state.journal") {}

  state_store_settings settings;
  const fs::path file, folder, journal_path;

  std::mutex mutex;
  std::condition_variable changed;  // a tree was built, work was asked for, or the store stops

  // What GET answers; null while the tree holds changes not yet written out as text, or while a
  // whole document just saved is still in the blocks it came in. The background makes it (see
  // make_text); a GET never does, it waits for it.
  std::shared_ptr<const std::string> bytes = null_text();
  using block_list = std::vector<std::string>;
  std::shared_ptr<const block_list> whole_blocks;  // shared, so the background joins them unlocked
  // The text of an earlier version, kept while the current one is being made: a GET that came
  // before a newer version existed is answered from it instead of waiting.
  std::shared_ptr<const std::string> previous;
  std::uint64_t previous_version = 0;
  // While the background turns the tree into text without the lock, the tree must not change:
  // change lists meanwhile are checked and journaled as usual and wait here to be applied.
  bool text_busy = false;
  std::vector<json::array> deferred;
  bool tree_stale = false;  // replaced while text_busy: the background lets it go afterwards
  std::size_t text_waiters = 0;  // GETs waiting for the text
  clock_type::time_point text_due{};  // when the background makes the text after a change
  // The text after a change list waits this long for the next one, so that a series of saves
  // makes one text, not one each.
  static constexpr auto text_pause = std::chrono::milliseconds(250);
  bool valid = false;        // bytes are valid JSON (else GET answers null)
  bool read_failed = false;  // state.json cannot be read: GET answers 500 until it can
  std::shared_ptr<const std::string> gzipped;
  std::uint64_t gzipped_version = 0;

  enum class tree_state { unknown, building, ready, unusable };
  tree_state tree_is = tree_state::unknown;
  json::value tree;

  std::uint64_t version = 1;
  std::uint64_t generation = 0;  // whole replacements, which a compaction under way must notice
  pf::file_stamp stamp;          // of state.json when the host last read or wrote it
  file_identity on_disk;         // size and CRC-32 of state.json
  pf::file_writer journal;
  std::uint64_t journal_size = 0;
  std::vector<file_identity> anchored;  // the state.json files that anchors in the journal name
  std::size_t unwritten = 0;  // change lists in the journal that state.json does not hold yet
  clock_type::time_point last_change{};
  clock_type::time_point retry_after{};  // after a compaction failed

  bool want_text = false, want_tree = false, want_gzip = false, stopping = false;
  // Background work waits this long after a whole save, so that saves in a row have the
  // processor to themselves.
  static constexpr auto background_pause = std::chrono::milliseconds(1500);
  clock_type::time_point background_after{};
  std::vector<json::value> discarded;  // trees the background frees
  // Replaced state.json files, each still linked under a name of its own (retired_path), so that
  // the rename that replaces one does not free its blocks and cached pages while a save waits for
  // its answer: the background removes them.
  std::vector<fs::path> retired;
  std::thread worker;
  // Makes the text of each new version: a thread of its own, so that a GET waiting for it does
  // not wait behind a compaction or a compressed copy.
  std::thread texts;

  std::mutex temps_mutex;
  std::set<int> temps_in_use;

  // Since the start or the last whole document: the lists applied, and who changed what when.
  change_history history;
  record_versions versions;
  std::uint64_t oldest_base = 0;  // a list based on an older version is stale
  state_listener listener;

  // A new document, not made by change lists (a whole save, one changed from outside): the lists
  // before it are of no use to anyone.
  void restart_history(std::shared_ptr<const change_author> author) {
    history.restart(version);
    versions.restart(version);
    oldest_base = version;
    if (listener) listener(state_event{version, true, nullptr, std::move(author)});
  }

  // ---- temporary files: state.json.tmp, and numbered ones while several writes overlap

  fs::path temp_path(int slot) const {
    fs::path p = file;
    p += slot == 0 ? std::string(".tmp") : ".tmp" + std::to_string(slot + 1);
    return p;
  }

  int claim_temp() {
    std::lock_guard lock(temps_mutex);
    int slot = 0;
    while (temps_in_use.count(slot)) ++slot;
    temps_in_use.insert(slot);
    return slot;
  }

  void release_temp(int slot, bool remove) {
    if (remove) remove_own_file(temp_path(slot));
    std::lock_guard lock(temps_mutex);
    temps_in_use.erase(slot);
  }

  // Only a file of ours goes: a folder in the way stays where someone put it.
  static void remove_own_file(const fs::path& p) {
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(p, ec))) fs::remove(p, ec);
  }

  // ---- replacing state.json: state.json.old, and numbered ones while several wait for removal

  // Names for replaced files: one left by a crash or in another's way takes the next.
  static constexpr int retired_names = 4;

  fs::path retired_path(int n) const {
    fs::path p = file;
    p += n == 0 ? std::string(".old") : ".old" + std::to_string(n + 1);
    return p;
  }

  // Renames `temp` over state.json (with the mutex held). The file it replaces keeps a second name
  // until the background removes it; where no hard link can be made, the rename frees it at once.
  std::error_code replace_state_file(const fs::path& temp) {
    std::optional<fs::path> held;
    for (int n = 0; n < retired_names; ++n) {
      fs::path p = retired_path(n);
      if (pf::exists(p)) continue;  // still waiting for removal, or not ours
      std::error_code ec;
      fs::create_hard_link(file, p, ec);
      if (!ec) held = std::move(p);  // else no document, or no links on this file system
      break;
    }
    const std::error_code ec = pf::replace_file(temp, file);
    // A failed rename leaves state.json as it was: the second name goes as well.
    if (held) {
      retired.push_back(std::move(*held));
      changed.notify_all();
    }
    return ec;
  }

  // ---- the journal (all with the mutex held)

  std::error_code open_journal() {
    if (journal.is_open()) return {};
    if (auto ec = pf::make_dirs(folder, folder_mode)) return ec;
    if (auto ec = journal.open_append(journal_path, file_mode)) return ec;
    journal_size = pf::stamp_of(journal_path).size;
    return {};
  }

  // Appends a record and flushes it; a record that could not be written whole is cut off again.
  std::error_code append_journal(const std::string& record) {
    if (auto ec = open_journal()) return ec;
    std::error_code ec = journal.write(record);
    if (!ec) ec = journal.sync();
    if (ec) {
      (void)journal.truncate(journal_size);
      return ec;
    }
    journal_size += record.size();
    return {};
  }

  // The journal becomes one anchor naming state.json as it is now. Unflushed, it goes to stable
  // storage with the next record that is flushed; until then a power cut may leave the journal
  // as it was, whose anchors do not name the new state.json (see replace_whole).
  std::error_code reset_journal(bool flush = true) {
    if (auto ec = open_journal()) return ec;
    const std::string record = anchor_record({false, on_disk.size, on_disk.hash, version});
    journal_size = 0;
    anchored.clear();
    if (auto ec = journal.truncate(0)) return ec;
    if (!flush) {
      if (auto ec = journal.write(record)) return ec;
      journal_size = record.size();
    } else if (auto ec = append_journal(record)) {
      return ec;
    }
    anchored.push_back(on_disk);
    return {};
  }

  bool named_by_anchor(const file_identity& id) const {
    return std::any_of(anchored.begin(), anchored.end(), [&](const file_identity& a) {
      return a.size == id.size && a.hash == id.hash;
    });
  }

  // ---- the document

  // Reads state.json as it is now; false when it cannot be read.
  bool read_from_disk() {
    stamp = pf::stamp_of(file);
    std::string text;
    const auto status = pf::read_file(file, text);
    if (status == pf::read_status::failed) {
      read_failed = true;
      return false;
    }
    read_failed = false;
    tree_is = tree_state::unknown;
    drop_tree();
    gzipped.reset();
    whole_blocks.reset();
    previous.reset();
    if (status == pf::read_status::missing) {
      on_disk = {};
      valid = false;
      bytes = null_text();
      return true;
    }
    on_disk = {true, text.size(), hash_of(text)};
    valid = is_valid_json(text);
    bytes = valid ? std::make_shared<const std::string>(std::move(text)) : null_text();
    return true;
  }

  // state.json was replaced or edited from outside since the host last saw it: its content is the
  // document now, as after a whole save. A stat per request tells.
  void notice_outside_change() {
    if (!read_failed && pf::stamp_of(file) == stamp) return;
    const bool was_readable = !read_failed;
    if (!read_from_disk()) {
      if (was_readable) {
        ++version;
        restart_history(nullptr);
      }
      return;
    }
    ++version;
    ++generation;
    restart_history(nullptr);
    unwritten = 0;
    if (on_disk.exists) (void)reset_journal();
    want_tree = want_gzip = true;
    changed.notify_all();
  }

  // A tree of a million values takes a while to free: the background does it, off the request.
  // While the background writes it out as text it stays where it is, and goes afterwards.
  void drop_tree() {
    if (text_busy) {
      tree_stale = true;
      return;
    }
    if (tree.is_null()) return;
    discarded.push_back(std::move(tree));
    tree = nullptr;
    changed.notify_all();
  }

  void parse_tree() {
    ensure_bytes();
    json::value v;
    if (valid && bytes && parse_js_json(*bytes, v) && v.is_object()) {
      tree = std::move(v);
      tree_is = tree_state::ready;
    } else {
      tree_is = tree_state::unusable;
    }
  }

  // The tree of the current document, built now unless the background is building it. A tree
  // being written out as text is used as it is (changes to it wait); one that is to be replaced
  // is parsed anew only after that.
  void ensure_tree(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [&] {
      return tree_is != tree_state::building && !(text_busy && tree_is != tree_state::ready);
    });
    if (tree_is == tree_state::unknown) parse_tree();
  }

  // Waits until the background is not writing the tree out: the tree then holds every change.
  void settle(std::unique_lock<std::mutex>& lock) {
    changed.wait(lock, [&] { return !text_busy; });
  }

  static std::shared_ptr<const std::string> join(const block_list& blocks, std::size_t size) {
    auto text = std::make_shared<std::string>();
    text->reserve(size);
    for (const std::string& block : blocks) text->append(block);
    return text;
  }

  std::shared_ptr<const std::string> text_of_tree() const {
    auto text = std::make_shared<std::string>();
    text->reserve(on_disk.size + 64 * 1024);
    append_js_json(tree, *text);
    return text;
  }

  // The text of the current document, made here with the lock held: for start-up, shutdown and
  // whole saves, never for a GET. The caller has settled.
  void ensure_bytes() {
    if (bytes) return;
    if (whole_blocks) {
      bytes = join(*whole_blocks, on_disk.size);
      whole_blocks.reset();
    } else {
      bytes = text_of_tree();
    }
    previous.reset();
  }

  // Makes the text of the current document in the background, without the lock: from the blocks
  // of a whole save, or from the tree, which stays as it is meanwhile. Change lists that come in
  // the meantime are applied afterwards; the text then answers the GETs that came before them.
  // False when there is nothing to make it from yet.
  bool make_text(std::unique_lock<std::mutex>& lock) {
    if (bytes) return true;
    const auto made_for = version;
    const auto made_in = generation;
    const auto blocks = whole_blocks;
    if (!blocks && tree_is != tree_state::ready) return false;
    text_busy = true;
    lock.unlock();
    std::shared_ptr<const std::string> text;
    try {
      text = blocks ? join(*blocks, on_disk.size) : text_of_tree();
    } catch (const std::bad_alloc&) {
      text.reset();
    }
    lock.lock();
    text_busy = false;
    if (generation != made_in) {
      deferred.clear();  // lists for a document that a whole one replaced meanwhile
    } else if (text) {
      if (version == made_for) {
        bytes = std::move(text);
        if (blocks) whole_blocks.reset();
        previous.reset();
      } else {
        previous = std::move(text);
        previous_version = made_for;
      }
    }
    for (json::array& list : deferred) apply_changes(tree, list);
    deferred.clear();
    if (tree_stale) {
      tree_stale = false;
      drop_tree();
    }
    changed.notify_all();
    return true;
  }

  // ---- start-up

  void load() {
    // Numbered temporary files are left only by a crash; nothing reads them.
    for (int slot = 1; slot < 64; ++slot) release_temp(slot, true);
    for (int n = 0; n < retired_names; ++n) remove_own_file(retired_path(n));
    if (!read_from_disk()) return;
    std::string recorded;
    std::vector<journal_entry> entries;
    std::size_t whole = 0;
    if (pf::read_file(journal_path, recorded) == pf::read_status::ok)
      entries = read_journal(recorded, &whole);
    if (!on_disk.exists) {
      // No document, so nothing for a journal to name.
      std::error_code ec;
      fs::remove(journal_path, ec);
      return;
    }
    for (const journal_entry& e : entries)
      if (e.is_anchor) anchored.push_back({true, e.anchor.size, e.anchor.hash});
    replay_plan plan = plan_replay(entries, on_disk.size, on_disk.hash);
    version = plan.matched ? plan.version : plan.highest_version + 1;
    if (plan.matched && !plan.changes.empty()) {
      // A record cut short by the crash goes; the whole ones stay until state.json holds them.
      if (!open_journal() && !journal.truncate(whole)) journal_size = whole;
      parse_tree();
      if (tree_is == tree_state::ready) {
        for (journal_entry* e : plan.changes) {
          if (check_changes(tree, e->changes) != change_check::ok) break;
          apply_changes(tree, e->changes);
          version = e->version;
          ++unwritten;
          bytes.reset();
        }
      }
      if (unwritten > 0) {
        // The changes of a run that ended before writing them out: state.json gets them now.
        std::unique_lock lock(mutex);
        compact(lock, false);
        return;
      }
    }
    (void)reset_journal();
  }

  // ---- background work: the tree, the compressed answer, compaction

  void start_worker() {
    want_tree = want_gzip = true;
    worker = std::thread([this] { run_worker(); });
    texts = std::thread([this] { run_texts(); });
  }

  void run_texts() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (bytes) {
        want_text = false;
      } else if (text_waiters > 0) {
        // A GET waits: at once.
        if (!make_text(lock)) changed.wait(lock);
        continue;
      } else if (want_text) {
        // After a change list a short pause, after a whole save the longer one.
        const auto at = std::max(text_due, background_after);
        if (clock_type::now() < at) {
          changed.wait_until(lock, at);
          continue;
        }
        want_text = false;
        make_text(lock);
        continue;
      }
      changed.wait(lock);
    }
  }

  void run_worker() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (!discarded.empty()) {
        auto freeing = std::move(discarded);
        discarded.clear();
        lock.unlock();
        freeing.clear();
        return_free_memory();
        lock.lock();
        continue;
      }
      // One replaced file waits for the pause; a second one (saves in a series) frees both now.
      if ((want_text || want_gzip || want_tree || retired.size() == 1) &&
          clock_type::now() < background_after) {
        changed.wait_until(lock, background_after);
        continue;
      }
      if (!retired.empty()) {
        auto removing = std::move(retired);
        retired.clear();
        lock.unlock();
        for (const fs::path& p : removing) remove_own_file(p);
        lock.lock();
        continue;
      }
      // The compressed answer first: a page that opens now asks for the document at once. It is
      // made from the text, which comes first.
      if (want_gzip && bytes) {
        want_gzip = false;
        make_gzip(lock);
        // The texts and compressed copies of the versions before are gone by now.
        lock.unlock();
        return_free_memory();
        lock.lock();
        continue;
      }
      if (want_tree) {
        want_tree = false;
        if (tree_is == tree_state::unknown) build_tree(lock);
        continue;
      }
      if (unwritten > 0) {
        const auto due = compaction_due();
        if (clock_type::now() >= due) {
          if (!bytes && !(previous && previous_version > version - unwritten)) {
            // The text comes from the text thread; woken when it is there.
            want_text = true;
            text_due = clock_type::now();
            changed.notify_all();
            changed.wait(lock);
            continue;
          }
          compact(lock, true);
          continue;
        }
        changed.wait_until(lock, due);
        continue;
      }
      changed.wait(lock);
    }
  }

  clock_type::time_point compaction_due() const {
    const auto due = unwritten >= settings.compact_after ? clock_type::now()
                                                         : last_change + settings.compact_quiet;
    return std::max(due, retry_after);
  }

  // Parses the document without holding the lock; a whole save meanwhile makes the result stale.
  void build_tree(std::unique_lock<std::mutex>& lock) {
    ensure_bytes();
    const auto text = bytes;
    const auto built_for = version;
    const bool text_valid = valid;
    tree_is = tree_state::building;
    lock.unlock();
    json::value v;
    const bool ok = text_valid && text && parse_js_json(*text, v) && v.is_object();
    lock.lock();
    // A tree being written out as text stays until that is done (it then goes, see make_text).
    settle(lock);
    if (version == built_for) {
      tree = std::move(v);
      tree_is = ok ? tree_state::ready : tree_state::unusable;
    } else if (tree_is == tree_state::building) {
      tree_is = tree_state::unknown;
    }
    changed.notify_all();
  }

  void make_gzip(std::unique_lock<std::mutex>& lock) {
    if (!bytes || !valid || bytes->size() < gzip_from || gzipped_version == version) return;
    const auto text = bytes;
    const auto made_for = version;
    lock.unlock();
    auto packed = std::make_shared<std::string>();
    const bool made = !gzip_compress(*text, *packed, gzip_level);
    lock.lock();
    if (made && version == made_for) {
      gzipped = std::move(packed);
      gzipped_version = made_for;
    }
  }

  // Writes the document out as state.json, then empties the journal; false when it could not.
  // With `let_go`, the lock is let go while the text is checked and written, so changes go on
  // meanwhile: they stay in the journal, after an anchor that names the new state.json, for the
  // next compaction.
  bool compact(std::unique_lock<std::mutex>& lock, bool let_go) {
    if (!let_go) settle(lock);
    if (unwritten == 0 || tree_is != tree_state::ready) return true;
    // The background writes out the text it made, also one that changes since have overtaken
    // (they stay in the journal); else the text is made here.
    std::shared_ptr<const std::string> text;
    std::uint64_t written_version = 0;
    if (!bytes && let_go && previous && previous_version > version - unwritten) {
      text = previous;
      written_version = previous_version;
    } else {
      settle(lock);
      ensure_bytes();
      text = bytes;
      written_version = version;
    }
    const auto written_generation = generation;
    if (let_go) lock.unlock();
    const file_identity identity{true, text->size(), hash_of(*text)};
    const int slot = claim_temp();
    const fs::path temp = temp_path(slot);
    auto give_up = [&](bool remove) {
      release_temp(slot, remove);
      if (!lock.owns_lock()) lock.lock();
      retry_after = clock_type::now() + settings.compact_quiet;
      return false;
    };

    if (!lock.owns_lock()) lock.lock();
    if (generation != written_generation) return give_up(false);
    // Before state.json changes: a crash after the rename finds the anchor of the new file. In
    // the background it is flushed without the lock, so that change lists go on meanwhile (each
    // flushes its own record; an anchor of a file that never took state.json's place names
    // nothing at a replay).
    const std::string anchor = anchor_record({false, identity.size, identity.hash, written_version});
    if (!let_go) {
      if (append_journal(anchor)) return give_up(false);
    } else {
      if (open_journal()) return give_up(false);
      if (journal.write(anchor)) {
        (void)journal.truncate(journal_size);
        return give_up(false);
      }
      journal_size += anchor.size();
    }
    anchored.push_back(identity);
    if (let_go) {
      lock.unlock();
      if (journal.sync()) return give_up(false);
    }

    pf::file_writer out;
    std::error_code ec = out.create(temp, file_mode);
    if (!ec) ec = out.write(*text);
    if (!ec) ec = out.sync();
    if (auto closed = out.close(); !ec) ec = closed;
    if (ec) return give_up(true);

    if (!lock.owns_lock()) lock.lock();
    if (generation != written_generation) return give_up(true);
    if (settings.before_replace) settings.before_replace(file);
    if (replace_state_file(temp)) return give_up(true);
    release_temp(slot, false);
    stamp = pf::stamp_of(file);
    on_disk = identity;
    unwritten = static_cast<std::size_t>(version - written_version);
    if (let_go) {
      // The folder is flushed without the lock as well; the journal is emptied only after it,
      // and only if no change list or whole document came meanwhile.
      lock.unlock();
      (void)pf::sync_dir(folder);
      lock.lock();
      if (generation != written_generation) return true;
    } else {
      (void)pf::sync_dir(folder);
    }
    if (unwritten == 0) {
      (void)reset_journal();
      want_gzip = true;
    }
    if (text == previous && bytes) previous.reset();
    return true;
  }

  // ---- requests

  // The document as text, from what the store holds: the text of the version that stood when the
  // GET came, or of a newer one. While the background makes it, the GET waits for it.
  state_read get(bool want_gzip) {
    std::unique_lock lock(mutex);
    notice_outside_change();
    state_read out;
    if (read_failed) {
      out.error = state_error::read_failed;
      return out;
    }
    const auto asked_at = version;
    auto answered = [&] { return bytes || (previous && previous_version >= asked_at); };
    if (!answered()) {
      ++text_waiters;
      changed.notify_all();
      changed.wait(lock, [&] { return answered() || read_failed || stopping; });
      --text_waiters;
      if (read_failed) {
        out.error = state_error::read_failed;
        return out;
      }
      if (!answered()) {  // the background has stopped: the process is ending
        settle(lock);
        ensure_bytes();
      }
    }
    if (!bytes) {
      out.version = previous_version;
      out.text = previous;
      return out;
    }
    out.version = version;
    out.text = bytes;
    if (want_gzip && gzipped && gzipped_version == version) out.gzipped = gzipped;
    return out;
  }

  state_write changes(std::string_view body, const change_guard& guard,
                      const change_author& by) {
    std::uint64_t base = 0;
    json::array list;
    if (!read_change_request(body, base, list)) return failed(state_error::invalid_change);

    std::unique_lock lock(mutex);
    notice_outside_change();
    if (read_failed) return failed(state_error::read_failed);
    auto stale = [&] { return base > version || base < oldest_base; };
    if (stale()) return failed(state_error::stale);
    ensure_tree(lock);  // may wait for the background, which a whole save can overtake
    if (stale()) return failed(state_error::stale);
    if (tree_is != tree_state::ready) return failed(state_error::unsupported_document);
    switch (check_changes(tree, list)) {
      case change_check::ok:
        break;
      case change_check::malformed:
        return failed(state_error::invalid_change);
      case change_check::unknown_collection:
        return failed(state_error::unknown_collection);
      case change_check::unsupported_change:
        return failed(state_error::unsupported_change);
      case change_check::not_a_document:
        return failed(state_error::unsupported_document);
    }
    if (guard && !guard(tree, list)) return failed(state_error::refused);
    if (base != version) {
      if (auto clash = versions.first_collision(tree, deferred, list, base)) {
        state_write out = failed(state_error::collision);
        out.clash = std::move(clash);
        return out;
      }
    }
    // In the journal and on stable storage before it counts.
    if (append_journal(change_record(version + 1, list))) return failed(state_error::save_failed);
    auto author = std::make_shared<const change_author>(by);
    auto text = std::make_shared<const std::string>(js_json(list));
    versions.touched(list, version + 1, author);
    // The checks above hold for the tree with the deferred lists as well: no change adds or
    // removes a collection.
    if (text_busy)
      deferred.push_back(std::move(list));
    else
      apply_changes(tree, list);
    ++version;
    bytes.reset();
    gzipped.reset();
    ++unwritten;
    last_change = clock_type::now();
    history.add({version, text, author, last_change});
    if (listener) listener(state_event{version, false, std::move(text), std::move(author)});
    want_text = want_gzip = true;
    text_due = last_change + text_pause;
    changed.notify_all();
    return {state_error::none, version, std::nullopt};
  }

  // A whole document, checked and flushed in the temporary file `slot`, takes state.json's place.
  state_write replace_whole(int slot, std::vector<std::string> blocks, file_identity identity,
                            std::string_view base, const change_author& by) {
    std::unique_lock lock(mutex);
    if (!base.empty() && base != std::to_string(version)) {
      release_temp(slot, true);
      return failed(state_error::stale);
    }
    // The document it replaces is state.json with the journal's changes: written out first, so
    // that a snapshot of the replaced document holds them.
    if (unwritten > 0) compact(lock, false);
    // A crash after the rename replays nothing onto the new document as long as no anchor of the
    // journal names a file of its very size and CRC-32. When one does (the same bytes as an
    // earlier version), a "replace" anchor, flushed first, ends the replay before the older
    // records; a journal that cannot take it is emptied instead. A journal never stops a save.
    const bool named = named_by_anchor(identity);
    if (named && append_journal(anchor_record({true, identity.size, identity.hash, version + 1}))) {
      journal_size = 0;
      anchored.clear();
      (void)journal.truncate(0);
    }
    if (settings.before_replace) settings.before_replace(file);
    if (replace_state_file(temp_path(slot))) {
      if (named) (void)append_journal(anchor_record({false, on_disk.size, on_disk.hash, version}));
      release_temp(slot, true);
      return failed(state_error::save_failed);
    }
    release_temp(slot, false);
    (void)pf::sync_dir(folder);
    ++version;
    ++generation;
    // Joined into one text when it is first needed, or by the background a moment later: not
    // while the save waits for its answer.
    bytes.reset();
    previous.reset();
    whole_blocks = std::make_shared<const block_list>(std::move(blocks));
    valid = true;
    read_failed = false;
    on_disk = identity;
    stamp = pf::stamp_of(file);
    if (tree_is != tree_state::building) tree_is = tree_state::unknown;
    drop_tree();
    gzipped.reset();
    unwritten = 0;
    (void)reset_journal(false);
    restart_history(std::make_shared<const change_author>(by));
    want_text = want_tree = want_gzip = true;
    background_after = clock_type::now() + background_pause;
    text_due = background_after;
    changed.notify_all();
    return {state_error::none, version, std::nullopt};
  }

  void stop_worker() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    changed.notify_all();
    if (worker.joinable()) worker.join();
    if (texts.joinable()) texts.join();
  }
};

namespace {

// The body of a whole document, checked, hashed and written to a temporary file as it arrives. The
// pieces are kept as they came, without copying them into one text on the way.
class document_sink : public document_upload {
 public:
  explicit document_sink(std::shared_ptr<state_store::impl> store) : store_(std::move(store)) {}
  ~document_sink() override {
    if (slot_ >= 0) {
      (void)out_.close();
      store_->release_temp(slot_, true);
    }
  }

  // The check, on the connection's thread; everything else waits for take() on the pool.
  void look(std::string_view piece) override {
    if (valid_ && !piece.empty()) check(piece);
  }

  void take(std::string piece) override {
    if (piece.empty()) return;
    size_ += piece.size();
    hash_.update(piece);
    if (!failure_) write(piece);
    blocks_.push_back(std::move(piece));
  }

  // After the last piece (a request read without the sink brings its body along as `rest`).
  state_write finish(std::string_view rest, bool broken, bool cut, std::string_view base,
                     const change_author& author) override {
    if (!rest.empty()) {
      look(rest);
      take(std::string(rest));
    }
    if (cut) return failed(state_error::too_large);
    if (broken || !valid_ || !check_.finish(carry_)) return failed(state_error::invalid_json);
    if (!failure_) failure_ = out_.sync();
    if (auto closed = out_.close(); !failure_) failure_ = closed;
    if (failure_) return failed(state_error::save_failed);
    const int slot = std::exchange(slot_, -1);
    return store_->replace_whole(slot, std::move(blocks_), {true, size_, hash_.digest()}, base,
                                 author);
  }

 private:
  // The check needs the text from where it stopped, which is at most a few bytes before the
  // piece (a literal or an escape cut short): only then is a piece copied, behind them.
  void check(std::string_view piece) {
    std::string_view text = piece;
    if (!carry_.empty()) {
      window_.assign(carry_);
      window_.append(piece);
      text = window_;
    }
    valid_ = check_.feed(text);
    const std::size_t from = check_.needed_from();
    carry_.assign(text.substr(from));
    check_.forget(from);
  }

  void write(const std::string& piece) {
    if (slot_ < 0) {
      slot_ = store_->claim_temp();
      failure_ = pf::make_dirs(store_->folder, folder_mode);
      if (!failure_) failure_ = out_.create(store_->temp_path(slot_), file_mode);
      if (failure_) return;
    }
    failure_ = out_.write(piece);
    since_writeback_ += piece.size();
    if (since_writeback_ >= writeback_step) {
      out_.start_writeback();
      since_writeback_ = 0;
    }
  }

  std::shared_ptr<state_store::impl> store_;
  json_stream_check check_;
  bool valid_ = true;
  std::string carry_, window_;
  document_hash hash_;
  std::uint64_t size_ = 0;
  std::size_t since_writeback_ = 0;
  int slot_ = -1;
  pf::file_writer out_;
  std::error_code failure_;  // making or writing the temporary file
  std::vector<std::string> blocks_;
};

}  // namespace

state_store::state_store(state_store_settings settings)
    : impl_(std::make_shared<impl>(std::move(settings))) {
  (void)pf::make_dirs(impl_->folder, folder_mode);
  impl_->load();
  impl_->history.restart(impl_->version);
  impl_->versions.restart(impl_->version);
  impl_->oldest_base = impl_->version;
  impl_->start_worker();
}

state_store::~state_store() {
  impl_->stop_worker();
}

state_read state_store::read(bool want_gzip) {
  return impl_->get(want_gzip);
}

state_write state_store::apply(std::string_view body, const change_guard& guard,
                               const change_author& author) {
  return impl_->changes(body, guard, author);
}

state_history state_store::since(std::uint64_t since) {
  std::lock_guard lock(impl_->mutex);
  impl_->notice_outside_change();
  state_history out;
  out.version = impl_->version;
  out.held = impl_->history.since(since, impl_->version, out.lists);
  return out;
}

void state_store::on_change(state_listener listener) {
  std::lock_guard lock(impl_->mutex);
  impl_->listener = std::move(listener);
}

std::shared_ptr<document_upload> state_store::open_upload() {
  return std::make_shared<document_sink>(impl_);
}

void state_store::write_out() {
  std::unique_lock lock(impl_->mutex);
  impl_->compact(lock, false);
}

void state_store::shutdown() {
  impl_->stop_worker();
  write_out();
  std::lock_guard lock(impl_->mutex);
  for (const fs::path& p : impl_->retired) impl_->remove_own_file(p);
  impl_->retired.clear();
}

}  // namespace host

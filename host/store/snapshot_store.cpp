/*
 * Keeps earlier copies of a document as gzip files in a folder and thins them out by the retention
 * rules. keep_replaced sets the old document aside, usually as a hard link, and leaves compression
 * to a worker thread; take_now finishes the whole step before it returns. File names in the folder
 * record what is left to do, so a pending file that outlives a crash is found again. work_mutex_
 * covers compressing and retention, names_mutex_ the choice of a new name, queue_mutex_ the
 * worker's flags; where the first two are held together, work_mutex_ comes first.
 */
#include "store/snapshot_store.hpp"

#include <algorithm>
#include <set>

#include "platform/platform.hpp"
#include "store/files.hpp"
#include "store/gzip.hpp"
#include "store/json_check.hpp"

namespace host {

namespace fs = std::filesystem;
namespace pf = host::platform;

namespace {

// A snapshot holds a document the store accepted, at most its body limit; a hand-made file that
// unpacks to far more is not read whole.
constexpr std::size_t unpacked_limit = 4 * document_body_limit;

// Cut to whole seconds, the finest step a file name can hold.
snapshot_time system_now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::error_code io_error() {
  return std::make_error_code(std::errc::io_error);
}

}  // namespace

fs::path snapshot_folder() {
  return local_root() / "data" / "snapshots";
}

snapshot_store::snapshot_store(fs::path folder, clock now, retention_policy policy)
    : folder_(std::move(folder)), now_(now ? std::move(now) : clock(system_now)), policy_(policy) {
  // Started in the body, when the members the thread uses have been constructed.
  worker_ = std::thread([this] { run_background(); });
}

snapshot_store::~snapshot_store() {
  {
    std::lock_guard lock(queue_mutex_);
    // Set under the lock, so the worker cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  queue_cv_.notify_all();
  // Waits for a round in progress. A request not yet begun is dropped, but its pending file stays
  // on disk for resume().
  worker_.join();
}

std::error_code snapshot_store::scan(std::vector<folder_entry>& out) const {
  out.clear();
  // A folder not made yet reads as empty, not as an error.
  if (!pf::exists(folder_)) return {};
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec)) continue;
    const auto bytes = it->file_size(entry_ec);
    out.push_back({pf::path_to_utf8(it->path().filename()), entry_ec ? 0 : bytes});
  }
  // After an error `out` may hold part of the folder, so the callers stop there.
  return ec;
}

std::error_code snapshot_store::make_folder() {
  if (pf::exists(folder_)) return {};
  if (auto ec = pf::make_dirs(folder_, folder_mode)) return ec;
  // The new folder's own entry must be on disk before anything kept in it counts as kept.
  (void)pf::sync_dir(folder_.parent_path());
  return {};
}

// A second counts as taken if a whole, pending or partial file bears it, since one snapshot passes
// through those names. With 10:45:00 taken, the next gets 10:45:01.
snapshot_time snapshot_store::free_time(snapshot_time now,
                                        const std::vector<folder_entry>& entries) const {
  std::set<std::string_view> taken;
  for (const auto& e : entries) taken.insert(e.name);
  // Two snapshots within one second: the later one takes the next free second.
  for (snapshot_time t = now;; t += std::chrono::seconds(1)) {
    if (!taken.contains(snapshot_file_name(t)) &&
        !taken.contains(snapshot_file_name(t, pending_suffix)) &&
        !taken.contains(snapshot_file_name(t, partial_suffix)))
      return t;
  }
}

// Writes under the partial name and renames at the end, so a file under the final name has its
// whole content.
std::error_code snapshot_store::write_snapshot(snapshot_time t, std::string_view document) {
  std::string packed;
  if (auto ec = gzip_compress(document, packed)) return ec;
  const fs::path partial = at(snapshot_file_name(t, partial_suffix));
  std::error_code ec = pf::write_file_synced(partial, packed, file_mode);
  if (!ec) ec = pf::replace_file(partial, at(snapshot_file_name(t)));
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return ec;
  }
  (void)pf::sync_dir(folder_);
  return {};
}

// Both callers hold names_mutex_, so that the free second found here is still free when the file
// is made. Success with `kept` empty means there was no document; `pending` tells that compression
// is still to be done.
std::error_code snapshot_store::keep(const fs::path& document,
                                     const std::vector<folder_entry>& entries,
                                     std::optional<snapshot_time>& kept, bool& pending) {
  kept.reset();
  pending = false;
  const snapshot_time t = free_time(now_(), entries);
  if (auto ec = make_folder()) return ec;
  std::error_code ec;
  // A link copies no bytes. It holds the old content only if the document is then replaced by
  // another file; writing into it in place would change the link too.
  fs::create_hard_link(document, at(snapshot_file_name(t, pending_suffix)), ec);
  if (!ec) {
    // The link must be on disk before the document's replacement is.
    (void)pf::sync_dir(folder_);
    kept = t;
    pending = true;
    return {};
  }
  // No hard links on this file system (or no document any more): keep a copy, compressed now.
  std::string bytes;
  const auto status = pf::read_file(document, bytes);
  if (status == pf::read_status::missing) return {};
  if (status == pf::read_status::failed) return io_error();
  if (auto write_ec = write_snapshot(t, bytes)) return write_ec;
  kept = t;
  return {};
}

// Called with work_mutex_ held. The pending file goes only after the snapshot is written, so a
// crash in between leaves both, which finish_pending sorts out.
std::error_code snapshot_store::compress_pending(snapshot_time t) {
  const fs::path pending = at(snapshot_file_name(t, pending_suffix));
  std::string bytes;
  if (pf::read_file(pending, bytes) != pf::read_status::ok) return io_error();
  if (auto ec = write_snapshot(t, bytes)) return ec;
  std::error_code ignored;
  fs::remove(pending, ignored);
  return {};
}

void snapshot_store::finish_pending() {
  std::vector<folder_entry> entries;
  if (scan(entries)) return;
  std::set<std::string_view> names;
  for (const auto& e : entries) names.insert(e.name);
  for (const auto& e : entries) {
    const auto t = snapshot_file_time(e.name, pending_suffix);
    if (!t) continue;
    if (names.contains(snapshot_file_name(*t))) {
      // Compressed before a crash took the rest of the step.
      std::error_code ignored;
      fs::remove(at(e.name), ignored);
      continue;
    }
    (void)compress_pending(*t);  // a failure leaves it pending for the next round
  }
}

void snapshot_store::apply_retention() {
  std::vector<folder_entry> entries;
  if (scan(entries)) return;
  std::vector<snapshot_time> times;
  // Runs parallel to `times`, so keep[i] answers for snapshots[i]. Pending files are neither
  // counted nor removed.
  std::vector<const folder_entry*> snapshots;
  for (const auto& e : entries) {
    if (const auto t = snapshot_file_time(e.name)) {
      times.push_back(*t);
      snapshots.push_back(&e);
    }
  }
  const auto keep = snapshots_to_keep(times, now_(), policy_);
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    std::error_code ignored;  // one that cannot go now goes at the next round
    if (!keep[i]) fs::remove(at(snapshots[i]->name), ignored);
  }
}

// Reports no failure to the caller: a snapshot that cannot be made does not hold up the save.
void snapshot_store::keep_replaced(const fs::path& document) {
  if (!pf::exists(document)) return;
  bool work = false;
  {
    std::lock_guard names(names_mutex_);
    std::vector<folder_entry> entries;
    if (scan(entries)) return;
    std::vector<snapshot_time> times;
    for (const auto& e : entries) {
      if (auto t = snapshot_file_time(e.name)) times.push_back(*t);
      if (auto t = snapshot_file_time(e.name, pending_suffix)) {
        // A pending file counts as a snapshot here; otherwise a save made before it was compressed
        // would set aside another one.
        times.push_back(*t);
        work = true;  // left over from a round that failed: try again
      }
    }
    if (snapshot_due(times, now_())) {
      std::optional<snapshot_time> kept;
      bool pending = false;
      // A copy already compressed wakes the worker as well, since retention has to run after it.
      if (!keep(document, entries, kept, pending) && kept) work = true;
    }
  }
  if (work) schedule();
}

// Takes a snapshot whether or not one is due. Success without a name means there was no document.
std::error_code snapshot_store::take_now(const fs::path& document,
                                         std::optional<std::string>& name) {
  name.reset();
  std::optional<snapshot_time> kept;
  bool pending = false;
  {
    std::lock_guard names(names_mutex_);
    std::vector<folder_entry> entries;
    if (auto ec = scan(entries)) return ec;
    if (!pf::exists(document)) return {};
    if (auto ec = keep(document, entries, kept, pending)) return ec;
  }
  if (!kept) return {};
  // Taken only after names_mutex_ is released: resume() locks the two in the other order, and
  // holding one while waiting for the other could deadlock.
  std::lock_guard work(work_mutex_);
  // The background may have compressed it in the meantime.
  if (pending && pf::exists(at(snapshot_file_name(*kept, pending_suffix)))) {
    if (auto ec = compress_pending(*kept)) return ec;
  }
  // Whichever thread did the compression, the name is given only if the file is there.
  if (!pf::exists(at(snapshot_file_name(*kept)))) return io_error();
  apply_retention();
  name = snapshot_file_name(*kept);
  return {};
}

std::error_code snapshot_store::list(std::vector<snapshot_entry>& out) const {
  out.clear();
  std::vector<folder_entry> entries;
  if (auto ec = scan(entries)) return ec;
  for (auto& e : entries)
    if (const auto t = snapshot_file_time(e.name)) out.push_back({std::move(e.name), *t, e.bytes});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.time > b.time; });
  return {};
}

snapshot_store::read_result snapshot_store::read(std::string_view name, std::string& json) const {
  json.clear();
  // Only the exact form of a snapshot name goes on to at(), so a name with a folder part in it
  // counts as missing.
  if (!snapshot_file_time(name)) return read_result::missing;
  std::string packed;
  switch (pf::read_file(at(name), packed)) {
    case pf::read_status::missing:
      return read_result::missing;
    case pf::read_status::failed:
      return read_result::failed;
    case pf::read_status::ok:
      break;
  }
  // Unpacked text must also be valid JSON; otherwise it is dropped, so that the caller gets no
  // partial document.
  if (gunzip(packed, json, unpacked_limit) != gunzip_status::ok || !is_valid_json(json)) {
    json.clear();
    return read_result::damaged;
  }
  return read_result::ok;
}

void snapshot_store::resume() {
  bool pending = false;
  {
    // Both locks are needed before partial files are removed: compress_pending writes them under
    // work_mutex_, and the copy made in keep() under names_mutex_.
    std::lock_guard work(work_mutex_);
    std::lock_guard names(names_mutex_);
    std::vector<folder_entry> entries;
    if (scan(entries)) return;
    for (const auto& e : entries) {
      std::error_code ignored;
      if (snapshot_file_time(e.name, partial_suffix)) fs::remove(at(e.name), ignored);
      if (snapshot_file_time(e.name, pending_suffix)) pending = true;
    }
  }
  if (pending) schedule();
}

void snapshot_store::schedule() {
  {
    std::lock_guard lock(queue_mutex_);
    // A flag, not a count: several requests before the worker wakes make one round.
    requested_ = true;
  }
  queue_cv_.notify_all();
}

void snapshot_store::wait_idle() {
  std::unique_lock lock(queue_mutex_);
  // busy_ is needed too, since requested_ is cleared when a round begins, not when it ends.
  queue_cv_.wait(lock, [this] { return !requested_ && !busy_; });
}

void snapshot_store::run_background() {
  std::unique_lock lock(queue_mutex_);
  for (;;) {
    queue_cv_.wait(lock, [this] { return requested_ || stopping_; });
    if (stopping_) return;
    // Cleared before the work, so that a request arriving during the round gets a round of its
    // own.
    requested_ = false;
    busy_ = true;
    // The file work runs without the queue lock, so schedule() does not wait for it.
    lock.unlock();
    {
      std::lock_guard work(work_mutex_);
      finish_pending();
      apply_retention();
    }
    lock.lock();
    busy_ = false;
    // Wakes wait_idle(), whose condition may hold now.
    queue_cv_.notify_all();
  }
}

}  // namespace host

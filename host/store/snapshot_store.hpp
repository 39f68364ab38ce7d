#pragma once

// The snapshots of the state document: gzip files in a folder of their own, each the whole
// document as it stood at the time in its name. A save keeps the document it replaces when the
// hour rule asks for it; the user can take one at any moment; old ones go by the retention rule.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "store/snapshot_rules.hpp"

namespace host {

struct snapshot_entry {
  std::string name;
  snapshot_time time;
  std::uint64_t bytes = 0;  // compressed size
};

// The folder beside the documents that holds the state document's snapshots. Creates nothing.
std::filesystem::path snapshot_folder();

class snapshot_store {
 public:
  using clock = std::function<snapshot_time()>;

  // `now` gives the time a snapshot is taken at and the hour rule and retention count from.
  explicit snapshot_store(std::filesystem::path folder, clock now = {},
                          retention_policy policy = {});
  ~snapshot_store();
  snapshot_store(const snapshot_store&) = delete;
  snapshot_store& operator=(const snapshot_store&) = delete;

  // Keeps the document at `document`, about to be replaced, when the hour rule asks for it. It is
  // linked into the folder under a pending name (flushed before this returns, so it survives a
  // crash once the replacement is in place) and compressed into a snapshot in the background;
  // where links cannot be made, it is compressed here. A failure is dropped: the next call tries
  // again. The caller holds off any replacement of the document until this returns.
  void keep_replaced(const std::filesystem::path& document);

  // A snapshot of `document` now, whatever the hour rule says, whole when this returns. `name` is
  // left empty when there is no document.
  std::error_code take_now(const std::filesystem::path& document, std::optional<std::string>& name);

  // The whole snapshots, newest first; none when the folder does not exist.
  std::error_code list(std::vector<snapshot_entry>& out) const;

  enum class read_result { ok, missing, damaged, failed };
  // The document held by the snapshot of this name. Only a name of the snapshot form is looked up.
  read_result read(std::string_view name, std::string& json) const;

  // Start-up: clears what a crash left half-written and compresses documents kept but not yet
  // compressed (in the background).
  void resume();

  // Waits until the background has nothing left to do.
  void wait_idle();

 private:
  struct folder_entry {
    std::string name;
    std::uint64_t bytes = 0;
  };
  std::error_code scan(std::vector<folder_entry>& out) const;
  std::filesystem::path at(std::string_view name) const { return folder_ / std::string(name); }
  std::error_code make_folder();
  // A time at or after `now` that names no file of the folder yet.
  snapshot_time free_time(snapshot_time now, const std::vector<folder_entry>& entries) const;
  // Links the document in as pending at a free time; compresses it on the spot when it cannot.
  std::error_code keep(const std::filesystem::path& document,
                       const std::vector<folder_entry>& entries, std::optional<snapshot_time>& kept,
                       bool& pending);
  std::error_code write_snapshot(snapshot_time t, std::string_view document);
  std::error_code compress_pending(snapshot_time t);
  void finish_pending();   // under work_mutex_
  void apply_retention();  // under work_mutex_
  void schedule();
  void run_background();

  std::filesystem::path folder_;
  clock now_;
  retention_policy policy_;
  // Lock order: work_mutex_ before names_mutex_.
  std::mutex names_mutex_;  // choosing a free name and making the file under it
  std::mutex work_mutex_;   // compressing and deleting snapshots
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  bool requested_ = false, busy_ = false, stopping_ = false;
  std::thread worker_;
};

}  // namespace host

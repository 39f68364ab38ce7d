#pragma once

// The state document (state.json) kept in memory, saved whole or change by change.
//
// - read() gives the document's text from memory (with a gzip-compressed copy when one is ready),
//   with its version: the text and the copy are made in the background after a change, never by
//   a read. A read that comes before they are ready waits for them; it is answered with the
//   version that stood when it came, or a newer one, and the version names exactly those bytes.
// - A whole document replaces it: the body streams to a temporary file as it arrives and is
//   checked in the same pass, then takes state.json's place.
// - apply() applies a list of changes to the document as a tree: each applied list is first
//   appended to the journal (state.journal beside state.json) and flushed to stable storage. The
//   document is written out whole again (compaction) off the request path, after a number of
//   journal records or a quiet spell, and when the process is asked to end; at start-up a journal
//   left by a crash is replayed onto state.json.
//
// The version is a number that grows with every change list and every whole document. A change
// list based on an older version is applied when no record or setting it touches changed after
// that version, and refused whole otherwise (a collision), so two windows never overwrite each
// other unknowingly; one based on a version before the store's start or the last whole document
// is refused as stale. Every applied list is kept for a while (see change_history) and announced
// to a listener, in version order. state.json always holds a whole document that the client could have sent: the
// compact text of JSON.stringify.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/change_history.hpp"
#include "store/files.hpp"

namespace boost::json {
class value;
class array;
}  // namespace boost::json

namespace host {

// Looks at a change list that passed the document's own checks, under the store's lock and before
// the list is journalled: it may change the list (fields a role does not see), or refuse it by
// returning false, and then nothing of it is applied.
using change_guard =
    std::function<bool(const boost::json::value& doc, boost::json::array& changes)>;

struct state_store_settings {
  std::filesystem::path file;  // state.json
  // Compaction starts at once after this many change lists, else after this long without one.
  std::size_t compact_after = 200;
  std::chrono::milliseconds compact_quiet{10000};
  // Called with state.json's path just before a new version takes its place (the snapshots).
  replace_hook before_replace;
};

// Compaction settings from PLASTIC_COMPACT_AFTER and PLASTIC_COMPACT_QUIET_MS (for tests and
// development), over the defaults.
state_store_settings state_store_settings_from_env(std::filesystem::path file);

// Why the store did not do what it was asked; the HTTP side turns each into a status.
enum class state_error {
  none,
  invalid_change,        // a change list it cannot read
  invalid_json,          // a whole document that is no JSON, or broken off
  too_large,             // a body past its route's limit
  stale,                 // based on an older version
  unknown_collection,    // a change names a collection the document lacks
  unsupported_change,    // a change the document's shape does not allow
  unsupported_document,  // the stored document cannot take changes
  read_failed,           // state.json cannot be read
  save_failed,           // the journal or the file could not be written
  refused,               // the change guard refused the list
  collision,             // someone else changed what the list touches after its base
};

// The document as it stands, with its version; `gzipped` only when asked for and made for it.
struct state_read {
  state_error error = state_error::none;
  std::uint64_t version = 0;
  std::shared_ptr<const std::string> text;
  std::shared_ptr<const std::string> gzipped;
};

// The outcome of a write: the version it made, or why none was made.
struct state_write {
  state_error error = state_error::none;
  std::uint64_t version = 0;
  std::optional<collision> clash;  // with state_error::collision
};

// What the store announces after each new version, in version order, under its lock: a listener
// only hands it on.
struct state_event {
  std::uint64_t version = 0;
  bool reload = false;  // a whole document: the changes are not told
  std::shared_ptr<const std::string> changes;  // the JSON list of changes, as applied
  std::shared_ptr<const change_author> author;  // nothing for a state.json changed from outside
};
using state_listener = std::function<void(const state_event&)>;

// The change lists after a version, for a window catching up.
struct state_history {
  bool held = false;  // false: not all of them are held any more (or the version is unknown)
  std::uint64_t version = 0;  // the store's version
  std::vector<history_entry> lists;
};

// A whole document arriving piece by piece: checked, hashed and written to a temporary file as it
// comes, then put in state.json's place by finish().
class document_upload {
 public:
  virtual ~document_upload() = default;
  // Each piece first, in order, on the connection's own thread: the check, which needs no file.
  virtual void look(std::string_view piece) = 0;
  // The same piece afterwards, where file work may run; the upload keeps it.
  virtual void take(std::string piece) = 0;
  // After the last piece. `rest` is a body that came whole instead of in pieces; `failed` says the
  // body broke off or was malformed, `cut` that it ran past its limit; `base` is the version the
  // sender had, or empty.
  // `author` is who sent it.
  virtual state_write finish(std::string_view rest, bool failed, bool cut, std::string_view base,
                             const change_author& author = {}) = 0;
};

class state_store {
 public:
  // Loads state.json and replays the journal onto it.
  explicit state_store(state_store_settings settings);
  ~state_store();
  state_store(const state_store&) = delete;
  state_store& operator=(const state_store&) = delete;

  // The document from memory (see above), and its gzip copy when `want_gzip` and one is ready.
  state_read read(bool want_gzip);
  // Applies a change request's body ({"base":N,"changes":[...]}) by `author` as one step, after
  // `guard`.
  state_write apply(std::string_view body, const change_guard& guard = {},
                    const change_author& author = {});
  // The change lists applied after version `since`.
  state_history since(std::uint64_t since);
  // Called after every new version (set before the store is used from other threads).
  void on_change(state_listener listener);
  // Starts a whole document that replaces this one.
  std::shared_ptr<document_upload> open_upload();

  // Writes the document out now if the journal holds changes: state.json is then the whole
  // document as it stands.
  void write_out();

  // Stops the background work, then writes the document out. The process ends after it.
  void shutdown();

  struct impl;

 private:
  std::shared_ptr<impl> impl_;
};

}  // namespace host

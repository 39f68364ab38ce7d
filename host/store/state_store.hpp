#pragma once

// The state document (state.json) kept in memory, saved whole or change by change.
//
// - GET answers the document as the host holds it now, from memory (gzip-compressed when the
//   request takes it and a compressed copy is ready), with its version in X-State-Version.
// - POST replaces it whole: the body streams to a temporary file as it arrives and is checked in
//   the same pass, then takes state.json's place. Up to 256 MiB.
// - POST /api/state/changes applies a list of changes to the document as a tree: each answered
//   list is first appended to the journal (state.journal beside state.json) and flushed to stable
//   storage. The document is written out whole again (compaction) off the request path, after a
//   number of journal records or a quiet spell, and when the process is asked to end; at start-up
//   a journal left by a crash is replayed onto state.json.
//
// The version is a number that grows with every change list and every whole document; a change
// list based on an older version is refused (409), so two windows never overwrite each other
// unknowingly. state.json always holds a whole document that the client could have sent: the
// compact text of JSON.stringify.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>

#include "document_store.hpp"
#include "http_message.hpp"

namespace host {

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

class state_store {
 public:
  // Loads state.json and replays the journal onto it.
  explicit state_store(state_store_settings settings);
  ~state_store();
  state_store(const state_store&) = delete;
  state_store& operator=(const state_store&) = delete;

  response handle(const request& req);          // /api/state
  response handle_changes(const request& req);  // /api/state/changes
  // The sink of a whole document's body: it writes the bytes to a temporary file as they come.
  std::shared_ptr<body_sink> open_sink(const request& req);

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

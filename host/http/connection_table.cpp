/*
 * Keeps every connection in entries_ and the idle ones also in idle_, ordered by a turn number
 * that only grows. One mutex guards both maps and the counters, and they change together with an
 * entry's state. A closing connection stays in the table until its own remove call but is no
 * longer counted as open.
 */
#include "http/connection_table.hpp"

#include <vector>

namespace host {

connection_table::id connection_table::add(std::function<void()> close, tag from,
                                           std::function<void()> end) {
  std::lock_guard lock(mutex_);
  const id connection = next_id_++;
  const std::uint64_t turn = next_turn_++;
  entries_.emplace(connection, entry{std::move(close), std::move(end), from, state::idle, turn});
  idle_.emplace(turn, connection);
  return connection;
}

void connection_table::remove(id connection) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(connection);
  // An unknown id is ignored, so removing twice does nothing.
  if (it == entries_.end()) return;
  if (it->second.now == state::idle) idle_.erase(it->second.idle_turn);
  if (it->second.now == state::closing) --closing_;
  entries_.erase(it);
}

void connection_table::set_idle(id connection) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(connection);
  // Only a busy connection becomes idle: a closing one stays closing, and one already idle keeps
  // its place in the order.
  if (it == entries_.end() || it->second.now != state::busy) return;
  it->second.now = state::idle;
  it->second.idle_turn = next_turn_++;
  idle_.emplace(it->second.idle_turn, connection);
}

bool connection_table::set_busy(id connection) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(connection);
  if (it == entries_.end() || it->second.now == state::closing) return false;
  if (it->second.now == state::idle) idle_.erase(it->second.idle_turn);
  it->second.now = state::busy;
  return true;
}

std::size_t connection_table::make_room(std::size_t limit) {
  std::vector<std::function<void()>> to_close;
  {
    std::lock_guard lock(mutex_);
    // With 10 entries, 2 of them closing, and a limit of 6, 8 are open and the two longest idle
    // are chosen. When the idle ones run out, more than `limit` may remain.
    while (entries_.size() - closing_ > limit && !idle_.empty()) {
      const auto oldest = idle_.begin();
      entry& e = entries_.at(oldest->second);
      idle_.erase(oldest);
      e.now = state::closing;
      ++closing_;
      to_close.push_back(e.close);
    }
  }
  // Outside the lock: a close hands work to another thread, which may come back to this table.
  for (auto& close : to_close) close();
  return to_close.size();
}

std::size_t connection_table::close_tagged(tag from) {
  std::vector<std::function<void()>> to_end;
  {
    std::lock_guard lock(mutex_);
    for (auto& [connection, e] : entries_) {
      if (e.from != from) continue;
      to_end.push_back(e.end ? e.end : e.close);
      // Entries stay until their connection removes them; they no longer count as open.
      if (e.now == state::idle) idle_.erase(e.idle_turn);
      // An entry already closing is ended again but counted only once, which keeps closing_ from
      // exceeding the number of entries.
      if (e.now != state::closing) ++closing_;
      e.now = state::closing;
    }
  }
  for (auto& end : to_end) end();
  return to_end.size();
}

std::size_t connection_table::open() const {
  std::lock_guard lock(mutex_);
  return entries_.size() - closing_;
}

}  // namespace host

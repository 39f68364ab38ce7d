#pragma once

// The server's open connections across its threads, and which of them are idle (waiting for a
// request to begin) in the order they became so, so that near the process's descriptor limit the
// longest-idle ones can be closed to make room for new connections.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

namespace host {

class connection_table {
 public:
  using id = std::uint64_t;
  // Which listener a connection came in on: the loopback one, or one of the local network's.
  enum class tag { loopback, network };

  // Adds a connection, idle from now on. `close` ends it while it is idle; it is called on the
  // thread that makes room, so it must hand the work to the connection's own thread. `end` ends it
  // in any state (left empty, `close` does), for close_tagged, which calls it the same way.
  id add(std::function<void()> close, tag from = tag::loopback, std::function<void()> end = {});
  void remove(id connection);

  // The connection waits for its next request from now on.
  void set_idle(id connection);
  // A request has begun on the connection. False when the connection was already chosen to make
  // room: it is to end instead.
  bool set_busy(id connection);

  // Closes the longest-idle connections until no more than `limit` remain open (those already
  // closing do not count); busy ones are never closed. Gives how many it closed.
  std::size_t make_room(std::size_t limit);

  // Open connections, those already closing left out.
  std::size_t open() const;

  // Ends every connection with this tag, busy or idle. Gives how many.
  std::size_t close_tagged(tag from);

 private:
  enum class state { idle, busy, closing };
  struct entry {
    std::function<void()> close;
    std::function<void()> end;
    tag from = tag::loopback;
    state now = state::idle;
    std::uint64_t idle_turn = 0;  // when it became idle, in the order of idle_
  };

  mutable std::mutex mutex_;
  std::unordered_map<id, entry> entries_;
  std::map<std::uint64_t, id> idle_;  // by the turn they became idle: the first is idle longest
  std::uint64_t next_id_ = 0;
  std::uint64_t next_turn_ = 0;
  std::size_t closing_ = 0;
};

}  // namespace host

#pragma once

// Live changes: GET /api/events becomes a WebSocket on which the host tells every open window
// about each new version of the state document, as one text message each:
//   {"version":N,"changes":[...],"user":{"id","name"}}   after a change list (the author's own
//                                                        window included)
//   {"version":N,"reload":true,"user":{"id","name"}}     after a whole document
// with the changes stripped for the socket's user's role as GET /api/state strips the document.
// Messages go out in version order on each socket, queued per socket: the store never waits for
// a socket.
//
// Before the upgrade: a live session cookie and an Origin of the host itself ("http://" and the
// request's Host), else 403; a request without the WebSocket fields 400 (a wrong
// Sec-WebSocket-Version 426); past the limits of sockets 429.
//
// Afterwards the host pings every 30 s (a third of the idle time when that is shorter), and
// closes the socket:
//   - with 4001 when its session ends (sign-out, expiry, a new password, another role, the user
//     removed): the window signs in again;
//   - with 1008 when its queue grows past 8 MiB (a window that does not read): it reloads;
//   - without a close frame when nothing at all came from the other side for the idle time.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "auth/accounts.hpp"
#include "http/http_message.hpp"
#include "store/state_store.hpp"

namespace host {

class connection_upgrade;

inline constexpr unsigned short session_ended_close = 4001;
inline constexpr unsigned short queue_full_close = 1008;

struct events_settings {
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(90);
  std::chrono::milliseconds ping_every = std::chrono::seconds(30);
  std::size_t queue_limit = 8u * 1024 * 1024;  // bytes of messages waiting on one socket
  std::size_t per_session = 16;                // sockets of one session (its tabs)
  std::size_t in_all = 256;
};

class events_hub {
 public:
  events_hub(std::shared_ptr<auth::accounts> accounts, events_settings settings);
  ~events_hub();
  events_hub(const events_hub&) = delete;
  events_hub& operator=(const events_hub&) = delete;

  // The route of GET /api/events: the refusal, or 101 for the server to hand the connection to
  // upgrader().
  response check(const request& req);
  std::shared_ptr<connection_upgrade> upgrader();

  // The store's listener: queues the new version on every open socket.
  void publish(const state_event& e);

  // Open sockets.
  std::size_t open() const;

  struct impl;

 private:
  std::shared_ptr<impl> impl_;
};

}  // namespace host

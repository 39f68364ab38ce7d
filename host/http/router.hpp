#pragma once

// What happens to a request before and around its handler: the access check on Host and Origin,
// the target's path and query, path cleaning with its 301, and the route table.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/document_handler.hpp"
#include "http/http_message.hpp"

namespace host {

// Collapses repeated slashes and resolves "." and ".." segments; a trailing slash stays.
std::string clean_path(std::string_view path);

// Decodes %XX escapes; false when an escape is malformed.
bool percent_decode(std::string_view in, std::string& out);

// Escapes a clean path for a Location header (no raw control bytes, spaces or non-ASCII).
std::string escape_path(std::string_view path);

// Opens the body sink of a request whose body the handler takes as it arrives.
using sink_opener = std::function<std::shared_ptr<body_sink>(const request&)>;

// A whole state document may be this large; a larger one is refused with 413.
inline constexpr std::size_t state_body_limit = 256u * 1024 * 1024;

// A sign-in or a user's change is small; a larger body is refused with 413.
inline constexpr std::size_t account_body_limit = 64u * 1024;

struct routes {
  handler state;           // /api/state
  handler session;         // /api/session: sign-in and sign-out
  handler heartbeat;       // /api/heartbeat
  handler files;           // every other path
  handler snapshots;       // /api/snapshots and the paths below it; left empty, files' too
  handler state_changes;   // /api/state/changes; left empty, it is files' too
  sink_opener state_sink;  // takes the body of a POST /api/state as it arrives
  handler users;           // /api/users and the paths below it; left empty, files' too
  handler audit;           // /api/audit; left empty, files' too
  // Stands before the state, snapshot and audit routes: gives the refusal of a request without a
  // live session, or of a role that may not use the route, and otherwise fills req.user. Left
  // empty, every request passes.
  std::function<std::optional<response>(request&)> admit;
  // /api/events: checks its own callers, answers 101 to take the connection over; left empty,
  // files' too.
  handler events;
};

response heartbeat(const request& req);

// What more a request that came in on a listener of the local network (req.from_loopback false)
// must pass, and the routes of sharing on the network. Left empty, such requests are held to the
// loopback rules alone.
struct network_side {
  // Whether an authority ("192.168.0.5:17853") names this PC on its network, with the port.
  std::function<bool(std::string_view)> own_authority;
  // In front of every /api/ route from the network but the heartbeat, GET and POST /api/session
  // and POST /api/pair: the refusal of a request without a live session, or nothing.
  std::function<std::optional<response>(request&)> admit;
  handler sharing;  // /api/network, /api/pair and /api/pair/codes; left empty, files' too
};

class router {
 public:
  router(unsigned port, routes table, network_side network = {});

  struct decision {
    std::optional<response> answer;  // decided without a handler: 400, 403 or a cleaning 301
    const handler* target = nullptr;
    bool wants_body = false;                       // the document store reads the body of a POST
    bool blocking = false;                         // the handler does file I/O
    std::size_t body_limit = document_body_limit;  // bytes of the body read at most
    bool refuse_over_limit = false;                // a longer body gets 413, instead of being cut
    const sink_opener* sink = nullptr;             // takes the body as it arrives
  };

  // Fills req.path and req.query from the target and decides what the request gets.
  decision decide(request& req) const;

 private:
  bool allowed_host(std::string_view host) const;
  bool allowed_origin(std::string_view origin) const;
  bool allowed_network_host(const request& req) const;
  bool own_authority(std::string_view authority) const;

  std::string host_ip_, host_name_, origin_ip_, origin_name_;
  routes table_;
  network_side network_;
};

}  // namespace host

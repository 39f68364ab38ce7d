#pragma once

// What happens to a request before and around its handler: the access check on Host and Origin,
// the target's path and query, path cleaning with its 301, and the route table.

#include <optional>
#include <string>
#include <string_view>

#include "http_message.hpp"

namespace host {

// Collapses repeated slashes and resolves "." and ".." segments; a trailing slash stays.
std::string clean_path(std::string_view path);

// Decodes %XX escapes; false when an escape is malformed.
bool percent_decode(std::string_view in, std::string& out);

// Escapes a clean path for a Location header (no raw control bytes, spaces or non-ASCII).
std::string escape_path(std::string_view path);

struct routes {
  handler state;      // /api/state
  handler account;    // /api/account
  handler heartbeat;  // /api/heartbeat
  handler files;      // every other path
  handler snapshots;  // /api/snapshots and the paths below it; left empty, they are files' too
};

response heartbeat(const request& req);

class router {
 public:
  router(unsigned port, routes table);

  struct decision {
    std::optional<response> answer;  // decided without a handler: 400, 403 or a cleaning 301
    const handler* target = nullptr;
    bool wants_body = false;  // the document store reads the body of a POST
    bool blocking = false;    // the handler does file I/O
  };

  // Fills req.path and req.query from the target and decides what the request gets.
  decision decide(request& req) const;

 private:
  bool allowed_host(std::string_view host) const;
  bool allowed_origin(std::string_view origin) const;

  std::string host_ip_, host_name_, origin_ip_, origin_name_;
  routes table_;
};

}  // namespace host

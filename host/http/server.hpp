#pragma once

// The HTTP/1.1 service: a listener on 127.0.0.1 for the life of the process and, while the host
// shares on the local network, one on each of the PC's network addresses at the same port; one
// coroutine per connection. A connection is from the network when it came in on such a listener.

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "http/router.hpp"

namespace host {

class connection_upgrade;  // http/upgrade.hpp

struct server_settings {
  // A kept-alive connection on which no next request begins for this long is closed.
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(90);
  // A request body of which no byte arrives for this long is given up, the connection closed.
  std::chrono::milliseconds body_timeout = std::chrono::seconds(30);
};

class http_server {
 public:
  explicit http_server(unsigned port, server_settings settings = {});
  ~http_server();
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;

  // Claims 127.0.0.1:port. A failure means, as a rule, that another instance holds the port.
  std::error_code bind();

  // Serves the bound listener on background threads and returns at once. `upgrade` takes over a
  // connection whose handler answered 101.
  void start(std::shared_ptr<const router> routes,
             std::shared_ptr<connection_upgrade> upgrade = {});

  // Blocks while the service runs, which is for the life of the process.
  void join();

  // Listens on each of `addresses` (dotted IPv4) at the service's port as well; listeners on
  // addresses no longer named close (their connections stay). On an error, when one could not be
  // claimed, the listeners this call would have added are closed again and the others stay.
  // Never to be called on a thread that serves connections: it waits for them.
  std::error_code listen_on_network(const std::vector<std::string>& addresses);

  // Closes every network listener at once and, after `grace` (time for an answer under way to
  // reach its device), every connection that came in on one. Same thread rule as above.
  void close_network(std::chrono::milliseconds grace = {});

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace host

#pragma once

// The loopback HTTP/1.1 service: one listener on 127.0.0.1, one coroutine per connection.

#include <chrono>
#include <memory>
#include <system_error>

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

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace host

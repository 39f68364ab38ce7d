#pragma once

// The loopback HTTP/1.1 service: one listener on 127.0.0.1, one coroutine per connection.

#include <memory>
#include <system_error>

#include "router.hpp"

namespace host {

class http_server {
 public:
  explicit http_server(unsigned port);
  ~http_server();
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;

  // Claims 127.0.0.1:port. A failure means, as a rule, that another instance holds the port.
  std::error_code bind();

  // Serves the bound listener on background threads and returns at once.
  void start(std::shared_ptr<const router> routes);

  // Blocks while the service runs, which is for the life of the process.
  void join();

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace host

#pragma once

// A connection that leaves HTTP: after a route's handler agreed to an upgrade (it answered 101,
// which is never sent as such), the server hands the connection's stream over to this, and the
// connection ends when run() returns. The connection stays in the server's connection table as a
// busy one meanwhile, so that whatever closes connections there closes this one too.

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "http/http_message.hpp"

namespace host {

class connection_upgrade {
 public:
  virtual ~connection_upgrade() = default;
  // `buffer` holds what the client sent after the request's header, if anything.
  virtual boost::asio::awaitable<void> run(boost::beast::tcp_stream& stream,
                                           boost::beast::flat_buffer& buffer,
                                           const request& req) = 0;
};

}  // namespace host

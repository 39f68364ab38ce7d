#pragma once

// Incremental HTTP/1.1 request parsing over bytes the caller has received, without any I/O.
// Beast's parser lives in the .cpp only. Parsing is synchronous, so anything the parser throws
// (a header field too large for it) is caught here and reported as a status.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_message.hpp"

namespace host {

// The whole header block of a request may be this large; a larger one is answered 431.
inline constexpr std::size_t header_block_limit = 1024 * 1024;

class request_reader {
 public:
  enum class result {
    need_more,    // give it more bytes
    done,         // the header (or body) is complete
    bad_request,  // not valid HTTP: 400
    too_large,    // header block over the limit, or one field too large: 431
  };

  request_reader();
  ~request_reader();
  request_reader(const request_reader&) = delete;
  request_reader& operator=(const request_reader&) = delete;

  // Feeds the bytes received and not yet used; `used` is how many it took (also while the header
  // is incomplete: the caller drops them and passes the rest with the next bytes).
  result parse_header(std::string_view data, std::size_t& used);

  // After the header: method, target, version and fields into `req`.
  void header_into(request& req) const;
  bool keep_alive() const;
  bool expects_continue() const;
  bool body_done() const;  // true when the request has no body (left) to read

  // Body bytes up to `cap` are kept (when `keep`) or dropped; a body longer than `cap` is cut
  // there.
  void set_body_limit(std::size_t cap, bool keep);
  // Feeds body bytes; `used` is how many it took. `done` when the body ended or was cut.
  result parse_body(std::string_view data, std::size_t& used);
  bool body_cut() const;
  // The body bytes kept and not yet taken (valid until the next parse_body or take_body).
  std::string_view body_so_far() const;
  // The body bytes kept so far; later ones are kept afresh (with room for `room_after` of them), so
  // that a body can be taken in pieces.
  std::string take_body(std::size_t room_after = 0);
  // The length the header announces; nothing for a chunked body or none.
  std::optional<std::uint64_t> content_length() const;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace host

#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace host {

// Arrays and objects may nest this deep; one level more and the text counts as invalid.
inline constexpr std::size_t json_max_depth = 10000;

// True when `text` is exactly one JSON value by the RFC 8259 grammar, with optional white space
// around it. Bytes inside strings are not checked as UTF-8, and a lone \uD800 escape is
// grammatical. An empty text, a byte-order mark or UTF-16 text is not. Iterative: no recursion,
// whatever the depth.
bool is_valid_json(std::string_view text) noexcept;

// The same check for a text that arrives in pieces, in one pass over its bytes: each call gets the
// whole text received so far (the bytes of the calls before it, then more), and goes on from where
// the last one stopped.
class json_stream_check {
 public:
  json_stream_check();
  ~json_stream_check();
  json_stream_check(const json_stream_check&) = delete;
  json_stream_check& operator=(const json_stream_check&) = delete;

  // False once the bytes so far cannot begin a valid text, and from then on.
  bool feed(std::string_view text_so_far) noexcept;
  // No more bytes will come: whether the whole text is valid, as is_valid_json would say.
  bool finish(std::string_view text) noexcept;

  // Where the next call goes on from in the text given last: the bytes before it are needed no
  // more. After forget(n), later calls give the text without its first n bytes (n at most that).
  std::size_t needed_from() const noexcept;
  void forget(std::size_t n) noexcept;

  struct machine;

 private:
  std::unique_ptr<machine> machine_;
};

}  // namespace host

// Cross-checks host::is_valid_json against a plain recursive-descent checker written straight
// from the grammar, one byte at a time, and the check of a text that arrives in pieces
// (host::json_stream_check) against both. Any disagreement aborts with the verdicts.
//
// Inputs starting with '#' are also checked a second way: the rest of the input, wrapped in
// enough arrays that its own nesting crosses the depth limit, so that mutated content meets the
// limit too. Seed with the files of tests/data/json-test-suite/test_parsing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/json_check.hpp"

namespace {

class reference_checker {
 public:
  explicit reference_checker(std::string_view text) : text_(text) {}

  bool valid() {
    skip_white_space();
    if (!value(0)) return false;
    skip_white_space();
    return pos_ == text_.size();
  }

 private:
  static constexpr int end_of_text = -1;

  int peek() const {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : end_of_text;
  }
  bool eat(char c) {
    if (peek() != static_cast<unsigned char>(c)) return false;
    ++pos_;
    return true;
  }
  bool eat_digit() {
    const int c = peek();
    if (c < '0' || c > '9') return false;
    ++pos_;
    return true;
  }
  bool eat_hex_digit() {
    const int c = peek();
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
    ++pos_;
    return true;
  }
  void skip_white_space() {
    while (eat(' ') || eat('\t') || eat('\n') || eat('\r')) {
    }
  }

  // `depth` counts the containers around this value.
  bool value(std::size_t depth) {
    switch (peek()) {
      case '{':
        return object(depth + 1);
      case '[':
        return array(depth + 1);
      case '"':
        return string();
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  bool object(std::size_t depth) {
    if (depth > host::json_max_depth) return false;
    eat('{');
    skip_white_space();
    if (eat('}')) return true;
    for (;;) {
      skip_white_space();
      if (!string()) return false;
      skip_white_space();
      if (!eat(':')) return false;
      skip_white_space();
      if (!value(depth)) return false;
      skip_white_space();
      if (eat('}')) return true;
      if (!eat(',')) return false;
    }
  }

  bool array(std::size_t depth) {
    if (depth > host::json_max_depth) return false;
    eat('[');
    skip_white_space();
    if (eat(']')) return true;
    for (;;) {
      skip_white_space();
      if (!value(depth)) return false;
      skip_white_space();
      if (eat(']')) return true;
      if (!eat(',')) return false;
    }
  }

  bool string() {
    if (!eat('"')) return false;
    for (;;) {
      const int c = peek();
      if (c == end_of_text || c < 0x20) return false;
      ++pos_;
      if (c == '"') return true;
      if (c != '\\') continue;
      if (eat('u')) {
        for (int i = 0; i < 4; ++i) {
          if (!eat_hex_digit()) return false;
        }
      } else if (!(eat('"') || eat('\\') || eat('/') || eat('b') || eat('f') || eat('n') ||
                   eat('r') || eat('t'))) {
        return false;
      }
    }
  }

  bool number() {
    eat('-');
    if (!eat('0')) {
      if (!eat_digit()) return false;
      while (eat_digit()) {
      }
    }
    if (eat('.')) {
      if (!eat_digit()) return false;
      while (eat_digit()) {
      }
    }
    if (eat('e') || eat('E')) {
      if (!eat('+')) eat('-');
      if (!eat_digit()) return false;
      while (eat_digit()) {
      }
    }
    return true;
  }

  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The text in pieces of a few bytes each, their sizes taken from the text's own length.
bool stream_verdict(std::string_view text) {
  host::json_stream_check check;
  const std::size_t piece = 1 + text.size() % 13;
  for (std::size_t n = piece; n < text.size(); n += piece) check.feed(text.substr(0, n));
  return check.finish(text);
}

void cross_check(std::string_view text) {
  const bool expected = reference_checker(text).valid();
  const bool actual = host::is_valid_json(text);
  const bool streamed = stream_verdict(text);
  if (actual == expected && streamed == expected) return;
  std::fprintf(stderr, "is_valid_json says %d, in pieces %d, the reference %d, for %zu bytes:\n",
               actual, streamed, expected, text.size());
  for (std::size_t i = 0; i < text.size() && i < 512; ++i) {
    std::fprintf(stderr, "%02x", static_cast<unsigned char>(text[i]));
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  cross_check(text);

  if (size >= 2 && text[0] == '#') {
    // Three levels short of the limit, plus 0..7 more: the rest of the input then decides which
    // side of the limit the text falls on.
    const std::size_t levels = host::json_max_depth - 3 + static_cast<unsigned char>(text[1]) % 8;
    std::string wrapped(levels, '[');
    wrapped.append(text.substr(2));
    wrapped.append(levels, ']');
    cross_check(wrapped);
  }
  return 0;
}

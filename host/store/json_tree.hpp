#pragma once

// The state document as a tree (Boost.JSON values), read and written exactly as the client's
// JavaScript reads and writes it: JSON.parse on the way in, JSON.stringify on the way out, so that
// a document the host rewrites is byte for byte the text the client would have sent.
//
// How the tree holds what JavaScript holds:
// - every number is a double (JavaScript has no other), read with correct rounding; a number too
//   large for a double is infinite and written as null, as JSON.stringify does;
// - strings are UTF-8; a lone surrogate escape (\ud800) is kept as its three-byte form (WTF-8) so
//   that it is written back as the same escape; bytes that are not UTF-8 become U+FFFD, as the
//   browser's TextDecoder reads them;
// - of keys repeated in one object the last value wins, in the place of the first key.

#include <boost/json/value.hpp>
#include <string>
#include <string_view>

namespace host {

// The value of `text` as JSON.parse would give it, or null when it is not one JSON value (white
// space around it allowed). Nesting deeper than `max_depth` counts as invalid. Never throws
// anything but std::bad_alloc.
bool parse_js_json(std::string_view text, boost::json::value& out, std::size_t max_depth = 10000);

// Appends JSON.stringify(value): compact, object keys in JavaScript's own order (keys that are
// array indices first, ascending, then the rest as inserted), numbers as JavaScript writes them,
// strings escaped as JSON.stringify escapes them.
void append_js_json(const boost::json::value& value, std::string& out);

inline std::string js_json(const boost::json::value& value) {
  std::string out;
  append_js_json(value, out);
  return out;
}

// Appends the text JavaScript gives a finite number (String(x)): the shortest digits that read
// back as the same double, laid out as ECMAScript's Number::toString lays them out; -0 as 0.
void append_js_number(double x, std::string& out);

}  // namespace host

#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// Arrays and objects may nest this deep; one level more and the text counts as invalid.
inline constexpr std::size_t json_max_depth = 10000;

// True when `text` is exactly one JSON value by the RFC 8259 grammar, with optional white space
// around it. Bytes inside strings are not checked as UTF-8, and a lone \uD800 escape is grammatical.
// An empty text, a byte-order mark or UTF-16 text is not. Iterative: no recursion, whatever the depth.
bool is_valid_json(std::string_view text) noexcept;

}  // namespace host

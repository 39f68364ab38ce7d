#pragma once

// The client file handler: the embedded files at the root of the service, with content types,
// byte ranges and the two directory-style redirects.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "http/assets.hpp"
#include "http/http_message.hpp"

namespace host {

// Content type by extension (.html .js .svg .png .webp); other files by their first bytes.
std::string_view content_type_for(std::string_view name, std::string_view bytes);

struct byte_range {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
};

enum class range_result {
  whole,          // no usable Range header: send the whole file
  partial,        // send the ranges given
  unsatisfiable,  // no range overlaps the file: 416
};

// Reads a Range header ("bytes=0-99,-20") against a file of `size` bytes. A header that does not
// parse is ignored (whole file), as HTTP allows.
range_result parse_range(std::string_view header, std::uint64_t size, std::vector<byte_range>& out);

// Handler over `files` (the embedded ones by default). `req.path` must be the cleaned path.
handler static_handler(std::span<const embedded_file> files = embedded_files());

}  // namespace host

#pragma once

// gzip streams in memory (zlib), for the snapshots of the state document.

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

namespace host {

// One gzip member holding `in`. Fails only when zlib cannot get memory.
std::error_code gzip_compress(std::string_view in, std::string& out, int level = 6);

enum class gunzip_status { ok, damaged, too_large };

// The bytes of `in`, which must be exactly one whole gzip member (its check sum and length
// verified, nothing after it). More than `limit` bytes out: too_large.
gunzip_status gunzip(std::string_view in, std::string& out, std::size_t limit);

}  // namespace host

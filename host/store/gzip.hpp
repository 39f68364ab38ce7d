#pragma once

// gzip streams in memory (zlib), for the snapshots of the state document and its compressed
// answers; zlib's CRC-32 for the change journal.

#include <cstddef>
#include <cstdint>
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

// CRC-32 of `bytes`, going on from `crc` (0 to start).
std::uint32_t crc32_of(std::string_view bytes, std::uint32_t crc = 0);

// Whether an Accept-Encoding value takes gzip: named (or "*") without q=0.
bool accepts_gzip(std::string_view accept_encoding);

}  // namespace host

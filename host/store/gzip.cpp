/*
 * Packs and unpacks gzip data in memory, computes CRC-32 sums and decides from an Accept-Encoding
 * value whether gzip may be sent. Input goes to zlib in pieces, because its counters are narrower
 * than a size_t can be; the loops offer a piece, then book what zlib consumed and produced. The
 * functions share no state between calls.
 */
#include "store/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace host {

namespace {

// zlib's window bits: 15 for the largest window, + 16 for the gzip wrapper instead of zlib's.
constexpr int gzip_window = 15 + 16;
// zlib counts in unsigned int: feed it in pieces well below that.
constexpr std::size_t step = 1u << 30;

unsigned piece(std::size_t left) {
  return static_cast<unsigned>(std::min(left, step));
}

}  // namespace

std::error_code gzip_compress(std::string_view in, std::string& out, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, gzip_window, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::make_error_code(std::errc::not_enough_memory);
  // Where uLong has 32 bits the input size is capped, so the estimate can be too small and the
  // loop doubles the buffer. The extra 64 bytes also keep it from being empty, which doubling
  // could not enlarge.
  out.assign(deflateBound(&z, static_cast<uLong>(std::min<std::size_t>(in.size(), ULONG_MAX))) + 64,
             '\0');
  std::size_t in_left = in.size();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  std::size_t produced = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (produced == out.size()) out.resize(out.size() * 2);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = piece(out.size() - produced);
    const unsigned fed = piece(in_left);
    z.avail_in = fed;
    const unsigned room = z.avail_out;
    // The two are equal when this piece is the last. If zlib takes each piece whole, 2.5 GiB goes
    // in as 1, 1 and 0.5 GiB, the last with Z_FINISH. The flag then stays Z_FINISH until the
    // stream ends, as zlib requires, because in_left never grows.
    rc = deflate(&z, in_left == fed ? Z_FINISH : Z_NO_FLUSH);
    in_left -= fed - z.avail_in;
    produced += room - z.avail_out;
    // Z_BUF_ERROR is not fatal: the call could make no progress, and the loop goes on with fresh
    // room.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      return std::make_error_code(std::errc::not_enough_memory);
    }
  }
  deflateEnd(&z);
  out.resize(produced);
  return {};
}

gunzip_status gunzip(std::string_view in, std::string& out, std::size_t limit) {
  z_stream z{};
  if (inflateInit2(&z, gzip_window) != Z_OK) return gunzip_status::damaged;
  out.clear();
  std::size_t in_left = in.size();
  // Set just once, since inflate moves next_in forward itself; the loop renews only the count.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  char chunk[64 * 1024];
  gunzip_status status = gunzip_status::damaged;
  for (;;) {
    const unsigned fed = piece(in_left);
    z.avail_in = fed;
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    const int rc = inflate(&z, Z_NO_FLUSH);
    in_left -= fed - z.avail_in;
    const std::size_t got = sizeof chunk - z.avail_out;
    // Checked before the append, so `out` never grows past the limit: with a limit of 100,000, a
    // second full chunk would make 131,072 and ends the loop. On failure `out` may hold what was
    // decoded so far.
    if (out.size() + got > limit) {
      status = gunzip_status::too_large;
      break;
    }
    out.append(chunk, got);
    if (rc == Z_STREAM_END) {
      // One member, and nothing after it.
      if (in_left == 0) status = gunzip_status::ok;
      break;
    }
    // Out of input before the end, or bytes that are no deflate stream or fail the check sum.
    if (rc != Z_OK || (got == 0 && in_left == 0)) break;
  }
  inflateEnd(&z);
  return status;
}

std::uint32_t crc32_of(std::string_view bytes, std::uint32_t crc) {
  uLong c = crc;
  while (!bytes.empty()) {
    const unsigned n = piece(bytes.size());
    // Passing the running sum back in makes the pieces give the same result as one call over all
    // the bytes.
    c = ::crc32(c, reinterpret_cast<const Bytef*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(c);
}

bool accepts_gzip(std::string_view value) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  auto lower_equal = [](std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return (x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x) == y;
           });
  };
  while (!value.empty()) {
    const auto comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
    const auto semi = item.find(';');
    const std::string_view coding = trim(item.substr(0, semi));
    if (!lower_equal(coding, "gzip") && coding != "*") continue;
    if (semi == std::string_view::npos) return true;
    // q=0 (0.0, 0.00 ...) refuses the coding; any other weight takes it.
    std::string_view param = trim(item.substr(semi + 1));
    if (param.size() < 2 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=') return true;
    param.remove_prefix(2);
    // A weight of zeros and dots such as "0" or "0.000" refuses; "0.5" contains a 5 and accepts,
    // as does an empty weight.
    const bool zero = !param.empty() && param[0] == '0' &&
                      param.find_first_not_of("0.", 0) == std::string_view::npos;
    return !zero;
  }
  return false;
}

}  // namespace host

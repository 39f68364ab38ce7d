// The request parser: what counts as a request, how much of a body is kept, and that feeding
// bytes one at a time gives the same request as feeding them at once.
#include "http/request_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

using result = request_reader::result;

struct parsed {
  result header = result::need_more;
  result body = result::need_more;
  request req;
  bool cut = false;
};

// Feeds `raw` in pieces of `step` bytes, dropping what the reader used, like the server does.
parsed feed(const std::string& raw, std::size_t step, std::size_t cap = 1 << 20, bool keep = true) {
  parsed out;
  request_reader reader;
  std::string pending;
  std::size_t pos = 0;
  auto take = [&] {
    const std::size_t n = std::min(step, raw.size() - pos);
    pending.append(raw, pos, n);
    pos += n;
    return n > 0;
  };
  for (;;) {
    std::size_t used = 0;
    out.header = reader.parse_header(pending, used);
    pending.erase(0, used);
    if (out.header != result::need_more || !take()) break;
  }
  if (out.header != result::done) return out;
  reader.header_into(out.req);
  if (reader.body_done()) {
    out.body = result::done;
    return out;
  }
  reader.set_body_limit(cap, keep);
  for (;;) {
    std::size_t used = 0;
    out.body = reader.parse_body(pending, used);
    pending.erase(0, used);
    if (out.body != result::need_more || !take()) break;
  }
  out.cut = reader.body_cut();
  out.req.body = reader.take_body();
  return out;
}

TEST(RequestReader, HeadersAndBodiesFedWholeOrByteByByte) {
  struct row {
    std::string raw;
    result header;
    std::string body;
    // Bare line feeds are seen as an error only once the whole block is there; byte by byte
    // the parser keeps waiting for CR LF CR LF and the header deadline ends the connection.
    bool whole_only = false;
  };
  const row rows[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", result::done, ""},
      {"POST /api/state HTTP/1.1\r\nHost: a\r\nContent-Length: 7\r\n\r\n{\"a\":1}", result::done,
       "{\"a\":1}"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n[1\r\n1\r\n]\r\n0\r\n\r\n",
       result::done, "[1]"},
      {"get /x HTTP/1.0\r\n\r\n", result::done, ""},
      {"GARBAGE\r\n\r\n", result::bad_request, ""},
      {"GET / HTTP/1.1\r\nNo Colon\r\n\r\n", result::bad_request, ""},
      {"GET / HTTP/1.1\nHost: a\n\n", result::bad_request, "", true},
      {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", result::bad_request, ""},
      {"GET / HTTP/1.1\r\nHost: a\r\n", result::need_more, ""},
  };
  for (const auto& r : rows) {
    for (std::size_t step : {r.raw.size(), std::size_t{1}, std::size_t{7}}) {
      if (r.whole_only && step != r.raw.size()) continue;
      auto p = feed(r.raw, step);
      EXPECT_EQ(p.header, r.header) << r.raw << " step " << step;
      if (r.header == result::done) {
        EXPECT_EQ(p.body, result::done) << r.raw;
        EXPECT_EQ(p.req.body, r.body) << r.raw << " step " << step;
      }
    }
  }
}

TEST(RequestReader, HeaderFieldsComeOutLowerCased) {
  auto p = feed("PUT /a?b=1 HTTP/1.1\r\nHOST: x\r\nX-Thing:  v  \r\n\r\n", 3);
  ASSERT_EQ(p.header, result::done);
  EXPECT_EQ(p.req.method, "PUT");
  EXPECT_EQ(p.req.target, "/a?b=1");
  EXPECT_EQ(p.req.version, 11u);
  EXPECT_EQ(p.req.field("host"), "x");
  EXPECT_EQ(p.req.field("x-thing"), "v");
}

TEST(RequestReader, TheHeaderBlockLimitCountsTheWholeBlock) {
  auto block = [](std::size_t at_least) {
    std::string s = "GET / HTTP/1.1\r\n";
    for (int i = 0; s.size() < at_least; ++i) s += "X-" + std::to_string(i) + ": " + std::string(500, 'v') + "\r\n";
    return s + "\r\n";
  };
  for (std::size_t step : {std::size_t{65536}, std::size_t{4096}, std::size_t{3 << 20}}) {
    EXPECT_EQ(feed(block(header_block_limit - 2048), step).header, result::done) << step;
    EXPECT_EQ(feed(block(header_block_limit + 1), step).header, result::too_large) << step;
  }
  // One field too large for the parser's own field storage.
  const std::string huge = "GET / HTTP/1.1\r\nX: " + std::string(70000, 'y') + "\r\n\r\n";
  EXPECT_EQ(feed(huge, 4096).header, result::too_large);
  EXPECT_EQ(feed(huge, huge.size()).header, result::too_large);
}

TEST(RequestReader, BodiesAreCutAtTheCap) {
  const std::string raw = "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789";
  auto whole = feed(raw, 4, 10);
  EXPECT_EQ(whole.req.body, "0123456789");
  EXPECT_FALSE(whole.cut);
  auto cut = feed(raw, 4, 6);
  EXPECT_EQ(cut.body, result::done);
  EXPECT_TRUE(cut.cut);
  EXPECT_EQ(cut.req.body, "012345");
  auto dropped = feed(raw, 3, 100, false);
  EXPECT_EQ(dropped.body, result::done);
  EXPECT_EQ(dropped.req.body, "");
  auto chunked = feed("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n5\r\nfghij\r\n0\r\n\r\n", 5, 7);
  EXPECT_TRUE(chunked.cut);
  EXPECT_EQ(chunked.req.body, "abcdefg");
  auto malformed = feed("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 100);
  EXPECT_EQ(malformed.body, result::bad_request);
}

TEST(RequestReader, ChunkExtensionsAndTrailersCountAgainstTheHeaderLimit) {
  const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n";
  const auto lines = [](const char* name, std::size_t bytes) {
    std::string out;
    for (int i = 0; out.size() < bytes; ++i)
      out += name + std::to_string(i) + ": " + std::string(1000, 'v') + "\r\n";
    return out;
  };
  const std::size_t limit = header_block_limit;
  struct row {
    const char* what;
    std::string raw;
    result body;
  };
  const row rows[] = {
      {"ordinary extensions and trailers",
       chunked + "\r\n2;a=b\r\n[1\r\n1;c\r\n]\r\n0\r\nX-Sum: 1\r\n\r\n", result::done},
      {"trailers near the limit",
       chunked + "\r\n1\r\n1\r\n0\r\n" + lines("X-T", limit - 4096) + "\r\n", result::done},
      {"trailers over the limit",
       chunked + "\r\n1\r\n1\r\n0\r\n" + lines("X-T", limit + 1) + "\r\n", result::too_large},
      {"trailers over the limit left unfinished",
       chunked + "\r\n1\r\n1\r\n0\r\n" + lines("X-T", limit + 1), result::too_large},
      {"one extension over the limit",
       chunked + "\r\n1;e=" + std::string(limit + 1, 'e') + "\r\n1\r\n0\r\n\r\n",
       result::too_large},
      {"extensions of many chunks over the limit together",
       [&] {
         std::string raw = chunked + "\r\n";
         for (std::size_t sent = 0; sent <= limit; sent += 50000)
           raw += "1;e=" + std::string(50000, 'e') + "\r\nx\r\n";
         return raw + "0\r\n\r\n";
       }(),
       result::too_large},
      {"a header block and trailers over the limit together",
       chunked + lines("X-H", limit / 2 + 1024) + "\r\n1\r\n1\r\n0\r\n" + lines("X-T", limit / 2) +
           "\r\n",
       result::too_large},
  };
  for (const auto& r : rows) {
    for (std::size_t step : {r.raw.size(), std::size_t{4096}, std::size_t{65536}}) {
      auto p = feed(r.raw, step);
      ASSERT_EQ(p.header, result::done) << r.what;
      EXPECT_EQ(p.body, r.body) << r.what << " step " << step;
    }
  }
  EXPECT_EQ(feed(rows[0].raw, 3).req.body, "[1]");
}

TEST(RequestReader, ABodyGrowsAsItArrivesNotToItsAnnouncedLength) {
  // A body that announces the limit and has sent 1,000 bytes holds about that much.
  const std::string announced =
      "POST / HTTP/1.1\r\nContent-Length: 33554432\r\n\r\n" + std::string(1000, 'a');
  auto partial = feed(announced, announced.size(), 32u << 20);
  EXPECT_EQ(partial.body, result::need_more);
  EXPECT_EQ(partial.req.body.size(), 1000u);
  EXPECT_LT(partial.req.body.capacity(), 64u * 1024);
  // A whole body, fed in small pieces, never takes more room than its announced length.
  const std::string body(100000, 'b');
  auto whole = feed("POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + body, 4096, 32u << 20);
  EXPECT_EQ(whole.req.body, body);
  EXPECT_EQ(whole.req.body.capacity(), body.size());
}

}  // namespace
}  // namespace host

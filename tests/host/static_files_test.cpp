// Content types, Range parsing and the client file handler over a small in-memory file set.
#include "http/static_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

using namespace std::string_view_literals;

// The extension decides first and without regard to case: PAGE.HTML is HTML although its content
// is just "x". Only names whose extension has no entry are judged by their first bytes.
TEST(ContentType, ByExtensionThenByFirstBytes) {
  struct row {
    std::string_view name;
    std::string_view bytes;
    std::string_view type;
  };
  // Literals with zero bytes need the sv suffix. Without it the length would end at the first
  // zero: the icon's bytes would arrive empty and be taken for text, as the "empty" row shows.
  const row rows[] = {
      {"app.html", "<!doctype html>", "text/html; charset=utf-8"},
      {"plastic-app.js", "(()=>{})()", "text/javascript; charset=utf-8"},
      {"plastic-icon.svg", "<svg/>", "image/svg+xml"},
      {"brand-icon-192.png", "\x89PNG\r\n\x1a\n", "image/png"},
      {"brand-logo.webp", "RIFF\0\0\0\0WEBPVP8L"sv, "image/webp"},
      {"PAGE.HTML", "x", "text/html; charset=utf-8"},
      // no table entry: detected from the bytes
      {"manifest.webmanifest", "{\"name\":\"Tovin\"}", "text/plain; charset=utf-8"},
      {"plastic-app.ico", "\x00\x00\x01\x00\x07\x00"sv, "image/x-icon"},
      {"cursor.cur", "\x00\x00\x02\x00\x01\x00"sv, "image/x-icon"},
      {"photo.jpg", "\xff\xd8\xff\xe0"sv, "image/jpeg"},
      {"picture.bin", "\x89PNG\r\n\x1a\n", "image/png"},
      {"data.bin", "\x01\x02\x03"sv, "application/octet-stream"},
      {"empty", "", "text/plain; charset=utf-8"},
      {"bengali.txt", "\xe0\xa6\x95\xe0\xa6\xbe", "text/plain; charset=utf-8"},
  };
  for (const auto& r : rows) EXPECT_EQ(content_type_for(r.name, r.bytes), r.type) << r.name;
}

// Three outcomes are kept apart. A malformed header, another unit or ranges adding up to more than
// the file give whole; a well-formed header with no byte inside the file gives unsatisfiable; the
// rest gives partial.
TEST(ParseRange, Table) {
  struct row {
    std::string_view header;
    std::uint64_t size;
    range_result result;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;  // first, length
  };
  // Both ends of a range count, so 0-9 has length 10. An end past the file is cut: 95-200 of 100
  // bytes becomes first 95, length 5. A suffix counts from the end, so -10 starts at 90. In
  // 0-1,200-300 the second range is dropped and the first still served.
  const row rows[] = {
      {"bytes=0-9", 100, range_result::partial, {{0, 10}}},
      {"bytes=90-", 100, range_result::partial, {{90, 10}}},
      {"bytes=-10", 100, range_result::partial, {{90, 10}}},
      {"bytes=-500", 100, range_result::partial, {{0, 100}}},
      {"bytes=95-200", 100, range_result::partial, {{95, 5}}},
      {"bytes=0-0", 1, range_result::partial, {{0, 1}}},
      {"Bytes= 0-1 , 5-6", 100, range_result::partial, {{0, 2}, {5, 2}}},
      {"bytes=0-1,200-300", 100, range_result::partial, {{0, 2}}},
      {"bytes=100-", 100, range_result::unsatisfiable, {}},
      {"bytes=150-160", 100, range_result::unsatisfiable, {}},
      {"bytes=-0", 100, range_result::unsatisfiable, {}},
      {"bytes=0-", 0, range_result::unsatisfiable, {}},
      {"bytes=5-2", 100, range_result::whole, {}},
      {"bytes=a-b", 100, range_result::whole, {}},
      {"bytes=1", 100, range_result::whole, {}},
      {"bytes=", 100, range_result::whole, {}},
      {"items=0-1", 100, range_result::whole, {}},
      {"bytes=--1", 100, range_result::whole, {}},
      {"bytes=0-99,0-99", 100, range_result::whole, {}},  // more than the file: send it whole
  };
  for (const auto& r : rows) {
    std::vector<byte_range> out;
    EXPECT_EQ(parse_range(r.header, r.size, out), r.result) << r.header;
    // The output list is compared for partial results only, as the other two send no ranges.
    if (r.result != range_result::partial) continue;
    // Fatal, because the loop uses the index of one list for the other.
    ASSERT_EQ(out.size(), r.ranges.size()) << r.header;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].first, r.ranges[i].first) << r.header;
      EXPECT_EQ(out[i].length, r.ranges[i].second) << r.header;
    }
  }
}

class StaticHandler : public ::testing::Test {
 protected:
  // Without validators, as a build that made none would give them.
  const embedded_file files_[2] = {{"app.html", "<p>page</p>", {}, {}, {}},
                                   {"plastic-app.js", "run()", {}, {}, {}}};
  // Must stay declared after files_: the initialisers run in order of declaration, and this one
  // uses the array.
  handler files_handler_ = static_handler(files_);

  // Path and query go in separately, as the handler expects them; a question mark in the path
  // would be part of the name.
  response get(std::string path, std::string method = "GET", std::string query = {}) {
    request req;
    req.method = std::move(method);
    req.path = std::move(path);
    req.query = std::move(query);
    return files_handler_(req);
  }
};

TEST_F(StaticHandler, ServesFilesAndTheRootPage) {
  // The handler does not look at the method: even DELETE gets the page, and HEAD gets the body
  // here as well.
  for (const char* method : {"GET", "POST", "HEAD", "DELETE"}) {
    auto root = get("/", method);
    EXPECT_EQ(root.status, 200u);
    EXPECT_EQ(root.body_bytes(), "<p>page</p>");
    EXPECT_EQ(root.get("Cache-Control"), "no-store");
    EXPECT_EQ(root.get("Accept-Ranges"), "bytes");
    EXPECT_EQ(root.get("Content-Type"), "text/html; charset=utf-8");
  }
  EXPECT_EQ(get("/plastic-app.js").body_bytes(), "run()");
}

TEST_F(StaticHandler, RedirectsAndMisses) {
  struct row {
    const char* path;
    const char* query;
    unsigned status;
    const char* location;
  };
  // The redirects are relative. From /app.html/ the step "../" leads back to the root, giving
  // ../app.html, and a query is carried over. A trailing slash redirects only if the file exists.
  // index.html is recognised at any depth shown here, but /assets/app.html is a miss, as files
  // match by their full path.
  const row rows[] = {
      {"/index.html", "", 301, "./"},
      {"/index.html", "a=1", 301, "./?a=1"},
      {"/x/index.html", "", 301, "./"},
      {"/app.html/", "", 301, "../app.html"},
      {"/plastic-app.js/", "v=2", 301, "../plastic-app.js?v=2"},
      {"/missing.html/", "", 404, ""},
      {"/assets/app.html", "", 404, ""},
      {"/api/state/", "", 404, ""},
      {"/app.htm", "", 404, ""},
  };
  for (const auto& r : rows) {
    auto res = get(r.path, "GET", r.query);
    EXPECT_EQ(res.status, r.status) << r.path;
    // A header that is not set reads as empty, so the 404 rows also check that no Location is
    // sent.
    EXPECT_EQ(res.get("Location"), r.location) << r.path;
  }
}

TEST_F(StaticHandler, NotFoundIsExactWithoutCacheControl) {
  auto res = get("/nothing");
  EXPECT_EQ(res.status, 404u);
  EXPECT_EQ(res.body_bytes(), "404 page not found\n");
  EXPECT_EQ(res.get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(res.get("X-Content-Type-Options"), "nosniff");
  // The no-store of served files must not appear on a miss.
  EXPECT_EQ(res.get("Cache-Control"), "");
}

}  // namespace
}  // namespace host

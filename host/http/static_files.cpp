/*
 * Answers requests from a fixed table of embedded files, with validators, compressed copies and
 * byte ranges. static_handler builds one file_server, whose constructor works out the content
 * types and keeps views of the embedded bytes, so those must outlive the handler. For a request,
 * handle turns the path into a table key and answers with 404, a redirect or serve. There the
 * range is settled first, because only a whole answer may be compressed, then the validator, then
 * the body. The table does not change after construction.
 */
#include "http/static_files.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <unordered_map>

#include "store/gzip.hpp"

namespace host {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Setting bit 0x20 folds ASCII letter case, so ".PNG" equals ".png"; the four-iterator std::equal
// also requires equal lengths.
bool iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return (x | 0x20) == (y | 0x20);
  });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Accepts digits only: a sign, a space, trailing characters or a value beyond 64 bits gives false.
// On false, v may already hold the digits before the bad character, so callers must not use it.
bool parse_u64(std::string_view s, std::uint64_t& v) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}

// Type of a file whose extension has no entry, from its first bytes.
std::string_view sniff_type(std::string_view b) {
  // substr clamps at the end, so a file shorter than the signature compares unequal instead of
  // being read past its end.
  auto starts = [&](std::string_view sig) { return b.substr(0, sig.size()) == sig; };
  using namespace std::string_view_literals;
  // The sv suffix keeps the full length of literals with zero bytes; as plain C strings these
  // would be empty and match every file.
  if (starts("\x00\x00\x01\x00"sv) || starts("\x00\x00\x02\x00"sv)) return "image/x-icon";
  if (starts("\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts("\xff\xd8\xff"sv)) return "image/jpeg";
  if (b.size() >= 14 && starts("RIFF") && b.substr(8, 6) == "WEBPVP") return "image/webp";
  // Tab, line feed, form feed, carriage return and escape pass, and so do bytes from 0x7f up, so
  // UTF-8 counts as text. An empty file does too.
  for (unsigned char c : b.substr(0, 512)) {
    // Bytes that never appear in text mark a binary file.
    if (c <= 0x08 || c == 0x0b || (c >= 0x0e && c <= 0x1a) || (c >= 0x1c && c <= 0x1f))
      return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

// first 0, length 100 and size 1000 give "bytes 0-99/1000". length must be at least 1, which holds
// for the ranges parse_range stores.
std::string content_range(std::uint64_t first, std::uint64_t length, std::uint64_t size) {
  return "bytes " + std::to_string(first) + "-" + std::to_string(first + length - 1) + "/" +
         std::to_string(size);
}

response redirect(std::string location, const request& req) {
  if (!req.query.empty()) location += "?" + req.query;
  response res;
  res.status = 301;
  res.set("Cache-Control", "no-store");
  res.set("Location", std::move(location));
  return res;
}

struct served_file {
  std::string_view bytes;
  std::string type;
  std::string etag;          // empty: no validator
  std::string_view gzipped;  // empty: no compressed copy
  std::string gzipped_etag;
};

// Whether an If-None-Match list names `etag` (compared weakly, as the header asks) or is "*".
bool none_match_names(std::string_view header, std::string_view etag) {
  while (!header.empty()) {
    const auto comma = header.find(',');
    std::string_view tag = trim(header.substr(0, comma));
    header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
    if (tag == "*") return true;
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (!etag.empty() && tag == etag) return true;
  }
  return false;
}

class file_server {
 public:
  // The keys are views of f.name, not copies. If two files share a name, emplace keeps the first.
  explicit file_server(std::span<const embedded_file> files) {
    for (const auto& f : files)
      files_.emplace(f.name, served_file{f.bytes, std::string(content_type_for(f.name, f.bytes)),
                                         std::string(f.etag), f.gzipped,
                                         std::string(f.gzipped_etag)});
  }

  response handle(const request& req) const {
    std::string_view path = req.path;
    if (path == "/") path = "/app.html";
    if (ends_with(path, "/index.html")) return redirect("./", req);
    // Keys have no leading slash. substr throws on an empty path, so the path must hold at least
    // the slash.
    std::string_view name = path.substr(1);
    const bool trailing_slash = !name.empty() && name.back() == '/';
    if (trailing_slash) name.remove_suffix(1);
    // Looked up before the trailing slash is dealt with, so an unknown name gets 404 rather than a
    // redirect.
    auto it = files_.find(name);
    if (it == files_.end()) return not_found();
    if (trailing_slash) return redirect("../" + std::string(name), req);
    return serve(it->second, req);
  }

 private:
  static response not_found() {
    // The one answer of this handler without Cache-Control.
    return text_answer(404, "404 page not found");
  }

  static response serve(const served_file& f, const request& req) {
    response res;
    res.fields.reserve(6);
    // Stored by the browser but asked for again each time: the validator makes that a 304 while
    // the file is the same, and a new build's file is never mistaken for the old one.
    res.set("Cache-Control", f.etag.empty() ? "no-store" : "no-cache");
    res.set("Accept-Ranges", "bytes");
    const bool get_or_head = req.method == "GET" || req.method == "HEAD";
    const std::uint64_t size = f.bytes.size();
    std::vector<byte_range> ranges;
    auto kind = range_result::whole;
    // An If-Range that is not this file's validator means "send it all".
    if (get_or_head && req.has_field("range") &&
        (!req.has_field("if-range") || (!f.etag.empty() && req.field("if-range") == f.etag)))
      kind = parse_range(req.field("range"), size, ranges);

    // The compressed copy, made at build time, for a whole file to a client that takes it.
    const bool gzip = kind == range_result::whole && !f.gzipped.empty() &&
                      accepts_gzip(req.field("accept-encoding"));
    // The two copies differ in bytes, so each has its own validator. Ranges are cut from the plain
    // bytes and go with the plain one.
    const std::string& etag = gzip ? f.gzipped_etag : f.etag;
    // Set even when the plain bytes go out, so that a cache keeps the two answers apart.
    if (!f.gzipped.empty()) res.set("Vary", "Accept-Encoding");
    if (!etag.empty()) res.set("ETag", etag);
    // Comes before the 416 and the ranges, so a matching validator wins over a Range header.
    if (get_or_head && req.has_field("if-none-match")) {
      // Either copy the client holds is still this file: the answer names the one it holds.
      const std::string_view held = req.field("if-none-match");
      const bool plain = none_match_names(held, f.etag);
      if (plain || none_match_names(held, f.gzipped_etag)) {
        res.status = 304;
        // Replaces the ETag set above, which followed Accept-Encoding and may name the other copy.
        res.set("ETag", plain ? f.etag : f.gzipped_etag);
        return res;
      }
    }

    if (kind == range_result::unsatisfiable) {
      // A fresh response, so the ETag and the other fields set above do not go out with the error.
      response bad = text_answer(416, "416 requested range not satisfiable");
      bad.set("Cache-Control", "no-store");
      bad.set("Content-Range", "bytes */" + std::to_string(size));
      return bad;
    }
    if (kind == range_result::whole) {
      res.set("Content-Type", f.type);
      if (gzip) {
        res.set("Content-Encoding", "gzip");
        res.body = f.gzipped;
      } else {
        // A view, so the file is not copied for each request; this needs bytes that live as long
        // as the process.
        res.body = f.bytes;
      }
      return res;
    }
    res.status = 206;
    if (ranges.size() == 1) {
      const auto& r = ranges.front();
      res.set("Content-Type", f.type);
      res.set("Content-Range", content_range(r.first, r.length, size));
      res.body = f.bytes.substr(r.first, r.length);
      return res;
    }
    static constexpr std::string_view boundary = "plastic-factory-byteranges-3b7e1c";
    // Several ranges are not contiguous, so this body is built as an owned string. The parts keep
    // the order asked for and are not merged.
    std::string body;
    for (const auto& r : ranges) {
      body += "--";
      body += boundary;
      body += "\r\nContent-Type: " + f.type + "\r\nContent-Range: " +
              content_range(r.first, r.length, size) + "\r\n\r\n";
      body += f.bytes.substr(r.first, r.length);
      body += "\r\n";
    }
    body += "--";
    body += boundary;
    body += "--\r\n";
    res.set("Content-Type", "multipart/byteranges; boundary=" + std::string(boundary));
    res.body = std::move(body);
    return res;
  }

  std::unordered_map<std::string_view, served_file> files_;
};

}  // namespace

std::string_view content_type_for(std::string_view name, std::string_view bytes) {
  static constexpr std::pair<std::string_view, std::string_view> by_extension[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".webp", "image/webp"},
  };
  // The last dot decides: "a.min.JS" gives ".JS", which matches ".js".
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    for (const auto& [ext, type] : by_extension)
      if (iequals(name.substr(dot), ext)) return type;
  }
  return sniff_type(bytes);
}

// The ranges in out count only when the result is partial: a malformed element after good ones
// returns whole and leaves the earlier ones in out.
range_result parse_range(std::string_view header, std::uint64_t size,
                         std::vector<byte_range>& out) {
  out.clear();
  header = trim(header);
  if (header.size() < 6 || !iequals(header.substr(0, 6), "bytes=")) return range_result::whole;
  std::string_view rest = header.substr(6);
  bool any_spec = false;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view spec = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (spec.empty()) continue;  // "bytes=0-1, ,5-6" has an empty element, which is allowed
    any_spec = true;
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return range_result::whole;
    std::string_view a = trim(spec.substr(0, dash)), b = trim(spec.substr(dash + 1));
    if (a.empty()) {  // suffix: the last b bytes
      std::uint64_t n = 0;
      if (!parse_u64(b, n)) return range_result::whole;
      // Skipped, not malformed: if no other range overlaps the file, the result is unsatisfiable.
      if (n == 0 || size == 0) continue;
      // With size 1000, "-20" gives {980, 20}, and "-5000" is cut to the whole file, {0, 1000}.
      n = std::min(n, size);
      out.push_back({size - n, n});
      continue;
    }
    std::uint64_t first = 0, last = 0;
    if (!parse_u64(a, first)) return range_result::whole;
    if (b.empty()) {
      last = size == 0 ? 0 : size - 1;
    } else {
      if (!parse_u64(b, last) || last < first) return range_result::whole;
      // With size 1000, "900-2000" gets last 999 and is stored as {900, 100}.
      if (size > 0) last = std::min(last, size - 1);
    }
    // Must come before the subtraction below: an open-ended range that starts past the end has
    // last below first, and the length would wrap around.
    if (first >= size) continue;  // does not overlap the file
    out.push_back({first, last - first + 1});
  }
  if (!any_spec) return range_result::whole;
  if (out.empty()) return range_result::unsatisfiable;
  // Ranges that together ask for more than the file are cheaper answered whole.
  std::uint64_t total = 0;
  // With size 50, "0-99,-20" gives lengths 50 and 20; 70 is more than 50, so the whole file is
  // sent.
  for (const auto& r : out) total += r.length;
  if (out.size() > 1 && total > size) {
    out.clear();
    return range_result::whole;
  }
  return range_result::partial;
}

handler static_handler(std::span<const embedded_file> files) {
  // std::function may copy its callable; through the shared pointer the copies use one table.
  auto server = std::make_shared<const file_server>(files);
  return [server](const request& req) { return server->handle(req); };
}

}  // namespace host

/*
 * Looks up and edits the header fields of requests and responses, and builds short text answers.
 * Request names are matched exactly because they are stored in lower case; response names are
 * matched without regard to case, since handlers write them in their usual spelling.
 */
#include "http/http_message.hpp"

#include <algorithm>

namespace host {

namespace {
// Folds ASCII letters alone, whatever the locale; passing both ends to std::equal makes names of
// different length unequal instead of reading past the shorter one.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}
}  // namespace

// The view points into the request's own strings and ends with them; asking for "Host" instead of
// "host" finds nothing.
std::string_view request::field(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (n == name) return v;
  return {};
}

bool request::has_field(std::string_view name) const { return field_count(name) > 0; }

std::size_t request::field_count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; }));
}

// Overwrites the first match in place, so the field keeps its position and its earlier spelling.
void response::set(std::string_view name, std::string value) {
  for (auto& [n, v] : fields) {
    if (same_name(n, name)) {
      v = std::move(value);
      return;
    }
  }
  fields.emplace_back(std::string(name), std::move(value));
}

void response::erase(std::string_view name) {
  std::erase_if(fields, [&](const auto& f) { return same_name(f.first, name); });
}

std::string_view response::get(std::string_view name) const {
  for (const auto& [n, v] : fields)
    if (same_name(n, name)) return v;
  return {};
}

// The view may point into this response, so it must not outlive it or a change of its body; a null
// shared body reads as empty.
std::string_view response::body_bytes() const {
  struct view {
    std::string_view operator()(const std::string& b) const { return b; }
    std::string_view operator()(std::string_view b) const { return b; }
    std::string_view operator()(const std::shared_ptr<const std::string>& b) const {
      return b ? std::string_view(*b) : std::string_view();
    }
  };
  return std::visit(view{}, body);
}

response text_answer(unsigned status, std::string_view body_line) {
  response res;
  res.status = status;
  res.set("Content-Type", "text/plain; charset=utf-8");
  res.set("X-Content-Type-Options", "nosniff");
  std::string body(body_line);
  body += '\n';
  res.body = std::move(body);
  return res;
}

std::string_view reason_phrase(unsigned status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    default: return "Unknown";
  }
}

}  // namespace host

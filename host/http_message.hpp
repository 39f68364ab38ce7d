#pragma once

// The request and answer as the handlers see them: plain data, no HTTP library types, so that
// handlers and their tests never pull in Beast.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace host {

struct request {
  std::string method;  // as sent, case kept
  std::string target;  // as sent
  std::string path;    // percent-decoded path of the target, before cleaning
  std::string query;   // raw query, without the '?'
  unsigned version = 11;
  std::vector<std::pair<std::string, std::string>> fields;  // names in lower case
  std::string body;
  bool body_failed = false;  // the body could not be read whole (broken off or malformed)

  // Value of the first field with this lower-case name; empty when absent.
  std::string_view field(std::string_view name) const;
  bool has_field(std::string_view name) const;
  std::size_t field_count(std::string_view name) const;
};

struct response {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> fields;  // Content-Length is added on sending
  // Bytes owned by the answer, or a view of bytes that live as long as the process.
  std::variant<std::string, std::string_view> body;
  bool close = false;  // end the connection after this answer

  void set(std::string_view name, std::string value);  // replaces a field of the same name
  void erase(std::string_view name);
  std::string_view get(std::string_view name) const;
  std::string_view body_bytes() const {
    return std::visit([](const auto& b) { return std::string_view(b); }, body);
  }
};

using handler = std::function<response(const request&)>;

// Short fixed answers shared by the handlers.
response text_answer(unsigned status, std::string_view body_line);
std::string_view reason_phrase(unsigned status);

}  // namespace host

#pragma once

// The request and answer as the handlers see them: plain data, no HTTP library types, so that
// handlers and their tests never pull in Beast.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace host {

namespace auth {
struct user;
}

// Takes a request's body while it arrives, for a handler that writes it out and checks it as it
// comes instead of holding it first. Its pieces come in order on the handler's own strand of the
// worker pool (it may do file work there), and the handler runs after the last of them.
class body_sink {
 public:
  virtual ~body_sink() = default;
  // Each piece first, in order, on the connection's own thread, before it goes to the pool: work
  // that needs no file (a check) runs there, side by side with the file work of earlier pieces.
  virtual void look(std::string_view piece) = 0;
  // The next bytes of the body, on the pool; the sink keeps them.
  virtual void take(std::string piece) = 0;
};

struct request {
  std::string method;  // as sent, case kept
  std::string target;  // as sent
  std::string path;    // percent-decoded path of the target, before cleaning
  std::string query;   // raw query, without the '?'
  unsigned version = 11;
  std::vector<std::pair<std::string, std::string>> fields;  // names in lower case
  std::string body;                 // read whole, unless a body sink took it in pieces
  bool body_failed = false;         // the body could not be read whole (broken off or malformed)
  bool body_cut = false;            // the body ran past the route's limit; the rest was not read
  std::shared_ptr<body_sink> sink;  // the route's sink, when it takes the body as it arrives
  // It came in on the loopback listener; false for one that came in on a listener of the local
  // network, whatever its peer's address.
  bool from_loopback = false;
  std::string peer_address;  // the peer's IP address as text ("192.168.0.7")
  std::shared_ptr<const auth::user> user;  // the signed-in user, on a route that needs one

  // Value of the first field with this lower-case name; empty when absent.
  std::string_view field(std::string_view name) const;
  bool has_field(std::string_view name) const;
  std::size_t field_count(std::string_view name) const;
};

struct response {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> fields;  // Content-Length is added on sending
  // Bytes owned by the answer, a view of bytes that live as long as the process, or bytes shared
  // with the handler that made them (a large document, sent without a copy).
  std::variant<std::string, std::string_view, std::shared_ptr<const std::string>> body;
  bool close = false;  // end the connection after this answer

  void set(std::string_view name, std::string value);  // replaces a field of the same name
  void erase(std::string_view name);
  std::string_view get(std::string_view name) const;
  std::string_view body_bytes() const;
};

using handler = std::function<response(const request&)>;

// Short fixed answers shared by the handlers.
response text_answer(unsigned status, std::string_view body_line);
std::string_view reason_phrase(unsigned status);

}  // namespace host

#include "http/router.hpp"

#include <algorithm>
#include <vector>

namespace host {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

response forbidden() {
  response res = text_answer(403, R"({"error":"forbidden"})");
  res.set("Cache-Control", "no-store");
  res.close = true;
  return res;
}

response bad_request() {
  response res = text_answer(400, "400 Bad Request");
  res.close = true;
  return res;
}

// Splits an origin-form or absolute-form target into its path and query.
bool split_target(std::string_view target, std::string_view& path, std::string_view& query) {
  if (target.empty()) return false;
  if (target.front() != '/') {
    // absolute-form: scheme "://" authority path
    const auto scheme_end = target.find("://");
    if (scheme_end == std::string_view::npos) return false;
    const auto path_start = target.find_first_of("/?", scheme_end + 3);
    target = path_start == std::string_view::npos ? std::string_view("/")
                                                  : target.substr(path_start);
    if (target.front() == '?') return false;
  }
  const auto q = target.find('?');
  path = target.substr(0, q);
  query = q == std::string_view::npos ? std::string_view{} : target.substr(q + 1);
  return true;
}

// The authority of an absolute-form target ("http://127.0.0.1:17853/x" gives "127.0.0.1:17853");
// nothing for an origin-form target.
std::optional<std::string_view> absolute_authority(std::string_view target) {
  if (target.empty() || target.front() == '/') return std::nullopt;
  const auto scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const auto start = scheme_end + 3;
  const auto end = target.find_first_of("/?", start);
  return target.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// True when clean_path would return `p` as it is: a leading slash and no empty, "." or ".."
// segment (a trailing slash is kept). The common case, checked without building a copy.
bool already_clean(std::string_view p) {
  if (p.empty() || p.front() != '/') return false;
  for (std::size_t i = 1; i < p.size();) {
    const std::size_t end = std::min(p.find('/', i), p.size());
    const std::string_view seg = p.substr(i, end - i);
    if (seg.empty() || seg == "." || seg == "..") return false;
    i = end + 1;
  }
  return true;
}

}  // namespace

std::string clean_path(std::string_view p) {
  if (p.empty()) return "/";
  const bool trailing = p.back() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    const std::size_t start = i;
    while (i < p.size() && p[i] != '/') ++i;
    std::string_view seg = p.substr(start, i - start);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." above the root stays at the root
      continue;
    }
    parts.push_back(seg);
  }
  std::string out;
  for (auto seg : parts) {
    out += '/';
    out += seg;
  }
  if (out.empty()) return "/";
  if (trailing) out += '/';
  return out;
}

bool percent_decode(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    if (i + 2 >= in.size()) return false;
    const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::string escape_path(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
                           std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

response heartbeat(const request&) {
  response res;
  res.set("Cache-Control", "no-store");
  res.set("Content-Type", "text/plain; charset=utf-8");
  res.body = std::string_view("ok");
  return res;
}

router::router(unsigned port, routes table, network_side network)
    : host_ip_("127.0.0.1:" + std::to_string(port)),
      host_name_("localhost:" + std::to_string(port)),
      origin_ip_("http://" + host_ip_),
      origin_name_("http://" + host_name_),
      table_(std::move(table)),
      network_(std::move(network)) {}

bool router::own_authority(std::string_view authority) const {
  return network_.own_authority && network_.own_authority(authority);
}

// On the network the PC's own addresses name it too, and an HTTP/1.0 client may send no Host; a
// name other than localhost never passes, so a DNS-rebound page stays out there as well.
bool router::allowed_network_host(const request& req) const {
  if (!req.has_field("host")) return req.version == 10;
  const auto host = req.field("host");
  return allowed_host(host) || own_authority(host);
}

namespace {

// The routes a device on the network reaches before anyone has signed in on it.
bool open_on_network(const request& req) {
  const bool reads = req.method == "GET" || req.method == "HEAD";
  return req.path == "/api/heartbeat" || (req.path == "/api/session" && (reads || req.method == "POST")) ||
         (req.path == "/api/pair" && req.method == "POST");
}

}  // namespace

bool router::allowed_host(std::string_view host) const {
  return host == host_ip_ || host == host_name_;
}

bool router::allowed_origin(std::string_view origin) const {
  return origin == origin_ip_ || origin == origin_name_;
}

router::decision router::decide(request& req) const {
  decision d;
  // Only the app's own page may talk to the service: a foreign Host is how a DNS-rebound page
  // would reach it.
  if (req.field_count("host") > 1) {
    d.answer = bad_request();
    return d;
  }
  // The authority of a full-URL target overrides Host, so it is held to the same rule; and a
  // request that names two origins is not judged by the first of them.
  const auto authority = absolute_authority(req.target);
  const bool network = !req.from_loopback;
  const bool host_ok = network ? allowed_network_host(req) : allowed_host(req.field("host"));
  const bool authority_ok =
      !authority || allowed_host(*authority) || (network && own_authority(*authority));
  if (!host_ok || !authority_ok || req.field_count("origin") > 1) {
    d.answer = forbidden();
    return d;
  }
  std::string_view raw_path, query;
  if (!split_target(req.target, raw_path, query) || !percent_decode(raw_path, req.path)) {
    d.answer = bad_request();
    return d;
  }
  req.query = std::string(query);

  std::string clean;
  if (!already_clean(req.path) && (clean = clean_path(req.path)) != req.path) {
    response res;
    res.status = 301;
    std::string location = escape_path(clean);
    if (!req.query.empty()) location += "?" + req.query;
    res.set("Location", std::move(location));
    d.answer = std::move(res);
    return d;
  }

  // From the network every /api/ route but the few that sign in needs a session.
  if (network && network_.admit && req.path.starts_with("/api/") && !open_on_network(req)) {
    if (auto refusal = network_.admit(req)) {
      d.answer = std::move(refusal);
      return d;
    }
  }

  const bool is_state = req.path == "/api/state";
  const bool is_snapshots =
      table_.snapshots && (req.path == "/api/snapshots" || req.path.starts_with("/api/snapshots/"));
  const bool is_changes = table_.state_changes && req.path == "/api/state/changes";
  const bool is_session = table_.session && req.path == "/api/session";
  const bool is_users =
      table_.users && (req.path == "/api/users" || req.path.starts_with("/api/users/"));
  const bool is_audit = table_.audit && req.path == "/api/audit";
  const bool is_sharing = network_.sharing && (req.path == "/api/network" || req.path == "/api/pair" ||
                                               req.path == "/api/pair/codes");
  if (is_state || is_snapshots || is_changes || is_session || is_users || is_audit || is_sharing) {
    // A write must come from the app's own page; a page of another site may not post to it.
    if (req.method != "GET" && req.method != "HEAD") {
      const auto origin = req.field("origin");
      const bool own_origin =
          allowed_origin(origin) ||
          (network && origin.starts_with("http://") && own_authority(origin.substr(7)));
      const bool foreign_origin = req.has_field("origin") && !own_origin;
      const auto site = req.field("sec-fetch-site");
      const bool foreign_site =
          req.has_field("sec-fetch-site") && site != "same-origin" && site != "none";
      if (foreign_origin || foreign_site) {
        d.answer = forbidden();
        return d;
      }
    }
    // The records need a signed-in user; the account routes check their own callers.
    const bool is_pairing = is_sharing && req.path == "/api/pair";
    if ((is_state || is_snapshots || is_changes || is_audit || (is_sharing && !is_pairing)) &&
        table_.admit) {
      if (auto refusal = table_.admit(req)) {
        d.answer = std::move(refusal);
        return d;
      }
    }
    d.target = is_state       ? &table_.state
               : is_snapshots ? &table_.snapshots
               : is_changes   ? &table_.state_changes
               : is_session   ? &table_.session
               : is_users     ? &table_.users
               : is_sharing   ? &network_.sharing
                              : &table_.audit;
    d.wants_body = (req.method == "POST" && !is_snapshots) || (is_users && req.method == "PATCH") ||
                   (is_sharing && req.method == "PUT");
    d.blocking = true;
    if (is_state || is_changes) d.refuse_over_limit = true;
    if (is_session || is_users || is_sharing) {
      // Names, numbers and passwords: a few hundred bytes.
      d.body_limit = account_body_limit;
      d.refuse_over_limit = true;
    }
    if (is_state) {
      d.body_limit = state_body_limit;
      if (d.wants_body && table_.state_sink) d.sink = &table_.state_sink;
    }
    return d;
  }
  if (table_.events && req.path == "/api/events") {
    d.target = &table_.events;
    return d;
  }
  d.target = req.path == "/api/heartbeat" ? &table_.heartbeat : &table_.files;
  return d;
}

}  // namespace host

/*
 * Answers snapshot requests from one shared snapshot_store. On the route itself GET or HEAD lists
 * the snapshots and POST takes a new one; on a path below it GET or HEAD fetches the snapshot
 * named by the rest, and other methods get 405. Store results become JSON answers, or error
 * answers with status 404 or 500. Before a snapshot is taken, the bring_up_to_date callback runs.
 */
#include "snapshot_handler.hpp"

#include "document_store.hpp"

namespace host {

namespace {

constexpr std::string_view json_type = "application/json; charset=utf-8";

// The status stays at the response's default. With no-store a browser cannot show an old list
// after a new snapshot was taken.
response json_answer(std::string body) {
  response res;
  res.set("Cache-Control", "no-store");
  res.set("Content-Type", std::string(json_type));
  res.body = std::move(body);
  return res;
}

// The error answers of the document store: the JSON text with a line feed, sent as plain text.
response error_answer(unsigned status, std::string_view message) {
  response res = text_answer(status, message);
  res.set("Cache-Control", "no-store");
  return res;
}

response method_not_allowed() {
  response res;
  res.status = 405;
  res.set("Cache-Control", "no-store");
  res.set("Content-Type", std::string(json_type));
  return res;
}

// The client file handler's not-found answer, without Cache-Control like it.
response not_found() {
  return text_answer(404, "404 page not found");
}

std::string list_json(const std::vector<snapshot_entry>& entries) {
  std::string out = "[";
  for (const auto& e : entries) {
    // The opening bracket alone has length 1, so a longer text means that an entry came before and
    // a comma is due. No entries give "[]".
    if (out.size() > 1) out += ',';
    // Names and times are of fixed forms with nothing to escape.
    out += R"({"name":")" + e.name + R"(","time":")" + iso_utc(e.time) + R"(","bytes":)" +
           std::to_string(e.bytes) + "}";
  }
  out += ']';
  return out;
}

class snapshot_routes {
 public:
  snapshot_routes(std::shared_ptr<snapshot_store> store, std::string document_name,
                  std::function<void()> bring_up_to_date)
      : store_(std::move(store)),
        document_name_(std::move(document_name)),
        bring_up_to_date_(std::move(bring_up_to_date)) {}

  response handle(const request& req) const {
    const bool read = req.method == "GET" || req.method == "HEAD";
    if (req.path == snapshots_route) {
      if (read) return list();
      if (req.method == "POST") return take();
      return method_not_allowed();
    }
    // Below the route there are only reads. The path is longer than the route here, so skipping
    // the route and one slash stays in range: "/api/snapshots/a" gives "a".
    if (!read) return method_not_allowed();
    // The router sends only this route and the paths below it.
    return fetch(std::string_view(req.path).substr(snapshots_route.size() + 1));
  }

 private:
  response list() const {
    std::vector<snapshot_entry> entries;
    if (store_->list(entries)) return error_answer(500, R"({"error":"read failed"})");
    return json_answer(list_json(entries));
  }

  response take() const {
    // The callback may be empty, and calling an empty std::function throws. It has to run before
    // take_now, which is given the path of the document's file.
    if (bring_up_to_date_) bring_up_to_date_();
    std::optional<std::string> name;
    if (store_->take_now(data_path(document_name_), name))
      return error_answer(500, R"({"error":"snapshot failed"})");
    // No error and no name still counts as ok; the client then gets null in place of a name.
    return json_answer(name ? R"({"ok":true,"name":")" + *name + "\"}"
                            : R"({"ok":true,"name":null})");
  }

  response fetch(std::string_view name) const {
    std::string json;
    switch (store_->read(name, json)) {
      case snapshot_store::read_result::ok:
        return json_answer(std::move(json));
      case snapshot_store::read_result::missing:
        return not_found();
      case snapshot_store::read_result::damaged:
        return error_answer(500, R"({"error":"damaged snapshot"})");
      case snapshot_store::read_result::failed:
        break;
    }
    return error_answer(500, R"({"error":"read failed"})");
  }

  std::shared_ptr<snapshot_store> store_;
  std::string document_name_;
  std::function<void()> bring_up_to_date_;
};

}  // namespace

handler snapshot_handler(std::shared_ptr<snapshot_store> store, std::string document_name,
                         std::function<void()> bring_up_to_date) {
  auto routes = std::make_shared<const snapshot_routes>(std::move(store), std::move(document_name),
                                                        std::move(bring_up_to_date));
  // The lambda owns the routes object through a shared_ptr, so copies of the handler use the same
  // one and keep the store alive.
  return [routes](const request& req) { return routes->handle(req); };
}

}  // namespace host

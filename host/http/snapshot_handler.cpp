/*
 * Lists the snapshots of a store, takes a new one and hands out the document of a single one.
 * snapshot_handler builds one snapshot_routes object, which the returned lambda keeps alive and
 * uses for each request; handle chooses the action by path and method. Failures of the store
 * become 500 answers with a fixed JSON body, while an unknown name gets a plain 404.
 */
#include "http/snapshot_handler.hpp"

#include "http/document_handler.hpp"

namespace host {

namespace {

// The client file handler's not-found answer, without Cache-Control like it.
response not_found() {
  return text_answer(404, "404 page not found");
}

std::string list_json(const std::vector<snapshot_entry>& entries) {
  std::string out = "[";
  for (const auto& e : entries) {
    // The opening bracket alone makes the size 1, so the comma is left out before the first entry
    // only; no entries give "[]".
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

  // Below the route only reading is allowed. The name is what follows the route's 14 characters
  // and the slash: "/api/snapshots/a" fetches "a". A path shorter than that would make substr
  // throw, hence the reliance on the router.
  response handle(const request& req) const {
    const bool read = req.method == "GET" || req.method == "HEAD";
    if (req.path == snapshots_route) {
      if (read) return list();
      if (req.method == "POST") return take();
      return store_not_allowed();
    }
    if (!read) return store_not_allowed();
    // The router sends only this route and the paths below it.
    return fetch(std::string_view(req.path).substr(snapshots_route.size() + 1));
  }

 private:
  response list() const {
    std::vector<snapshot_entry> entries;
    // A true result is an error; whatever entries were filled in by then are dropped, not sent as
    // a short list.
    if (store_->list(entries)) return store_error(500, R"({"error":"read failed"})");
    return store_answer(list_json(entries));
  }

  response take() const {
    // Has to come before take_now, which works from the stored file: changes still in memory would
    // be absent from the snapshot. The function may be empty, as it is by default.
    if (bring_up_to_date_) bring_up_to_date_();
    std::optional<std::string> name;
    if (store_->take_now(data_path(document_name_), name))
      return store_error(500, R"({"error":"snapshot failed"})");
    // Success without a name is answered with null, so a client must not count on a string here.
    return store_answer(name ? R"({"ok":true,"name":")" + *name + "\"}"
                            : R"({"ok":true,"name":null})");
  }

  response fetch(std::string_view name) const {
    std::string json;
    switch (store_->read(name, json)) {
      case snapshot_store::read_result::ok:
        return store_answer(std::move(json));
      case snapshot_store::read_result::missing:
        return not_found();
      case snapshot_store::read_result::damaged:
        return store_error(500, R"({"error":"damaged snapshot"})");
      case snapshot_store::read_result::failed:
        // Leaves the switch for the shared 500 below, which also ends the function for a value
        // that no case names.
        break;
    }
    return store_error(500, R"({"error":"read failed"})");
  }

  std::shared_ptr<snapshot_store> store_;
  std::string document_name_;
  std::function<void()> bring_up_to_date_;
};

}  // namespace

handler snapshot_handler(std::shared_ptr<snapshot_store> store, std::string document_name,
                         std::function<void()> bring_up_to_date) {
  // Copies of the returned lambda share this one object, which is const and so keeps its members
  // as constructed.
  auto routes = std::make_shared<const snapshot_routes>(std::move(store), std::move(document_name),
                                                        std::move(bring_up_to_date));
  return [routes](const request& req) { return routes->handle(req); };
}

}  // namespace host

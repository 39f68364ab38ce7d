#include "http/guarded_state.hpp"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include "auth/roles.hpp"
#include "http/document_handler.hpp"
#include "http/state_handler.hpp"
#include "store/json_tree.hpp"

namespace host {

namespace json = boost::json;

namespace {

std::string save_reason(const request& req) {
  const auto reason = req.field("x-save-reason");
  if (reason == "restore" || reason == "demo-reset") return std::string(reason);
  return "replace";
}

// The document without what the role may not read; the version header stays.
response stripped(response res, auth::role r) {
  json::value doc;
  if (res.status != 200 || !parse_js_json(res.body_bytes(), doc)) return res;
  auth::strip_hidden(r, doc);
  res.body = js_json(doc);
  res.erase("Content-Encoding");
  res.erase("X-Document-Length");
  return res;
}

}  // namespace

handler guarded_state(std::shared_ptr<state_store> store, std::shared_ptr<auth::accounts> accounts) {
  return [plain = state_handler(store), accounts](const request& req) {
    const auth::user* who = req.user.get();
    const bool reads = req.method == "GET" || req.method == "HEAD";
    if (reads) {
      if (!who || auth::sees_everything(who->role)) return plain(req);
      // Read uncompressed: the answer is rewritten.
      request uncompressed;
      uncompressed.method = req.method;
      uncompressed.path = req.path;
      return stripped(plain(uncompressed), who->role);
    }
    response res = plain(req);
    if (who && req.method == "POST" && res.status == 200) accounts->record(*who, save_reason(req));
    return res;
  };
}

handler guarded_changes(std::shared_ptr<state_store> store, std::shared_ptr<auth::accounts> accounts) {
  return [store, accounts](const request& req) {
    if (req.method != "POST") return store_not_allowed();
    if (req.body_cut) return state_error_answer(state_error::too_large);
    if (req.body_failed) return state_error_answer(state_error::invalid_change);
    const auth::user* who = req.user.get();
    std::optional<std::size_t> refused;
    std::vector<auth::audit_entry> entries;
    const change_guard guard = [&](const json::value& doc, json::array& list) {
      if (who) {
        refused = auth::first_refused_change(who->role, list);
        if (refused) return false;
        auth::keep_hidden_fields(who->role, list, doc);
      }
      entries = auth::change_entries(list, doc);
      return true;
    };
    const state_write written = store->apply(req.body, guard);
    if (written.error == state_error::refused && refused)
      return store_error(403, R"({"error":"not allowed","op":)" + std::to_string(*refused) + "}");
    if (written.error != state_error::none) return state_error_answer(written.error);
    if (who) {
      const auto now = accounts->now();
      for (auto& e : entries) {
        e.time = now;
        e.user_id = who->id;
        e.user_name = who->name;
      }
      (void)accounts->audit().append(entries);
    }
    return versioned_answer(R"({"ok":true,"version":)" + std::to_string(written.version) + "}",
                            written.version);
  };
}

}  // namespace host

/*
 * Wraps the state routes so that what a signed-in user reads, changes and leaves in the audit log
 * depends on the role. Whole-document reads go through the plain state handler and are then
 * stripped; change lists are checked inside the store's write by a guard callback. Both handlers
 * need req.user filled before they run: without one, the role checks and the audit entries are
 * skipped. Entries are written after the store has accepted the write, so a refused or failed one
 * leaves none.
 */
#include "http/guarded_state.hpp"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <charconv>

#include "auth/roles.hpp"
#include "http/change_messages.hpp"
#include "http/document_handler.hpp"
#include "http/state_handler.hpp"
#include "store/json_tree.hpp"

namespace host {

namespace json = boost::json;

namespace {

// The field's text comes from the client, so just two fixed words pass; whatever else it holds is
// logged as a plain replace.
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
  // Both fields describe the body as it was before the rewrite.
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
      // Carries no header fields, so an Accept-Encoding or If-None-Match of the client does not
      // reach the plain handler.
      uncompressed.method = req.method;
      uncompressed.path = req.path;
      return stripped(plain(uncompressed), who->role);
    }
    response res = plain(req);
    if (who && req.method == "POST" && res.status == 200) accounts->record(*who, save_reason(req));
    return res;
  };
}

namespace {

// The `since` of a query: a whole number of digits, nothing else.
std::optional<std::uint64_t> since_of(std::string_view query) {
  std::optional<std::uint64_t> found;
  // Walks the pairs between '&': in "a=1&since=42" the first pair is passed over, four characters
  // are cut off and the second gives 42.
  while (!query.empty()) {
    const auto end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    if (pair.starts_with("since=")) {
      const std::string_view digits = pair.substr(6);
      std::uint64_t n = 0;
      const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // A second since, no digits, a number past 64 bits or trailing text such as "42x" voids the
      // whole query; from_chars takes no sign for an unsigned type.
      if (found || digits.empty() || ec != std::errc() || p != digits.data() + digits.size())
        return std::nullopt;
      found = n;
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return found;
}

// GET /api/state/changes?since=N: the lists after N, each as the role may read it.
response changes_since(state_store& store, const request& req) {
  const auto since = since_of(req.query);
  if (!since) return store_error(400, R"({"error":"invalid since"})");
  const state_history h = store.since(*since);
  if (!h.held) return store_error(410, R"({"error":"too old"})");
  const auth::role r = req.user ? req.user->role : auth::role::owner;
  std::string body = R"({"version":)" + std::to_string(h.version) + R"(,"lists":[)";
  for (std::size_t i = 0; i < h.lists.size(); ++i) {
    const history_entry& e = h.lists[i];
    if (i) body += ',';
    body += change_message(e.version, changes_for(r, *e.changes), e.author.get());
  }
  body += "]}";
  return versioned_answer(std::move(body), h.version);
}

}  // namespace

handler guarded_changes(std::shared_ptr<state_store> store, std::shared_ptr<auth::accounts> accounts) {
  return [store, accounts](const request& req) {
    if (req.method == "GET" || req.method == "HEAD") return changes_since(*store, req);
    if (req.method != "POST") return store_not_allowed();
    if (req.body_cut) return state_error_answer(state_error::too_large);
    if (req.body_failed) return state_error_answer(state_error::invalid_change);
    const auth::user* who = req.user.get();
    // Filled by the guard during apply and read after it returns; index 0 is a valid refusal,
    // hence the optional.
    std::optional<std::size_t> refused;
    std::vector<auth::audit_entry> entries;
    // Refusal comes first, then the hidden fields are kept, and the entries are derived last, so
    // that they are based on the completed list.
    const change_guard guard = [&](const json::value& doc, json::array& list) {
      if (who) {
        refused = auth::first_refused_change(who->role, list);
        if (refused) return false;
        auth::keep_hidden_fields(who->role, list, doc);
      }
      entries = auth::change_entries(list, doc);
      return true;
    };
    const state_write written = store->apply(req.body, guard, author_of(req));
    if (written.error == state_error::refused && refused)
      return store_error(403, R"({"error":"not allowed","op":)" + std::to_string(*refused) + "}");
    if (written.error != state_error::none) return state_write_answer(written);
    if (who) {
      // One clock reading serves the whole list, so its entries share the same time.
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

/*
 * Answers reads, whole-document writes and change writes on the state store, and puts the
 * document's version on the successful ones. A whole document is taken in as it arrives:
 * state_sink opens an upload, upload_sink feeds it the pieces, and post finishes it once the
 * request is read. Changes arrive as one body and go to the store's apply. Failures pass through
 * state_error_answer, with state_write_answer adding the details of a collision for change writes.
 */
#include "http/state_handler.hpp"

#include <string>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include "auth/users.hpp"
#include "http/document_handler.hpp"
#include "store/gzip.hpp"
#include "store/json_tree.hpp"

namespace host {

namespace json = boost::json;

// To be called with a real error: none leaves the switch and gets the 500 at the end. With no
// default case, a compiler that warns about unhandled enum values points here when a new one is
// added.
response state_error_answer(state_error error) {
  switch (error) {
    case state_error::none:
      break;
    case state_error::invalid_change:
      return store_error(400, R"({"error":"invalid change"})");
    case state_error::invalid_json:
      return store_error(400, R"({"error":"invalid json"})");
    case state_error::too_large:
      return store_error(413, R"({"error":"too large"})");
    case state_error::stale:
      return store_error(409, R"({"error":"stale"})");
    case state_error::unknown_collection:
      return store_error(409, R"({"error":"unknown collection"})");
    case state_error::unsupported_change:
      return store_error(409, R"({"error":"unsupported change"})");
    case state_error::unsupported_document:
      return store_error(409, R"({"error":"unsupported document"})");
    case state_error::read_failed:
      return store_error(500, R"({"error":"read failed"})");
    case state_error::save_failed:
      return store_error(500, R"({"error":"save failed"})");
    case state_error::refused:
      return store_error(403, R"({"error":"not allowed"})");
    case state_error::collision:
      return store_error(409, R"({"error":"changed by another"})");
  }
  return store_error(500, R"({"error":"save failed"})");
}

response state_write_answer(const state_write& refused) {
  // Only a collision that brings its details gets the longer body; this test also guards the
  // dereference below.
  if (refused.error != state_error::collision || !refused.clash) return state_error_answer(refused.error);
  const collision& c = *refused.clash;
  json::object o;
  if (c.what == collision::kind::invoice_taken) {
    o["error"] = "invoice taken";
    json::value no;
    // The number goes out as the JSON value its text stands for, so 17 is sent as a number; text
    // that does not parse, such as A-17, is sent as a string.
    if (!parse_js_json(c.invoice, no)) no = c.invoice;
    o["invoice"] = std::move(no);
  } else {
    o["error"] = "changed by another";
    o["collection"] = c.collection;
    // A collision in the settings is named by its collection alone, so a client must not expect an
    // id there.
    if (c.collection != "settings") o["id"] = c.id;
    o["user"] = c.user;
  }
  return store_error(409, json::serialize(o));
}

// Without a signed-in user the author is left empty, and the write still goes on to the store.
change_author author_of(const request& req) {
  if (!req.user) return {};
  return {req.user->id, req.user->name};
}

// The text may be empty: get takes the answer for its headers and sets the body afterwards.
response versioned_answer(std::string json, std::uint64_t version) {
  response res = store_answer(std::move(json));
  res.set("X-State-Version", std::to_string(version));
  return res;
}

namespace {

response error_answer(state_error error) { return state_error_answer(error); }

// The body of a POST /api/state, handed on to the store's upload as it arrives.
class upload_sink : public body_sink {
 public:
  explicit upload_sink(std::shared_ptr<document_upload> upload) : upload_(std::move(upload)) {}
  // look passes on a view of bytes held elsewhere, while take moves the string itself along, so
  // neither copies the piece here.
  void look(std::string_view piece) override { upload_->look(piece); }
  void take(std::string piece) override { upload_->take(std::move(piece)); }
  std::shared_ptr<document_upload> upload() const { return upload_; }

 private:
  std::shared_ptr<document_upload> upload_;
};

response get(state_store& store, const request& req) {
  const state_read read = store.read(accepts_gzip(req.field("accept-encoding")));
  if (read.error != state_error::none) return error_answer(read.error);
  response res = versioned_answer({}, read.version);
  // Set on the plain form too, so that a cache does not hand a gzipped answer to a client that
  // cannot read it.
  res.set("Vary", "Accept-Encoding");
  if (read.gzipped) {
    // read.text has to be present beside the gzipped form, as the size is taken from it.
    res.set("Content-Encoding", "gzip");
    // The document's own size, which the client weighs before it reads the answer.
    res.set("X-Document-Length", std::to_string(read.text->size()));
    res.body = read.gzipped;
  } else {
    res.body = read.text;
  }
  return res;
}

response post(state_store& store, const request& req) {
  // A request read without the sink brings its body along whole.
  const auto upload = req.sink ? std::static_pointer_cast<upload_sink>(req.sink)->upload()
                               : store.open_upload();
  // The flags for a failed or cut body go to finish, which has to judge them; nothing before this
  // call does. The cast above is unchecked, so this route must be given no other sink than the one
  // from state_sink.
  const state_write written =
      upload->finish(req.body, req.body_failed, req.body_cut, req.field("x-state-version"),
                     author_of(req));
  if (written.error != state_error::none) return error_answer(written.error);
  return versioned_answer(R"({"ok":true})", written.version);
}

}  // namespace

handler state_handler(std::shared_ptr<state_store> store) {
  return [store](const request& req) {
    // Only GET reads here; a HEAD is refused, unlike on the snapshot routes.
    if (req.method == "GET") return get(*store, req);
    if (req.method == "POST") return post(*store, req);
    return store_not_allowed();
  };
}

handler state_changes_handler(std::shared_ptr<state_store> store) {
  return [store](const request& req) {
    if (req.method != "POST") return store_not_allowed();
    // Both flags are tested before apply, so a body that did not arrive whole never changes the
    // document. A body with both set is answered as too large.
    if (req.body_cut) return error_answer(state_error::too_large);
    if (req.body_failed) return error_answer(state_error::invalid_change);
    const state_write written = store->apply(req.body);
    if (written.error != state_error::none) return state_write_answer(written);
    // The new version is sent twice, in the body and in the X-State-Version header.
    return versioned_answer(R"({"ok":true,"version":)" + std::to_string(written.version) + "}",
                            written.version);
  };
}

sink_opener state_sink(std::shared_ptr<state_store> store) {
  return [store](const request&) -> std::shared_ptr<body_sink> {
    // Each call opens an upload of its own, so two documents arriving at the same time do not mix.
    // post later gets this upload back from the request's sink.
    return std::make_shared<upload_sink>(store->open_upload());
  };
}

}  // namespace host

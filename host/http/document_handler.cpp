/*
 * Assembles the answers of the document routes, so that their headers are set in one place.
 */
#include "http/document_handler.hpp"

namespace host {

namespace {

constexpr std::string_view json_type = "application/json; charset=utf-8";

}  // namespace

response store_answer(std::string json) {
  response res;
  res.set("Cache-Control", "no-store");
  res.set("Content-Type", std::string(json_type));
  // The status stays at the response's default.
  res.body = std::move(json);
  return res;
}

response store_error(unsigned status, std::string_view message) {
  response res = text_answer(status, message);
  // Added afterwards because text_answer builds the rest, including the content type if it sets
  // one.
  res.set("Cache-Control", "no-store");
  return res;
}

response store_not_allowed() {
  response res;
  res.status = 405;
  res.set("Cache-Control", "no-store");
  res.set("Content-Type", std::string(json_type));
  return res;
}

}  // namespace host

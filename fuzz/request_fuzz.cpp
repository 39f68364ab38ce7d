// Fuzzes what a request meets before and around its handler: the incremental parser (fed in two
// pieces at a point the input chooses), the router's Host/Origin checks, path decoding and cleaning,
// and the client file handler with its ranges. The document store's file work is left out (it is
// the validator, fuzzed on its own, plus disk I/O); its route is served by a stand-in here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/request_reader.hpp"
#include "http/router.hpp"
#include "http/static_files.hpp"
#include "store/json_check.hpp"

namespace {

host::response store_stand_in(const host::request& req) {
  host::response res;
  res.status = host::is_valid_json(req.body) ? 200 : 400;
  return res;
}

const host::router& the_router() {
  static const host::router r(17853, host::routes{store_stand_in, store_stand_in, host::heartbeat,
                                                  host::static_handler(), store_stand_in,
                                                  store_stand_in, nullptr});
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = data[0] * 256u % (size - 1) + 1;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  host::request_reader reader;
  std::string pending(input.substr(0, split - 1));
  std::string_view later = input.substr(split - 1);
  auto feed_more = [&] {
    if (later.empty()) return false;
    pending.append(later);
    later = {};
    return true;
  };
  host::request_reader::result res;
  for (;;) {
    std::size_t used = 0;
    res = reader.parse_header(pending, used);
    if (used > pending.size()) __builtin_trap();
    pending.erase(0, used);
    if (res != host::request_reader::result::need_more || !feed_more()) break;
  }
  if (res != host::request_reader::result::done) return 0;

  host::request req;
  reader.header_into(req);
  auto d = the_router().decide(req);
  if (!reader.body_done()) {
    reader.set_body_limit(d.wants_body ? 4096 : 1024, d.wants_body);
    for (;;) {
      std::size_t used = 0;
      res = reader.parse_body(pending, used);
      if (used > pending.size()) __builtin_trap();
      pending.erase(0, used);
      if (res != host::request_reader::result::need_more || !feed_more()) break;
    }
    req.body = reader.take_body();
    req.body_failed = res == host::request_reader::result::bad_request;
  }
  host::response answer = d.answer ? *d.answer : (*d.target)(req);
  // Every answer names a known status, and no header value carries a line break.
  if (host::reason_phrase(answer.status) == "Unknown") __builtin_trap();
  for (const auto& [name, value] : answer.fields)
    if (value.find_first_of("\r\n") != std::string::npos) __builtin_trap();
  return 0;
}

#pragma once

// The answers of the document routes.

#include <string>
#include <string_view>

#include "http/http_message.hpp"
#include "store/files.hpp"

namespace host {

// The document routes' answers, all with "Cache-Control: no-store": JSON; the short errors,
// `{"error":"..."}` and a line feed as plain text; and 405, empty, for a method it does not take.
response store_answer(std::string json);
response store_error(unsigned status, std::string_view message);
response store_not_allowed();

}  // namespace host

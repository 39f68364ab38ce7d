#pragma once

// The answers of the document routes, and the handler of a JSON document kept as one file of the
// data folder (account.json).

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

// A request handler over one document file of the data folder: GET reads it, POST replaces it with
// a body that is valid JSON. Writes of one document never overlap, and a read sees a whole document.
handler json_file_handler(std::string file_name, replace_hook before_replace = {});

}  // namespace host

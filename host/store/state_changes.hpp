#pragma once

// Changes to the state document, as the client sends them: insert or replace a record, remove
// records by id, replace the settings. Checked against the document as a whole before any of them
// is applied, so a list is applied entirely or not at all.

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The record collections of the state document; changes reach no other key.
bool is_collection(std::string_view key);

// String(id) of a record id as JavaScript makes it, for a text or a number; false for any other
// kind. A remove matches records by it.
bool id_text(const boost::json::value& id, std::string& out);

enum class change_check {
  ok,
  malformed,           // not a change as the protocol has it: 400
  not_a_document,      // the document is no object with collections: the client saves it whole
  unknown_collection,  // a collection the document does not have as a list: likewise
  unsupported_change,  // an op this host does not know: likewise
};

// Reads {"base": N, "changes": [...]}: `base` a whole number >= 0, `changes` a list.
bool read_change_request(std::string_view body, std::uint64_t& base, boost::json::array& changes);

// Whether every change can be applied to `doc`, each one as the protocol has it:
//   {"op":"put","collection":K,"record":{...}}     insert at the front, or replace in place the
//                                                  first record with the same id
//   {"op":"remove","collection":K,"id":"..."}       remove every record with that id
//   {"op":"settings","settings":{...}}              replace the settings
change_check check_changes(const boost::json::value& doc, const boost::json::array& changes);

// Applies changes that passed check_changes, in order; their records move into the document.
void apply_changes(boost::json::value& doc, boost::json::array& changes);

}  // namespace host

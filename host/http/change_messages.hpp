#pragma once

// The texts that tell a window about change lists, on its socket and when it catches up:
//   {"version":N,"changes":[...],"user":{"id","name"}}   a change list as applied
//   {"version":N,"reload":true,"user":{"id","name"}}     a whole document
// with the changes stripped for the reader's role as GET /api/state strips the document. A
// version made by no user (state.json changed from outside) has "user":null.

#include <cstdint>
#include <string>

#include "auth/roles.hpp"
#include "store/change_history.hpp"

namespace host {

// The JSON list `changes` as `r` may read it (the same text for a role that sees everything).
std::string changes_for(auth::role r, const std::string& changes);

std::string change_message(std::uint64_t version, const std::string& changes,
                           const change_author* author);
std::string reload_message(std::uint64_t version, const change_author* author);

}  // namespace host

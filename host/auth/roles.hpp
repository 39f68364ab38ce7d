#pragma once

// What each role may do with the state document, and what a store-keeper may not see of it.
//
// - owner: everything.
// - accountant: reads everything and puts records of every collection; removes nothing, changes no
//   settings, saves or restores no whole document, sees no snapshots, users or audit.
// - storekeeper: as the accountant, but puts only the stock-side collections and never sees money:
//   payments and expenses come empty, and the money fields of the other records are left out.

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string_view>

namespace host::auth {

enum class role { owner, accountant, storekeeper };

std::optional<role> role_from_name(std::string_view name);
std::string_view role_name(role r);

// The 0-based position of the first change of the list that `r` may not make, or nothing when it
// may make them all. A change of an unknown kind counts as refused for everyone but the owner.
std::optional<std::size_t> first_refused_change(role r, const boost::json::array& changes);

// Whether `r` sees the whole document; a role that does not gets it through strip_hidden.
bool sees_everything(role r);

// Removes from `doc` what `r` may not read.
void strip_hidden(role r, boost::json::value& doc);

// Removes from a change list what `r` may not read, as strip_hidden removes it from the document:
// changes to a collection it gets empty go, and puts lose the hidden fields of their records.
void strip_hidden_changes(role r, boost::json::array& changes);

// For each put of `changes`, copies into the record the stored values (in `doc`, the record with
// the same id) of the fields `r` does not see, so that a save of what it was shown keeps them.
void keep_hidden_fields(role r, boost::json::array& changes, const boost::json::value& doc);

}  // namespace host::auth

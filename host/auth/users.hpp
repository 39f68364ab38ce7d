#pragma once

// The users of the records (users.json beside state.json): who may sign in, with which role.
// Held in memory; every change is written out whole before it counts.
//
// users.json: {"users":[{"id","name","mobile","role","hash","created"}, ...]}
// where `hash` is an Argon2id hash (or the legacy hash of a migrated account) and `created` the
// UTC time of the entry, ISO 8601.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "auth/roles.hpp"

namespace host::auth {

struct user {
  std::string id, name, mobile;
  auth::role role = role::owner;
  std::string hash, created;
};

// A mobile number as the sign-in form takes it: optionally 88 or +88, then 01, a digit from 3 to
// 9 and eight more ASCII digits.
bool valid_mobile(std::string_view mobile);
// The eleven digits from 01 on, by which two numbers are told to be the same phone.
std::string_view mobile_digits(std::string_view mobile);

// Whole-file writer of users.json (the documents' atomic write, injected).
using file_writer_fn = std::function<std::error_code(const std::filesystem::path&, std::string_view)>;

// users.json's text for `users`, and back; false when the text is not such a list.
std::string users_to_json(const std::vector<user>& users);
bool users_from_json(std::string_view text, std::vector<user>& users);

// The first owner made from an earlier version's account.json ({name, mobile, salt, hash}), or
// nothing when the text holds no such account.
std::optional<user> user_from_account(std::string_view account_json);

// A fresh user id: "U-", the time in base 36, "-" and five random base-36 characters.
std::string new_user_id(long long now_ms);

// An ISO 8601 UTC time with milliseconds, and the calendar date (YYYY-MM-DD) of a time.
std::string iso_time(long long ms);

}  // namespace host::auth

#pragma once

// The users, their sessions and the sign-in, as one service: what the account routes and the
// access check of every other route ask. Plain results; the HTTP side turns them into statuses.

#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "auth/audit_log.hpp"
#include "auth/clock.hpp"
#include "auth/password_hash.hpp"
#include "auth/sessions.hpp"
#include "auth/sign_in_lock.hpp"
#include "auth/users.hpp"

namespace host::auth {

struct accounts_settings {
  std::filesystem::path folder;  // the data folder: users.json, account.json, audit-YYYY.log
  file_writer_fn write_file;     // the documents' atomic write
  clock_fn now = system_now;
  session_limits sessions;
  lock_limits lock;
  argon2_cost cost;
};

enum class account_error {
  none,
  bad_field,    // `field` names it
  taken,        // the mobile number belongs to another user
  not_found,    // no such user
  not_allowed,  // the actor may not do it
  last_owner,   // it would leave no owner
  wrong,        // wrong mobile or password
  locked,       // too many failures: `retry_after_ms`
  failed,       // the file could not be written, or no random bytes
};

struct account_result {
  account_error error = account_error::none;
  std::string field;
  millis retry_after_ms = 0;
  std::optional<user> who;  // the user signed in, made or changed
  std::string token;        // of a new session
};

// What a user change asks for; fields left empty stay as they are.
struct user_change {
  std::optional<std::string> name, mobile, password, current_password, role;
};

class accounts {
 public:
  explicit accounts(accounts_settings settings);

  // Reads users.json; without it, makes the account of an earlier version the first owner.
  void load();

  bool has_users() const;
  millis now() const { return settings_.now(); }

  // The user of a live session (kept alive by the look-up).
  std::optional<user> signed_in(std::string_view token);
  // The same without keeping it alive: for a connection that stays open on its own.
  std::optional<user> session_user(std::string_view token) const;

  account_result sign_in(std::string_view mobile, std::string_view password);
  void sign_out(std::string_view token);

  // With no user yet, the first owner (the role given is ignored) and a session for it, only
  // when `from_loopback`; afterwards an owner's act.
  account_result create(const std::optional<user>& actor, const user_change& change,
                        bool from_loopback);
  // A user who came with a pairing code: the name and role the owner chose with it, the mobile
  // number and password their own; signed in at once (`token`). Never the first user.
  account_result join(const std::string& name, role r, const std::string& mobile,
                      const std::string& password);
  std::vector<user> list() const;
  // `token`: the actor's own session, which a change of password or role leaves open.
  account_result update(const user& actor, std::string_view token, std::string_view id,
                        const user_change& change);
  account_result remove(const user& actor, std::string_view id);

  audit_log& audit() { return audit_; }
  // An entry of the log by `who` now.
  void record(const user& who, std::string action, std::string collection = {},
              std::string id = {}, std::string label = {});

 private:
  std::error_code save_locked();  // users.json, under the write lock
  account_error enrol_locked(user& u, millis now);  // under the write lock
  std::optional<std::size_t> index_of(std::string_view id) const;
  std::size_t owners() const;
  const std::string& decoy_hash();

  accounts_settings settings_;
  mutable std::shared_mutex mutex_;
  std::vector<user> users_;
  session_table sessions_;
  sign_in_lock lock_;
  audit_log audit_;
  std::mutex decoy_mutex_;
  std::string decoy_;
};

}  // namespace host::auth
